#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "crypto/Sha256.h"

namespace {

std::string HexOf(const std::string& message, std::size_t chunk) {
  zv::Sha256 h;
  const auto* p = reinterpret_cast<const std::uint8_t*>(message.data());
  for (std::size_t at = 0; at < message.size(); at += chunk) {
    h.update(p + at, std::min(chunk, message.size() - at));
  }
  return h.hex();
}

// The known answers of FIPS 180-4's examples: a message shorter than one
// block, one whose padding needs a second block, and one of many blocks.
// Each is fed whole, a byte at a time and in chunks that straddle blocks, as
// a download's running digest is fed.
TEST(Sha256Test, KnownAnswers) {
  struct {
    const char* name;
    std::string message;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexOf(c.message, c.message.size() + 1), c.digest) << c.name << ", whole";
    EXPECT_EQ(HexOf(c.message, 1), c.digest) << c.name << ", byte by byte";
    EXPECT_EQ(HexOf(c.message, 63), c.digest) << c.name << ", 63-byte chunks";
  }
}

// A digest taken mid-stream (the progress of a download) does not disturb
// the digest of the whole.
TEST(Sha256Test, DigestMidStreamLeavesTheContextUsable) {
  zv::Sha256 h;
  h.update(reinterpret_cast<const std::uint8_t*>("ab"), 2);
  EXPECT_EQ(h.hex(), "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
  h.update(reinterpret_cast<const std::uint8_t*>("c"), 1);
  EXPECT_EQ(h.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
