# The program's document actions end to end, without windows: a new document made and
# closed, then opened by its path, saved and closed; each run exits 0 and leaves the file
# marked closed ("DSLC" at the application area, after the first block). Saving with no
# document open fails the run. Run with -DPROGRAM=... -DFOLDER=...
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(document "${FOLDER}/a.quillstack")

function(run expected)
  execute_process(COMMAND "${PROGRAM}" --no-gui ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "quillstack ${ARGN} exited ${status}, not ${expected}:\n${out}")
  endif()
endfunction()

function(expect_closed)
  file(READ "${document}" marker OFFSET 8232 LIMIT 4 HEX)
  if(NOT marker STREQUAL "44534c43")
    message(FATAL_ERROR "the document is not marked closed: ${marker}")
  endif()
endfunction()

run(0 --new "${document}" --close)
expect_closed()
run(0 "${document}" --save --close)
expect_closed()
run(1 --save)
run(1 "${FOLDER}/missing.quillstack" --close)
