#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sha256.h"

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

}  // namespace

Sha256Digest sha256(std::string_view data) {
  Sha256Digest digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
    std::abort();
  }
  // One call takes at most a ULONG of bytes.
  constexpr std::size_t kMaxChunk = 1u << 30;
  bool ok = true;
  while (ok && !data.empty()) {
    const auto chunk = static_cast<ULONG>(std::min(data.size(), kMaxChunk));
    ok = BCRYPT_SUCCESS(
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), chunk, 0));
    data.remove_prefix(chunk);
  }
  ok = ok &&
       BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  if (!ok)
    std::abort();
  return digest;
}

}  // namespace tulvo::platform
