// The basic URL parser of the WHATWG URL Standard, written here because no packaged C++ library
// implements that standard. It follows the standard's state machine step by step, without the
// state overrides that only its setters use. The input is walked byte by byte over UTF-8: every
// character the machine looks at is ASCII, and the bytes of other characters are either
// percent-encoded whole or handed to host parsing, so the result is the same as walking code
// points.

#include "url/url.h"

#include <cstddef>
#include <utility>

#include "base/text.h"
#include "url/host.h"

namespace tulvo::url {

std::optional<std::string_view> Url::host() const {
  if (!host_) {
    return std::nullopt;
  }
  return std::string_view(*host_);
}

std::optional<std::string_view> Url::query() const {
  if (!query_) {
    return std::nullopt;
  }
  return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_) {
    return std::nullopt;
  }
  return std::string_view(*fragment_);
}

namespace {

using detail::EncodeSet;

// at() also returns it for negative positions, which states reach by stepping the pointer back to
// -1.
constexpr char kEof = '\0';  // stands for the end of input; real NULs are told apart by position

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}

// Two characters: an ASCII letter and ":" or "|" (normalized: ":" only).
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// The drive letter must end the text or be followed by "/", "\", "?" or "#": "C:/x" and "C|"
// match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
    return false;
  }
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// The dot may also arrive percent-encoded, in either case: "%2E" counts like ".".
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equal_ignoring_ascii_case(s, "%2e");
}
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equal_ignoring_ascii_case(s, ".%2e") ||
         equal_ignoring_ascii_case(s, "%2e.") || equal_ignoring_ascii_case(s, "%2e%2e");
}

// One value per state of the parser; machine() dispatches on it once per character.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// The input with C0 controls and spaces dropped at both ends and every tab and newline removed;
// bytes that are not UTF-8 taken as U+FFFD.
std::string prepare_input(std::string_view raw) {
  // Holds the repaired text when the input is not UTF-8, so that `raw` keeps viewing live memory
  // until the function returns.
  std::string valid;
  if (!is_valid_utf8(raw)) {
    valid = lossy_utf8(raw);
    raw = valid;
  }
  std::size_t begin = 0;
  std::size_t end = raw.size();
  // Every byte up to 0x20 counts as a C0 control or space here; such bytes are cut only at the two
  // ends, so "  a\tb\n " becomes "ab".
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) {
    --end;
  }
  // The runs between tabs and newlines, each copied whole.
  std::string out;
  out.reserve(end - begin);
  std::size_t run = begin;
  for (std::size_t i = begin; i < end; ++i) {
    if (raw[i] == '\t' || raw[i] == '\n' || raw[i] == '\r') {
      out.append(raw.substr(run, i - run));
      run = i + 1;
    }
  }
  out.append(raw.substr(run, end - run));
  return out;
}

}  // namespace

