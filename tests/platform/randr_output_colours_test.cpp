#include "platform/colour_driver.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The display server's colour pipeline of a real X server. These tests change the gamma of the
// X display, so they run only under the Xvfb of their own CTest entry (VASK_TEST_XVFB set), never
// on a developer's desktop. Xvfb offers gamma ramps but no colour-transformation matrix.
namespace {

using test::under_xvfb;

// Gives the virtual screen's output the matrix property as the modesetting driver makes it: 18
// 32-bit integers holding the identity, each 64-bit entry's low half first.
void offer_matrix_property()
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    auto* c = connection.get();
    auto const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, void (*)(void*)> resources(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr),
        std::free);
    ASSERT_TRUE(resources);
    ASSERT_GE(xcb_randr_get_screen_resources_current_outputs_length(resources.get()), 1);
    auto const output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 3, "CTM"), nullptr), std::free);
    ASSERT_TRUE(atom);
    std::uint32_t const identity[18] = { 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 };
    std::unique_ptr<xcb_generic_error_t, void (*)(void*)> error(
        xcb_request_check(c,
            xcb_randr_change_output_property_checked(
                c, output, atom->atom, XCB_ATOM_INTEGER, 32, XCB_PROP_MODE_REPLACE, 18, identity)),
        std::free);
    ASSERT_FALSE(error);
}

platform::GammaRamp straight(std::size_t size)
{
    platform::GammaRamp ramp;
    for (std::size_t i = 0; i < size; ++i) {
        ramp.red.push_back(static_cast<std::uint16_t>(i * 65535 / (size - 1)));
        ramp.green.push_back(static_cast<std::uint16_t>(i * 40000 / (size - 1)));
        ramp.blue.push_back(static_cast<std::uint16_t>(65535 - i * 65535 / (size - 1)));
    }
    return ramp;
}

TEST(RandrOutputColours, ReadsAndWritesTheGammaRampExactlyAndFindsNoMatrix)
{
    if (!under_xvfb())
        GTEST_SKIP() << "runs under its own Xvfb (ctest -R x11.output_colours)";
    auto const& driver = platform::system_colour_driver();
    // One session sets, as a preset does; each look afterwards is a session of its own.
    auto const session = driver.open_outputs();
    auto const outputs_now = [&] { return driver.open_outputs()->outputs(); };
    auto const outputs = outputs_now();
    ASSERT_EQ(outputs.size(), 1u);
    auto const& screen = outputs[0];
    EXPECT_FALSE(screen.matrix);
    ASSERT_TRUE(screen.ramp);
    auto const size = screen.ramp->red.size();
    ASSERT_GT(size, 1u);

    auto const ramp = straight(size);
    ASSERT_TRUE(session->set_ramp(screen.name, ramp));
    EXPECT_EQ(outputs_now().at(0).ramp, ramp);
    // What was read goes back bit for bit.
    ASSERT_TRUE(session->set_ramp(screen.name, *screen.ramp));
    EXPECT_EQ(outputs_now().at(0).ramp, screen.ramp);

    // A ramp of another length than the CRTC's, or an output that is not there, is refused.
    EXPECT_FALSE(session->set_ramp(screen.name, straight(size + 1)));
    EXPECT_FALSE(session->set_ramp("no-such-output", ramp));
    EXPECT_EQ(outputs_now().at(0).ramp, screen.ramp);

    // Without the driver's matrix property, a matrix is refused and no property is made up.
    platform::ColourMatrix const identity { { 1ull << 32, 0, 0, 0, 1ull << 32, 0, 0, 0, 1ull << 32 } };
    EXPECT_FALSE(session->set_matrix(screen.name, identity));
    EXPECT_FALSE(outputs_now().at(0).matrix);
}

TEST(RandrOutputColours, AMatrixOfTheDriversFormGoesOutAndComesBackBitForBit)
{
    if (!under_xvfb())
        GTEST_SKIP() << "runs under its own Xvfb (ctest -R x11.output_colours)";
    offer_matrix_property();
    auto const& driver = platform::system_colour_driver();
    // One session sets, as a preset does; each look afterwards is a session of its own.
    auto const session = driver.open_outputs();
    auto const outputs_now = [&] { return driver.open_outputs()->outputs(); };
    auto const outputs = outputs_now();
    ASSERT_EQ(outputs.size(), 1u);
    constexpr std::uint64_t ONE = std::uint64_t(1) << 32;
    ASSERT_EQ(outputs[0].matrix, (platform::ColourMatrix { { ONE, 0, 0, 0, ONE, 0, 0, 0, ONE } }));

    // Negative entries carry the sign in the top bit; every bit of every entry survives.
    platform::ColourMatrix const vivid { { ONE + ONE / 2, (ONE / 3) | (std::uint64_t(1) << 63), 1, 0xFFFFFFFFu,
        ONE << 20, 0, 0x8000000000000001u, 7, ONE - 1 } };
    ASSERT_TRUE(session->set_matrix(outputs[0].name, vivid));
    EXPECT_EQ(outputs_now().at(0).matrix, vivid);
    ASSERT_TRUE(session->set_matrix(outputs[0].name, *outputs[0].matrix));
    EXPECT_EQ(outputs_now().at(0).matrix, outputs[0].matrix);
}

} // namespace
