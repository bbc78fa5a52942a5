// The order in which ports are listed: their numbers by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/Dialog.h"
#include "platform/PortList.h"
#include "res/Resource.h"
#include "res/Templates.h"

namespace {

TEST(PortOrder, NumbersGoByTheirValue) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"COM5", "COM12", true},
      {"COM12", "COM5", false},
      {"COM1", "COM1", false},
      {"COM9", "COM10", true},
      {"/dev/ttyUSB2", "/dev/ttyUSB10", true},
      {"/dev/ttyACM0", "/dev/ttyUSB0", true},  // text first: ACM before USB
      {"COM3", "COM03", false},                // the same number, one order
      {"COM03", "COM3", true},
      {"COM1", "COM1a", true},
      {"", "COM1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(zv::PortNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PortOrder, TheWindowsPortListKeepsThem) {
  zv::Dialog window(zv::res::MainDialog());
  for (const char* port : {"COM12", "COM1", "COM5", "COM10"}) window.AddString(zv::res::IDC_PORT, port);
  EXPECT_EQ(window.Items(zv::res::IDC_PORT), (std::vector<std::string>{"COM1", "COM5", "COM10", "COM12"}));
}

}  // namespace
