#pragma once

#include <string>
#include <string_view>

// The page that the shell shows in window `main` when the front end cannot be shown: its
// address could not be loaded, or the web process that showed it has ended.
namespace tulvo::shell {

// The text with the characters that HTML gives a meaning (& < > " ') written as character
// references, so that it shows as it is in an element or an attribute value.
std::string escape_html(std::string_view text);

// A whole HTML document in the window's colours: a heading, a sentence, the technical reason
// (the web view's own text) and a button that loads the page's address again. Every text is
// escaped.
std::string failure_page(std::string_view heading, std::string_view sentence,
                         std::string_view reason);

}  // namespace tulvo::shell
