#pragma once

#include "cloud/sync_steps.h"
#include "core/records.h"
#include "mods/records_lock.h"
#include "platform/hotkey_text.h"
#include "shell/invoke.h"

#include "cloud_fixture.h"
#include "support/fake_hotkey_service.h"
#include "support/raw_zip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test {

// Every file and folder below `root`, by relative path ("a/" for a folder), with each file's bytes.
inline std::map<std::string, std::string> snapshot(std::filesystem::path const& root)
{
    std::map<std::string, std::string> items;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        auto const relative = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_symlink())
            items[relative] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            items[relative + "/"] = "";
        else
            items[relative] = read_file(it->path());
    }
    return items;
}

// The four setup items of a data folder (the "mods" folder whole), for comparing setups.
inline std::map<std::string, std::string> setup_items(std::filesystem::path const& root)
{
    std::map<std::string, std::string> items;
    for (char const* name : cloud::SETUP_ITEMS) {
        auto const path = root / name;
        if (std::filesystem::is_directory(path)) {
            items[std::string(name) + "/"] = "";
            for (auto const& [relative, bytes] : snapshot(path))
                items[std::string(name) + "/" + relative] = bytes;
        } else if (std::filesystem::exists(path)) {
            items[name] = read_file(path);
        }
    }
    return items;
}

// The folders of "cloud-backups" in the data folder `data` that hold nothing: a backup that a
// message or an undo would name for a setup that is not in it.
inline std::vector<std::string> empty_backups(std::filesystem::path const& data)
{
    std::vector<std::string> found;
    if (!std::filesystem::exists(data / "cloud-backups"))
        return found;
    for (auto const& item : std::filesystem::directory_iterator(data / "cloud-backups")) {
        if (item.is_directory() && std::filesystem::is_empty(item.path()))
            found.push_back(item.path().filename().string());
    }
    return found;
}

// The working folders of changes in the data folder `data`.
inline std::vector<std::filesystem::path> change_folders(std::filesystem::path const& data)
{
    std::vector<std::filesystem::path> found;
    for (auto const& item : std::filesystem::directory_iterator(data)) {
        if (item.path().filename().string().starts_with("change-"))
            found.push_back(item.path());
    }
    return found;
}

// A refusal for a full disk in the program's words: what failed and what to do, never the system's
// own text.
inline void expect_full_disk_words(std::string const& message)
{
    EXPECT_EQ(message.find("os error"), std::string::npos) << message;
    EXPECT_NE(message.find(": the disk is full. Free some space on it and try again."), std::string::npos) << message;
}

// The message of a failed result; empty for a success.
template<class T> std::string failure(std::expected<T, std::string> const& result)
{
    return result ? std::string() : result.error();
}

inline std::string mod_json(std::string const& id, bool enabled = true)
{
    return R"({"id":")" + id + R"(","name":")" + id + R"( name","kind":"pack","enabled":)"
        + (enabled ? "true" : "false") + R"(,"preset":"","created":1700000000})";
}

