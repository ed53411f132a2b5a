#pragma once

#include "app/arguments.h"
#include "app/command_context.h"
#include "shell/invoke.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The single entry point of the front end's commands: finds the command by its exact name,
// reads its arguments and runs it within the call or as a task, answering every request it
// knows exactly once.
namespace app {

enum class Runs { WithinCall, Task };

// What a row's body sees of one request.
struct Call {
    std::string_view command;
    Payload const& payload;
    std::shared_ptr<shell::AppHandle> const& app;
    CommandContext const& context;
};

// A row of a command table: the name, where it runs, and what reads the arguments in the
// table's order and runs the body. The result is the reply value or one message.
struct Command {
    std::string_view name;
    Runs runs;
    std::expected<nlohmann::ordered_json, std::string> (*run)(Call const&);
};

// Answers a body that ended by an exception instead of returning.
inline constexpr char const* INTERNAL_FAULT_MESSAGE = "The command failed because of an internal error.";

// Looks `request.command` up in `table`, byte for byte. An unknown name releases the request
// unanswered and returns false, for the shell to answer "Command {} not found". A within-call
// row is read, run and answered before this returns; a task row is handed whole to the task
// pool, which reads, runs and answers it later on a worker thread. Returns true for both.
bool dispatch(
    std::span<Command const> table, std::shared_ptr<CommandContext const> context, shell::InvokeRequest request);

} // namespace app
