/*
 * Only the first resolve or reject gets through; answered_ is set even when the callback is empty.
 */
#include "commands/call.h"

namespace tulvo::commands {

void Responder::resolve(std::string json_text) {
  if (answered_)
    return;
  answered_ = true;
  if (resolve_)
    resolve_(std::move(json_text));
}

void Responder::reject(json::Value error) {
  if (answered_)
    return;
  answered_ = true;
  if (reject_)
    reject_(std::move(error));
}

}  // namespace tulvo::commands
