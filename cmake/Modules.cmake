# Shared build rules of the project's modules.

# Warnings for every target of ours.
function(zq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wformat=2)
  if(ZQ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Keeps every C++ symbol local, so that a module exports exactly its extern "C" functions.
# On Windows the dllexport markings choose the exports: a module with any of them exports
# only those.
function(zq_c_exports_only target)
  if(WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/c_exports_only.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/c_exports_only.map)
endfunction()

# A run-time module named like its Windows counterpart (X.so for X.dll): no lib prefix,
# hidden symbols except those marked for export, no undefined symbols left to the host.
function(zq_module target)
  add_library(${target} SHARED ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZQ_RUN_TIME_MODULES ${target})
  if(WIN32)
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  else()
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
  endif()
  zq_c_exports_only(${target})
  if(NOT ZQ_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  zq_warnings(${target})
endfunction()

# A GoogleTest program registered with CTest. CTest runs every test case in a process of its
# own, so process-wide state (module bindings, the PDF writer's document) starts fresh.
# THREADS names (as a GoogleTest filter) the cases that run several threads: they carry the
# CTest label "threads", which the ThreadSanitizer run selects (ctest -L threads), and the
# program is one that run builds (zq_thread_tests_target).
function(zq_test target)
  cmake_parse_arguments(ZT "" "THREADS" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ZT_SOURCES})
  target_link_libraries(${target} PRIVATE ${ZT_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  zq_warnings(${target})
  target_compile_options(${target} PRIVATE -Wno-conversion -Wno-shadow)
  set(properties ENVIRONMENT "ZQ_BIN_DIR=${ZQ_OUTPUT_DIR}"
    ENVIRONMENT_MODIFICATION "ZQ_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
  if(WIN32)
    # Every case but those cmake/Windows.cmake names as differing there by design.
    list(JOIN ZQ_WINDOWS_EXCLUDED_CASES ":" excluded)
    gtest_discover_tests(${target} WORKING_DIRECTORY ${ZQ_OUTPUT_DIR} DISCOVERY_TIMEOUT 120
      TEST_FILTER "-${excluded}" PROPERTIES ${properties})
  elseif(ZT_THREADS)
    set_property(GLOBAL APPEND PROPERTY ZQ_THREAD_TEST_PROGRAMS ${target})
    gtest_discover_tests(${target} WORKING_DIRECTORY ${ZQ_OUTPUT_DIR} DISCOVERY_TIMEOUT 60
      TEST_FILTER "${ZT_THREADS}" PROPERTIES ${properties} LABELS threads)
    gtest_discover_tests(${target} WORKING_DIRECTORY ${ZQ_OUTPUT_DIR} DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${ZT_THREADS}" PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} WORKING_DIRECTORY ${ZQ_OUTPUT_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES ${properties})
  endif()
endfunction()

# The target zq_thread_tests, which the ThreadSanitizer run builds (scripts/sanitize.sh):
# every test program with thread cases and every run-time module, as the tests load
# modules by name. Called once all tests are added.
function(zq_thread_tests_target)
  get_property(programs GLOBAL PROPERTY ZQ_THREAD_TEST_PROGRAMS)
  get_property(modules GLOBAL PROPERTY ZQ_RUN_TIME_MODULES)
  add_custom_target(zq_thread_tests)
  if(programs)
    add_dependencies(zq_thread_tests ${programs} ${modules})
  endif()
endfunction()

function(zq_apply_sanitizers)
  if(ZQ_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # Clang's function-type check would flag every call into the toolkit: the library binds
      # it by name with its own declarations of the records, as a host of a closed module does.
      add_compile_options(-fno-sanitize=function)
    endif()
  elseif(ZQ_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  elseif(ZQ_SANITIZE)
    message(FATAL_ERROR "ZQ_SANITIZE must be empty, address or thread")
  endif()
endfunction()

# Platform-specific sources are named *_posix.cpp and *_windows.cpp; keeps those of this
# platform in the list named by var.
function(zq_platform_sources var)
  if(WIN32)
    list(FILTER ${var} EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER ${var} EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# Called before a folder adds its tests: on Windows their sources get the POSIX calls that
# tests make (scratch folders, environment).
function(zq_before_tests)
  if(WIN32)
    add_compile_options(-include ${PROJECT_SOURCE_DIR}/tests/windows/posix_calls.h)
  endif()
endfunction()

# Whether a test program tests what only POSIX has (cmake/Windows.cmake names them).
function(zq_posix_only_test target result)
  if(WIN32 AND target IN_LIST ZQ_POSIX_ONLY_TESTS)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
