# What only the Windows build has: the system's ICU, the executable's resources and the
# helper programs of the Windows tests. Included by TulvoDependencies.cmake on Windows.

# g++ 12 in C++23 mode emits the inline std::type_info::operator== into every object that
# compares types, while the static libstdc++ also defines it (GCC bug 110572, fixed in 13):
# the two definitions are the same function, so the linker may keep either.
if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_link_options(-Wl,--allow-multiple-definition)
endif()

# --- ICU ---
# Windows 10 version 1903 and later ship ICU as the system's icu.dll, with the C functions
# under unversioned names. mingw-w64 has no import library for it, so one is made from
# cmake/icu_win.def; the headers are ICU's own (libicu-dev), with the version renaming off.
# The C++ API of ICU is not exported by icu.dll: code built for Windows uses the C API only.
set(TULVO_ICU_LIBS)
find_path(TULVO_ICU_HEADERS unicode/uidna.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(MINGW AND CMAKE_DLLTOOL AND TULVO_ICU_HEADERS)
  set(icu_dir ${CMAKE_BINARY_DIR}/icu)
  set(icu_def ${PROJECT_SOURCE_DIR}/cmake/icu_win.def)
  file(MAKE_DIRECTORY ${icu_dir}/include)
  # Only the unicode/ folder of the host's headers: the rest of /usr/include is Linux's.
  file(CREATE_LINK ${TULVO_ICU_HEADERS}/unicode ${icu_dir}/include/unicode SYMBOLIC)
  execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${icu_def} --dllname icu.dll
                          --output-lib ${icu_dir}/libicu_system.a
                  RESULT_VARIABLE icu_result)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icu_def})
  if(icu_result EQUAL 0)
    add_library(tulvo_icu_system INTERFACE)
    target_include_directories(tulvo_icu_system SYSTEM INTERFACE ${icu_dir}/include)
    target_compile_definitions(tulvo_icu_system INTERFACE U_DISABLE_RENAMING=1)
    target_link_libraries(tulvo_icu_system INTERFACE ${icu_dir}/libicu_system.a)
    set(TULVO_ICU_LIBS tulvo_icu_system)
    message(STATUS "Tirnel Tulvo: ICU from the system's icu.dll (Windows 10 1903 or later)")
  endif()
endif()
if(NOT TULVO_ICU_LIBS)
  message(STATUS "Tirnel Tulvo: no ICU for Windows (needs dlltool and libicu-dev's headers); "
                 "the parts that need it will not link")
endif()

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

# --- Helper programs of the Windows tests ---
# They land beside the platform tests, which find them next to their own executable.
if(TULVO_BUILD_TESTS)
  set(helper_dir ${CMAKE_BINARY_DIR}/tests/platform)
  # A child process for the program-start and termination tests.
  add_executable(tulvo_test_child ${PROJECT_SOURCE_DIR}/tests/platform/test_child_win.cpp)
  target_link_libraries(tulvo_test_child PRIVATE shell32)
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
