/*
 * Reads and changes the mode of one output at a time over RandR. A session or a restore first gets
 * a Connection from connect(), then picks an output and has describe_output() copy its modes and
 * its CRTC's state into an Output. That Output is a snapshot: questions about the current mode are
 * answered from it, and later changes on the server do not reach it. Mode changes go through
 * switch_output(), which takes an index into the Output's parallel lists. Failures come back as an
 * empty optional, null or false, and the two restore calls pass over them silently.
 */
#include "platform/display_modes.h"

#include "platform/linux/display/xcb_handles.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

// RandR through XCB rather than Xlib: Xlib hands a refused request to one process-wide error
// handler, which the window toolkit owns and whose default ends the process, while XCB returns
// each request's error to the call that made it. Every session and every restore opens a
// connection of its own, so any thread may ask, and one change takes one connection.
namespace platform {

namespace {

using xcb::Disconnect;
using xcb::Reply;

// What an output's mode is made of on one connection.
struct Output {
    std::string name;
    xcb_randr_crtc_t crtc = XCB_NONE;
    // Sent back with a mode change, so that the server refuses it if the outputs were reconfigured
    // after this was read.
    xcb_timestamp_t config_timestamp = 0;
    std::vector<DisplayMode> modes;         // in the output's order, its preferred modes first
    std::vector<xcb_randr_mode_t> mode_ids; // beside `modes`
    std::vector<OutputMode> exact;          // beside `modes`
    // Never null in an Output that describe_output() returned; current_index() and switch_output()
    // read it without a check.
    Reply<xcb_randr_get_crtc_info_reply_t> crtc_info;
};

// An open connection with the screen it was asked for. The screen pointer leads into setup data
// that the connection owns, so it is valid only as long as the connection is; moving this struct
// keeps it valid, since the xcb object itself stays where it is.
struct Connection {
    std::unique_ptr<xcb_connection_t, Disconnect> connection;
    xcb_screen_t* screen = nullptr;
    std::uint32_t bits_per_pixel = 0;
};

// Depth counts the bits that carry colour, while a pixel may take more room in memory: a root
// depth of 24 with a server format of 32 bits per pixel gives 32.
std::uint32_t pixel_bits(xcb_setup_t const* setup, std::uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    // The server lists no format for this depth, so the depth itself is the nearest answer.
    return depth;
}

// Gives nothing when there is no display server, no RandR 1.3 or no such screen; the unique_ptr
// lets go of the connection on each early return.
std::optional<Connection> connect()
{
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screen_number));
    // xcb_connect reports a failed connection through an error state on the object it returns, so
    // a pointer that is not null proves nothing by itself.
    if (!connection || xcb_connection_has_error(connection.get()))
        return std::nullopt;
    // The answer belongs to the connection's own cache and must not be freed, hence the plain
    // pointer.
    auto const* extension = xcb_get_extension_data(connection.get(), &xcb_randr_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // Screen resources and output information need RandR 1.2; "current" resources 1.3.
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection.get(), xcb_randr_query_version(connection.get(), 1, 3), nullptr));
    // Version 1.3 passes and 1.2 does not; a higher major version would pass whatever its minor
    // number.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 3))
        return std::nullopt;
    xcb_setup_t const* setup = xcb_get_setup(connection.get());
    auto screens = xcb_setup_roots_iterator(setup);
    // XCB has no lookup by number, so the iterator is stepped: screen 1 takes one step. If the
    // display name asks for a screen the server lacks, rem reaches 0 and the check below gives up.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    Connection made { std::move(connection), screens.data, 0 };
    made.bits_per_pixel = pixel_bits(setup, made.screen->root_depth);
    return made;
}

// Frames a second; 0 for a mode that names no timings (a virtual screen's own).
double frames_per_second(xcb_randr_mode_info_t const& mode)
{
    double lines = static_cast<double>(mode.vtotal);
    // Each line is sent twice, so a frame takes twice the lines that vtotal names.
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        lines *= 2;
    // Half the lines go out in each pass, and the result counts passes: a 74250000 Hz clock with
    // 2200 by 1125 totals gives 74250000 / (2200 * 562.5) = 60.
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        lines /= 2;
    // Keeps the division below from a zero divisor; both callers then report a rate of 0.
    if (mode.htotal == 0 || lines <= 0)
        return 0;
    return static_cast<double>(mode.dot_clock) / (mode.htotal * lines);
}

// Rounded to the nearest whole rate, so 59.94 and 60 both become 60.
std::uint32_t refresh_of(xcb_randr_mode_info_t const& mode)
{
    return static_cast<std::uint32_t>(frames_per_second(mode) + 0.5);
}

