# The command line's events end to end, without windows: --eval and --period run in order
# on the document named and print their results; a failure prints "code: text" on stderr
# and the run exits 1. Run with -DPROGRAM=... -DFOLDER=...
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(document "${FOLDER}/e.quillstack")

function(run expected expected_out expected_err)
  execute_process(COMMAND "${PROGRAM}" --no-gui ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "quillstack ${ARGN} exited ${status}, not ${expected}:\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "${expected_out}")
    message(FATAL_ERROR "quillstack ${ARGN} printed \"${out}\", not ${expected_out}")
  endif()
  if(NOT err MATCHES "${expected_err}")
    message(FATAL_ERROR "quillstack ${ARGN} said \"${err}\", not ${expected_err}")
  endif()
endfunction()

run(0 "" "" --new "${document}" --close)
run(0 "^2\n6\n$" "" "${document}" --eval "1+1" --eval "2*3")
run(0 "^-?[0-9]+\n$" "" "${document}" --period 1/1/2024)
run(1 "^3\n$" "600: " "${document}" --eval "1+" --eval "1+2")
run(1 "^$" "506: no document is open" --period 1/1/2024)
run(0 "^4\n$" "" --eval "2+2")
run(1 "^$" "519" "quillstack://open")
