#include "library/history.h"

#include "client/log_folder.h"
#include "core/data_folder.h"
#include "core/state_files.h"
#include "library/history_file.h"
#include "library/log_sessions.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>

namespace library {

namespace {

// Logs are read in blocks of this size: small enough to stay in the processor's cache while the
// markers are searched, and memory stays small however long a log grows. A line longer than a
// block makes the buffer grow to hold it, up to MAX_LINE_BYTES.
constexpr std::size_t BLOCK_SIZE = 1 << 18;

// The client writes lines of at most a few kilobytes; a log with a longer one is not the client's
// and is passed over rather than held in memory whole.
constexpr std::size_t MAX_LINE_BYTES = std::size_t { 32 } << 20;

// A log of the player itself, not of its crash handler nor of the other programs that share the
// folder. The tests are on the name's bytes: each is ASCII, and replacing broken UTF-8 in the name
// would neither make nor break a match.
bool is_player_log_name(std::string_view name)
{
    return name.find("_Player_") != std::string_view::npos && name.find("CrashHandler") == std::string_view::npos
        && name.ends_with(".log");
}

// The sessions of one log, or none when it cannot be read to its end. `buffer` is scratch space
// kept across the logs of one scan. Only a regular file is read, and opening it never waits.
std::optional<std::vector<HistoryEntry>> read_log_file(std::filesystem::path const& path, std::string& buffer)
{
    auto file = platform::RegularFile::open(path);
    if (!file)
        return std::nullopt;
    if (buffer.size() < BLOCK_SIZE)
        buffer.resize(BLOCK_SIZE);
    LogSessionReader reader;
    std::uint64_t offset = 0;
    std::size_t held = 0;
    while (true) {
        if (held == buffer.size()) {
            if (held >= MAX_LINE_BYTES)
                return std::nullopt;
            buffer.resize(buffer.size() * 2);
        }
        auto const got = file->read_at(offset, std::span<char>(buffer.data() + held, buffer.size() - held));
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        offset += *got;
        auto const* newline = static_cast<char const*>(::memrchr(buffer.data() + held, '\n', *got));
        held += *got;
        if (!newline)
            continue;
        auto const complete = static_cast<std::size_t>(newline - buffer.data()) + 1;
        reader.read_lines(std::string_view(buffer.data(), complete));
        std::memmove(buffer.data(), buffer.data() + complete, held - complete);
        held -= complete;
    }
    if (held > 0)
        reader.read_lines(std::string_view(buffer.data(), held));
    return reader.finish();
}

std::vector<HistoryEntry> sessions_in_logs(std::filesystem::path const& log_folder)
{
    std::vector<HistoryEntry> found;
    std::string buffer;
    std::error_code error;
    std::filesystem::directory_iterator entries(log_folder.empty() ? "." : log_folder, error);
    // The listing's own order; an entry or listing that fails is passed over.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (!is_player_log_name(entries->path().filename().native()))
            continue;
        if (auto sessions = read_log_file(entries->path(), buffer))
            found.insert(found.end(), std::make_move_iterator(sessions->begin()), std::make_move_iterator(sessions->end()));
    }
    return found;
}

struct SessionKey {
    std::string jobId;
    std::int64_t start;
    bool operator==(SessionKey const&) const = default;
};

struct SessionKeyHash {
    std::size_t operator()(SessionKey const& key) const
    {
        return std::hash<std::string> {}(key.jobId) ^ (std::hash<std::int64_t> {}(key.start) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace

bool merge_sessions(std::vector<HistoryEntry>& history, std::vector<HistoryEntry> const& found)
{
    // The first entry of each session, as a front-to-back search of the history would find it.
    std::unordered_map<SessionKey, std::size_t, SessionKeyHash> first;
    first.reserve(history.size() + found.size());
    for (std::size_t i = 0; i < history.size(); ++i)
        first.try_emplace(SessionKey { history[i].jobId, history[i].start }, i);
    bool changed = false;
    for (auto const& session : found) {
        auto const [slot, added] = first.try_emplace(SessionKey { session.jobId, session.start }, history.size());
        if (added) {
            history.push_back(session);
            changed = true;
            continue;
        }
        auto& stored = history[slot->second];
        // The place and the server address of a known session stay as first recorded.
        if (stored.end != session.end || stored.universeId != session.universeId || stored.userId != session.userId) {
            stored = session;
            changed = true;
        }
    }
    return changed;
}

std::vector<HistoryEntry> scan_history_in(std::filesystem::path const& log_folder, std::filesystem::path const& history_file)
{
    auto const found = sessions_in_logs(log_folder);
    auto history = read_history_file(history_file);
    if (!merge_sessions(history, found))
        return history;
    std::stable_sort(history.begin(), history.end(),
        [](HistoryEntry const& a, HistoryEntry const& b) { return a.start < b.start; });
    // A failed write leaves the old file; every later scan rebuilds the same history from the logs.
    (void)core::write_file_atomic(history_file, history_file_text(history));
    return history;
}

std::vector<HistoryEntry> scan_history(platform::Environment const& environment)
{
    return scan_history_in(client::log_folder(environment), core::data_dir() / HISTORY_FILE);
}

} // namespace library
