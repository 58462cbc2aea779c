#include "install/files.h"

#include "base/text.h"
#include "base/version.h"
#include "platform/sha256.h"

namespace tulvo::install {

Path temporary_path_for(const Path& target) {
  const std::string& text = target.native();
  std::size_t name_start = text.size();
  while (name_start > 0 && !platform::is_separator(text[name_start - 1]))
    --name_start;
  const std::string_view name = std::string_view(text).substr(name_start);

  // The extension is the text after the last "."; a name whose only "." is its first
  // character has none.
  const std::size_t dot = name.rfind('.');
  std::string temporary = text.substr(0, name_start);
  if (dot == std::string_view::npos || dot == 0) {
    temporary.append(name);
  } else {
    temporary.append(name.substr(0, dot));
  }
  temporary.append(".tirnel-tmp");
  return Path::from_native(std::move(temporary));
}

Result<void> write_file_atomically(const platform::FileSystem& files, const Path& target,
                                   std::string_view data) {
  const Path temporary = temporary_path_for(target);
  const auto cause = [&](const char* pattern, const Path& path, const platform::OsError& error) {
    return fail(fill(pattern, {path.lossy_text(), error.text()}));
  };

  auto created = files.create_or_truncate(temporary);
  if (!created)
    return cause("Не удалось записать {}: {}", temporary, created.error());
  platform::OutputFile& file = **created;
  if (auto written = file.write_all(data); !written) {
    return cause("Не удалось записать {}: {}", temporary, written.error());
  }
  if (auto flushed = file.flush_to_disk(); !flushed) {
    return cause("Не удалось сохранить {}: {}", temporary, flushed.error());
  }
  // The data is on the device; a failing close can lose nothing more.
  (void)file.close();
  if (auto renamed = files.rename_replacing(temporary, target); !renamed) {
    return cause("Не удалось заменить {}: {}", target, renamed.error());
  }
  return {};
}

Result<std::string> check_relative_path(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\')
      c = '/';
  }
  const auto refuse = [&] { return fail(fill("Недопустимый путь в manifest: {}", {name})); };

  const bool is_ascii_letter = !slashed.empty() && ((slashed[0] >= 'A' && slashed[0] <= 'Z') ||
                                                    (slashed[0] >= 'a' && slashed[0] <= 'z'));
  if (is_ascii_letter && slashed.size() >= 2 && slashed[1] == ':')
    return refuse();  // a drive
  if (!slashed.empty() && slashed[0] == '/')
    return refuse();  // a root, a share, a device

  bool has_name = false;
  std::size_t start = 0;
  while (start <= slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos)
      end = slashed.size();
    const std::string_view component = std::string_view(slashed).substr(start, end - start);
    if (component == "..")
      return refuse();
    if (!component.empty() && component != ".")
      has_name = true;
    start = end + 1;
  }
  if (!has_name)
    return refuse();
  return slashed;
}

std::string sha256_hex(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const platform::Sha256Digest digest = platform::sha256(data);
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

bool digest_matches(std::string_view expected, std::string_view actual) {
  return equal_ignoring_ascii_case(expected, actual);
}

Path temp_bundle_path(const platform::FileSystem& files) {
  return files.temp_directory().join(std::string("tirnel-tulvo-") + APP_VERSION + ".zip");
}

ErrorMessage create_folder_error(const platform::OsError& cause) {
  return ErrorMessage{fill("Не удалось создать папку: {}", {cause.text()})};
}

}  // namespace tulvo::install
