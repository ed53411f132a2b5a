#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace app {

// The registration of the program as handler of the game's URI schemes, as `set_handler` needs
// it. The start-up fills it with the client module's functions; tests give fakes.
struct ProtocolRegistration {
    std::function<std::expected<void, std::string>()> register_protocol;
    std::function<std::expected<void, std::string>()> unregister_protocol;
    // Whether both schemes are now handled by this program.
    std::function<bool()> protocol_registered;
};

// What command bodies need from the running process beyond their arguments. Built once by the
// start-up and shared by every request; read-only afterwards, so any thread may read it.
struct CommandContext {
    // The process's command-line arguments, program path first, as the start-up read them.
    std::vector<std::string> arguments;
    ProtocolRegistration protocol;
};

} // namespace app