// Builds one Url from one input; each Parser is meant for a single run(). `base_` is not owned and
// is read only during run(), so the base must outlive that call.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(prepare_input(input)), base_(base) {}

  // Serialization runs only after the whole machine succeeds; on failure the partly filled address
  // is dropped.
  Expected<Url, ParseError> run() {
    if (auto failure = machine()) {
      return std::unexpected(*failure);
    }
    serialize();
    return std::move(url_);
  }

 private:
  using Failure = std::optional<ParseError>;

  // The character at the pointer, kEof past the end.
  char c() const { return at(pointer_); }
  // Positions before the start or past the end read as kEof, so a state may step the pointer back
  // to -1 and the next loop increment lands on the first byte.
  char at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < input_.size()
               ? input_[static_cast<std::size_t>(i)]
               : kEof;
  }
  bool eof() const { return pointer_ >= static_cast<std::ptrdiff_t>(input_.size()); }
  // The input after the character at the pointer.
  std::string_view remaining() const {
    // Past the end, or at the last character, this is empty, so starts_with() checks on it are
    // simply false.
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(pointer_);
    return here <= input_.size() ? std::string_view(input_).substr(here) : std::string_view();
  }
  bool special() const { return special_; }

  // Keeps `special_` in step with the scheme; every scheme change goes through here so later
  // states see the right flag.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }

  void shorten_path() {
    auto& path = url_.segments_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) {
      path.pop_back();
    }
  }

  // The query or the fragment begins: empty so far, and filled by its state.
  void start_query() {
    url_.query_ = "";
    state_ = State::kQuery;
  }
  void start_fragment() {
    url_.fragment_ = "";
    state_ = State::kFragment;
  }

  // The buffer, parsed as the host, becomes the address's host; the machine goes on in `next`.
  Failure take_host(State next) {
    // Whether the scheme is special decides between domain parsing and an opaque host.
    auto host = detail::parse_host(buffer_, special());
    if (!host) {
      return host.error();
    }
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = next;
    return std::nullopt;
  }

  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // Runs the states over the input, one character at a time, from the first character to the
  // end of the input; gives the first failure.
  Failure machine();

  // The states, one function each, in the standard's order. Each looks at `ch`, the character
  // at the pointer (kEof past the end), and may move the pointer and the state. Those that can
  // fail give the reason, or none to go on.
  void scheme_start_state(char ch);
  void scheme_state(char ch);
  Failure no_scheme_state(char ch);
  void special_relative_or_authority_state(char ch);
  void path_or_authority_state(char ch);
  void relative_state(char ch);
  void relative_slash_state(char ch);
  void special_authority_slashes_state(char ch);
  void special_authority_ignore_slashes_state(char ch);
  Failure authority_state(char ch);
  Failure host_state(char ch);
  Failure port_state(char ch);
  void file_state(char ch);
  void file_slash_state(char ch);
  Failure file_host_state(char ch);
  void path_start_state(char ch);
  void path_state(char ch);
  void opaque_path_state(char ch);
  void query_state(char ch);
  void fragment_state(char ch);

  void serialize();

  std::string input_;
  const Url* base_;
  Url url_;
  bool special_ = false;
  State state_ = State::kSchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

// The loop also runs once with the pointer at the end, so every state sees kEof; a state that
// steps back at the end sends the pointer below the size, and the next pass gives kEof to the new
// state again. Only after a pass that leaves the pointer at or past the end does the machine stop.
Parser::Failure Parser::machine() {
  for (;; ++pointer_) {
    const char ch = c();
    switch (state_) {
      case State::kSchemeStart:
        scheme_start_state(ch);
        break;
      case State::kScheme:
        scheme_state(ch);
        break;
      case State::kNoScheme:
        if (auto failure = no_scheme_state(ch)) {
          return failure;
        }
        break;
      case State::kSpecialRelativeOrAuthority:
        special_relative_or_authority_state(ch);
        break;
      case State::kPathOrAuthority:
        path_or_authority_state(ch);
        break;
      case State::kRelative:
        relative_state(ch);
        break;
      case State::kRelativeSlash:
        relative_slash_state(ch);
        break;
      case State::kSpecialAuthoritySlashes:
        special_authority_slashes_state(ch);
        break;
      case State::kSpecialAuthorityIgnoreSlashes:
        special_authority_ignore_slashes_state(ch);
        break;
      case State::kAuthority:
        if (auto failure = authority_state(ch)) {
          return failure;
        }
        break;
      case State::kHost:
        if (auto failure = host_state(ch)) {
          return failure;
        }
        break;
      case State::kPort:
        if (auto failure = port_state(ch)) {
          return failure;
        }
        break;
      case State::kFile:
        file_state(ch);
        break;
      case State::kFileSlash:
        file_slash_state(ch);
        break;
      case State::kFileHost:
        if (auto failure = file_host_state(ch)) {
          return failure;
        }
        break;
      case State::kPathStart:
        path_start_state(ch);
        break;
      case State::kPath:
        path_state(ch);
        break;
      case State::kOpaquePath:
        opaque_path_state(ch);
        break;
      case State::kQuery:
        query_state(ch);
        break;
      case State::kFragment:
        fragment_state(ch);
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) {
      return std::nullopt;
    }
  }
}

// Anything that does not start with a letter cannot have a scheme, so the same character is read
// again without one.
void Parser::scheme_start_state(char ch) {
  if (is_ascii_alpha(ch)) {
    buffer_ += ascii_lower(ch);
    state_ = State::kScheme;
  } else {
    state_ = State::kNoScheme;
    --pointer_;
  }
}

