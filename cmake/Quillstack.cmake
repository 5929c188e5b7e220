# Helpers shared by the subsystem, test and benchmark folders.

# qs_subsystem(<name> [RECURSE] [DEPS <lib>...] [PUBLIC_LIBS <lib>...])
# One static library per subsystem, named qs_<name>, from every .cpp in its folder, and
# with RECURSE in its subfolders too (without it, a subfolder with a CMakeLists.txt of
# its own is a library of its own).
function(qs_subsystem name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A subsystem not yet begun: an empty library its dependants can already name.
    add_library(qs_${name} INTERFACE)
    target_include_directories(qs_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qs_${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(qs_${name} STATIC ${sources})
  target_include_directories(qs_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qs_${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
endfunction()

# qs_test_suite(<subsystem> DEPS <lib>...)
# One GoogleTest program per subsystem from every .cpp in tests/<subsystem>. CTest runs it
# as QS_TEST_SHARDS shards rather than one process per test: a sanitized test process
# takes about half a second to start, which a suite of thousands of tests cannot afford.
set(QS_TEST_SHARDS 4 CACHE STRING "CTest shards per test program")
function(qs_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} qs_test_support GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  math(EXPR last "${QS_TEST_SHARDS} - 1")
  foreach(shard RANGE 0 ${last})
    add_test(NAME ${name}.shard${shard} COMMAND test_${name} --gtest_brief=1)
    set_tests_properties(${name}.shard${shard} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${QS_TEST_SHARDS};GTEST_SHARD_INDEX=${shard};QS_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  endforeach()
endfunction()

# qs_embed_folder(<target> <folder> <pattern> <name> <script> <comment>)
# Adds to <target> the source <name>_data.cpp that <script> (run with -P, given
# QS_EMBED_FOLDER and QS_EMBED_OUTPUT) makes from the files of <folder> matching
# <pattern>. A manifest of the file names is rewritten only when the set of files
# changes, so that adding or removing a file regenerates too.
function(qs_embed_folder target folder pattern name script comment)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/${pattern})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_data.cpp)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt)
  string(REPLACE ";" "\n" manifest_text "${files}")
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${manifest_text}\n" @ONLY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DQS_EMBED_FOLDER=${folder} -DQS_EMBED_OUTPUT=${output} -P ${script}
    DEPENDS ${files} ${manifest} ${script}
    COMMENT "${comment}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
