#pragma once

// Where the ZIP harnesses put their input: the readers take files, so each input is written to
// a file in a folder of this process, on a memory file system when there is one.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tulvo::fuzz {

// A folder that is removed with everything in it when the process ends normally.
struct OwnedFolder {
  std::filesystem::path path;
  ~OwnedFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A fresh folder for this process, made once: /dev/shm/<name>-<pid> (or under the system's
// temporary folder). libFuzzer keeps the input of a crash itself.
inline const std::filesystem::path& process_folder(std::string_view name) {
  static const OwnedFolder folder{[&] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::filesystem::path made = base / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(made);
    std::filesystem::create_directories(made);
    return made;
  }()};
  return folder.path;
}

inline void write_input(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tulvo::fuzz
