#include <windows.h>

#include <climits>

#include "platform/icu_calls.h"
#include "platform/unicode.h"

namespace tulvo::platform {

namespace {

// The system's ICU, looked for once for the process. Windows 10 version 1903 and later ship it
// as icu.dll, with the C functions under unversioned names; older systems and Wine have none.
struct SystemIcu {
  bool available = false;
  icu::Functions functions;
  const UIDNA* idna = nullptr;
};

template <typename Function>
bool find_function(HMODULE module, const char* name, Function& out) {
  const FARPROC address = GetProcAddress(module, name);
  // Through void (*)(), the one function type that converts to any other without a warning.
  out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return address != nullptr;
}

SystemIcu load_system_icu() {
  SystemIcu icu;
  // System32 only: never a file of that name in the program's folder or the current one.
  const HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr)
    return icu;
  icu::Functions& f = icu.functions;
  if (!find_function(module, "u_strToLower", f.str_to_lower) ||
      !find_function(module, "uidna_openUTS46", f.open_uts46) ||
      !find_function(module, "uidna_nameToASCII_UTF8", f.name_to_ascii_utf8)) {
    FreeLibrary(module);
    return SystemIcu{};
  }
  // The module stays loaded for the life of the process, and so does the converter.
  icu.available = true;
  icu.idna = icu::open_web_uts46(f);
  return icu;
}

const SystemIcu& system_icu() {
  // Made once, by the first caller; the others wait for it.
  static const SystemIcu icu = load_system_icu();
  return icu;
}

// The system's own lower-casing with the invariant locale. It has the simple mappings only:
// each UTF-16 code unit maps to one (so "İ" becomes "i" without its dot above) and a capital
// sigma always becomes "σ", never the final "ς". That is as near as Windows comes without ICU.
std::optional<std::u16string> invariant_lower(std::u16string_view text) {
  if (text.empty())
    return std::u16string();
  if (text.size() > INT_MAX)
    return std::nullopt;
  const auto* source = reinterpret_cast<const wchar_t*>(text.data());
  const int source_length = static_cast<int>(text.size());
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, source_length,
                                   nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0)
    return std::nullopt;
  std::u16string lower(static_cast<std::size_t>(length), u'\0');
  const int written =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, source, source_length,
                    reinterpret_cast<wchar_t*>(lower.data()), length, nullptr, nullptr, 0);
  if (written <= 0)
    return std::nullopt;
  lower.resize(static_cast<std::size_t>(written));
  return lower;
}

}  // namespace

bool icu_available() {
  return system_icu().available;
}

std::u16string to_lower_full(std::u16string_view text) {
  const SystemIcu& icu = system_icu();
  auto lower = icu.available ? icu::to_lower(icu.functions, text) : invariant_lower(text);
  return lower ? std::move(*lower) : std::u16string(text);
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const SystemIcu& icu = system_icu();
  if (!icu.available)
    return std::nullopt;
  return icu::to_ascii(icu.functions, icu.idna, domain);
}

}  // namespace tulvo::platform
