#include "library/history.h"

#include "client/log_folder.h"
#include "core/data_folder.h"
#include "core/state_files.h"
#include "platform/files.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace library {

namespace {

// Entries are written out in pieces of about this size.
constexpr std::size_t WRITE_PIECE = std::size_t { 1 } << 20;

bool before(HistoryRank a, HistoryRank b)
{
    return a.start != b.start ? a.start < b.start : a.place < b.place;
}

} // namespace

std::size_t PlayHistory::SessionKeyHash::operator()(SessionKey const& key) const
{
    return std::hash<std::string> {}(key.jobId) ^ (std::hash<std::int64_t> {}(key.start) * 0x9E3779B97F4A7C15ull);
}

PlayHistory::PlayHistory(std::filesystem::path log_folder, std::filesystem::path file, core::Clock const& clock)
    : m_log_folder(std::move(log_folder))
    , m_file(std::move(file))
    , m_clock(clock)
{
}

ScanWork PlayHistory::last_work() const
{
    std::lock_guard lock(m_mutex);
    return m_work;
}

void PlayHistory::read_file(KeySet const& wanted, bool fresh)
{
    if (fresh) {
        m_held.clear();
        m_held_index.clear();
        m_changed = false;
        m_unwritten_since.reset();
    }
    std::unordered_set<std::uint64_t> held_in_file;
    for (auto const& held : m_held) {
        if (held.file_index)
            held_in_file.insert(*held.file_index);
    }
    HistoryFigures frozen;
    std::optional<std::int64_t> latest_start;
    std::optional<std::int64_t> previous_start;
    bool sorted = true;
    std::vector<Held> found;
    KeySet found_keys;
    auto const read = read_history_entries(m_file, [&](HistoryEntry&& entry, std::uint64_t index) {
        sorted = sorted && (!previous_start || *previous_start <= entry.start);
        previous_start = entry.start;
        if (held_in_file.contains(index))
            return;
        if (!wanted.empty()) {
            SessionKey key { entry.jobId, entry.start };
            // Only the first entry of a session is its entry.
            if (wanted.contains(key) && !m_held_index.contains(key) && found_keys.insert(key).second) {
                found.push_back(Held { std::move(entry), index, index });
                return;
            }
        }
        frozen.add(entry, HistoryRank { entry.start, index });
        latest_start = std::max(latest_start.value_or(entry.start), entry.start);
    });
    m_work.history_read = true;
    m_file_state = read.state;
    m_file_identity = read.identity;
    if (read.state != HistoryFileState::Read) {
        // A damaged file counts as empty; what the logs hold rebuilds the history.
        frozen = {};
        latest_start.reset();
        sorted = true;
        found.clear();
        std::erase_if(m_held, [](Held const& held) { return held.file_index.has_value(); });
        m_held_index.clear();
        for (std::size_t i = 0; i < m_held.size(); ++i)
            m_held_index.emplace(SessionKey { m_held[i].entry.jobId, m_held[i].entry.start }, i);
    }
    m_file_entries = read.state == HistoryFileState::Read ? read.entries : 0;
    m_file_sorted = sorted;
    m_frozen = std::move(frozen);
    m_frozen_latest_start = latest_start;
    for (auto& held : found) {
        m_held_index.emplace(SessionKey { held.entry.jobId, held.entry.start }, m_held.size());
        m_held.push_back(std::move(held));
    }
    // Places follow the file; entries the file does not hold yet come after all of its own, in
    // the order they were added.
    std::vector<Held*> added;
    for (auto& held : m_held) {
        if (held.file_index)
            held.place = *held.file_index;
        else
            added.push_back(&held);
    }
    std::sort(added.begin(), added.end(), [](Held const* a, Held const* b) { return a->place < b->place; });
    m_next_place = m_file_entries;
    for (auto* held : added)
        held->place = m_next_place++;
    m_summary.reset();
}

