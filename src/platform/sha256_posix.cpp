/*
 * Computes SHA-256 through libcrypto's EVP interface: each Sha256 owns one EVP_MD_CTX, set up for
 * SHA-256 at construction and again after finish, so one object can hash several sequences in
 * turn.
 */
#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"
#include "platform/unique_handle.h"

namespace tulvo::platform {

namespace {

// libcrypto fails here only when it cannot allocate; there is no sensible way on.
void check(int result) {
  if (result != 1)
    std::abort();
}

}  // namespace

struct Sha256::State {
  UniquePointer<EVP_MD_CTX, EVP_MD_CTX_free> context{EVP_MD_CTX_new()};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // A null context means allocation failed; aborting keeps every later call from using it.
  if (!state_->context)
    std::abort();
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  check(EVP_DigestUpdate(state_->context.get(), data.data(), data.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length));
  if (length != digest.size())
    std::abort();
  // Re-initialising gives the fresh start that the next update relies on.
  check(EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr));
  return digest;
}

}  // namespace tulvo::platform
