/*
 * Turns the VASK_TEST_ constants, fixed when the tests are compiled, into paths, so nothing is
 * searched for at run time.
 */
#include "support/build_paths.h"

namespace test {

std::filesystem::path vask_binary() { return VASK_TEST_BINARY; }

std::filesystem::path tools_dir() { return VASK_TEST_TOOLS_DIR; }

std::filesystem::path tests_source_dir() { return VASK_TEST_SOURCE_DIR; }

std::filesystem::path build_dir() { return VASK_TEST_BUILD_DIR; }

std::filesystem::path cmake_program() { return VASK_TEST_CMAKE; }

} // namespace test
