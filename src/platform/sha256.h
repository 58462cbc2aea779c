#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tulvo::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of bytes that arrive in pieces: the digest of all the pieces
// given to `update`, in order, as if they were one sequence. Move-only.
//
//   Sha256 hash;
//   hash.update(first_piece);
//   hash.update(second_piece);
//   Sha256Digest digest = hash.finish();
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(std::string_view data);
  // The digest of everything given so far; the object starts afresh afterwards.
  Sha256Digest finish();

  // The system's hashing state (defined per system).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The SHA-256 digest of the bytes, in one pass over them.
Sha256Digest sha256(std::string_view data);

}  // namespace tulvo::platform
