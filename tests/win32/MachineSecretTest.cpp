// The server's password encrypted for this PC: it comes back whole, the
// stored bytes do not hold it, and bytes that are no such blob (a password
// put in the value by hand) are refused rather than taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win32/MachineSecret.h"

namespace {

TEST(MachineSecret, ComesBackWholeAndIsNotInTheStoredBytes) {
  const std::string secret = "p@ss w/o'rd 口令\x01";
  std::string why;
  const auto blob = zv::win::ProtectForMachine(secret, &why);
  ASSERT_TRUE(blob) << why;
  EXPECT_EQ(std::search(blob->begin(), blob->end(), secret.begin(), secret.end()), blob->end());
  const auto back = zv::win::UnprotectForMachine(*blob, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, secret);

  why.clear();
  EXPECT_FALSE(zv::win::UnprotectForMachine(std::vector<unsigned char>(secret.begin(), secret.end()), &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
