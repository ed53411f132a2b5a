#pragma once

#include <expected>
#include <string>

// The saved sign-in of the cloud account, "cloud-session.bin" in the data folder.
namespace cloud {

inline constexpr char const* SESSION_FILE = "cloud-session.bin";
inline constexpr char const* SESSION_TEMP_FILE = "cloud-session.tmp";

inline constexpr char const* REMOVE_SESSION_MESSAGE
    = "Windows couldn't remove the saved sign-in. Close other Vask copies and try again.";

// Deletes the saved sign-in, which signs the user out on this PC. A file that is not there (or
// whose folder is not) is success; any other failure is REMOVE_SESSION_MESSAGE.
[[nodiscard]] std::expected<void, std::string> remove_session();

} // namespace cloud