// Fine enough to tell apart the rates that refresh_of() merges: 59.94 becomes 59940 and 60 becomes
// 60000. OutputMode carries this value, so a restore can find the very mode that was recorded.
std::uint32_t millihertz_of(xcb_randr_mode_info_t const& mode)
{
    return static_cast<std::uint32_t>(frames_per_second(mode) * 1000 + 0.5);
}

// Sends the request and waits for its answer. With a null error pointer, a refused request simply
// yields a null reply, which callers must test for; the other reply calls here work the same way.
Reply<xcb_randr_get_output_info_reply_t> output_info(
    xcb_connection_t* connection, xcb_randr_output_t output, xcb_timestamp_t timestamp)
{
    return Reply<xcb_randr_get_output_info_reply_t>(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, timestamp), nullptr));
}

// The "current" request returns what the server already knows, without making it probe the
// connectors again, which can be slow.
Reply<xcb_randr_get_screen_resources_current_reply_t> screen_resources(Connection const& link)
{
    xcb_connection_t* connection = link.connection.get();
    return Reply<xcb_randr_get_screen_resources_current_reply_t>(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, link.screen->root), nullptr));
}

// An output that is connected and shows a picture.
Reply<xcb_randr_get_output_info_reply_t> switched_on(
    Connection const& link, xcb_randr_output_t output, xcb_timestamp_t timestamp)
{
    auto info = output_info(link.connection.get(), output, timestamp);
    // A connector can have a monitor plugged in and still be off; without a CRTC there is no mode
    // to read or change.
    if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE)
        info.reset();
    return info;
}

// A view into the reply's own memory: the resources must outlive the span.
std::span<xcb_randr_output_t const> outputs_of(xcb_randr_get_screen_resources_current_reply_t const& resources)
{
    return { xcb_randr_get_screen_resources_current_outputs(&resources),
        static_cast<std::size_t>(xcb_randr_get_screen_resources_current_outputs_length(&resources)) };
}

// The name in the reply has no terminating zero, so its length has to be taken from the reply too.
std::string name_of(xcb_randr_get_output_info_reply_t const& info)
{
    auto const* name = reinterpret_cast<char const*>(xcb_randr_get_output_info_name(&info));
    return std::string(name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(&info)));
}

// An output lists its modes only by id; sizes and timings stand in the mode list shared by the
// whole screen. Each id is looked up there and turned into one entry in each of the three lists.
// The info must be of an output that has a CRTC, as switched_on() makes sure.
std::optional<Output> describe_output(Connection const& link,
    xcb_randr_get_screen_resources_current_reply_t const& resources, xcb_randr_get_output_info_reply_t const& info)
{
    xcb_connection_t* connection = link.connection.get();
    std::span<xcb_randr_mode_info_t const> modes(xcb_randr_get_screen_resources_current_modes(&resources),
        static_cast<std::size_t>(xcb_randr_get_screen_resources_current_modes_length(&resources)));
    Output output;
    output.name = name_of(info);
    output.crtc = info.crtc;
    output.config_timestamp = resources.config_timestamp;
    auto const* ids = xcb_randr_get_output_info_modes(&info);
    for (int i = 0; i < xcb_randr_get_output_info_modes_length(&info); ++i) {
        auto const found
            = std::find_if(modes.begin(), modes.end(), [&](auto const& mode) { return mode.id == ids[i]; });
        // An id without details is left out of all three lists at once, so that one index keeps
        // meaning the same mode in each.
        if (found == modes.end())
            continue;
        output.modes.push_back(DisplayMode { found->width, found->height, refresh_of(*found), link.bits_per_pixel });
        output.mode_ids.push_back(found->id);
        output.exact.push_back(OutputMode { output.name, found->width, found->height, millihertz_of(*found),
            (found->mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0 });
    }
    output.crtc_info.reset(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, output.crtc, resources.config_timestamp), nullptr));
    // Without the CRTC's state neither the current mode nor the position and rotation to keep
    // would be known.
    if (!output.crtc_info)
        return std::nullopt;
    return output;
}

// Chooses the primary output if it is switched on, otherwise the first switched-on one in the
// server's order.
std::optional<Output> main_output(Connection const& link)
{
    xcb_connection_t* connection = link.connection.get();
    auto resources = screen_resources(link);
    if (!resources)
        return std::nullopt;
    auto const timestamp = resources->config_timestamp;
    Reply<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        connection, xcb_randr_get_output_primary(connection, link.screen->root), nullptr));
    Reply<xcb_randr_get_output_info_reply_t> chosen;
    // No primary output may be set, or it may be dark; chosen then stays null, which is what lets
    // the loop below run.
    if (primary && primary->output != XCB_NONE)
        chosen = switched_on(link, primary->output, timestamp);
    auto const outputs = outputs_of(*resources);
    for (std::size_t i = 0; !chosen && i < outputs.size(); ++i)
        chosen = switched_on(link, outputs[i], timestamp);
    if (!chosen)
        return std::nullopt;
    return describe_output(link, *resources, *chosen);
}

