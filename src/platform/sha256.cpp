/*
 * One-shot SHA-256: hashes the whole view with a fresh Sha256.
 */
#include "platform/sha256.h"

namespace tulvo::platform {

Sha256Digest sha256(std::string_view data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

}  // namespace tulvo::platform
