# Libraries of the field.
#
# On Linux they are Debian's packages. For Windows, zlib is Debian's libz-mingw-w64-dev and
# libcurl, libzip (and cpp-httplib for the tests) are built static from Debian's source
# packages by scripts/build-windows-deps.sh, whose prefixes TULVO_WINDOWS_DEPS lists.

find_package(Threads REQUIRED)

if(TULVO_WINDOWS)
  set(TULVO_WINDOWS_DEPS "" CACHE STRING
      "Prefixes of the libraries built by scripts/build-windows-deps.sh (a CMake list)")
  list(APPEND CMAKE_FIND_ROOT_PATH ${TULVO_WINDOWS_DEPS})
  # A new build of the libraries lives in new folders: what was found in the old ones goes.
  if(NOT TULVO_WINDOWS_DEPS STREQUAL "${TULVO_WINDOWS_DEPS_FOUND}")
    foreach(found TULVO_CURL_INCLUDE_DIR TULVO_CURL_LIBRARY libzip_DIR httplib_DIR)
      unset(${found} CACHE)
    endforeach()
    set(TULVO_WINDOWS_DEPS_FOUND "${TULVO_WINDOWS_DEPS}" CACHE INTERNAL "")
  endif()

  # zlib linked whole into the program: left to itself, FindZLIB takes the import library of
  # zlib1.dll.
  find_library(ZLIB_LIBRARY NAMES libz.a)
  find_package(ZLIB REQUIRED)

  find_path(TULVO_CURL_INCLUDE_DIR curl/curl.h)
  find_library(TULVO_CURL_LIBRARY NAMES libcurl.a)
  find_package(libzip CONFIG QUIET)
  if(NOT TULVO_CURL_INCLUDE_DIR OR NOT TULVO_CURL_LIBRARY OR NOT TARGET libzip::zip)
    message(FATAL_ERROR "Tirnel Tulvo: libcurl and libzip for Windows are missing; build them "
                        "with scripts/build-windows-deps.sh and pass its output as "
                        "-DTULVO_WINDOWS_DEPS (scripts/test-windows.sh does)")
  endif()
  # libcurl with Schannel for TLS and the system's crypto and sockets.
  add_library(CURL::libcurl STATIC IMPORTED)
  set_target_properties(CURL::libcurl PROPERTIES
    IMPORTED_LOCATION ${TULVO_CURL_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${TULVO_CURL_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt;advapi32;crypt32;ws2_32")
  set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
else()
  find_package(CURL REQUIRED)
  # SHA-256; on Windows it comes from the system (CNG).
  find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
  # libzip through pkg-config: Debian's CMake package of it also demands its command-line tools.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
endif()

# ICU: Unicode case mapping and international domain names. On Windows the system's own
# icu.dll serves (see the Windows platform layer).
set(TULVO_ICU_LIBS)
if(NOT TULVO_WINDOWS)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  set(TULVO_ICU_LIBS ICU::uc ICU::i18n)
endif()
if(TULVO_WINDOWS)
  # The system's icu.dll, the executable's resources and the Windows test helpers.
  include(TulvoWindows)
endif()

if(TULVO_WINDOWS)
  message(STATUS "Tirnel Tulvo: libcurl ${TULVO_CURL_LIBRARY}, libzip ${libzip_DIR}")
endif()

if(TULVO_BUILD_TESTS)
  if(TULVO_WINDOWS)
    # GoogleTest from Debian's source package, built with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest 1.12 and later name its targets GTest::* itself.
    foreach(lib gtest gtest_main gmock)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

set(TULVO_SHARED_TESTDATA "${PROJECT_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of the shared conformance test data")