// Finds only outputs that are switched on: one that is unplugged or dark gives nothing, even if
// its name matches. The resources are read afresh on each call, so the configuration timestamp is
// current even after an earlier switch on the same connection.
std::optional<Output> output_named(Connection const& link, std::string const& name)
{
    auto resources = screen_resources(link);
    if (!resources)
        return std::nullopt;
    for (auto const output : outputs_of(*resources)) {
        auto info = switched_on(link, output, resources->config_timestamp);
        if (info && name_of(*info) == name)
            return describe_output(link, *resources, *info);
    }
    return std::nullopt;
}

// The index of the mode the output shows now; none when it shows none of its listed modes.
std::optional<std::size_t> current_index(Output const& output)
{
    auto const id = output.crtc_info->mode;
    auto const at = std::find(output.mode_ids.begin(), output.mode_ids.end(), id);
    // A CRTC turned off reports no mode, and a mode may be in force that the output does not list.
    if (id == XCB_NONE || at == output.mode_ids.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - output.mode_ids.begin());
}

std::optional<DisplayMode> current_of(Output const& output)
{
    auto const index = current_index(output);
    return index ? std::optional(output.modes[*index]) : std::nullopt;
}

// Resizes the whole X screen, the area that all CRTCs take their pictures from, and tells whether
// the server accepted it.
bool set_screen_size(Connection const& link, std::uint32_t width, std::uint32_t height)
{
    auto const* screen = link.screen;
    // The physical size keeps the screen's density.
    auto const scaled = [](std::uint32_t millimetres, std::uint32_t pixels, std::uint32_t now) {
        // A screen 527 mm wide at 1920 pixels becomes 527 * 2560 / 1920 = 702 mm at 2560. The
        // product is taken in 64 bits so that it cannot overflow, and a present size of 0 leaves
        // the millimetres as they are.
        return now == 0 ? millimetres : static_cast<std::uint32_t>(std::uint64_t(millimetres) * pixels / now);
    };
    auto cookie
        = xcb_randr_set_screen_size_checked(link.connection.get(), screen->root, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height), scaled(screen->width_in_millimeters, width, screen->width_in_pixels),
            scaled(screen->height_in_millimeters, height, screen->height_in_pixels));
    // This request has no reply, so only a checked one can be asked for its outcome; the check
    // waits for the server and returns null when there was no error.
    Reply<xcb_generic_error_t> error(xcb_request_check(link.connection.get(), cookie));
    return !error;
}

// Puts the mode at index in force, in a fixed order: enlarge the screen if needed, switch the
// CRTC, then shrink the screen if this output is alone. The server refuses a CRTC that reaches
// beyond the screen, so neither resize can change places with the switch. The index must lie
// within the output's lists. True means that the mode is in force, also when it already was.
bool switch_output(Connection const& link, Output const& output, std::size_t index)
{
    xcb_connection_t* connection = link.connection.get();
    auto const& crtc = *output.crtc_info;
    auto const& mode = output.modes[index];
    if (crtc.mode == output.mode_ids[index])
        return true;
    auto const* screen = link.screen;
    // The far corner of the picture on the screen: an output at x 1920 with a mode 2560 wide needs
    // a screen 4480 wide.
    std::uint32_t const right = crtc.x + mode.width;
    std::uint32_t const bottom = crtc.y + mode.height;
    // The screen must hold the new mode before the switch; with one output it then fits it
    // exactly, so a full-screen game covers the whole screen.
    bool const grows = right > screen->width_in_pixels || bottom > screen->height_in_pixels;
    // Only ever enlarges: taking the larger value for each side keeps room for other outputs,
    // which may reach further than this one.
    if (grows
        && !set_screen_size(link, std::max<std::uint32_t>(right, screen->width_in_pixels),
            std::max<std::uint32_t>(bottom, screen->height_in_pixels)))
        return false;
    // Position, rotation and the list of outputs are passed back as they were read, so only the
    // mode changes and outputs that share this CRTC stay on it.
    auto const outputs = xcb_randr_get_crtc_info_outputs(&crtc);
    auto const count = xcb_randr_get_crtc_info_outputs_length(&crtc);
    Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(connection,
        xcb_randr_set_crtc_config(connection, output.crtc, XCB_CURRENT_TIME, output.config_timestamp, crtc.x, crtc.y,
            output.mode_ids[index], crtc.rotation, static_cast<std::uint32_t>(count), outputs),
        nullptr));
    // The server can answer the request and still decline the change, for instance over an
    // outdated timestamp, so the status counts as well as the reply.
    if (!reply || reply->status != XCB_RANDR_SET_CONFIG_SUCCESS)
        return false;
    // Only a picture that starts at the origin can fill the screen exactly. Going from 1920x1080
    // to 1280x720 leaves the corner at 1280, 720, short of the screen, so a shrink is considered.
    if (crtc.x == 0 && crtc.y == 0 && (right != screen->width_in_pixels || bottom != screen->height_in_pixels)) {
        Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, screen->root), nullptr));
        // Alone means that no other CRTC shows a mode; shrinking would otherwise cut off the area
        // another output displays. If the resources cannot be read, the screen keeps its size.
        bool const alone = resources
            && std::count_if(xcb_randr_get_screen_resources_current_crtcs(resources.get()),
                   xcb_randr_get_screen_resources_current_crtcs(resources.get())
                       + xcb_randr_get_screen_resources_current_crtcs_length(resources.get()),
                   [&](xcb_randr_crtc_t other) {
                       if (other == output.crtc)
                           return false;
                       Reply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
                           connection, xcb_randr_get_crtc_info(connection, other, XCB_CURRENT_TIME), nullptr));
                       return info && info->mode != XCB_NONE;
                   })
                == 0;
        if (alone)
            (void)set_screen_size(link, right, bottom); // the mode is in force; a larger screen still shows it
    }
    return true;
}

