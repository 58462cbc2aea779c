/*
 * Runs the published SHA-256 test vectors through the one-shot sha256 call in the Windows build
 * and compares lower-case hex digests.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/sha256.h"

namespace tulvo::platform {
namespace {

// Two lower-case hex digits per byte, with snprintf writing into a three-char buffer that leaves
// room for its NUL.
std::string hex(const Sha256Digest& digest) {
  std::string out;
  char pair[3];
  for (const auto byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// FIPS 180-4 examples, through the system's provider.
TEST(Sha256Win, KnownDigests) {
  struct Case {
    std::string data, digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The size, not the data, is printed on failure, keeping the million-byte case readable.
    EXPECT_EQ(hex(sha256(c.data)), c.digest) << c.data.size();
  }
}

}  // namespace
}  // namespace tulvo::platform
