#pragma once

#include "mods/apply_engine.h"
#include "mods/mod_store.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace test {

// The stock files of a fake client version, in the client's own mixed-case folders.
inline std::map<std::string, std::string> const STOCK_FILES {
    { "content/sounds/ouch.ogg", "stock ouch" },
    { "content/fonts/Arial.ttf", "stock arial" },
    { "PlatformContent/pc/textures/studs.dds", "stock studs" },
    { "PlatformContent/pc/textures/Plastic/diffuse.dds", "stock plastic" },
    { "ExtraContent/textures/ui/Cursor.png", "stock cursor" },
};

// A data folder, a client install and a lock folder of the test's own, in the process
// environment where the mod store and the apply engine look.
// The real file system's steps, for a test to replace the one it makes fail or writes down.
class SystemFileOps : public mods::FileOps {
public:
    std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability durability) override
    {
        return mods::system_file_ops().stage_copy(from, target, names, durability);
    }
    std::expected<void, std::error_code> move_over(platform::HeldFile& staged, platform::TreePath const& target) override
    {
        return mods::system_file_ops().move_over(staged, target);
    }
    std::expected<void, std::error_code> remove_file(platform::TreePath const& path) override
    {
        return mods::system_file_ops().remove_file(path);
    }
    std::expected<void, std::error_code> create_folders(platform::TreePath const& path) override
    {
        return mods::system_file_ops().create_folders(path);
    }
    std::expected<void, std::error_code> sync_folder(platform::TreePath const& folder) override
    {
        return mods::system_file_ops().sync_folder(folder);
    }
    std::expected<void, std::string> replace_ledger(std::string_view bytes) override
    {
        return mods::system_file_ops().replace_ledger(bytes);
    }
};

class ModsFixture : public ::testing::Test {
protected:
    TempDir temp { memory_temp_base() };
    EnvGuard env;
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const program_files = temp / "Program Files (x86)";
    std::filesystem::path const data = temp / "AppData" / "Vask";
    std::filesystem::path version;

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string())
            .set("LOCALAPPDATA", local.string())
            .set("ProgramFiles(x86)", program_files.string())
            .set("XDG_RUNTIME_DIR", (temp / "run").string());
        version = install_client("version-1", std::chrono::hours(-2));
    }

    // A version folder with the stock files; `age` sets its executable's write time, which
    // decides which version is the newest.
    std::filesystem::path install_client(std::string const& hash, std::chrono::hours age)
    {
        auto const folder = local / "Roblox" / "Versions" / hash;
        write_file(folder / "RobloxPlayerBeta.exe", "MZ");
        std::filesystem::last_write_time(
            folder / "RobloxPlayerBeta.exe", std::filesystem::file_time_type::clock::now() + age);
        for (auto const& [path, bytes] : STOCK_FILES)
            write_file(folder / path, bytes);
        return folder;
    }

    // A mod written straight into the store, as an earlier run of the program left it.
    mods::Mod add_mod(std::string const& id, std::map<std::string, std::string> const& files, bool enabled = true,
        std::int64_t created = 0, std::string const& kind = "pack", std::string const& preset = "")
    {
        mods::Mod mod { id, id + " name", kind, enabled, preset, created };
        for (auto const& [path, bytes] : files)
            write_file(data / "mods" / id / "files" / path, bytes);
        EXPECT_TRUE(mods::save_mod(mod));
        return mod;
    }

    mods::Mod record(std::string const& id)
    {
        auto mod = mods::read_mod_json(data / "mods" / id);
        EXPECT_TRUE(mod) << id;
        return mod.value_or(mods::Mod {});
    }

    void set_enabled(std::string const& id, bool enabled)
    {
        auto mod = record(id);
        mod.enabled = enabled;
        ASSERT_TRUE(mods::save_mod(mod));
    }

    // The apply, which is expected to succeed.
    mods::ApplyReport apply()
    {
        auto report = mods::apply_mod_state();
        EXPECT_TRUE(report) << report.error();
        return report.value_or(mods::ApplyReport {});
    }

    std::string client_file(std::string const& path) { return read_file(version / path); }
    bool client_has(std::string const& path) { return std::filesystem::exists(version / path); }
    std::filesystem::path backup(std::string const& path, std::string const& hash = "version-1")
    {
        return data / "backup" / hash / path;
    }

    // Every stock file is in place, byte for byte.
    void expect_stock_client()
    {
        for (auto const& [path, bytes] : STOCK_FILES) {
            SCOPED_TRACE(path);
            EXPECT_EQ(client_file(path), bytes);
        }
    }
};

} // namespace test
