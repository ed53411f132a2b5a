/*
 * Reads and sets the colour matrix and gamma ramp of the outputs that have a CRTC. Server opens
 * the connection, lists those outputs once and does the RandR requests; Session wraps it, reading
 * every matrix and ramp at construction. outputs() answers from that first reading, which later
 * writes do not alter, while the setters find the output by name and go to the display server. If
 * any step of the set-up fails, the list stays empty, and every setter then returns false because
 * no name is found.
 */
#include "platform/linux/display/randr_output_colours.h"

#include "platform/linux/display/xcb_handles.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <span>

// Through XCB, as the display modes are: each request's error comes back to the call that made
// it, where Xlib would hand it to the window toolkit's process-wide handler.
namespace platform {

namespace {

using xcb::Disconnect;
using xcb::Reply;

// The matrix property holds nine 64-bit entries as eighteen 32-bit items, each entry's low half
// first (the drivers copy the items over their 64-bit array on little-endian machines).
constexpr std::uint32_t MATRIX_ITEMS = 18;

class Server {
public:
    // Does not report failure: an early return leaves m_outputs empty, and the other public
    // methods need an Output from that list, so none of them reaches a connection that did not
    // open.
    Server()
    {
        int screen_number = 0;
        m_connection.reset(xcb_connect(nullptr, &screen_number));
        if (!m_connection || xcb_connection_has_error(m_connection.get()))
            return;
        auto const* extension = xcb_get_extension_data(m_connection.get(), &xcb_randr_id);
        if (!extension || !extension->present)
            return;
        // Output properties and CRTC gamma need RandR 1.2; current resources 1.3.
        Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
            m_connection.get(), xcb_randr_query_version(m_connection.get(), 1, 3), nullptr));
        if (!version || (version->major_version == 1 && version->minor_version < 3))
            return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
        for (int i = 0; i < screen_number && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        // The 1 asks only for an atom that already exists and the 3 is the length of the name. If
        // nothing on this server has used the name, the atom is none and matrix() gives nothing
        // for any output.
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_connection.get(), xcb_intern_atom(m_connection.get(), 1, 3, "CTM"), nullptr));
        m_matrix_atom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        list_outputs(screens.data->root);
    }

    // The CRTC is never none here, since list_outputs() leaves such outputs out; the gamma
    // requests rely on that.
    struct Output {
        std::string name;
        xcb_randr_output_t id = XCB_NONE;
        xcb_randr_crtc_t crtc = XCB_NONE;
    };

    std::vector<Output> const& outputs() const { return m_outputs; }

    // The pointer leads into m_outputs, which is filled only during construction, so it stays good
    // for the life of the Server.
    Output const* find(std::string const& name) const
    {
        for (auto const& output : m_outputs)
            if (output.name == name)
                return &output;
        return nullptr;
    }

    // Gives nothing where the output lacks the property or holds it in another shape; set_matrix()
    // uses this as its test for support.
    std::optional<ColourMatrix> matrix(Output const& output) const
    {
        if (m_matrix_atom == XCB_ATOM_NONE)
            return std::nullopt;
        // One item more than a matrix holds is asked for, so that a longer property is not taken for one.
        Reply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(m_connection.get(),
            xcb_randr_get_output_property(
                m_connection.get(), output.id, m_matrix_atom, XCB_ATOM_INTEGER, 0, MATRIX_ITEMS + 1, 0, 0),
            nullptr));
        // Type, width and count must all fit before the data is read as 32-bit items; a shorter
        // property would otherwise be read past its end.
        if (!property || property->type != XCB_ATOM_INTEGER || property->format != 32
            || property->num_items != MATRIX_ITEMS || property->bytes_after != 0)
            return std::nullopt;
        auto const* items = reinterpret_cast<std::uint32_t const*>(xcb_randr_get_output_property_data(property.get()));
        ColourMatrix matrix;
        // Items 0 and 1 make entry 0: with 0 and 1 in them it is 1 << 32, or 4294967296. The high
        // item is widened before the shift, as a 32-bit value cannot be shifted by 32.
        for (std::size_t i = 0; i < matrix.entries.size(); ++i)
            matrix.entries[i] = std::uint64_t(items[2 * i + 1]) << 32 | items[2 * i];
        return matrix;
    }

    std::optional<GammaRamp> ramp(Output const& output) const
    {
        Reply<xcb_randr_get_crtc_gamma_reply_t> gamma(xcb_randr_get_crtc_gamma_reply(
            m_connection.get(), xcb_randr_get_crtc_gamma(m_connection.get(), output.crtc), nullptr));
        // A size of 0 means that this CRTC has no ramp to read or set.
        if (!gamma || gamma->size == 0)
            return std::nullopt;
        // Copies the values, because the arrays belong to the reply and go away with it on return.
        auto const channel = [&](std::uint16_t const* values) { return std::vector(values, values + gamma->size); };
        return GammaRamp { channel(xcb_randr_get_crtc_gamma_red(gamma.get())),
            channel(xcb_randr_get_crtc_gamma_green(gamma.get())), channel(xcb_randr_get_crtc_gamma_blue(gamma.get())) };
    }

    bool set_matrix(Output const& output, ColourMatrix const& matrix) const
    {
        // Only where the driver offers the property: written anywhere else it would merely be
        // stored as a new property of that output, changing nothing on screen.
        if (!this->matrix(output))
            return false;
        std::uint32_t items[MATRIX_ITEMS];
        for (std::size_t i = 0; i < matrix.entries.size(); ++i) {
            // The reverse of matrix(): the cast keeps the low 32 bits and the shift brings down
            // the high ones, so 4294967296 is written as 0 and then 1.
            items[2 * i] = static_cast<std::uint32_t>(matrix.entries[i]);
            items[2 * i + 1] = static_cast<std::uint32_t>(matrix.entries[i] >> 32);
        }
        auto const cookie = xcb_randr_change_output_property_checked(m_connection.get(), output.id, m_matrix_atom,
            XCB_ATOM_INTEGER, 32, XCB_PROP_MODE_REPLACE, MATRIX_ITEMS, items);
        return succeeded(cookie);
    }

    // A ramp belongs to the CRTC, so outputs that share one share the ramp as well.
    bool set_ramp(Output const& output, GammaRamp const& ramp) const
    {
        Reply<xcb_randr_get_crtc_gamma_size_reply_t> size(xcb_randr_get_crtc_gamma_size_reply(
            m_connection.get(), xcb_randr_get_crtc_gamma_size(m_connection.get(), output.crtc), nullptr));
        // The request carries one size for all three channels, so each must have exactly that many
        // values or the arrays would be read past their end. A ramp of 256 values is refused on a
        // CRTC that takes 1024; it is not resampled.
        if (!size || size->size == 0 || ramp.red.size() != size->size || ramp.green.size() != size->size
            || ramp.blue.size() != size->size)
            return false;
        auto const cookie = xcb_randr_set_crtc_gamma_checked(
            m_connection.get(), output.crtc, size->size, ramp.red.data(), ramp.green.data(), ramp.blue.data());
        return succeeded(cookie);
    }

