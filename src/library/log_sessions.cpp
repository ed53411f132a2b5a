#include "library/log_sessions.h"

#include "platform/unicode_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace library {

namespace {

constexpr std::string_view JOIN = "! Joining game '";
constexpr std::string_view PLACE = " place ";
constexpr std::string_view UNIVERSE = "universeid:";
constexpr std::string_view USER = "userid:";
constexpr std::string_view SERVER = "UDMUX Address = ";
constexpr std::string_view DISCONNECT = "Time to disconnect replication data";
constexpr std::string_view LEAVE = "leaveUGCGameInternal";

// Every line that can change a session holds one of these markers; "userid:" counts only beside
// "universeid:". Each is looked for through two of its bytes that are rare in a log (positions
// within the marker), and only where both match is the whole marker compared.
struct Probe {
    std::string_view marker;
    std::size_t first;
    std::size_t second;
};
constexpr std::array<Probe, 5> PROBES { {
    { JOIN, 0, 15 }, // "!" and "'"
    { UNIVERSE, 3, 10 }, // "v" and ":"
    { SERVER, 0, 4 }, // "U" and "X"
    { DISCONNECT, 0, 8 }, // "T" and "d"
    { LEAVE, 5, 6 }, // "U" and "G"
} };
constexpr std::size_t WINDOW = 32;
constexpr std::size_t LONGEST_GAP = 15;
static_assert(std::all_of(PROBES.begin(), PROBES.end(), [](Probe const& probe) {
    return probe.first < probe.second && probe.second < probe.marker.size() && probe.second - probe.first <= LONGEST_GAP;
}));

// Records the start of every marker whose probe byte `first` sits at one of [from, to).
void record_markers(std::string_view text, std::size_t from, std::size_t to, std::vector<std::size_t>& starts)
{
    for (std::size_t at = from; at < to; ++at) {
        for (auto const& probe : PROBES) {
            if (at < probe.first || text[at] != probe.marker[probe.first])
                continue;
            std::size_t const start = at - probe.first;
            if (start + probe.marker.size() <= text.size() && text.substr(start, probe.marker.size()) == probe.marker)
                starts.push_back(start);
        }
    }
}

using Bytes = unsigned char __attribute__((vector_size(WINDOW)));
using Mask = decltype(std::declval<Bytes>() == std::declval<Bytes>());

// Finds every marker in the text, unordered. A window of 32 bytes is tested for all probes at
// once; the rare window with a match is looked at byte by byte. The wider instructions are used
// where the processor has them.
__attribute__((target_clones("avx2", "default"))) void find_markers(std::string_view text, std::vector<std::size_t>& starts)
{
    Bytes probe_first[PROBES.size()];
    Bytes probe_second[PROBES.size()];
    for (std::size_t i = 0; i < PROBES.size(); ++i) {
        probe_first[i] = Bytes {} + static_cast<unsigned char>(PROBES[i].marker[PROBES[i].first]);
        probe_second[i] = Bytes {} + static_cast<unsigned char>(PROBES[i].marker[PROBES[i].second]);
    }
    char const* const data = text.data();
    std::size_t at = 0;
    for (; at + WINDOW + LONGEST_GAP <= text.size(); at += WINDOW) {
        Bytes here;
        std::memcpy(&here, data + at, sizeof here);
        Mask match {};
        for (std::size_t i = 0; i < PROBES.size(); ++i) {
            Bytes later;
            std::memcpy(&later, data + at + (PROBES[i].second - PROBES[i].first), sizeof later);
            match |= (here == probe_first[i]) & (later == probe_second[i]);
        }
        std::uint64_t lanes[WINDOW / 8];
        std::memcpy(lanes, &match, sizeof lanes);
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0)
            record_markers(text, at, at + WINDOW, starts);
    }
    record_markers(text, at, text.size(), starts);
}

constexpr std::size_t STAMP_LENGTH = 19;

