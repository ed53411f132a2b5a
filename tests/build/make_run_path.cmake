# `make run` must start the program the release build makes. The release and test presets build
# the same tree, so the program's place inside the test build is its place inside the release
# build: the path `make run` starts, with the release preset's folder taken off, must name it.
#
# Inputs: SOURCE_DIR, BUILD_DIR (this test build), PROGRAM (the vask built here).
execute_process(COMMAND make --no-print-directory -n run
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commands RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "make -n run failed: ${result}")
endif()
string(STRIP "${commands}" commands)
string(REGEX REPLACE ".*\n" "" started "${commands}")
string(REGEX REPLACE "^\\./" "" started "${started}")

file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
set(release_dir "")
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL "release")
        string(JSON release_dir GET "${presets}" configurePresets ${i} binaryDir)
    endif()
endforeach()
string(REPLACE "\${sourceDir}/" "" release_dir "${release_dir}")
if(release_dir STREQUAL "")
    message(FATAL_ERROR "CMakePresets.json has no release preset")
endif()

if(NOT started MATCHES "^${release_dir}/")
    message(FATAL_ERROR "make run starts '${started}', which is not in the release build '${release_dir}'")
endif()
string(REPLACE "${release_dir}/" "" inside "${started}")
file(RELATIVE_PATH expected "${BUILD_DIR}" "${PROGRAM}")
if(NOT inside STREQUAL expected)
    message(FATAL_ERROR "make run starts '${started}', but the build puts the program at '${release_dir}/${expected}'")
endif()
message(STATUS "make run starts ${started}")
