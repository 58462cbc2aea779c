# Libraries of the field. Each TULVO_HAVE_* tells the modules whether they can build the
# parts that need it; the cross build for Windows made on Linux has none of the first three.

find_package(Threads REQUIRED)

find_package(CURL QUIET)
find_package(OpenSSL QUIET COMPONENTS Crypto SSL)
find_package(PkgConfig QUIET)
# libzip through pkg-config on Linux: Debian's CMake package of it also demands its
# command-line tools. Elsewhere (vcpkg on Windows) through its CMake package.
set(TULVO_HAVE_ZIP OFF)
if(PkgConfig_FOUND AND NOT TULVO_WINDOWS)
  pkg_check_modules(LIBZIP QUIET IMPORTED_TARGET libzip)
  if(LIBZIP_FOUND)
    set(TULVO_HAVE_ZIP ON)
    add_library(libzip::zip ALIAS PkgConfig::LIBZIP)
  endif()
elseif(TULVO_WINDOWS)
  find_package(libzip CONFIG QUIET)
  if(TARGET libzip::zip)
    set(TULVO_HAVE_ZIP ON)
  endif()
endif()

set(TULVO_HAVE_CURL ${CURL_FOUND})
set(TULVO_HAVE_OPENSSL ${OpenSSL_FOUND})
if(TULVO_WINDOWS)
  # SHA-256 comes from the system (CNG) on Windows.
  set(TULVO_HAVE_OPENSSL OFF)
endif()

# ICU: Unicode case mapping and international domain names. On Windows the system's own
# icu.dll serves (see the Windows platform layer).
set(TULVO_ICU_LIBS)
if(NOT TULVO_WINDOWS)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  set(TULVO_ICU_LIBS ICU::uc ICU::i18n)
  if(NOT TULVO_HAVE_CURL OR NOT OpenSSL_FOUND OR NOT TULVO_HAVE_ZIP)
    message(FATAL_ERROR "libcurl, OpenSSL and libzip are required on this platform")
  endif()
endif()
if(TULVO_WINDOWS)
  # The system's icu.dll, the executable's resources and the Windows test helpers.
  include(TulvoWindows)
endif()

foreach(dep CURL ZIP OPENSSL)
  if(NOT TULVO_HAVE_${dep})
    message(STATUS "Tirnel Tulvo: ${dep} not available; the parts that need it are left out")
  endif()
endforeach()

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