// Keeps one connection and the output that was main when it opened. What it reports is the state
// at that moment, so current() still names the earlier mode after switch_to() has succeeded.
class RandrDisplaySession final : public DisplaySession {
public:
    RandrDisplaySession(Connection link, Output output)
        : m_link(std::move(link))
        , m_output(std::move(output))
    { }

    std::optional<DisplayMode> current() const override { return current_of(m_output); }

    std::optional<OutputMode> current_exact() const override
    {
        auto const index = current_index(m_output);
        return index ? std::optional(m_output.exact[*index]) : std::nullopt;
    }

    std::vector<DisplayMode> offered() const override { return m_output.modes; }

    // True only when this call changed the mode. An unlisted mode, an unknown current mode and the
    // mode already shown all give false, the last unlike switch_output(), which counts it as
    // success.
    bool switch_to(DisplayMode const& mode) override
    {
        // Takes the first match: modes of one size at 59.94 and 60 have the same whole rate here,
        // and the one listed earlier is used.
        auto const at = std::find(m_output.modes.begin(), m_output.modes.end(), mode);
        auto const before = current_index(m_output);
        if (at == m_output.modes.end() || !before)
            return false;
        auto const index = static_cast<std::size_t>(at - m_output.modes.begin());
        if (index == *before || m_output.mode_ids[index] == m_output.mode_ids[*before])
            return false;
        return switch_output(m_link, m_output, index);
    }

private:
    Connection m_link;
    Output m_output;
};

class RandrDisplayModes final : public DisplayModes {
public:
    std::unique_ptr<DisplaySession> open() const override
    {
        auto link = connect();
        auto output = link ? main_output(*link) : std::nullopt;
        // Covers no display server, too old a RandR and no switched-on output alike; the caller
        // gets null.
        if (!output)
            return nullptr;
        return std::make_unique<RandrDisplaySession>(std::move(*link), std::move(*output));
    }

    void restore(std::vector<OutputMode> const& modes) const override
    {
        auto link = connect();
        if (!link)
            return;
        // One connection serves all records, but each output is looked up again, and a record that
        // cannot be applied does not stop the ones after it.
        for (auto const& recorded : modes) {
            auto output = output_named(*link, recorded.output);
            // The emptiness check matters because index 0 is the fallback below.
            if (!output || output->modes.empty())
                continue;
            auto const at = std::find(output->exact.begin(), output->exact.end(), recorded);
            // A monitor changed meanwhile on that connector: its own preferred mode, as at a plug-in.
            std::size_t const index
                = at == output->exact.end() ? 0 : static_cast<std::size_t>(at - output->exact.begin());
            (void)switch_output(*link, *output, index);
        }
    }

    // For when no recorded mode is at hand: only the main output is touched, and it gets its first
    // listed mode.
    void restore_stored() const override
    {
        auto link = connect();
        auto output = link ? main_output(*link) : std::nullopt;
        // An output lists its preferred modes first, so the first is the one the display asks
        // for; a display that prefers none (a virtual screen) had its first mode from the start.
        if (output && !output->modes.empty())
            (void)switch_output(*link, *output, 0);
    }
};

} // namespace

DisplayModes const& system_display_modes()
{
    // Made on the first call and shared from then on; it has no fields, so threads have no state
    // to contend for.
    static RandrDisplayModes const modes;
    return modes;
}

} // namespace platform