bool PlayHistory::merge(std::vector<HistoryEntry const*> const& found)
{
    bool changed = false;
    for (auto const* session : found) {
        SessionKey key { session->jobId, session->start };
        auto const [slot, added] = m_held_index.try_emplace(std::move(key), m_held.size());
        if (added) {
            m_held.push_back(Held { *session, m_next_place++, std::nullopt });
            changed = true;
            continue;
        }
        auto& stored = m_held[slot->second].entry;
        // The place and the server address of a known session stay as first recorded.
        if (stored.end != session->end || stored.universeId != session->universeId || stored.userId != session->userId) {
            stored = *session;
            changed = true;
        }
    }
    return changed;
}

bool PlayHistory::write()
{
    // Someone else replaced the file since it was read: the next scan reads theirs first.
    if (platform::regular_file_identity(m_file) != m_file_identity)
        return false;
    std::vector<Held*> held;
    std::unordered_set<std::uint64_t> held_in_file;
    for (auto& entry : m_held) {
        held.push_back(&entry);
        if (entry.file_index)
            held_in_file.insert(*entry.file_index);
    }
    auto const rank_of = [](Held const* entry) { return HistoryRank { entry->entry.start, entry->place }; };
    std::sort(held.begin(), held.end(), [&](Held const* a, Held const* b) { return before(rank_of(a), rank_of(b)); });

    HistoryFigures frozen;
    std::optional<std::int64_t> latest_start;
    std::vector<std::uint64_t> held_index(held.size());
    std::uint64_t written = 0;
    std::optional<platform::FileIdentity> identity;
    auto const content = [&](int descriptor) -> std::expected<void, std::error_code> {
        std::string out;
        out.reserve(WRITE_PIECE + 4096);
        HistoryTextWriter text(out);
        std::expected<void, std::error_code> result;
        auto const put = [&] {
            if (out.size() >= WRITE_PIECE && result) {
                result = platform::write_all(descriptor, out);
                out.clear();
            }
        };
        std::size_t next = 0;
        auto const put_held_before = [&](std::optional<HistoryRank> rank) {
            for (; next < held.size() && (!rank || before(rank_of(held[next]), *rank)); ++next) {
                text.add(held[next]->entry);
                held_index[next] = written++;
                put();
            }
        };
        auto const put_frozen = [&](HistoryEntry const& entry) {
            text.add(entry);
            frozen.add(entry, HistoryRank { entry.start, written++ });
            latest_start = std::max(latest_start.value_or(entry.start), entry.start);
            put();
        };
        if (m_file_state == HistoryFileState::Read && m_file_entries > held_in_file.size()) {
            // The file's own entries stream through in its order, the held ones merged in where
            // their start puts them; a file out of order is sorted whole, in memory.
            std::vector<std::pair<HistoryRank, HistoryEntry>> unsorted;
            auto const read = read_history_entries(m_file, [&](HistoryEntry&& entry, std::uint64_t index) {
                if (held_in_file.contains(index))
                    return;
                HistoryRank const rank { entry.start, index };
                if (!m_file_sorted) {
                    unsorted.emplace_back(rank, std::move(entry));
                    return;
                }
                put_held_before(rank);
                put_frozen(entry);
            });
            if (read.state != HistoryFileState::Read || read.identity != m_file_identity)
                return std::unexpected(std::make_error_code(std::errc::interrupted));
            std::stable_sort(unsorted.begin(), unsorted.end(), [](auto const& a, auto const& b) { return before(a.first, b.first); });
            for (auto const& [rank, entry] : unsorted) {
                put_held_before(rank);
                put_frozen(entry);
            }
        }
        put_held_before(std::nullopt);
        text.finish();
        if (!result)
            return result;
        if (auto last = platform::write_all(descriptor, out); !last)
            return last;
        identity = platform::open_file_identity(descriptor);
        return {};
    };
    // A damaged file is what is left of sessions whose logs may be gone: it is kept aside, not
    // lost, when this write replaces it. A file that was read just now is not read again to learn
    // whether it reads, which at the size a history can reach would cost seconds.
    static core::RecordRule const checked { "The play history", MAX_HISTORY_FILE_BYTES, reads_as_history };
    static core::RecordRule const read_already { "The play history", MAX_HISTORY_FILE_BYTES, {} };
    bool const damaged = m_file_state == HistoryFileState::Damaged;
    if (!core::replace_file(core::data_tree_path(m_file), platform::FillFile(content), damaged ? checked : read_already)) {
        // Tried again once the delay has passed anew, not at every scan.
        m_unwritten_since = m_clock.steady_now();
        return false;
    }
    m_work.history_written = true;
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i]->place = held_index[i];
        held[i]->file_index = held_index[i];
    }
    m_frozen = std::move(frozen);
    m_frozen_latest_start = latest_start;
    m_file_state = HistoryFileState::Read;
    m_file_identity = identity;
    m_file_entries = written;
    m_file_sorted = true;
    m_next_place = written;
    m_unwritten_since.reset();
    return true;
}

