#pragma once

#include "core/records.h"
#include "support/env_guard.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace test {

// A data folder and client folders of the test's own; the client's folders come through the
// environment that the functions under test are handed.
class PerfFixture : public ::testing::Test {
protected:
    TempDir temp;
    EnvGuard env;
    FakeEnvironment environment;
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const perf_file = temp / "AppData" / "Vask" / "perf.json";
    std::filesystem::path const settings_xml = local / "Roblox" / "GlobalBasicSettings_13.xml";

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string());
        environment.variables["WINEPREFIX"] = (temp / "prefix").string();
        environment.variables["LOCALAPPDATA"] = local.string();
        environment.variables["ProgramFiles(x86)"] = (temp / "Program Files (x86)").string();
    }

    // A client version folder; each later one is newer than the ones before.
    std::filesystem::path install_client(std::string const& hash = "version-1")
    {
        auto const folder = local / "Roblox" / "Versions" / hash;
        write_file(folder / "RobloxPlayerBeta.exe", "MZ");
        static auto stamp = std::filesystem::file_time_type::clock::now();
        stamp += std::chrono::seconds(10);
        std::filesystem::last_write_time(folder / "RobloxPlayerBeta.exe", stamp);
        return folder;
    }

    static std::filesystem::path flag_file(std::filesystem::path const& version_folder)
    {
        return version_folder / "ClientSettings" / "ClientAppSettings.json";
    }

    void save(core::Perf const& perf) { ASSERT_TRUE(core::save_perf(perf)); }

    void save_flags(std::map<std::string, std::string> flags, std::string preset = {})
    {
        core::Perf perf;
        perf.flags = std::move(flags);
        perf.preset = std::move(preset);
        save(perf);
    }
};

} // namespace test
