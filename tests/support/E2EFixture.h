// The real tool against the real simulator: a simulator per test, the
// tool started with the simulator's registry folder, and helpers to
// connect through the port list as an operator does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "support/SimProcess.h"
#include "support/ToolProcess.h"

namespace zvtest {

class E2E : public ::testing::Test {
 protected:
  void StartSim(const std::vector<std::string>& args = {}) {
    sim = std::make_unique<SimProcess>(args);
    env = {{"ZV_PORT_DIR", sim->portDir()},
           {"XDG_DATA_HOME", sim->dir() + "/data"},
           {"XDG_CONFIG_HOME", sim->dir() + "/config"}};
    index = PortIndex(sim->portPath(), env);
    ASSERT_GT(index, 0) << "the simulator is not in the port list";
  }
  std::unique_ptr<ToolProcess> Tool(std::vector<std::string> args = {}) {
    return std::make_unique<ToolProcess>(std::move(args), env);
  }
  // Steps that pick the simulator's port and connect.
  std::string ConnectSteps() const { return "select 1001 " + std::to_string(index) + "\nclick 1002\n"; }
  // Runs a whole script and returns the finished process.
  std::unique_ptr<ToolProcess> Run(const std::string& script, std::vector<std::string> args = {}) {
    auto t = Tool(std::move(args));
    t->Script(script);
    auto rc = t->Finish(std::chrono::seconds(120));
    EXPECT_EQ(rc, 0) << t->err;
    return t;
  }

  // The text of every frame but the data frames the simulator received, in order.
  std::vector<std::string> SimCommands() const {
    std::vector<std::string> out;
    Json s = sim->State();
    if (s.contains("commands")) s.at("commands").get_to(out);
    return out;
  }

  std::unique_ptr<SimProcess> sim;
  std::map<std::string, std::string> env;
  int index = -1;
};

// A value by its dotted path ("download.stopped", "controls.1002.text"), or
// null when there is none.
inline Json At(const Json& dump, const std::string& path) {
  std::string pointer = "/" + path;
  std::replace(pointer.begin(), pointer.end(), '.', '/');
  Json::json_pointer where(pointer);
  return dump.contains(where) ? dump.at(where) : Json();
}
inline bool Flag(const Json& dump, const std::string& path) {
  const Json v = At(dump, path);
  return v.is_boolean() && v.get<bool>();
}
inline std::string Str(const Json& dump, const std::string& path) {
  const Json v = At(dump, path);
  return v.is_string() ? v.get<std::string>() : std::string("<missing " + path + ">");
}
inline double Num(const Json& dump, const std::string& path) {
  const Json v = At(dump, path);
  return v.is_number() ? v.get<double>() : -1e9;
}

// A seeded image, the same bytes on every run.
inline SimBytes RandomImage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  SimBytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The payload as the instrument receives and stores it: the image padded
// with zeros to whole data frames.
inline SimBytes Padded(SimBytes image) {
  image.resize((image.size() + 61) / 62 * 62, 0);
  return image;
}

}  // namespace zvtest
