/*
 * Checks sha256_hex against well-known SHA-256 digests, including the empty input and a million
 * repeated letters. Checks that digest_matches accepts a digest that differs from the expected one
 * only in letter case. Checks that it refuses one with an added space, a dropped character or a
 * "sha256:" prefix.
 */
#include "install/digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tulvo::install {
namespace {

TEST(Sha256Hex, MatchesTheStandardExamples) {
  struct Case {
    std::string data;
    const char* digest;
  } const cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sha256_hex(c.data), c.digest);
}

// Only the case of the hex letters a to f changes in upper, since the digits have no case.
TEST(DigestMatches, FoldsOnlyAsciiLetterCase) {
  const std::string digest = sha256_hex("abc");
  std::string upper = digest;
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(digest_matches(upper, digest));
  // A leading space, a missing first character and a scheme prefix each fail: the text is compared
  // whole, with no trimming or prefix stripping.
  EXPECT_FALSE(digest_matches(" " + digest, digest));
  EXPECT_FALSE(digest_matches(digest.substr(1), digest));
  EXPECT_FALSE(digest_matches("sha256:" + digest, digest));
}

}  // namespace
}  // namespace tulvo::install
