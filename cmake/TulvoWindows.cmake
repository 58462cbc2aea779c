# What only the Windows build has: ICU's headers, the executable's resources and the
# helper programs of the Windows tests. Included by TulvoDependencies.cmake on Windows.

# g++ 12 in C++23 mode emits the inline std::type_info::operator== into every object that
# compares types, while the static libstdc++ also defines it (GCC bug 110572, fixed in 13):
# the two definitions are the same function, so the linker may keep either.
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_link_options(-Wl,--allow-multiple-definition)
endif()

# --- ICU ---
# Windows 10 version 1903 and later ship ICU as the system's icu.dll, with the C functions
# under unversioned names. Nothing links it: the platform layer loads it at run time
# (src/platform/unicode_win.cpp), so that the program and its tests also start where it is
# missing (older Windows, Wine) and fall back there. The declarations come from ICU's own
# headers (libicu-dev), of which only the C interface is used: icu.dll exports no C++.
find_path(TULVO_ICU_HEADERS unicode/uidna.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT TULVO_ICU_HEADERS)
  message(FATAL_ERROR "Tirnel Tulvo: ICU's headers (libicu-dev) are needed for the Windows build")
endif()
set(icu_include ${CMAKE_BINARY_DIR}/icu/include)
file(MAKE_DIRECTORY ${icu_include})
# Only the unicode/ folder of the host's headers: the rest of /usr/include is Linux's.
file(CREATE_LINK ${TULVO_ICU_HEADERS}/unicode ${icu_include}/unicode SYMBOLIC)
add_library(tulvo_icu_headers INTERFACE)
target_include_directories(tulvo_icu_headers SYSTEM INTERFACE ${icu_include})
target_compile_definitions(tulvo_icu_headers INTERFACE U_DISABLE_RENAMING=1)
message(STATUS "Tirnel Tulvo: ICU from the system's icu.dll, loaded at run time where present")

# --- Resources of the executable ---
# The program entry's target adds them with target_sources(<target> PRIVATE
# ${TULVO_WINDOWS_RESOURCES}): version block, icon group 32512 and the application manifest.
set(TULVO_ICON_FILE ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(TULVO_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/src/resources/tulvo.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/resources/tulvo.rc.in
               ${CMAKE_BINARY_DIR}/resources/tulvo.rc @ONLY)
set(TULVO_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/resources/tulvo.rc)
set_source_files_properties(${TULVO_WINDOWS_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${TULVO_ICON_FILE};${TULVO_MANIFEST_FILE}")
if(NOT EXISTS ${TULVO_ICON_FILE})
  message(WARNING "Tirnel Tulvo: ${TULVO_ICON_FILE} is missing; the resources will not compile")
endif()

# --- Running the Windows tests ---
# Under Wine, through tests/wine_run.sh (the toolchain file names Wine alone): it starts Wine
# with a fixed address-space layout and says why a program failed without printing anything.
find_program(TULVO_BASH bash NO_CMAKE_FIND_ROOT_PATH)
if(CMAKE_CROSSCOMPILING_EMULATOR AND TULVO_BASH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TULVO_BASH} ${PROJECT_SOURCE_DIR}/tests/wine_run.sh
                                    ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# --- Helper programs of the Windows tests ---
# They land beside the platform tests, which find them next to their own executable.
if(TULVO_BUILD_TESTS)
  set(helper_dir ${CMAKE_BINARY_DIR}/tests/platform)
  # A child process for the program-start, termination and lock tests.
  add_executable(tulvo_test_child ${PROJECT_SOURCE_DIR}/tests/platform/test_child_win.cpp)
  target_link_libraries(tulvo_test_child PRIVATE shell32 tulvo_platform)
  target_link_options(tulvo_test_child PRIVATE -municode)
  # A program built with the executable's resources, which the resource test inspects.
  add_executable(tulvo_resources_probe WIN32
                 ${PROJECT_SOURCE_DIR}/tests/platform/resources_probe_win.cpp
                 ${TULVO_WINDOWS_RESOURCES})
  foreach(helper tulvo_test_child tulvo_resources_probe)
    set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${helper_dir})
    tulvo_warnings(${helper})
  endforeach()
endif()
