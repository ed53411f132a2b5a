# Run after a test program is linked (cmake -P): lists its GoogleTest suites and writes one CTest
# test per suite, "<module>.<Suite>", which runs every case of that suite in one process.
# A process per case cost more to start than most cases take to run; gtest's own summary at the
# end of the test's output still names each failing case.
#
# Expects TEST_EXECUTABLE, TEST_MODULE, CTEST_FILE and WORKING_DIR; ALONE_SUITES, comma-separated,
# names the suites that run with no other test beside them.
execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 60)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

string(REPLACE "," ";" alone "${ALONE_SUITES}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
    # Suites start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); their
    # cases are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        string(REPLACE "/" "_" name "${suite}")
        set(serial "")
        list(FIND alone "${suite}" found)
        if(NOT found EQUAL -1)
            set(serial " RUN_SERIAL TRUE")
        endif()
        string(APPEND script
            "add_test([==[${TEST_MODULE}.${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${TEST_MODULE}.${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
            " SKIP_RETURN_CODE 77${serial})\n")
    endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
