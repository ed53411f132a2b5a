// Pack import and mod export beside the system's own tools on the same files, in one run:
//   1. importing a 100 MiB pack of 2,000 files (no client installed, so the import ends after the
//      mod is saved) beside `unzip` of the same archive;
//   2. the same import with a client installed, its apply included, for information;
//   3. exporting a 100 MiB mod of 2,000 files beside `zip -r -6`, and the export's peak memory
//      above what the process held before it.
// Runs alternate between ours and the tool, and the medians are compared, so that other work on
// the machine weighs on both alike.
//
// Usage: mods_pack [work folder] [rounds]   (default: $TMPDIR, 7 rounds)

#include "archive/zip_writer.h"
#include "mods/mod_export.h"
#include "mods/mod_store.h"
#include "mods/pack_import.h"

#include "bench_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
using bench::status_kib;
using bench::write_file;

constexpr int FILES = 2000;
constexpr std::size_t FILE_BYTES = 100 * 1024 * 1024 / FILES; // 2,000 of them make 100 MiB

std::string relative_path(int i)
{
    return "content/textures/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".png";
}

void print_row(char const* what, std::vector<double> const& ours, std::vector<double> const& tool, char const* name)
{
    double const a = median(ours);
    double const b = median(tool);
    std::printf("%-48s %9.1f ms   %-10s %9.1f ms   ratio %.2f\n", what, a * 1000, name, b * 1000, a / b);
}

void import_or_die(fs::path const& archive, bool client)
{
    auto report = mods::import_pack(archive);
    bool const fine = client ? report && report->errors.empty()
                             : !report && report.error() == "Roblox isn't installed.";
    if (!fine) {
        std::fprintf(stderr, "import failed: %s\n", report ? "apply errors" : report.error().c_str());
        std::exit(1);
    }
}

void remove_mods()
{
    for (auto const& mod : mods::list_mods())
        fs::remove_all(mods::mods_dir() / mod.id);
}

} // namespace

int main(int argc, char** argv)
{
    auto const [root, rounds] = start_bench(argc, argv, "vask-pack-bench", 7);

    // Half of each file is noise, half compresses: the archive is about 55 MB.
    std::mt19937 random(7);
    fs::path const source = root / "source" / "Pack";
    std::string content(FILE_BYTES, '\0');
    for (int i = 0; i < FILES; ++i) {
        for (std::size_t k = 0; k < FILE_BYTES; ++k)
            content[k] = k < FILE_BYTES / 2 ? static_cast<char>(random()) : static_cast<char>('a' + (k * i) % 7);
        write_file(source / relative_path(i), content);
    }
    fs::path const archive = root / "Pack.zip";
    if (!run_tool({ "zip", "-r", "-6", "-q", archive.string(), "Pack" }, root / "source")) {
        std::fprintf(stderr, "zip failed\n");
        return 1;
    }
    std::printf("pack: %d files, %zu bytes, archive %ju bytes\n", FILES, FILES * FILE_BYTES,
        static_cast<std::uintmax_t>(fs::file_size(archive)));

    // 1. Import beside unzip.
    auto const unzip_target = root / "unzip-target";
    std::vector<double> import_times, unzip_times;
    for (int round = 0; round < rounds; ++round) {
        ::sync();
        import_times.push_back(seconds([&] { import_or_die(archive, false); }));
        remove_mods();
        ::sync();
        unzip_times.push_back(seconds([&] { run_tool({ "unzip", "-q", "-o", archive.string(), "-d", unzip_target.string() }); }));
        fs::remove_all(unzip_target);
    }
    print_row("import a 100 MiB pack of 2,000 files", import_times, unzip_times, "unzip");

    // 2. With a client installed: the apply copies the 2,000 files into it.
    fs::path const version = root / "Local" / "Roblox" / "Versions" / "version-bench";
    write_file(version / "RobloxPlayerBeta.exe", "MZ");
    std::vector<double> with_apply;
    for (int round = 0; round < std::max(1, rounds / 3); ++round) {
        ::sync();
        with_apply.push_back(seconds([&] { import_or_die(archive, true); }));
        remove_mods();
        fs::remove_all(version / "content");
        fs::remove_all(root / "AppData" / "Vask" / "applied.json");
    }
    std::printf("%-48s %9.1f ms   (unpacks, copies into the mod, applies to the client)\n",
        "import with the apply", median(with_apply) * 1000);
    fs::remove_all(version);

    // 3. Export beside zip, and its peak memory.
    auto const mod_files = mods::mods_dir() / "pack-export" / "files";
    fs::create_directories(mod_files);
    fs::copy(source, mod_files, fs::copy_options::recursive);
    (void)mods::save_mod({ "pack-export", "Export", "pack", false, "", 1 });
    auto const exported = root / "export.zip";
    auto const zipped = root / "zipped.zip";
    std::vector<double> export_times, zip_times;
    long peak_kib = 0;
    for (int round = 0; round < rounds; ++round) {
        ::sync();
        // Resets the peak resident size to the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        long const before = status_kib("VmRSS:");
        export_times.push_back(seconds([&] {
            auto reply = mods::mod_export("pack-export", exported.string());
            if (!reply) {
                std::fprintf(stderr, "export failed: %s\n", reply.error().c_str());
                std::exit(1);
            }
        }));
        peak_kib = std::max(peak_kib, status_kib("VmHWM:") - before);
        fs::remove(zipped);
        ::sync();
        zip_times.push_back(seconds([&] { run_tool({ "zip", "-r", "-6", "-q", zipped.string(), "content" }, mod_files); }));
    }
    print_row("export a 100 MiB mod of 2,000 files", export_times, zip_times, "zip -r -6");
    std::printf("export peak memory above the start: %.1f MiB (input 100 MiB, archive %.1f MiB)\n", peak_kib / 1024.0,
        static_cast<double>(fs::file_size(exported)) / (1 << 20));
    std::printf("load average at the end %s\n", load_average().c_str());
    fs::remove_all(root);
    return 0;
}
