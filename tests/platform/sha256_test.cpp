/*
 * Checks the SHA-256 wrapper three ways: the one-shot sha256 call against published test vectors,
 * the incremental Sha256 object fed in pieces of many sizes, and the object's reuse after finish
 * and after a move. Digests are compared as lower-case hex strings built by hex.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

namespace tulvo::platform {
namespace {

// Each byte becomes two lower-case hex digits; the three-char buffer holds the two digits plus the
// NUL that snprintf writes.
std::string hex(const Sha256Digest& digest) {
  std::string out;
  char pair[3];
  for (const auto byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

// FIPS 180-4 examples, through the system's provider (OpenSSL here, CNG on Windows).
TEST(Sha256, KnownDigests) {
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
    // The data size, not the data, is printed on failure, since one case is a million bytes.
    EXPECT_EQ(hex(sha256(c.data)), c.digest) << c.data.size();
  }
}

// Bytes given in pieces have the digest of the whole, however they are cut; the 64-byte
// blocks of the algorithm are cut across on purpose.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string data;
  // Lines of varying length fill about 300 KB, so most piece sizes below do not divide the data
  // evenly and the last piece is short.
  for (int i = 0; data.size() < 300000; ++i)
    data += "Tirnel Tulvo bundle " + std::to_string(i * 7919) + "\n";
  const std::string whole = hex(sha256(data));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{16384}, data.size()}) {
    Sha256 hash;
    for (std::size_t at = 0; at < data.size(); at += piece)
      hash.update(std::string_view(data).substr(at, piece));
    EXPECT_EQ(hex(hash.finish()), whole) << piece;
  }
}

TEST(Sha256, StartsAfreshAfterFinishAndMoves) {
  Sha256 hash;
  hash.update("ab");
  hash.update("c");
  EXPECT_EQ(hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A second finish with no update in between gives the digest of empty input, which shows finish
  // resets the state.
  EXPECT_EQ(hex(hash.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  hash.update("a");
  // The one pending byte moves with the object, so the moved-to object continues the same message.
  Sha256 moved = std::move(hash);
  moved.update("bc");
  EXPECT_EQ(hex(moved.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tulvo::platform