HistorySummary PlayHistory::summary()
{
    if (!m_summary) {
        HistoryFigures figures = m_frozen;
        for (auto const& held : m_held)
            figures.add(held.entry, HistoryRank { held.entry.start, held.place });
        m_summary = figures.summary(m_file_sorted || m_changed);
    }
    return *m_summary;
}

HistorySummary PlayHistory::scan()
{
    std::lock_guard lock(m_mutex);
    m_work = {};
    auto const logs = m_logs.look(m_log_folder, m_work.logs);
    auto const load_all = [&] {
        KeySet wanted;
        for (auto const* session : logs.found)
            wanted.insert(SessionKey { session->jobId, session->start });
        read_file(wanted, true);
        m_loaded = true;
    };
    // Someone else replaced the file (another copy of the program): it is the history now, and
    // every session the logs hold is merged into it again.
    bool const load = !m_loaded || platform::regular_file_identity(m_file) != m_file_identity;
    if (load) {
        load_all();
    } else if (m_frozen_latest_start) {
        // A session that the held entries do not know may still be in the file, unless it starts
        // after everything there; the file is then read again to find it.
        KeySet wanted;
        for (auto const* session : logs.found) {
            SessionKey key { session->jobId, session->start };
            if (session->start <= *m_frozen_latest_start && !m_held_index.contains(key))
                wanted.insert(std::move(key));
        }
        auto const known = m_file_identity;
        if (!wanted.empty()) {
            read_file(wanted, false);
            if (m_file_identity != known)
                load_all();
        }
    }
    if (merge(logs.found)) {
        m_changed = true;
        m_summary.reset();
        if (!m_unwritten_since)
            m_unwritten_since = m_clock.steady_now();
    }
    if (m_unwritten_since
        && (load || logs.lost || m_clock.steady_now() - *m_unwritten_since >= HISTORY_WRITE_DELAY))
        (void)write();
    return summary();
}

void PlayHistory::flush()
{
    std::lock_guard lock(m_mutex);
    if (m_unwritten_since)
        (void)write();
}

namespace {

std::mutex g_process_history_mutex;
std::shared_ptr<PlayHistory> g_process_history;

std::shared_ptr<PlayHistory> process_history(std::filesystem::path const& log_folder, std::filesystem::path const& file)
{
    std::shared_ptr<PlayHistory> previous;
    std::shared_ptr<PlayHistory> current;
    {
        std::lock_guard lock(g_process_history_mutex);
        if (!g_process_history || g_process_history->log_folder() != log_folder || g_process_history->file() != file) {
            previous = std::exchange(g_process_history, std::make_shared<PlayHistory>(log_folder, file));
        }
        current = g_process_history;
    }
    // The folders moved (their variables changed): what the old history has not written yet
    // still goes to its own file.
    if (previous)
        previous->flush();
    return current;
}

} // namespace

HistorySummary scan_history(platform::Environment const& environment)
{
    return process_history(client::log_folder(environment), core::data_dir() / HISTORY_FILE)->scan();
}

void flush_history()
{
    std::shared_ptr<PlayHistory> history;
    {
        std::lock_guard lock(g_process_history_mutex);
        history = g_process_history;
    }
    if (history)
        history->flush();
}

} // namespace library
