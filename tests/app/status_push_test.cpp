#include "app/status_push.h"
#include "core/file_change.h"

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// What a start could not finish in the data folder reaches the window with every status, for as
// long as it waits there: a player who starts Vask from the menu sees nothing of standard error.
TEST(StatusReply, SaysWhatTheStartCouldNotFinishForAsLongAsItWaits)
{
    test::TempDir temp;
    test::EnvGuard env;
    env.set("APPDATA", (temp / "AppData").string());
    env.set("LOCALAPPDATA", (temp / "Local").string());
    env.set("ProgramFiles(x86)", (temp / "Program Files (x86)").string());
    env.set("WINEPREFIX", (temp / "prefix").string());
    auto const problems = [] {
        auto const reply = app::status_reply();
        EXPECT_TRUE(reply);
        return reply ? reply->value("dataProblems", nlohmann::ordered_json()) : nlohmann::ordered_json();
    };
    EXPECT_EQ(problems(), nlohmann::ordered_json::array());

    auto const folder = temp / "AppData" / "Vask" / ("change-1-" + std::to_string(test::gone_process_id()));
    test::write_file(folder / "journal.json", R"({"moves": [)");
    test::write_file(folder / "taken-1", "the player's settings");
    auto const found = core::finish_cut_off_changes();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find(folder.string()), std::string::npos) << found[0];
    EXPECT_EQ(problems(), nlohmann::ordered_json::array({ found[0] }));

    std::filesystem::remove_all(folder);
    EXPECT_EQ(problems(), nlohmann::ordered_json::array());
}

} // namespace
