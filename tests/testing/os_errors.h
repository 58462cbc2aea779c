#pragma once

#include <string>

// The texts of the system errors that tests bring about, as this system words them
// (os_errors_posix.cpp, os_errors_win.cpp).
namespace tulvo::testing::os_errors {

// A file that is not there (ENOENT; ERROR_FILE_NOT_FOUND).
std::string missing_file();
// A file in a folder that is not there (ENOENT; ERROR_PATH_NOT_FOUND).
std::string missing_folder();
// A file opened for writing, or renamed, where a folder is (EISDIR; ERROR_ACCESS_DENIED).
std::string folder_in_the_way();
// A folder made where a file is (EEXIST; ERROR_ALREADY_EXISTS).
std::string file_in_the_way();

}  // namespace tulvo::testing::os_errors
