# What keeps the build inside CI's time on two cores: the fastest linker installed, the
# standard and GoogleTest headers compiled once per build rather than once per source file,
# and the test programs compiled a few sources to a unit.

# GNU ld takes many seconds for each sanitized test program; mold or lld take a fraction of
# that. QS_LINKER names one for -fuse-ld=; left empty, the fastest the compiler accepts.
set(QS_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, gold, bfd); empty picks the fastest installed")
include(CheckLinkerFlag)
set(qs_linkers ${QS_LINKER})
if(NOT qs_linkers)
  set(qs_linkers mold lld)
endif()
foreach(linker IN LISTS qs_linkers)
  string(MAKE_C_IDENTIFIER "QS_HAVE_LINKER_${linker}" have)
  check_linker_flag(CXX -fuse-ld=${linker} ${have})
  if(${have})
    add_link_options(-fuse-ld=${linker})
    message(STATUS "Linking with ${linker}")
    break()
  elseif(QS_LINKER)
    message(FATAL_ERROR "QS_LINKER=${QS_LINKER} is not a linker the compiler can use")
  endif()
endforeach()

# ccache keeps its hits on sources compiled against a precompiled header only when told
# that the header's time stamps and the build's __DATE__ may be ignored.
if(CCACHE_PROGRAM)
  set(qs_ccache env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${qs_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${qs_ccache})
  # clang stamps its precompiled header with the headers' times, which ccache will not hash.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# QS_PRECOMPILE turns the precompiled headers off, to check that every source includes
# what it uses.
option(QS_PRECOMPILE "Precompile the standard and GoogleTest headers" ON)

# qs_precompile(<target> <header>)
# The target compiles against <header> compiled once, by the first target that asks for
# it; the others reuse that, their flags being the same.
function(qs_precompile target header)
  if(NOT QS_PRECOMPILE)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "QS_PCH_OWNER_${header}" key)
  get_property(owner GLOBAL PROPERTY ${key})
  if(NOT owner)
    set_property(GLOBAL PROPERTY ${key} ${target})
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()

# qs_unity_batches(<target> <size>)
# The target compiles as units of <size> of its sources (0: each alone). GCC takes the
# sources a unit includes for headers, and warns of every class that derives from or holds
# a type of a source's anonymous namespace.
function(qs_unity_batches target size)
  if(size GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

# qs_fast_library_target(<target>)
# A library compiles as units of several of its sources (QS_LIBRARY_UNITY_BATCH, 0 for one
# object a source): each object otherwise spends most of its time loading the precompiled
# headers and compiling again the same inline standard-library code, one to two CPU-seconds
# a unit, so units are of 16 sources. A source that cannot share a unit is marked
# SKIP_UNITY_BUILD_INCLUSION beside its library.
set(QS_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library sources compiled together in one unit (0: each alone)")
function(qs_fast_library_target target)
  qs_unity_batches(${target} ${QS_LIBRARY_UNITY_BATCH})
endfunction()

# qs_unoptimised_in_debug(<target>)
# Test and benchmark code is mostly calls into the libraries: unoptimised it compiles in
# half the time, while the libraries it calls keep the Debug build's -O1.
function(qs_unoptimised_in_debug target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# qs_precompile_shared(<target> <header> <owner> <library>...)
# As qs_precompile, but <header> is compiled by <owner>, a target of no sources of its own
# made here with the test programs' flags and the <library> list's include folders. GCC
# drops a precompiled header, silently but for -Winvalid-pch, in a unit that lacks a macro
# defined when it was compiled: a test program as owner would take its own definitions
# (the helper programs' paths) into the header, and every other program would parse it all.
function(qs_precompile_shared target header owner)
  if(NOT QS_PRECOMPILE)
    return()
  endif()
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/${owner}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled header only.\n")
    add_library(${owner} OBJECT ${source})
    target_link_libraries(${owner} PRIVATE ${ARGN})
    qs_unoptimised_in_debug(${owner})
    if(QS_TEST_UNITY_BATCH GREATER 0 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${owner} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    target_precompile_headers(${owner} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# qs_fast_test_target(<target> [GUI])
# A test program compiles against tests/support/precompiled.h (with GUI,
# tests/gui/support/precompiled.h, which adds GTK), and as units of several of its sources
# (QS_TEST_UNITY_BATCH, 0 for one object a source). A source that cannot share a unit is
# marked SKIP_UNITY_BUILD_INCLUSION in tests/CMakeLists.txt. Each unit costs some twelve
# CPU-seconds before its first test, generating the same inline standard-library and
# GoogleTest code again, so units are large: a program of up to 24 sources is one unit,
# and the largest unit still compiles in well under three minutes on one core. clang gains
# as much: eleven test sources as one unit take less than half the CPU-seconds of the same
# sources compiled alone.
set(QS_TEST_UNITY_BATCH 24 CACHE STRING "Test sources compiled together in one unit (0: each alone)")
function(qs_fast_test_target target)
  cmake_parse_arguments(ARG "GUI" "" "" ${ARGN})
  qs_unoptimised_in_debug(${target})
  if(ARG_GUI)
    if(NOT TARGET PkgConfig::QS_PCH_GTK)
      pkg_check_modules(QS_PCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
    endif()
    qs_precompile_shared(${target} ${PROJECT_SOURCE_DIR}/tests/gui/support/precompiled.h
                         qs_test_gui_pch qs_test_support GTest::gtest GTest::gmock PkgConfig::QS_PCH_GTK)
  else()
    qs_precompile_shared(${target} ${PROJECT_SOURCE_DIR}/tests/support/precompiled.h
                         qs_test_pch qs_test_support GTest::gtest GTest::gmock)
  endif()
  qs_unity_batches(${target} ${QS_TEST_UNITY_BATCH})
endfunction()

# qs_test_programs(<test target> <program>...)
# The test starts the programs, so they are built before the test links; not before it
# compiles, as add_dependencies would have it: every unit of the test would then wait for
# the programs' links, which come late (the program itself after every library), and a
# build on many cores would leave cores idle while the test's long units compile last.
function(qs_test_programs target)
  foreach(program IN LISTS ARGN)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${program}>)
  endforeach()
endfunction()
