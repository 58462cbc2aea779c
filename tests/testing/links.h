#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Links that tests make, as the system makes them (links_posix.cpp, links_win.cpp).
namespace tulvo::testing {

enum class LinkKind {
  kSymbolic,  // a symbolic link, to a file or to a folder
  kHard,      // a second name of a file
};

// Makes `link` lead to `target` (for a symbolic link, a relative target is read from the link's
// folder). Gives nothing when the link is there, or why it could not be made: some systems,
// users and emulations may not make one kind or another.
std::optional<std::string> make_link(LinkKind kind, const std::filesystem::path& target,
                                     const std::filesystem::path& link);

}  // namespace tulvo::testing
