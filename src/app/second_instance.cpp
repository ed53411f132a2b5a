#include "app/second_instance.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace app {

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
}

} // namespace app
