# Shared build helpers.

option(TULVO_SANITIZE "Build our targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Compiler warnings for every target of ours; with TULVO_SANITIZE also the sanitizers, at compile
# and link time (libraries from the system stay uninstrumented, which ASan allows).
function(tulvo_warnings target)
  if(TULVO_SANITIZE AND NOT MSVC)
    set(sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
                       -fno-sanitize-recover=undefined)
    target_compile_options(${target} PRIVATE ${sanitize_flags})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      # A static library does not link; its users get the runtime through it.
      target_link_options(${target} INTERFACE ${sanitize_flags})
    else()
      target_link_options(${target} PRIVATE ${sanitize_flags})
    endif()
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(TULVO_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wimplicit-fallthrough)
    if(TULVO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 at -O3 reports -Wrestrict inside libstdc++'s own string concatenation (GCC bug
      # 105651), a false positive that would fail optimised builds.
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
  endif()
endfunction()

# Collects the sources of a module folder: every *.cpp, except implementations of the
# other operating system (*_posix.cpp on Windows, *_win.cpp elsewhere) and the files
# listed after EXCLUDE.
function(tulvo_module_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(result)
  foreach(f IN LISTS files)
    get_filename_component(name ${f} NAME)
    if(TULVO_WINDOWS AND name MATCHES "_posix\\.cpp$")
      continue()
    endif()
    if(NOT TULVO_WINDOWS AND name MATCHES "_win\\.cpp$")
      continue()
    endif()
    if(name IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    list(APPEND result ${f})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A static library of the core, named tulvo_<module>.
function(tulvo_add_module module)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  tulvo_module_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR} EXCLUDE ${ARG_EXCLUDE})
  if(srcs)
    add_library(tulvo_${module} STATIC ${srcs})
    target_include_directories(tulvo_${module} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tulvo_${module} PUBLIC ${ARG_DEPS})
    tulvo_warnings(tulvo_${module})
  else()
    # A module still made of headers only.
    add_library(tulvo_${module} INTERFACE)
    target_include_directories(tulvo_${module} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tulvo_${module} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The exit status of a test program that skipped every test it ran (tests/testing/main.cpp):
# ctest reports such a program as skipped, not passed.
set(TULVO_SKIPPED_STATUS 77)

# Adds a test program to ctest, run as COMMAND, or as the target itself when none is given.
# GUI marks a test whose processes run GTK and WebKit: in the sanitizer build, LeakSanitizer
# leaves out the memory that those libraries keep until the process ends, by library
# (tests/sanitizer/lsan_suppressions.txt), and unwinds the stacks of allocations in full,
# without frame pointers, so that the dynamic loader's frames under the libraries'
# start-up show. The suppressions name no code of ours: a leak of ours still fails.
function(tulvo_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "COMMAND" ${ARGN})
  if(NOT ARG_COMMAND)
    set(ARG_COMMAND ${name})
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${TULVO_SKIPPED_STATUS})
  if(TULVO_SANITIZE AND ARG_GUI)
    set(lsan suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan_suppressions.txt
             fast_unwind_on_malloc=0 malloc_context_size=12)
    list(JOIN lsan ":" lsan)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=${lsan}")
  endif()
endfunction()

# One GoogleTest executable per *_test.cpp of the current folder, so that each test file
# builds on its own. Files of the other operating system (*_posix_test.cpp, *_win_test.cpp)
# are left out, as are those listed after EXCLUDE.
function(tulvo_add_tests)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(dirname ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(f IN LISTS files)
    get_filename_component(name ${f} NAME_WE)
    get_filename_component(file ${f} NAME)
    if(TULVO_WINDOWS AND name MATCHES "_posix_test$")
      continue()
    endif()
    if(NOT TULVO_WINDOWS AND name MATCHES "_win_test$")
      continue()
    endif()
    if(file IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    set(target ${dirname}_${name})
    add_executable(${target} ${f})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} tulvo_testing tulvo_test_main)
    tulvo_warnings(${target})
    tulvo_add_test(${target})
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT
      "TULVO_SHARED_TESTDATA=${TULVO_SHARED_TESTDATA}")
  endforeach()
endfunction()
