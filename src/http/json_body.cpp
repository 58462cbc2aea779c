#include "http/json_body.h"

namespace tulvo::http {

std::string json_failure_text(const json::Error& error) {
  if (error.read_error) {
    // The position of a broken transfer says nothing about the document.
    if (error.read_error->timed_out)
      return error.read_error->text;
    return "Failed to read JSON: " + error.read_error->text;
  }
  return "Failed to read JSON: " + error.full_text();
}

}  // namespace tulvo::http
