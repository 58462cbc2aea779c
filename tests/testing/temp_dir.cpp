/*
 * Makes and removes each test's temporary folder, and reads and writes files below it, taking
 * relative names as UTF-8. It also finds the shared test data folder through an environment
 * variable.
 */
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace tulvo::testing {
namespace {

// A relative name in UTF-8, whatever the system's own code page for narrow paths.
std::filesystem::path utf8_path(std::string_view name) {
  // A u8string makes std::filesystem read the bytes as UTF-8, where a plain std::string would be
  // read in the narrow native encoding.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

}  // namespace

TempDir::TempDir() {
  // One counter for every TempDir in the process, so two made at the same moment differ even when
  // the random numbers match.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate =
        base / ("tulvo-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // create_directory gives false when the name is taken, and the loop tries another. It throws
    // on other errors, such as a missing temporary folder.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
}

TempDir::~TempDir() {
  // Only the non-throwing overloads are used, since an exception leaving a destructor ends the
  // program.
  std::error_code ignored;
  // Restore write rights that a test may have taken away, so that everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view relative, std::string_view contents) const {
  const auto file = path_ / utf8_path(relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // ASSERT_TRUE returns only from this void function, so the calling test goes on after a failed
  // write.
  ASSERT_TRUE(out.good()) << "cannot write " << file;
}

std::string TempDir::read(std::string_view relative) const {
  const auto file = path_ / utf8_path(relative);
  std::ifstream in(file, std::ios::binary);
  // EXPECT is used because ASSERT cannot return from a function that gives a value; a file that
  // cannot be read gives empty contents.
  EXPECT_TRUE(in.good()) << "cannot read " << file;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool TempDir::exists(std::string_view relative) const {
  std::error_code ignored;
  // symlink_status does not follow a final link, so a link whose target is gone still counts as
  // there.
  return std::filesystem::exists(
      std::filesystem::symlink_status(path_ / utf8_path(relative), ignored));
}

std::filesystem::path shared_testdata_dir() {
  const char* configured = std::getenv("TULVO_SHARED_TESTDATA");
  // An unset or empty variable gives the empty path that callers take as absent.
  if (configured == nullptr || *configured == '\0')
    return {};
  std::filesystem::path dir(configured);
  std::error_code ignored;
  // A value naming no folder is taken as absent too.
  return std::filesystem::is_directory(dir, ignored) ? dir : std::filesystem::path{};
}

}  // namespace tulvo::testing
