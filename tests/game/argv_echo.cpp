// A stand-in program for the tests of program starts. Beside its own file ("<self>") it
//   - writes "<self>.fds": the numbers of its open descriptors, one a line;
//   - writes "<self>.args": each argument it received after its own name, followed by a NUL;
//   - exits with the number in "<self>.status" when that file exists;
//   - stays running while "<self>.stay" exists (two minutes at most), so that it can be listed
//     and killed.
// Each file is written under a temporary name and renamed, so that it appears whole.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string self_path() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

void write_whole(const std::string& path, const std::string& contents) {
  {
    std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
    out << contents;
  }
  std::rename((path + ".tmp").c_str(), path.c_str());
}

std::string open_descriptors() {
  std::string list;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr)
    return list;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(own))
      continue;
    list += name + "\n";
  }
  ::closedir(dir);
  return list;
}

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = self_path();
  if (self.empty())
    return 100;
  write_whole(self + ".fds", open_descriptors());
  std::string args;
  for (int i = 1; i < argc; ++i) {
    args += argv[i];
    args.push_back('\0');
  }
  write_whole(self + ".args", args);
  if (std::ifstream status(self + ".status"); status) {
    int code = 0;
    status >> code;
    return code;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (exists(self + ".stay") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
