#include "app/dispatcher.h"

#include "core/records.h"
#include "core/task_runtime.h"

#include <algorithm>

namespace app {

namespace {

void answer(Command const& row, CommandContext const& context, shell::InvokeRequest& request)
{
    std::expected<std::string, std::string> text;
    try {
        auto result = row.run(Call { request.command, request.payload, request.app, context });
        if (result)
            text = core::compact(*result);
        else
            text = std::unexpected(std::move(result.error()));
    } catch (...) {
        // Nothing may leave a command: the page would never hear back, and on a task worker
        // the whole program would end. The exception's own text may name internals, so the
        // page gets a fixed sentence.
        text = std::unexpected(INTERNAL_FAULT_MESSAGE);
    }
    if (text)
        request.reply.resolve(std::move(*text));
    else
        request.reply.reject(std::move(text.error()));
}

} // namespace

bool dispatch(
    std::span<Command const> table, std::shared_ptr<CommandContext const> context, shell::InvokeRequest request)
{
    auto const row = std::find_if(
        table.begin(), table.end(), [&](Command const& command) { return command.name == request.command; });
    if (row == table.end()) {
        request.reply.release();
        return false;
    }
    if (!context)
        context = std::make_shared<CommandContext const>();
    if (row->runs == Runs::WithinCall) {
        answer(*row, *context, request);
        return true;
    }
    try {
        core::spawn_task([command = *row, context = std::move(context), request = std::move(request)]() mutable {
            answer(command, *context, request);
        });
    } catch (...) {
        // The task could not be started (no thread, no memory); the request went down with it,
        // and its reply channel answered the page as it was dropped.
    }
    return true;
}

} // namespace app
