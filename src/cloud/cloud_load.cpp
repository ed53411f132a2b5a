#include "cloud/cloud_load.h"

#include "cloud/copy_unpack.h"
#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/records.h"
#include "core/state_files.h"
#include "core/leftovers.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <charconv>

#include <array>
#include <utility>

namespace cloud {

namespace {

constexpr char const* STAGING_PREFIX = "cloud-stage-";
constexpr std::uint64_t NANOS_PER_HOUR = 3'600'000'000'000;

// Staging folders that earlier loads left when they were killed: those named after a process that
// has gone, and those of earlier versions of the program (named by their time alone) from more than
// an hour ago, since a load takes seconds. Never one a running load is filling.
std::optional<std::uint64_t> stamp_value(std::string_view digits)
{
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

void remove_left_staging(std::filesystem::path const& data, std::string_view now_stamp)
{
    core::remove_left_folders({ data, "" }, STAGING_PREFIX);
    auto const now = stamp_value(now_stamp).value_or(0);
    if (now <= NANOS_PER_HOUR)
        return;
    platform::remove_own_entries({ data, "" }, platform::EntryKind::Folder, [now](std::string_view name) {
        if (!name.starts_with(STAGING_PREFIX))
            return false;
        auto const stamp = stamp_value(name.substr(std::string_view(STAGING_PREFIX).size()));
        return stamp && *stamp < now - NANOS_PER_HOUR;
    });
}

// Removes the staging folder with everything in it when the load ends, whatever the outcome; a
// folder that cannot be removed is left for the next load, never a reason to fail.
class StagingFolder {
public:
    explicit StagingFolder(std::filesystem::path path)
        : m_path(std::move(path))
    { }
    StagingFolder(StagingFolder const&) = delete;
    StagingFolder& operator=(StagingFolder const&) = delete;
    ~StagingFolder() { core::remove_from_data_folder(m_path); }
    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct MergedRecord {
    char const* name;
    std::string text;
    core::RecordRule const& rule;
};

// What travels replaces its fields; the rest stays this machine's. Potato mode is switched off
// because what it had replaced belongs to the flags that were just replaced.
std::array<MergedRecord, 3> merged_records(Manifest const& manifest)
{
    auto settings = core::load_settings();
    settings.accent = manifest.accent;
    settings.favourites = manifest.favourites;
    auto perf = core::load_perf();
    perf.flags = manifest.flags;
    perf.preset = manifest.preset;
    perf.potato = false;
    perf.potatoPrev.reset();
    return { {
        { core::SETTINGS_FILE, core::serialize_settings(settings), core::settings_record() },
        { core::PERF_FILE, core::serialize_perf(perf), core::perf_record() },
        { core::OVERLAY_FILE, core::serialize_overlay(manifest.overlay), core::overlay_record() },
    } };
}

} // namespace

std::expected<std::string, std::string> load_cloud_copy(std::string_view bytes, SyncSteps const& steps)
{
    auto lock = lock_sync();
    if (!lock)
        return std::unexpected(lock.error());
    return apply_cloud_copy(bytes, steps);
}

std::expected<std::string, std::string> apply_cloud_copy(std::string_view bytes, SyncSteps const& steps)
{
    if (steps.client_running())
        return std::unexpected(CLOSE_CLIENT_TO_LOAD_MESSAGE);
    auto const stamp = folder_stamp(steps);
    if (!stamp)
        return std::unexpected(stamp.error());
    auto const data = core::data_dir();

    remove_left_staging(data, *stamp);
    // A folder of its own, named after this process: one left by another run is never written into,
    // and the next load knows this one for a leftover once this process has gone.
    auto const staging_path = data / core::own_folder_name(STAGING_PREFIX, *stamp);
    if (auto made = platform::create_folder({ data, staging_path.filename() }); !made)
        return std::unexpected(core::io_error_text(made.error()));
    StagingFolder const staging(staging_path);

    auto manifest = unpack_cloud_copy(bytes, staging.path());
    if (!manifest)
        return std::unexpected(manifest.error());
    if (auto checked = check_manifest_values(*manifest); !checked)
        return std::unexpected(checked.error());
    if (auto checked = check_staged_mods(staging.path()); !checked)
        return std::unexpected(checked.error());
    for (auto const& record : merged_records(*manifest)) {
        // A setup whose records could not be read back would load as the defaults.
        if (auto fits = core::record_fits(record.rule, record.text); !fits)
            return std::unexpected("This setup can't be loaded. " + fits.error());
        if (auto written = platform::write_new_file({ data, staging_path.filename() / record.name }, record.text); !written)
            return std::unexpected(core::io_error_text(written.error()));
    }

    if (steps.client_running())
        return std::unexpected(CLIENT_STARTED_MESSAGE);
    auto const backup = data / BACKUPS_FOLDER / *stamp;
    if (auto made = platform::create_folders(core::data_tree_path(backup)); !made)
        return std::unexpected(core::io_error_text(made.error()));
    if (auto swapped = swap_setup(data, staging.path(), backup, OnRollback::RemoveIncoming, steps); !swapped)
        return std::unexpected(
            "Setup could not be loaded: " + swapped.error() + ". Your previous setup was kept in " + backup.string() + ".");
    // The new setup stays even so: it is whole, and the previous one is in the backup folder,
    // which only the undo record would have pointed at.
    if (auto recorded = core::write_data_json(UNDO_RECORD_FILE, *stamp); !recorded)
        return std::unexpected(recorded.error());
    return backup.string();
}

} // namespace cloud
