#include <openssl/evp.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace tulvo::platform {

Sha256Digest sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when libcrypto cannot allocate; there is no sensible way on.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    std::abort();
  }
  return digest;
}

}  // namespace tulvo::platform
