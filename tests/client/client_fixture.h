/*
 * Gives client tests a world inside one temporary folder: SetUp points the environment variables
 * there, platform() bundles the fakes for the code under test, and install_client() puts a client
 * where LOCALAPPDATA leads.
 */
#pragma once

#include "client/client_platform.h"
#include "support/env_guard.h"
#include "support/fake_environment.h"
#include "support/fake_process_list.h"
#include "support/fake_process_starter.h"
#include "support/fake_scheme_handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace test {

// A data folder, client folders, processes, a starter and scheme handlers of the test's own.
class ClientFixture : public ::testing::Test {
protected:
    TempDir temp;
    EnvGuard env;
    FakeEnvironment environment;
    FakeProcessList processes;
    FakeProcessStarter starter;
    FakeSchemeHandlers handlers;
    std::string own_exe = "/opt/Vask/bin/vask";
    // These paths are built from temp when the fixture is constructed, so temp must stay declared
    // above them.
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const program_files = temp / "Program Files (x86)";
    std::filesystem::path const data = temp / "AppData" / "Vask";

    void SetUp() override
    {
        // APPDATA is set through the guard, the other variables in the fake environment.
        env.set("APPDATA", (temp / "AppData").string());
        environment.variables["WINEPREFIX"] = (temp / "prefix").string();
        environment.variables["LOCALAPPDATA"] = local.string();
        environment.variables["ProgramFiles(x86)"] = program_files.string();
    }

    client::Platform platform() { return { environment, processes, starter, handlers, own_exe }; }

    std::filesystem::path install_client(std::string const& hash = "version-abc")
    {
        // Different hashes give sibling version folders; repeating one gives the same path.
        auto const exe = local / "Roblox" / "Versions" / hash / "RobloxPlayerBeta.exe";
        write_file(exe, "MZ");
        return exe;
    }
};

} // namespace test
