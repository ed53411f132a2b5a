#include "support/build_paths.h"
#include "support/fake_client.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The real program in a command-line mode, with its own data, client and registry folders.
class ProgramModes : public ::testing::Test {
protected:
    test::TempDir temp;
    std::filesystem::path const appdata = temp / "AppData";
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const registry = temp / "registry.json";
    std::filesystem::path const record = temp / "client-record.json";
    std::vector<pid_t> clients;

    void TearDown() override
    {
        for (pid_t pid : clients)
            test::stop_process(pid);
    }

    std::map<std::string, std::string> environment() const
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            auto equals = text.find('=');
            if (equals != std::string_view::npos)
                variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
        }
        variables["APPDATA"] = appdata.string();
        variables["LOCALAPPDATA"] = local.string();
        variables["ProgramFiles(x86)"] = (temp / "Program Files (x86)").string();
        variables["XDG_RUNTIME_DIR"] = temp.path().string();
        variables["VASK_REGISTRY_FILE"] = registry.string();
        variables["VASK_FAKE_CLIENT_RECORD"] = record.string();
        variables["VASK_FAKE_CLIENT_LIFETIME"] = "30";
        variables.erase("DISPLAY");
        return variables;
    }

    // Runs vask with the arguments and returns its exit code, or -1 when it did not end in time.
    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), test::vask_binary().string());
        std::vector<std::string> variables;
        for (auto const& [name, value] : environment())
            variables.push_back(name + "=" + value);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        pid_t const child = ::fork();
        if (child == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }

    std::optional<test::FakeClientRecord> started_client()
    {
        auto client = test::wait_for_record(record, std::chrono::seconds(10));
        if (client)
            clients.push_back(client->pid);
        return client;
    }
};

} // namespace

TEST_F(ProgramModes, UriStartsTheClientWithTheLinkAndEndsWithZero)
{
    auto const exe = test::install_fake_client(local, "version-1");
    EXPECT_EQ(run({ "--uri", "roblox://experiences/start?placeId=1818" }), 0);
    auto client = started_client();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->argv.size(), 2u);
    EXPECT_EQ(client->argv[1], "roblox://experiences/start?placeId=1818");
    EXPECT_EQ(std::filesystem::path(client->cwd), exe.parent_path());
}

TEST_F(ProgramModes, UriWithoutAClientEndsWithZeroAndStartsNothing)
{
    EXPECT_EQ(run({ "--uri", "roblox://x", "--register-protocol" }), 0);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_FALSE(std::filesystem::exists(registry));
}

TEST_F(ProgramModes, ProtocolSwitchesTakeAndGiveBackTheSchemes)
{
    test::install_fake_client(local, "version-1");
    EXPECT_EQ(run({ "--register-protocol" }), 0);
    auto const taken = test::read_file(registry);
    EXPECT_NE(taken.find("--uri"), std::string::npos);
    EXPECT_NE(test::read_file(appdata / "Vask" / "settings.json").find("\"handlerWanted\": true"), std::string::npos);
    EXPECT_EQ(run({ "--unregister-protocol" }), 0);
    EXPECT_EQ(test::read_file(registry).find("--uri"), std::string::npos);
}

TEST_F(ProgramModes, PrepareUninstallRefusesWhileTheClientRuns)
{
    test::install_fake_client(local, "version-1");
    ASSERT_EQ(run({ "--register-protocol" }), 0);
    auto const settings_before = test::read_file(appdata / "Vask" / "settings.json");
    auto const registry_before = test::read_file(registry);
    ASSERT_EQ(run({ "--uri", "roblox://x" }), 0);
    ASSERT_TRUE(started_client());
    // The launch took the client's flag file over, which the record notes.
    auto const perf_before = test::read_file(appdata / "Vask" / "perf.json");

    EXPECT_EQ(run({ "--prepare-uninstall" }), 2);
    EXPECT_EQ(test::read_file(appdata / "Vask" / "settings.json"), settings_before);
    EXPECT_EQ(test::read_file(registry), registry_before);
    EXPECT_EQ(test::read_file(appdata / "Vask" / "perf.json"), perf_before);
}

TEST_F(ProgramModes, ModesWhoseStepsThisBuildLacksEndWithOne)
{
    // The session watcher and switching mods off are not part of this build; these modes say so
    // rather than report work they did not do. ("--prepare-uninstall" is left to the step tests: it
    // looks at every process of the machine, and tests beside this one start fake clients.)
    for (char const* mode : { "--watch-session", "--restore-stock" }) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(run({ mode }), 1);
    }
}