bool contains(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

std::optional<std::int64_t> stamp_field(std::string_view field)
{
    bool negative = false;
    if (field.front() == '+' || field.front() == '-') {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    if (field.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char const c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::int64_t floor_divide(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

std::optional<std::int64_t> stamp_time(std::string_view stamp)
{
    auto const year = stamp_field(stamp.substr(0, 4));
    auto const month = stamp_field(stamp.substr(5, 2));
    auto const day = stamp_field(stamp.substr(8, 2));
    auto const hour = stamp_field(stamp.substr(11, 2));
    auto const minute = stamp_field(stamp.substr(14, 2));
    auto const second = stamp_field(stamp.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // Days from the civil date, counted in 400-year eras that start on 1 March, so that the leap
    // day falls at the end of a year; out-of-range fields simply carry over.
    std::int64_t const y = *month < 3 ? *year - 1 : *year;
    std::int64_t const m = *month < 3 ? *month + 9 : *month - 3;
    std::int64_t const era = floor_divide(y, 400);
    std::int64_t const year_of_era = y - 400 * era;
    std::int64_t const days = 146097 * era + 365 * year_of_era + year_of_era / 4 - year_of_era / 100
        + (153 * m + 2) / 5 + *day - 719469;
    return 86400 * days + 3600 * *hour + 60 * *minute + *second;
}

// A line without its "\n", and without the "\r" before it.
std::string_view line_at(std::string_view block, std::size_t start, std::size_t end)
{
    std::string_view line = block.substr(start, end - start);
    if (end < block.size() && line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

std::size_t line_start_before(std::string_view block, std::size_t position)
{
    auto const* newline = static_cast<char const*>(::memrchr(block.data(), '\n', position));
    return newline ? static_cast<std::size_t>(newline - block.data()) + 1 : 0;
}

std::size_t line_end_from(std::string_view block, std::size_t position)
{
    auto const* newline = static_cast<char const*>(std::memchr(block.data() + position, '\n', block.size() - position));
    return newline ? static_cast<std::size_t>(newline - block.data()) : block.size();
}

} // namespace

std::uint64_t leading_number(std::string_view text)
{
    std::uint64_t value = 0;
    for (char const c : text) {
        if (c < '0' || c > '9')
            break;
        auto const digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::string_view> text_after(std::string_view line, std::string_view marker)
{
    auto const at = line.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    return line.substr(at + marker.size());
}

std::optional<std::int64_t> line_time(std::string_view line)
{
    std::string_view const head = line.substr(0, STAMP_LENGTH);
    bool const ascii = std::all_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return head.size() < STAMP_LENGTH ? std::nullopt : stamp_time(head);
    // The stamp is read from the text with broken UTF-8 replaced, which moves the later bytes. A
    // replaced sequence is never longer than 3 bytes, so 3 more bytes settle the first 19.
    std::string const decoded = platform::lossy_utf8(line.substr(0, STAMP_LENGTH + 3));
    if (decoded.size() < STAMP_LENGTH)
        return std::nullopt;
    return stamp_time(std::string_view(decoded).substr(0, STAMP_LENGTH));
}

void LogSessionReader::read_lines(std::string_view block)
{
    // Marker lines are rare: the markers are searched for over the whole block, and only the
    // lines that hold one are looked at closely. Markers are ASCII, so broken UTF-8 elsewhere in a
    // line cannot make or break a match.
    m_hits.clear();
    find_markers(block, m_hits);
    std::sort(m_hits.begin(), m_hits.end());
    std::size_t read_until = 0;
    for (std::size_t const hit : m_hits) {
        if (hit < read_until)
            continue;
        std::size_t const start = line_start_before(block, hit);
        std::size_t const end = line_end_from(block, hit);
        read_marked_line(line_at(block, start, end));
        read_until = end + 1;
    }

    // Only the last stamped line's time matters for a log that ends with a session open.
    std::size_t end = block.size();
    if (end > 0 && block[end - 1] == '\n')
        --end;
    while (true) {
        std::size_t const start = line_start_before(block, end);
        if (auto const time = line_time(line_at(block, start, end))) {
            m_last_time = *time;
            break;
        }
        if (start == 0)
            break;
        end = start - 1;
    }
}

void LogSessionReader::read_marked_line(std::string_view line)
{
    auto const time = line_time(line);
    if (!time)
        return;
    if (auto const rest = text_after(line, JOIN)) {
        close_open_session(*time);
        HistoryEntry session;
        session.jobId = platform::lossy_utf8(rest->substr(0, rest->find('\'')));
        if (auto const place = text_after(*rest, PLACE))
            session.placeId = leading_number(*place);
        session.start = *time;
        m_open = std::move(session);
        return;
    }
    if (!m_open)
        return;
    if (auto const universe = text_after(line, UNIVERSE)) {
        m_open->universeId = leading_number(*universe);
        if (auto const user = text_after(line, USER))
            m_open->userId = leading_number(*user);
        return;
    }
    if (auto const address = text_after(line, SERVER)) {
        std::string const text = platform::lossy_utf8(address->substr(0, address->find(',')));
        m_open->serverIp = std::string(platform::trim_white_space(text));
        return;
    }
    if (contains(line, DISCONNECT) || contains(line, LEAVE))
        close_open_session(*time);
}

void LogSessionReader::close_open_session(std::int64_t end)
{
    if (!m_open)
        return;
    m_open->end = end;
    m_closed.push_back(std::move(*m_open));
    m_open.reset();
}

std::vector<HistoryEntry> LogSessionReader::take_closed()
{
    return std::exchange(m_closed, {});
}

std::vector<HistoryEntry> LogSessionReader::finish()
{
    close_open_session(m_last_time);
    return std::move(m_closed);
}

std::vector<HistoryEntry> read_log_sessions(std::string_view log)
{
    LogSessionReader reader;
    reader.read_lines(log);
    return reader.finish();
}

} // namespace library
