# The libraries that only some of the program's work needs are opened when that work first comes.
# Named in the executable, the loader would map them (and what they pull in: TLS, directory and
# crypto libraries) before `main` at every start, which costs the start about 20 ms.
#
# Inputs: PROGRAM (the vask built here).
execute_process(COMMAND readelf --dynamic --wide "${PROGRAM}"
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${PROGRAM}: ${result}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)")
    message(FATAL_ERROR "${PROGRAM} names no libraries at all; readelf's output is not understood:\n${dynamic}")
endif()
foreach(library IN ITEMS libcurl)
    if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${library}\\.so")
        message(FATAL_ERROR "${PROGRAM} names ${library} among the libraries loaded before main")
    endif()
endforeach()
