// Building the cloud copy beside `zip -6 -r` of the same data folder, in one run:
//   1. a 300 MB setup of 2,400 mod files, packed with the size limits lifted: the same deflate
//      work as zip's, so the ratio shows what reading, checking and writing in memory cost;
//   2. the same setup built as the upload builds it: refused once 100 MiB are read;
//   3. a setup at the limits (100 MiB of mod files in 2,000 files, an archive under 25 MB),
//      built as the upload builds it.
// Each with the build's peak memory above what the process held before it. Runs alternate
// between ours and zip, and the medians are compared, so that other work on the machine weighs on
// both alike.
//
// Usage: cloud_copy [work folder] [rounds]   (default: $TMPDIR, 5 rounds)

#include "cloud/cloud_copy_build.h"
#include "core/records.h"

#include "bench_runs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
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

// `files` mod files of `bytes` each in mods of 100 files; a fifth of each file is noise and the
// rest compresses, about as textures and sounds do after their own compression.
void make_setup(fs::path const& data, int files, std::size_t bytes)
{
    fs::remove_all(data);
    std::mt19937 random(7);
    std::string content(bytes, '\0');
    for (int i = 0; i < files; ++i) {
        auto const mod = data / "mods" / ("pack-" + std::to_string(1'700'000'000'000'000'000 + i / 100));
        if (i % 100 == 0)
            write_file(mod / "mod.json", "{\n  \"id\": \"" + mod.filename().string() + "\",\n  \"name\": \"Pack\"\n}");
        for (std::size_t k = 0; k < bytes; ++k)
            content[k] = k < bytes / 5 ? static_cast<char>(random()) : static_cast<char>('a' + (k * (i + 3)) % 11);
        // Appended rather than "t" + text: GCC 12 warns of a wild copy (-Wrestrict) in the inlined insert.
        write_file(mod / "files" / "content" / "textures" / std::string("t").append(std::to_string(i)).append(".png"),
            content);
    }
    core::Settings settings;
    settings.favourites = { 1, 2, 3 };
    (void)core::save_settings(settings);
    (void)core::save_perf({});
    (void)core::save_overlay(core::default_overlay());
}

struct Measure {
    std::vector<double> ours;
    std::vector<double> zip;
    long peak_kib = 0;
    std::size_t archive = 0;
    std::string outcome;
};

Measure measure(fs::path const& data, fs::path const& zipped, cloud::CopyLimits const& limits, int rounds)
{
    Measure result;
    for (int round = 0; round < rounds; ++round) {
        // Hands freed memory back first, then resets the peak resident size to the current one.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        long const before = status_kib("VmRSS:");
        result.ours.push_back(seconds([&] {
            auto built = cloud::build_cloud_copy(limits);
            result.archive = built ? built->size() : 0;
            result.outcome = built ? "built" : built.error();
        }));
        result.peak_kib = std::max(result.peak_kib, status_kib("VmHWM:") - before);
        fs::remove(zipped);
        result.zip.push_back(seconds([&] { run_tool({ "zip", "-r", "-6", "-q", zipped.string(), "." }, data); }));
    }
    return result;
}

void print(char const* what, Measure const& m, fs::path const& zipped)
{
    double const a = median(m.ours);
    double const b = median(m.zip);
    std::printf("%s\n  ours %9.1f ms   zip -6 -r %9.1f ms   ratio %.2f\n", what, a * 1000, b * 1000, a / b);
    std::printf("  outcome: %s; archive %.1f MiB (zip's %.1f MiB); peak memory above the start %.1f MiB\n",
        m.outcome.c_str(), static_cast<double>(m.archive) / (1 << 20),
        static_cast<double>(fs::file_size(zipped)) / (1 << 20), m.peak_kib / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    auto const [root, rounds] = start_bench(argc, argv, "vask-cloud-bench", 5);
    fs::path const data = root / "AppData" / "Vask";
    fs::path const zipped = root / "zipped.zip";

    cloud::CopyLimits lifted;
    lifted.files = 1'000'000;
    lifted.file_bytes = lifted.total_bytes = lifted.archive_bytes = 1ull << 40;

    make_setup(data, 2400, 125'000);
    auto const large = measure(data, zipped, lifted, rounds);
    print("1. a 300 MB setup of 2,400 files, limits lifted", large, zipped);
    auto const refused = measure(data, zipped, {}, rounds);
    print("2. the same 300 MB setup as the upload builds it", refused, zipped);

    make_setup(data, 2000, 52'428);
    auto const at_limit = measure(data, zipped, {}, rounds);
    print("3. a setup at the limits: 100 MiB in 2,000 files", at_limit, zipped);

    std::printf("load average at the end %s\n", load_average().c_str());
    fs::remove_all(root);
    return 0;
}