// A manifest that loads, with the given members in place of the defaults.
inline std::string manifest_json(std::map<std::string, std::string> const& members = {})
{
    std::vector<std::pair<std::string, std::string>> all {
        { "schema", "1" },
        { "accent", R"("#1E90FF")" },
        { "favourites", "[42,7]" },
        { "flags", R"({"DFIntTaskSchedulerTargetFps":"144","FFlagDebugGraphicsPreferVulkan":"True"})" },
        { "preset", R"("smooth")" },
        { "overlay",
            R"({"enabled":true,"crosshair":{"size":9},"saved":[{"name":"dot","crosshair":{"size":2}}],"hotkey":"Ctrl+Alt+P","notes":"cloud notes"})" },
    };
    std::string text = "{";
    for (auto& [key, value] : all) {
        if (auto it = members.find(key); it != members.end())
            value = it->second;
        if (value.empty())
            continue; // a member left out
        text += (text.size() > 1 ? "," : "") + ("\"" + key + "\":") + value;
    }
    return text + "}";
}

// A copy of one enabled mod "font-1" with one font file, and a manifest.
inline std::vector<RawZipEntry> good_copy_entries(std::string const& manifest = manifest_json())
{
    return {
        raw_file("manifest.json", manifest),
        raw_file("mods/font-1/mod.json", mod_json("font-1")),
        raw_file("mods/font-1/files/content/fonts/Arial.ttf", "cloud font"),
    };
}

struct RecordingApp final : shell::AppHandle {
    FakeHotkeys keys;
    std::vector<std::pair<std::string, std::string>> events;
    std::string version() const override { return "0.2.0"; }
    void emit(std::string_view event, std::string payload) override
    {
        events.emplace_back(std::string(event), std::move(payload));
    }
    platform::HotkeyService* hotkeys() override { return &keys; }
};

inline std::string canonical_hotkey(char const* text)
{
    return platform::hotkey_text(*platform::parse_hotkey(text));
}

// A data folder holding a whole local setup, and steps whose client and moves the test controls.
class SetupTest : public CloudTest {
protected:
    bool client_running = false;
    // The moves of a load or an undo so far; the one numbered `failing_rename` (from 1) fails, and so
    // do the one numbered `failing_again` and, as on a disk that has failed, every one from
    // `failing_from` on (0: none).
    std::atomic<int> renames { 0 };
    int failing_rename = 0;
    int failing_again = 0;
    int failing_from = 0;
    std::atomic<std::uint64_t> next_nanos { 1'765'000'000'000'000'000 };

    cloud::SyncSteps steps()
    {
        return {
            .client_running = [this] { return client_running; },
            .move = [this](std::filesystem::path const& root, std::filesystem::path const& from,
                        std::filesystem::path const& to) -> std::expected<void, std::error_code> {
                int const move = ++renames;
                if (move == failing_rename || move == failing_again || (failing_from > 0 && move >= failing_from))
                    return std::unexpected(std::make_error_code(std::errc::permission_denied));
                return platform::rename_in_tree(root, from, to);
            },
            .nanos = [this] { return next_nanos += 1000; },
        };
    }

    std::filesystem::path data_folder() const { return data(""); }

    // The setup a player has before a load: every record set, two mods, and state the load must
    // never touch.
    void write_local_setup()
    {
        core::Settings settings;
        settings.accent = "#FF0000";
        settings.favourites = { 1 };
        settings.handlerWanted = true;
        settings.protocolBackup = { { "roblox", "old command" } };
        ASSERT_TRUE(core::save_settings(settings));
        core::Perf perf;
        perf.flags = { { "FFlagLocal", "False" } };
        perf.preset = "local";
        perf.fpsCap = 240;
        perf.priority = "high";
        perf.closeApps = { "discord.exe" };
        perf.potato = true;
        perf.potatoPrev = core::PotatoPrev { { { "FFlagOld", "1" } }, true, std::nullopt };
        perf.flagsOwner = "version-1";
        ASSERT_TRUE(core::save_perf(perf));
        core::Overlay overlay;
        overlay.hotkey = "Ctrl+Shift+L";
        overlay.notes = "local notes";
        ASSERT_TRUE(core::save_overlay(overlay));
        write_file(data("mods/sound-1/mod.json"), mod_json("sound-1"));
        write_file(data("mods/sound-1/files/content/sounds/ouch.ogg"), "local oof");
        write_file(data("mods/sky-2/mod.json"), mod_json("sky-2", false));
        write_file(data("mods/sky-2/files/content/sky/sky512_up.tex"), "local sky");
        write_file(data("applied.json"), R"({"version":"version-1","files":{}})");
        write_file(data("games.json"), R"({"games":{}})");
        write_file(data("removed-mods/x/mod.json"), mod_json("x"));
        // The lock file that every run of the program which changed the mods has left.
        ASSERT_TRUE(mods::hold_mod_records());
    }
};

} // namespace test
