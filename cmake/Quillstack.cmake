# Helpers shared by the subsystem, test and benchmark folders.

# qs_subsystem(<name> [RECURSE] [SUBDIRS <folder>...] [DEPS <lib>...] [PUBLIC_LIBS <lib>...])
# One static library per subsystem, named qs_<name>, from every .cpp in its folder, and
# with RECURSE in its subfolders too, or with SUBDIRS in the subfolders named (a subfolder
# with a CMakeLists.txt of its own is a library of its own).
function(qs_subsystem name)
  cmake_parse_arguments(ARG "RECURSE" "" "SUBDIRS;DEPS;PUBLIC_LIBS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  if(NOT sources)
    # A subsystem not yet begun: an empty library its dependants can already name.
    add_library(qs_${name} INTERFACE)
    target_include_directories(qs_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qs_${name} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
    return()
  endif()
  add_library(qs_${name} STATIC ${sources})
  target_include_directories(qs_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  qs_precompile(qs_${name} ${PROJECT_SOURCE_DIR}/cmake/precompiled_std.h)
  qs_fast_library_target(qs_${name})
  target_link_libraries(qs_${name} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
endfunction()

# qs_test_suite(<subsystem> DEPS <lib>... [SHARDS <n>])
# One GoogleTest program per subsystem from every .cpp in tests/<subsystem>. CTest runs it
# as QS_TEST_SHARDS shards (or <n> where that is more, for a program whose tests take much
# longer than most) rather than one process per test: a sanitized test process takes about half a second to
# start, which a suite of thousands of tests cannot afford, while the longest shard bounds
# how soon a parallel run ends.
set(QS_TEST_SHARDS 4 CACHE STRING "CTest shards per test program")
function(qs_test_suite name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  set(shards ${QS_TEST_SHARDS})
  if(ARG_SHARDS AND ARG_SHARDS GREATER shards)
    set(shards ${ARG_SHARDS})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  # Fixtures compiled once for every program (tests/support) are linked, not compiled again.
  if(sources AND QS_TEST_SHARED_SOURCES)
    list(REMOVE_ITEM sources ${QS_TEST_SHARED_SOURCES})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} qs_test_support GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  qs_fast_test_target(test_${name})
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE 0 ${last})
    add_test(NAME ${name}.shard${shard} COMMAND test_${name} --gtest_brief=1)
    set_tests_properties(${name}.shard${shard} PROPERTIES ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};QS_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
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

# qs_gui_test_suite(<name> DEPS <lib>... [SCREENS <W>x<H>...] [SHARDS <n>])
# A GoogleTest program from every .cpp in tests/gui/<name> that runs real GTK windows: each
# shard runs under its own X server and session bus (tests/gui/support/run-under-x, so the
# shards run side by side), with the pinned fonts, no accessibility bridge and settings in
# memory. Screenshots go to the build folder. The screen is 1280x800 unless SCREENS lists
# sizes; the program then runs once at each, as gui.<name>.<W>x<H>.shard<n>. It runs as
# QS_GUI_TEST_SHARDS shards, or <n> where that is more, for a program of many long tests.
# Nothing draws through OpenGL: Xvfb has only Mesa's software renderer, whose start in GDK
# and WebKit costs a sanitized program about a CPU-second; WebKit paints its pages into
# shared memory instead.
# Sanitizer reports there are printed without symbols: GTK and WebKit leave blocks for the
# leak check to match against the suppressions at every exit, and the first match loads
# the symbols of all 200-odd libraries, about two CPU-seconds each time a test or the
# program it starts ends. Detection is the same; tests/support/symbolize-report names the
# frames of a report.
set(QS_GUI_TEST_SHARDS 2 CACHE STRING "CTest shards per gui test program")
function(qs_gui_test_suite name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS;SCREENS" ${ARGN})
  set(shards ${QS_GUI_TEST_SHARDS})
  if(ARG_SHARDS AND ARG_SHARDS GREATER shards)
    set(shards ${ARG_SHARDS})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_gui_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} qs_platform_gtk qs_test_support
                        GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    QS_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
  qs_fast_test_target(${target} GUI)
  set(screens ${ARG_SCREENS})
  set(prefix gui.${name})
  if(NOT screens)
    set(screens 1280x800)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(screen ${screens})
    if(ARG_SCREENS)
      set(prefix gui.${name}.${screen})
    endif()
    foreach(shard RANGE 0 ${last})
      add_test(NAME ${prefix}.shard${shard}
               COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/support/run-under-x ${screen}
                       $<TARGET_FILE:${target}> --gtest_brief=1)
      set_tests_properties(${prefix}.shard${shard} PROPERTIES
        LABELS gui
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};NO_AT_BRIDGE=1;GSETTINGS_BACKEND=memory;GDK_GL=disable;WEBKIT_DISABLE_COMPOSITING_MODE=1;WEBKIT_DISABLE_DMABUF_RENDERER=1;ASAN_OPTIONS=symbolize=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/gui/lsan.supp;QS_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
    endforeach()
  endforeach()
endfunction()
