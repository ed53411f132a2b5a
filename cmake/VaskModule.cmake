# A folder under src/ is a module: one static library built from every .cpp in it (and, for the
# platform layer, in its linux/ subfolder). Globbing keeps a new file from touching shared lists.
function(vask_module name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXTRA_DIRS" ${ARGN})
    set(dirs "${CMAKE_SOURCE_DIR}/src/${name}")
    foreach(extra IN LISTS ARG_EXTRA_DIRS)
        list(APPEND dirs "${CMAKE_SOURCE_DIR}/src/${name}/${extra}")
    endforeach()
    set(sources "")
    foreach(dir IN LISTS dirs)
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    add_library(vask_${name} STATIC ${sources})
    target_include_directories(vask_${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vask_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tests/<module>/*_test.cpp become one test program per module; each GoogleTest suite in it is one
# CTest test, "<module>.<Suite>" (cmake/DiscoverSuites.cmake). The suites named under ALONE run with
# no other test beside them.
function(vask_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;ALONE" ${ARGN})
    string(JOIN "," alone ${ARG_ALONE})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp")
    if(NOT sources)
        return()
    endif()
    set(target vask_${name}_tests)
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE vask_test_main vask_test_support ${ARG_DEPENDS} GTest::gmock)

    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_MODULE=${name}"
                -D "CTEST_FILE=${ctest_file}" -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "ALONE_SUITES=${alone}"
                -P "${CMAKE_SOURCE_DIR}/cmake/DiscoverSuites.cmake"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS [==[${ctest_file}]==])\n"
        "    include([==[${ctest_file}]==])\n"
        "else()\n"
        "    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
