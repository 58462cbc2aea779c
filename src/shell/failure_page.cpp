/*
 * Builds the failure page by escaping each text and filling it into one fixed HTML template. The
 * reason is first made valid UTF-8, since it may carry arbitrary bytes.
 */
#include "shell/failure_page.h"

#include "base/text.h"

namespace tulvo::shell {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each byte is checked on its own. UTF-8 multibyte sequences never contain these ASCII bytes, so
  // they pass through untouched.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // The apostrophe is escaped as well, so the text also stays intact inside a single-quoted
      // attribute value.
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string failure_page(std::string_view heading, std::string_view sentence,
                         std::string_view reason) {
  // The reason comes from the web view or the network; it may hold any bytes.
  const std::string safe_reason = lossy_utf8(reason);
  // Each {} placeholder takes one escaped text, in the order heading, sentence, reason; the reason
  // is escaped after it has been made valid UTF-8.
  return fill(
      R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Tirnel Tulvo</title>
<style>
html, body { margin: 0; height: 100%; background: rgb(9, 6, 4); color: #ece6df;
  font: 15px/1.5 sans-serif; }
main { box-sizing: border-box; height: 100%; padding: 0 48px; display: flex;
  flex-direction: column; justify-content: center; align-items: center; text-align: center; }
h1 { font-size: 20px; font-weight: 600; margin: 0 0 8px; }
p { margin: 0 0 8px; max-width: 600px; }
.reason { color: #9d948b; font-size: 13px; overflow-wrap: anywhere; }
button { margin-top: 16px; padding: 8px 24px; font: inherit; color: inherit; cursor: pointer;
  background: #2a211a; border: 1px solid #5a4a3d; border-radius: 6px; }
</style></head>
<body><main>
<h1>{}</h1>
<p>{}</p>
<p class="reason">{}</p>
<button id="reload" type="button" onclick="location.reload()">Reload</button>
</main></body></html>
)html",
      {escape_html(heading), escape_html(sentence), escape_html(safe_reason)});
}

}  // namespace tulvo::shell