// Letters are lowered as they come: "HTTP:" gives "http". The ':' picks the next state: "file"
// goes to the file states, a special scheme equal to the base's may be relative, a non-special
// scheme followed by "/" may have an authority, and any other non-special one, such as "mailto:a",
// has an opaque path.
void Parser::scheme_state(char ch) {
  if (!eof() && (is_ascii_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.')) {
    buffer_ += ascii_lower(ch);
  } else if (!eof() && ch == ':') {
    set_scheme(std::exchange(buffer_, {}));
    if (url_.scheme_ == "file") {
      state_ = State::kFile;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::kSpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::kPathOrAuthority;
      // The first "/" is consumed here, so path-or-authority looks at the character after it.
      ++pointer_;
    } else {
      url_.opaque_path_ = true;
      state_ = State::kOpaquePath;
    }
  } else {
    // No scheme after all: start over from the first character.
    buffer_.clear();
    state_ = State::kNoScheme;
    // Loop increment brings the pointer to 0, so "a1/b" is read again from "a" as a scheme-less
    // input.
    pointer_ = -1;
  }
}

// A base with an opaque path accepts only a lone fragment: "#x" against "mailto:a" keeps the
// base's path and query.
Parser::Failure Parser::no_scheme_state(char ch) {
  if (base_ == nullptr) {
    return kRelativeWithoutBase;
  }
  if (base_->opaque_path_ && (eof() || ch != '#')) {
    return kRelativeWithOpaqueBase;
  }
  if (base_->opaque_path_) {
    set_scheme(base_->scheme_);
    url_.opaque_path_ = true;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    start_fragment();
  } else if (base_->scheme_ != "file") {
    state_ = State::kRelative;
    --pointer_;
  } else {
    state_ = State::kFile;
    --pointer_;
  }
  return std::nullopt;
}

// "//" skips both slashes into authority parsing; anything else is read again as relative to the
// base.
void Parser::special_relative_or_authority_state(char ch) {
  if (ch == '/' && remaining().starts_with('/')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::kRelative;
    --pointer_;
  }
}

// A second "/" means an authority; otherwise the character is read again as the start of the path.
void Parser::path_or_authority_state(char ch) {
  if (ch == '/') {
    state_ = State::kAuthority;
  } else {
    state_ = State::kPath;
    --pointer_;
  }
}

void Parser::relative_state(char ch) {
  set_scheme(base_->scheme_);
  if (ch == '/' || (special() && ch == '\\')) {
    state_ = State::kRelativeSlash;
    return;
  }
  copy_authority_from_base();
  url_.segments_ = base_->segments_;
  url_.query_ = base_->query_;
  if (ch == '?' && !eof()) {
    start_query();
  } else if (ch == '#' && !eof()) {
    start_fragment();
  } else if (!eof()) {
    url_.query_.reset();
    shorten_path();
    state_ = State::kPath;
    --pointer_;
  }
}

// "//h" starts a new authority; "/p" keeps the base's authority and builds the path from scratch.
void Parser::relative_slash_state(char ch) {
  if (special() && (ch == '/' || ch == '\\')) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
  } else if (ch == '/') {
    state_ = State::kAuthority;
  } else {
    copy_authority_from_base();
    state_ = State::kPath;
    --pointer_;
  }
}

// Exactly "//" is skipped here; in any other case the character is read again, and the
// ignore-slashes state drops any number of "/" and "\" before the authority.
void Parser::special_authority_slashes_state(char ch) {
  state_ = State::kSpecialAuthorityIgnoreSlashes;
  if (ch == '/' && remaining().starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
}

void Parser::special_authority_ignore_slashes_state(char ch) {
  if (ch != '/' && ch != '\\') {
    state_ = State::kAuthority;
    --pointer_;
  }
}

// Characters gather in the buffer until "@" or the end of the authority. Each "@" moves the buffer
// into the userinfo; a later "@" puts "%40" in front, so "u@v@h" gives username "u%40v". Only the
// first ":" splits username from password; later ones are part of the password.
Parser::Failure Parser::authority_state(char ch) {
  if (ch == '@' && !eof()) {
    if (at_sign_seen_) {
      buffer_.insert(0, "%40");
    }
    at_sign_seen_ = true;
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
      if (buffer_[i] == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      detail::percent_encode(password_token_seen_ ? url_.password_ : url_.username_,
                             std::string_view(buffer_).substr(i, 1), EncodeSet::kUserinfo);
    }
    buffer_.clear();
  } else if (eof() || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) {
      return kEmptyHost;
    }
    // The host begins after the last "@" (or at the start): read it again in the host state.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    buffer_ += ch;
  }
  return std::nullopt;
}

