#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sha256.h"
#include "platform/unique_handle.h"

namespace tulvo::platform {

namespace {

// The system's SHA-256 provider, opened once for the process; a provider is stateless and
// may serve several threads at once.
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      std::abort();  // every supported Windows has SHA-256; there is no sensible way on
    }
    return handle;
  }();
  return provider;
}

// A hash object of CNG, destroyed once.
using HashHandle = UniquePointer<void, BCryptDestroyHash>;

// CNG fails here only when it cannot allocate; there is no sensible way on.
void check(NTSTATUS status) {
  if (!BCRYPT_SUCCESS(status))
    std::abort();
}

HashHandle new_hash() {
  HashHandle hash;
  check(BCryptCreateHash(sha256_provider(), hash.out(), nullptr, 0, nullptr, 0, 0));
  return hash;
}

}  // namespace

struct Sha256::State {
  HashHandle hash = new_hash();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view data) {
  // One call takes at most a ULONG of bytes.
  constexpr std::size_t kMaxChunk = 1u << 30;
  while (!data.empty()) {
    const auto chunk = static_cast<ULONG>(std::min(data.size(), kMaxChunk));
    check(BCryptHashData(state_->hash.get(),
                         reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0));
    data.remove_prefix(chunk);
  }
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  check(BCryptFinishHash(state_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
  // A finished hash object cannot be used again.
  state_->hash = new_hash();
  return digest;
}

}  // namespace tulvo::platform
