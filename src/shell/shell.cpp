/*
 * Builder's setters: each moves its argument into a field and returns the builder, so calls chain.
 */
#include "shell/shell.h"

#include <utility>

namespace tulvo::shell {

Builder::Builder() = default;

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::start_address(std::string address) {
  // When set, build() loads this address first instead of the one derived from the context.
  start_address_ = std::move(address);
  return *this;
}

}  // namespace tulvo::shell
