#pragma once

#include "core/state_files.h"
#include "perf/display_colour.h"
#include "platform/display_modes.h"
#include "platform/power_overlay.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "session.json": what the start of a game session changed, kept on disk so that whichever copy
// of the program sees the session end can put it back, even when the copy that started it has
// gone.
namespace session {

inline constexpr char const* LIVE_SESSION_FILE = "session.json";

// An application that the session start closed, as the process list named it.
struct ClosedApp {
    std::string name;
    std::uint32_t pid = 0;
    bool operator==(ClosedApp const&) const = default;
};

struct Live {
    // The power mode from before, when the session changed it.
    std::optional<platform::PowerScheme> powerPrev;
    // Whether the session switched the main display to another mode.
    bool resolution = false;
    // The display colours from before, when the session changed them.
    std::optional<perf::ColourState> colourPrev;
    // The modes of the outputs the session switched, as they were before; empty in a record
    // written before the modes were recorded, whose switch is put back to the preferred mode.
    std::vector<platform::OutputMode> displayPrev;
    // The processes that the session start asked to close and that closed, in the order asked.
    // Nothing brings them back; the record says which they were.
    std::vector<ClosedApp> closedApps;
    bool operator==(Live const&) const = default;
};

// The record in its file form: indented by two spaces, keys `powerPrev`, `resolution`,
// `colourPrev`, then `displayPrev` only when the session switched an output and `closedApps`
// (each {name, pid}) only when it closed applications; the power mode as
// [Data1, Data2, Data3, [eight bytes]], the colours as [saturation, contrast or null] of the vendor
// library, or as {"outputs": [...]} of the display server, each output {"name", "matrix": its nine
// raw entries or null, "ramp": {"red", "green", "blue"} or null}; and each output's mode as
// {output, width, height, millihertz, interlaced}.
[[nodiscard]] std::string serialize_live_session(Live const&);

// The record from the file's bytes, or why they are not one. Unknown keys are skipped, and a
// missing `displayPrev` or `closedApps` is empty; a missing key of any other member (which the file always holds),
// a repeated key, a value of the wrong kind or length, or a number outside its field's range
// refuses the whole text.
[[nodiscard]] std::expected<Live, std::string> parse_live_session(std::string_view bytes);

// What the reader of the data folder's record takes.
[[nodiscard]] core::RecordRule const& live_session_record();

// The record of the data folder; a missing, unreadable or malformed file reads as a record of
// nothing changed. Any thread.
[[nodiscard]] Live read_live_session();

// Whether the data folder holds a record (whatever its content).
[[nodiscard]] bool live_session_recorded();

// Replaces the data folder's record whole; the system's error text of the failed step.
[[nodiscard]] std::expected<void, std::string> write_live_session(Live const&);

// Deletes the data folder's record, keeping it first when it does not read; a missing file, or
// one that cannot be deleted, is left be.
void remove_live_session();

} // namespace session