private:
    void list_outputs(xcb_window_t root)
    {
        auto* connection = m_connection.get();
        Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
        if (!resources)
            return;
        std::span<xcb_randr_output_t const> ids(xcb_randr_get_screen_resources_current_outputs(resources.get()),
            static_cast<std::size_t>(xcb_randr_get_screen_resources_current_outputs_length(resources.get())));
        for (auto id : ids) {
            Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, id, resources->config_timestamp), nullptr));
            // An output without a CRTC is off and has no ramp, so it is not listed at all.
            if (!info || info->crtc == XCB_NONE)
                continue;
            auto const* name = reinterpret_cast<char const*>(xcb_randr_get_output_info_name(info.get()));
            m_outputs.push_back(
                { std::string(name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get()))), id,
                    info->crtc });
        }
    }

    // Waits until the server has dealt with the request, so a true result means it was accepted
    // and not merely sent.
    bool succeeded(xcb_void_cookie_t cookie) const
    {
        Reply<xcb_generic_error_t> error(xcb_request_check(m_connection.get(), cookie));
        return !error;
    }

    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    xcb_atom_t m_matrix_atom = XCB_ATOM_NONE;
    std::vector<Output> m_outputs;
};

} // namespace

// Never null: without a usable display server the session simply has no outputs.
std::unique_ptr<OutputColourSession> randr_output_colours()
{
    class Session final : public OutputColourSession {
    public:
        Session()
        {
            // The Server member is complete by now, as members are built before this body runs. A
            // matrix or ramp that cannot be read is stored as empty, and the output is still
            // listed.
            for (auto const& output : m_server.outputs())
                m_outputs.push_back({ output.name, m_server.matrix(output), m_server.ramp(output) });
        }
        std::vector<OutputColours> const& outputs() const override { return m_outputs; }
        bool set_matrix(std::string const& output, ColourMatrix const& matrix) override
        {
            // A name that was not listed when the session opened gives false without a request,
            // even if that output has been switched on since.
            auto const* found = m_server.find(output);
            return found && m_server.set_matrix(*found, matrix);
        }
        bool set_ramp(std::string const& output, GammaRamp const& ramp) override
        {
            auto const* found = m_server.find(output);
            return found && m_server.set_ramp(*found, ramp);
        }

    private:
        Server const m_server;
        std::vector<OutputColours> m_outputs;
    };
    return std::make_unique<Session>();
}

} // namespace platform
