#pragma once

#include <filesystem>

namespace core {

// The folder that holds every state file: the APPDATA folder joined with "Vask". Worked out
// anew and created with its parents on every call, so a folder removed while the program runs
// comes back on the next use. A failure to create it is not reported here: the reads that follow
// answer defaults and the writes fail with their own message.
[[nodiscard]] std::filesystem::path data_dir();

} // namespace core
