/*
 * Turns the arguments of a start into events for the pages. on_second_instance brings the window
 * forward first, then sends the page change, then passes the same arguments to
 * tell_launch_failure.
 */
#include "app/second_instance.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace app {

void tell_launch_failure(shell::AppHandle& app, std::vector<std::string> const& args)
{
    auto failed = std::find(args.begin(), args.end(), LAUNCH_FAILED_ARGUMENT);
    if (failed == args.end() || std::next(failed) == args.end())
        return;
    // Arguments may hold bytes that are not UTF-8, on which dump would throw by default; the
    // replace handler writes U+FFFD for them instead.
    app.emit_when_listened("main", "launch-failed",
        nlohmann::json(*std::next(failed)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void on_second_instance(shell::AppHandle& app, std::vector<std::string> const& args, std::string const&)
{
    if (app.has_window("main")) {
        app.show_window("main");
        app.unminimize_window("main");
        app.focus_window("main");
    }
    auto page = std::find(args.begin(), args.end(), "--page");
    if (page != args.end() && std::next(page) != args.end())
        app.emit("navigate",
            nlohmann::json(*std::next(page)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    tell_launch_failure(app, args);
}

} // namespace app
