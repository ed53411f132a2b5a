#pragma once

#include <filesystem>

namespace test {

// The `vask` program of this build.
std::filesystem::path vask_binary();
// The folder of the test programs built from tools/.
std::filesystem::path tools_dir();
// The tests' source folder, where fixture files live.
std::filesystem::path tests_source_dir();
// This build's folder, which `cmake --install` installs from.
std::filesystem::path build_dir();
// The cmake program that configured this build.
std::filesystem::path cmake_program();

} // namespace test
