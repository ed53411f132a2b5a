#include "library/player_logs.h"

#include "platform/files.h"
#include "platform/regular_file.h"

#include <cstring>
#include <span>
#include <unordered_set>

namespace library {

namespace {

// Logs are read in blocks of this size: small enough to stay in the processor's cache while the
// markers are searched, and memory stays small however long a log grows. A line longer than a
// block makes the buffer grow to hold it, up to MAX_LINE_BYTES.
constexpr std::size_t BLOCK_SIZE = 1 << 18;

// The client writes lines of at most a few kilobytes; a log with a longer one is not the client's
// and is passed over rather than held in memory whole.
constexpr std::size_t MAX_LINE_BYTES = std::size_t { 32 } << 20;

// Enough of a log's text to tell it from a log written anew under the same name.
constexpr std::size_t KEPT_BYTES = 64;

// A log of the player itself, not of its crash handler nor of the other programs that share the
// folder. The tests are on the name's bytes: each is ASCII, and replacing broken UTF-8 in the name
// would neither make nor break a match.
bool is_player_log_name(std::string_view name)
{
    return name.find("_Player_") != std::string_view::npos && name.find("CrashHandler") == std::string_view::npos
        && name.ends_with(".log");
}

// Exactly `size` bytes at `offset`, or nothing.
std::optional<std::string> read_exactly(platform::RegularFile const& file, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    auto const got = file.read_at(offset, std::span<char>(bytes.data(), bytes.size()));
    if (!got || *got != size)
        return std::nullopt;
    return bytes;
}

} // namespace

PlayerLogs::Reading PlayerLogs::read(std::filesystem::path const& path, Log& log, bool continuing, LogWork& work)
{
    // Only a regular file is read, and opening it never waits.
    auto file = platform::RegularFile::open(path);
    if (!file)
        return Reading::Failed;
    auto const opened = platform::open_file_identity(file->descriptor());
    if (!opened)
        return Reading::Failed;
    auto const identity = *opened;
    // A log grows only at its end: one whose text before the place where reading stopped is not
    // what it was has been written anew.
    continuing = continuing && identity.device == log.identity.device && identity.inode == log.identity.inode
        && identity.size >= log.identity.size
        && read_exactly(*file, log.offset - log.before_offset.size(), log.before_offset.size()) == log.before_offset;
    if (!continuing)
        log = Log {};
    log.identity = identity;
    ++work.logs_read;

    if (m_buffer.size() < BLOCK_SIZE)
        m_buffer.resize(BLOCK_SIZE);
    std::uint64_t offset = log.offset;
    std::size_t held = 0;
    while (true) {
        if (held == m_buffer.size()) {
            if (held >= MAX_LINE_BYTES)
                return Reading::Failed;
            m_buffer.resize(m_buffer.size() * 2);
        }
        auto const got = file->read_at(offset + held, std::span<char>(m_buffer.data() + held, m_buffer.size() - held));
        if (!got)
            return Reading::Failed;
        if (*got == 0)
            break;
        work.bytes_read += *got;
        auto const* newline = static_cast<char const*>(::memrchr(m_buffer.data() + held, '\n', *got));
        held += *got;
        if (!newline)
            continue;
        auto const complete = static_cast<std::size_t>(newline - m_buffer.data()) + 1;
        log.reader.read_lines(std::string_view(m_buffer.data(), complete));
        auto const kept = std::min(complete, KEPT_BYTES);
        log.before_offset = std::string(m_buffer.data() + complete - kept, kept);
        std::memmove(m_buffer.data(), m_buffer.data() + complete, held - complete);
        held -= complete;
        offset += complete;
    }
    // The unfinished last line and the end of the log close sessions only for now: the log may
    // grow past them.
    if (log.before_offset.size() < KEPT_BYTES && offset > log.before_offset.size()) {
        auto const kept = std::min<std::uint64_t>(offset, KEPT_BYTES);
        auto before = read_exactly(*file, offset - kept, static_cast<std::size_t>(kept));
        if (!before)
            return Reading::Failed;
        log.before_offset = std::move(*before);
    }
    log.offset = offset;
    auto closed = log.reader.take_closed();
    log.closed.insert(log.closed.end(), std::make_move_iterator(closed.begin()), std::make_move_iterator(closed.end()));
    auto ending = log.reader;
    if (held > 0)
        ending.read_lines(std::string_view(m_buffer.data(), held));
    log.ending = ending.finish();
    return continuing ? Reading::Continued : Reading::Anew;
}

PlayerLogs::Sessions PlayerLogs::look(std::filesystem::path const& folder, LogWork& work)
{
    Sessions sessions;
    std::unordered_set<std::string> listed;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    // The listing's own order; an entry or listing that fails is passed over.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (!is_player_log_name(entries->path().filename().native()))
            continue;
        auto const& path = entries->path();
        auto const identity = platform::regular_file_identity(path);
        if (!identity)
            continue;
        auto [known, added] = m_logs.try_emplace(path.native());
        listed.insert(path.native());
        Log& log = known->second;
        if (added || log.identity != *identity) {
            // A log that grew keeps its size and place on disk and gains bytes at its end.
            bool const grew = !added && identity->device == log.identity.device && identity->inode == log.identity.inode
                && identity->size > log.identity.size;
            auto const read_as = read(path, log, grew, work);
            sessions.lost = sessions.lost || (!added && read_as != Reading::Continued);
            if (read_as == Reading::Failed) {
                m_logs.erase(known);
                listed.erase(path.native());
                continue;
            }
        }
        for (auto const& session : log.closed)
            sessions.found.push_back(&session);
        for (auto const& session : log.ending)
            sessions.found.push_back(&session);
    }
    std::erase_if(m_logs, [&](auto const& log) {
        bool const gone = !listed.contains(log.first);
        sessions.lost = sessions.lost || gone;
        return gone;
    });
    return sessions;
}

} // namespace library
