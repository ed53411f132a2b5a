// "Switch all off" over 10,000 small mods, each with one file in the client, beside the least the
// same change can cost, in one run:
//   1. `disable_all_mods`: the 10,000 records rewritten as one change, then the apply puts 10,000
//      client files back;
//   2. the 10,000 records alone as one change (`save_mods`: one flush for all);
//   3. the same records saved one by one, each with its own flushes (`save_mod`), as switching
//      all off used to, for information (one round);
//   4. writing the same 10,000 records once with plain writes, with no flush at all;
//   5. the apply that switches them all on again (10,000 new client files).
// Runs alternate and the medians are compared, so that other work on the machine weighs on all
// alike. Run it on a disk folder: a flush costs nothing on tmpfs.
//
// Usage: mods_switch_off [work folder] [rounds] [mods]   (default: $TMPDIR, 3 rounds, 10,000 mods;
// a player's few mods show what the flushes cost a switch of a handful)

#include "mods/apply_engine.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"

#include "bench_runs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::load_average;
using bench::median;
using bench::seconds;
using bench::start_bench;
using bench::write_file;

int MODS = 10'000; // the bench's third argument, when given

std::string mod_id(int i)
{
    return "pack-" + std::to_string(i);
}

// Every record as a plain write, the way a program that cared nothing for crashes would.
void write_records(bool enabled)
{
    for (int i = 0; i < MODS; ++i) {
        mods::Mod const mod { mod_id(i), "Mod " + std::to_string(i), "pack", enabled, "", i + 1 };
        std::ofstream(mods::mods_dir() / mod.id / "mod.json", std::ios::binary) << mods::serialize_mod(mod);
    }
}

void apply_or_die(std::uint64_t expected_restored)
{
    auto report = mods::apply_mod_state();
    if (!report || !report->errors.empty() || report->restored != expected_restored) {
        std::fprintf(stderr, "apply failed: %s\n", report ? "unexpected report" : report.error().c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto const [root, rounds] = start_bench(argc, argv, "vask-switch-off-bench", 3);
    if (argc > 3)
        MODS = std::atoi(argv[3]);
    write_file(root / "Local" / "Roblox" / "Versions" / "version-bench" / "RobloxPlayerBeta.exe", "MZ");
    for (int i = 0; i < MODS; ++i) {
        auto const relative = "content/switch/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".png";
        write_file(mods::mods_dir() / mod_id(i) / "files" / relative, "mod " + std::to_string(i));
    }

    auto const records = [](bool enabled) {
        std::vector<mods::Mod> list;
        for (int i = 0; i < MODS; ++i)
            list.push_back({ mod_id(i), "Mod " + std::to_string(i), "pack", enabled, "", i + 1 });
        return list;
    };
    auto const on = records(true);
    auto const off = records(false);
    std::vector<double> switch_off, one_change, plain, switch_on;
    for (int round = 0; round < rounds; ++round) {
        write_records(true);
        ::sync();
        switch_on.push_back(seconds([] { apply_or_die(0); }));
        ::sync();
        switch_off.push_back(seconds([] {
            auto report = mods::disable_all_mods();
            if (!report || std::cmp_not_equal(report->restored, MODS)) {
                std::fprintf(stderr, "switch all off failed: %s\n", report ? "unexpected report" : report.error().c_str());
                std::exit(1);
            }
        }));
        ::sync();
        one_change.push_back(seconds([&] {
            if (!mods::save_mods(round % 2 ? off : on))
                std::exit(1);
        }));
        ::sync();
        plain.push_back(seconds([&] { write_records(round % 2 == 0); }));
    }
    ::sync();
    double const one_by_one = seconds([&] {
        for (auto const& mod : on) {
            if (!mods::save_mod(mod))
                std::exit(1);
        }
    });
    double const writes = median(plain);
    auto const count = std::to_string(MODS);
    std::printf("%-56s %9.1f ms\n", ("switch all off, " + count + " mods (records and apply)").c_str(), median(switch_off) * 1000);
    std::printf("%-56s %9.1f ms   ratio %.2f\n", ("the " + count + " records as one change").c_str(), median(one_change) * 1000,
        median(one_change) / writes);
    std::printf("%-56s %9.1f ms   ratio %.2f\n", ("the " + count + " records one by one, each flushed (one round)").c_str(),
        one_by_one * 1000, one_by_one / writes);
    std::printf("%-56s %9.1f ms\n", ("writing the " + count + " records once, no flush").c_str(), writes * 1000);
    std::printf("%-56s %9.1f ms\n", "switching them on again: the apply alone", median(switch_on) * 1000);
    std::printf("load average at the end %s\n", load_average().c_str());
    fs::remove_all(root);
    return 0;
}