Parser::Failure Parser::host_state(char ch) {
  // Inside "[...]" colons belong to an IPv6 address, not to a port.
  if (ch == ':' && !eof() && !inside_brackets_) {
    if (buffer_.empty()) {
      return kEmptyHost;
    }
    return take_host(State::kPort);
  }
  if (eof() || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
    --pointer_;
    if (special() && buffer_.empty()) {
      return kEmptyHost;
    }
    return take_host(State::kPathStart);
  }
  if (ch == '[') {
    inside_brackets_ = true;
  } else if (ch == ']') {
    inside_brackets_ = false;
  }
  buffer_ += ch;
  return std::nullopt;
}

Parser::Failure Parser::port_state(char ch) {
  if (!eof() && is_ascii_digit(ch)) {
    buffer_ += ch;
    return std::nullopt;
  }
  if (!eof() && ch != '/' && ch != '?' && ch != '#' && !(special() && ch == '\\')) {
    return kInvalidPort;
  }
  if (!buffer_.empty()) {
    std::uint32_t port = 0;
    for (char digit : buffer_) {
      // The limit is checked after every digit, so the value never exceeds 655359 and cannot wrap
      // however many digits follow.
      port = port * 10 + static_cast<std::uint32_t>(digit - '0');
      if (port > 65535) {
        return kInvalidPort;
      }
    }
    const auto value = static_cast<std::uint16_t>(port);
    if (default_port(url_.scheme_) == value) {
      url_.port_.reset();
    } else {
      url_.port_ = value;
    }
    buffer_.clear();
  }
  state_ = State::kPathStart;
  --pointer_;
  return std::nullopt;
}

// A file address always has a host, empty unless a base or authority supplies one. Relative to a
// file base, "C:/x" starts a new path from its drive letter instead of shortening the base's.
void Parser::file_state(char ch) {
  set_scheme("file");
  url_.host_ = "";
  if (ch == '/' || ch == '\\') {
    state_ = State::kFileSlash;
  } else if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.segments_ = base_->segments_;
    url_.query_ = base_->query_;
    if (ch == '?' && !eof()) {
      start_query();
    } else if (ch == '#' && !eof()) {
      start_fragment();
    } else if (!eof()) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        url_.segments_.clear();
      }
      state_ = State::kPath;
      --pointer_;
    }
  } else {
    state_ = State::kPath;
    --pointer_;
  }
}

void Parser::file_slash_state(char ch) {
  if (ch == '/' || ch == '\\') {
    state_ = State::kFileHost;
    return;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->segments_.empty() &&
        is_normalized_windows_drive_letter(base_->segments_[0])) {
      url_.segments_.push_back(base_->segments_[0]);
    }
  }
  state_ = State::kPath;
  --pointer_;
}

// Host characters gather until a slash, "?", "#" or the end; that character is read again by the
// next state.
Parser::Failure Parser::file_host_state(char ch) {
  if (!eof() && ch != '/' && ch != '\\' && ch != '?' && ch != '#') {
    buffer_ += ch;
    return std::nullopt;
  }
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x": the drive letter stays in the buffer and begins the path.
    state_ = State::kPath;
  } else if (buffer_.empty()) {
    url_.host_ = "";
    state_ = State::kPathStart;
  } else {
    // The scheme is "file" here, so the host is parsed as a special one; a "localhost" result
    // becomes an empty host.
    auto host = detail::parse_host(buffer_, special());
    if (!host) {
      return host.error();
    }
    url_.host_ = *host == "localhost" ? std::string() : std::move(*host);
    buffer_.clear();
    state_ = State::kPathStart;
  }
  return std::nullopt;
}

// For special schemes a leading slash is consumed as the segment separator. For others, at the end
// nothing happens and the path stays empty.
void Parser::path_start_state(char ch) {
  if (special()) {
    state_ = State::kPath;
    if (ch != '/' && ch != '\\') {
      --pointer_;
    }
  } else if (ch == '?' && !eof()) {
    start_query();
  } else if (ch == '#' && !eof()) {
    start_fragment();
  } else if (!eof()) {
    state_ = State::kPath;
    if (ch != '/') {
      --pointer_;
    }
  }
}

