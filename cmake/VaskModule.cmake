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

# tests/<module>/*_test.cpp become one test program per module, each test registered with CTest.
function(vask_test_suite name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(vask_${name}_tests ${sources})
    target_link_libraries(vask_${name}_tests PRIVATE vask_test_support ${ARG_DEPENDS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(vask_${name}_tests
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VASK_BINARY=$<TARGET_FILE:vask>;VASK_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools")
endfunction()
