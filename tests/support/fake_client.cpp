#include "support/fake_client.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

std::filesystem::path fake_client_program()
{
    return tools_dir() / "fake_game_client";
}

std::filesystem::path install_fake_client(std::filesystem::path const& root, std::string const& hash)
{
    auto const folder = root / "Roblox" / "Versions" / hash;
    std::filesystem::create_directories(folder);
    auto const exe = folder / "RobloxPlayerBeta.exe";
    std::filesystem::copy_file(fake_client_program(), exe, std::filesystem::copy_options::overwrite_existing);
    return exe;
}

std::optional<FakeClientRecord> wait_for_record(std::filesystem::path const& file, std::chrono::milliseconds limit)
{
    auto const until = std::chrono::steady_clock::now() + limit;
    // Waits for existence alone and then reads once, so the record has to be complete when it
    // appears under this name.
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A missing member throws as well as bad JSON, and both add a test failure. A timeout returns
    // nullopt without one.
    try {
        auto const json = nlohmann::json::parse(text.str());
        FakeClientRecord record;
        record.pid = json.at("pid").get<pid_t>();
        record.argv = json.at("argv").get<std::vector<std::string>>();
        record.cwd = json.at("cwd").get<std::string>();
        record.nice = json.at("nice").get<int>();
        record.fds = json.at("fds").get<std::vector<int>>();
        record.streams = json.at("streams").get<std::vector<std::string>>();
        return record;
    } catch (nlohmann::json::exception const& error) {
        ADD_FAILURE() << "unreadable record " << file << ": " << error.what();
        return std::nullopt;
    }
}

bool stop_process(pid_t pid, std::chrono::milliseconds limit)
{
    ::kill(pid, SIGTERM);
    auto const until = std::chrono::steady_clock::now() + limit;
    // A zombie keeps its /proc entry, so the process has to be reaped by its parent before this
    // succeeds.
    while (std::filesystem::exists("/proc/" + std::to_string(pid))) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace test
