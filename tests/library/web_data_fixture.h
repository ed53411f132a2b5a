#pragma once

#include "core/json_value.h"
#include "library/history.h"
#include "library/history_file.h"
#include "library/web_api.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_environment.h"
#include "support/fake_web_api.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The games of a list of cards, in their order.
inline std::vector<std::uint64_t> universes_of(nlohmann::ordered_json const& cards)
{
    std::vector<std::uint64_t> ids;
    for (auto const& card : cards)
        ids.push_back(card["universeId"].get<std::uint64_t>());
    return ids;
}

// A data folder and an empty client log folder of the test's own, a fake clock, and the fake
// web service, for the commands that read the history and the platform's web data.
struct WebData : ::testing::Test {
    WebData()
    {
        guard.set("APPDATA", (temp / "appdata").string()).set("LOCALAPPDATA", (temp / "local").string());
        environment.variables["LOCALAPPDATA"] = (temp / "local").string();
    }

    // Starts the fake with its catalogue; the default one unless the test gave another first.
    test::FakeWebApi& fake(test::FakeCatalogue catalogue = test::default_catalogue())
    {
        if (!m_fake)
            m_fake = std::make_unique<test::FakeWebApi>(std::move(catalogue));
        return *m_fake;
    }
    library::WebApi web() { return library::web_api_at(fake().origin()); }

    std::filesystem::path data(std::string_view name) const { return temp / "appdata" / "Vask" / std::string(name); }
    // The history that the scan finds, with no logs to add to it.
    void write_history(std::vector<library::HistoryEntry> const& history)
    {
        test::write_file(data("history.json"), library::history_file_text(history));
    }
    void write_data(std::string_view name, std::string_view text) { test::write_file(data(name), text); }
    void write_json(std::string_view name, nlohmann::ordered_json const& content)
    {
        test::write_file(data(name), content.dump(2));
    }
    std::optional<std::string> read_data(std::string_view name) const
    {
        if (!std::filesystem::exists(data(name)))
            return std::nullopt;
        return test::read_file(data(name));
    }

    test::TempDir temp;
    test::EnvGuard guard;
    test::FakeEnvironment environment;
    test::FakeClock clock;

private:
    std::unique_ptr<test::FakeWebApi> m_fake;
};
