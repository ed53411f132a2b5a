// The apply engine beside the system's own tools on the same files, in one run:
//   1. a launch's mod step when nothing needs applying, with 2,000 applied files, beside `stat`
//      of those 2,000 client files;
//   2. applying a 200 MB mod of 2,000 files (to paths the client does not have) beside `cp -r` of
//      the mod's files;
//   3. the same mod replacing 2,000 stock files (each backed up first), for information.
// Runs alternate between the engine and the tool, and the medians are compared, so that other
// work on the machine weighs on both alike.
//
// Usage: mods_apply [work folder] [rounds]   (default: $TMPDIR, 9 rounds)

#include "mods/apply_engine.h"
#include "mods/mod_store.h"

#include "bench_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::load_average;
using bench::median;
using bench::run_tool;
using bench::seconds;
using bench::start_bench;
using bench::write_file;

constexpr int FILES = 2000;
constexpr std::size_t LARGE_FILE_BYTES = 100 * 1024; // 2,000 of them make 200 MB

std::string relative_path(std::string const& root, int i)
{
    return root + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".png";
}

void apply_or_die()
{
    auto report = mods::apply_mod_state();
    if (!report || !report->errors.empty()) {
        std::fprintf(stderr, "apply failed: %s\n", report ? report->errors.front().c_str() : report.error().c_str());
        std::exit(1);
    }
}

void set_enabled(std::string const& id, bool enabled)
{
    auto mod = mods::read_mod_json(mods::mods_dir() / id);
    mod->enabled = enabled;
    (void)mods::save_mod(*mod);
}

void print_row(char const* what, std::vector<double> const& ours, std::vector<double> const& tool, char const* name)
{
    double const a = median(ours);
    double const b = median(tool);
    std::printf("%-48s %9.1f ms   %-8s %9.1f ms   ratio %.2f\n", what, a * 1000, name, b * 1000, a / b);
}

} // namespace

int main(int argc, char** argv)
{
    auto const [root, rounds] = start_bench(argc, argv, "vask-mods-bench", 9);
    fs::path const version = root / "Local" / "Roblox" / "Versions" / "version-bench";
    write_file(version / "RobloxPlayerBeta.exe", "MZ");

    // 1. Nothing to apply, 2,000 applied files (half of them replace stock files).
    std::vector<std::string> client_files { "stat", "--" };
    for (int i = 0; i < FILES; ++i) {
        auto const relative = relative_path("content/small", i);
        write_file(mods::mods_dir() / "pack-small" / "files" / relative, "mod " + std::to_string(i));
        if (i % 2 == 0)
            write_file(version / relative, "stock " + std::to_string(i));
        client_files.push_back((version / relative).string());
    }
    (void)mods::save_mod({ "pack-small", "Small", "pack", true, "", 1 });
    apply_or_die();
    std::vector<double> idle, stat;
    for (int round = 0; round < rounds; ++round) {
        idle.push_back(seconds(apply_or_die));
        stat.push_back(seconds([&] { run_tool(client_files); }));
    }
    print_row("launch step, nothing to apply (2,000 files)", idle, stat, "stat");
    set_enabled("pack-small", false);
    apply_or_die();

    // 2. A 200 MB mod of 2,000 files, new to the client.
    std::mt19937 random(7);
    std::string content(LARGE_FILE_BYTES, '\0');
    auto const large_files = mods::mods_dir() / "pack-large" / "files";
    for (int i = 0; i < FILES; ++i) {
        for (auto& byte : content)
            byte = static_cast<char>(random());
        write_file(large_files / relative_path("content/large", i), content);
    }
    (void)mods::save_mod({ "pack-large", "Large", "pack", false, "", 2 });
    auto const copy_target = root / "cp-target";
    std::vector<double> apply_new, copy;
    for (int round = 0; round < rounds; ++round) {
        set_enabled("pack-large", true);
        ::sync();
        apply_new.push_back(seconds(apply_or_die));
        set_enabled("pack-large", false);
        apply_or_die();
        ::sync();
        copy.push_back(seconds([&] { run_tool({ "cp", "-r", large_files.string(), copy_target.string() }); }));
        fs::remove_all(copy_target);
    }
    print_row("apply a 200 MB mod of 2,000 new files", apply_new, copy, "cp -r");

    // 3. The same mod over 2,000 stock files: each is backed up once, then replaced.
    std::vector<double> apply_over;
    for (int round = 0; round < std::max(1, rounds / 3); ++round) {
        fs::remove_all(root / "AppData" / "Vask" / "backup");
        for (int i = 0; i < FILES; ++i)
            fs::copy_file(large_files / relative_path("content/large", (i + 1) % FILES),
                version / relative_path("content/large", i), fs::copy_options::overwrite_existing);
        set_enabled("pack-large", true);
        ::sync();
        apply_over.push_back(seconds(apply_or_die));
        set_enabled("pack-large", false);
        apply_or_die();
    }
    std::printf("%-48s %9.1f ms   (backs up 200 MB, then copies 200 MB)\n", "apply the mod over 2,000 stock files",
        median(apply_over) * 1000);
    std::printf("load average at the end %s\n", load_average().c_str());
    fs::remove_all(root);
    return 0;
}