// Bytes are encoded one at a time; non-ASCII bytes of a multi-byte character are each encoded,
// which matches encoding the whole character.
void Parser::path_state(char ch) {
  const bool slash = !eof() && (ch == '/' || (special() && ch == '\\'));
  if (!eof() && !slash && ch != '?' && ch != '#') {
    detail::percent_encode(buffer_,
                           std::string_view(&input_[static_cast<std::size_t>(pointer_)], 1),
                           EncodeSet::kPath);
    return;
  }
  // The segment in the buffer ends here.
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    if (!slash) {
      url_.segments_.emplace_back();
    }
  } else if (is_single_dot_segment(buffer_) && !slash) {
    url_.segments_.emplace_back();
  } else if (!is_single_dot_segment(buffer_)) {
    // As the first segment of a file path, "C|" is stored as "C:".
    if (url_.scheme_ == "file" && url_.segments_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.segments_.push_back(std::move(buffer_));
  }
  buffer_.clear();
  if (!eof() && ch == '?') {
    start_query();
  } else if (!eof() && ch == '#') {
    start_fragment();
  }
}

// An opaque path is copied byte by byte, encoding only controls and non-ASCII bytes: "mailto:a b"
// keeps its space, while "a ?x" becomes "a%20?x".
void Parser::opaque_path_state(char ch) {
  if (eof()) {
    return;
  }
  if (ch == '?') {
    start_query();
  } else if (ch == '#') {
    start_fragment();
  } else if (ch == ' ') {
    // A space before the query or fragment would be lost at the end of the path.
    const std::string_view rest = remaining();
    url_.path_ += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
  } else {
    detail::percent_encode(url_.path_,
                           std::string_view(&input_[static_cast<std::size_t>(pointer_)], 1),
                           EncodeSet::kC0Control);
  }
}

// The query is encoded only once it is complete, at "#" or the end; special schemes use a
// different encode set.
void Parser::query_state(char ch) {
  if (!eof() && ch != '#') {
    buffer_ += ch;
    return;
  }
  detail::percent_encode(*url_.query_, buffer_,
                         special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
  buffer_.clear();
  if (!eof()) {
    start_fragment();
  }
}

// Fragment bytes are encoded as they arrive; "#" inside the fragment is just data.
void Parser::fragment_state(char /*ch*/) {
  if (!eof()) {
    detail::percent_encode(*url_.fragment_,
                           std::string_view(&input_[static_cast<std::size_t>(pointer_)], 1),
                           EncodeSet::kFragment);
  }
}

// Builds the path from the segments, each preceded by "/", unless it is opaque; then writes the
// full address into `href_`.
void Parser::serialize() {
  Url& u = url_;
  if (!u.opaque_path_) {
    u.path_.clear();
    for (const std::string& segment : u.segments_) {
      u.path_ += '/';
      u.path_ += segment;
    }
  }
  std::string& out = u.href_;
  out.clear();
  out.reserve(input_.size() + 16);
  out += u.scheme_;
  out += ':';
  if (u.host_) {
    out += "//";
    // The "@" appears only when there is userinfo; a password without a username still gives
    // ":pw@".
    if (!u.username_.empty() || !u.password_.empty()) {
      out += u.username_;
      if (!u.password_.empty()) {
        out += ':';
        out += u.password_;
      }
      out += '@';
    }
    out += *u.host_;
    if (u.port_) {
      out += ':';
      out += std::to_string(*u.port_);
    }
  } else if (!u.opaque_path_ && u.segments_.size() > 1 && u.segments_[0].empty()) {
    // Without it, "web+demo:/.//not-a-host/" would read back with a host.
    out += "/.";
  }
  out += u.path_;
  if (u.query_) {
    out += '?';
    out += *u.query_;
  }
  if (u.fragment_) {
    out += '#';
    out += *u.fragment_;
  }
}

// Without a base, input without a scheme fails with kRelativeWithoutBase.
Expected<Url, ParseError> parse(std::string_view input) {
  return Parser(input, nullptr).run();
}

// The base is read only during this call; the result owns copies of whatever it takes from it.
Expected<Url, ParseError> parse(std::string_view input, const Url& base) {
  return Parser(input, &base).run();
}

// Only these schemes have a default port; "file" is special but has none, so its port is never
// dropped by this check.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

}  // namespace tulvo::url
