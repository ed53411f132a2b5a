/*
 * Checks the frame rate cap kept in the client's XML settings file: parsing it, replacing it in
 * place, and the command that sets or restores it. Setting a cap remembers the client's own value
 * in the stored settings, both as text and, where it parses, as a number; calling the command
 * without a cap writes that value back and forgets it. The span between the two is a cycle, and
 * only its first cap may record the original. Other tests cover refusals that must change nothing
 * and a writer killed in the middle of its work.
 */
#include "perf/framerate_cap.h"

#include "perf/client_files.h"

#include "perf_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A settings file shaped like the client's: CRLF line ends, tabs, items before and after the
// cap, and text that is not ASCII.
std::string settings_with(std::string_view cap_value, std::string_view tail = "")
{
    // FramerateCapIndex comes before the real item on purpose: a search for the bare name without
    // its closing quote would stop there and read 3.
    std::string text = "<roblox xmlns:xmime=\"http://www.w3.org/2005/05/xmlmime\" version=\"4\">\r\n"
                       "\t<External>null</External>\r\n"
                       "\t<Item class=\"UserGameSettings\" referent=\"RBX0\">\r\n"
                       "\t\t<Properties>\r\n"
                       "\t\t\t<bool name=\"AllTutorialsDisabled\">false</bool>\r\n"
                       "\t\t\t<int name=\"FramerateCapIndex\">3</int>\r\n"
                       "\t\t\t<int name=\"FramerateCap\">";
    text += cap_value;
    text += "</int>\r\n"
            "\t\t\t<float name=\"MasterVolume\">0.75</float>\r\n"
            "\t\t\t<string name=\"LastName\">Zoë 🎮</string>\r\n";
    // The tail lands after the cap within the same Properties element, so a test can add a second
    // cap item or a lot of padding.
    text += tail;
    text += "\t\t</Properties>\r\n"
            "\t</Item>\r\n"
            "</roblox>";
    return text;
}

class FramerateCap : public test::PerfFixture { };

TEST_F(FramerateCap, ReadsOnlyWhatTheClientWouldReadAsACap)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> cap;
    };
    // The value must fit 32 unsigned bits: 4294967295 is the largest, and one more gives no cap
    // instead of wrapping to 0. Outer white space, Unicode spaces included, and one plus sign are
    // accepted; any minus sign is refused, even in "-0".
    Case const cases[] = {
        { "60", 60 },
        { "+60", 60 },
        { " \t60\r\n", 60 },
        { "\xC2\xA0" "60\xE2\x80\x83", 60 }, // no-break space and em space
        { "060", 60 },
        { "4294967295", 4294967295u },
        { "4294967296", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "-1", std::nullopt },
        { "-0", std::nullopt },
        { "", std::nullopt },
        { "+", std::nullopt },
        { "6 0", std::nullopt },
        { "60.0", std::nullopt },
        { "0x3C", std::nullopt },
        { "++60", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(perf::parse_cap(c.text), c.cap);
        // The same text goes through a whole file too, so the parser and the file reader have to
        // agree on it.
        test::write_file(settings_xml, settings_with(c.text));
        EXPECT_EQ(perf::read_framerate_cap(environment), c.cap);
    }
    // An item without its closing tag has no known end, so no cap is read although the digits are
    // there.
    test::write_file(settings_xml, "<int name=\"FramerateCap\">60");
    EXPECT_EQ(perf::read_framerate_cap(environment), std::nullopt);
    // One byte that is not UTF-8 makes the file unreadable as a whole. The literal is split
    // because a hex escape would otherwise take the digits 60 into itself.
    test::write_file(settings_xml, "<int name=\"FramerateCap\">\xFF" "60</int>");
    EXPECT_EQ(perf::read_framerate_cap(environment), std::nullopt);
    std::filesystem::remove(settings_xml);
    EXPECT_EQ(perf::read_framerate_cap(environment), std::nullopt);
}

TEST_F(FramerateCap, ChangesTheItemAndNoOtherByte)
{
    struct Case {
        std::string_view before;
        std::uint32_t cap;
        std::string_view after;
    };
    // A value that isn't a valid cap, such as "-1" or an empty item, is still a place to write to:
    // only its text is replaced.
    Case const cases[] = {
        { "60", 144, "144" },
        { " 60 ", 61, "61" },
        // The same value is not written: the spaces stay.
        { " 60 ", 60, " 60 " },
        // Compared as text, so a leading zero is written away.
        { "060", 60, "60" },
        { "-1", 240, "240" },
        { "", 30, "30" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + std::to_string(c.cap));
        test::write_file(settings_xml, settings_with(c.before));
        ASSERT_TRUE(perf::write_framerate_cap(c.cap, environment));
        // Comparing the whole file proves that the CRLF line ends, tabs and non-ASCII text around
        // the item survive the write.
        EXPECT_EQ(test::read_file(settings_xml), settings_with(c.after));
    }
}

TEST_F(FramerateCap, OnlyTheFirstItemCounts)
{
    // Reading and writing have to settle on the same item. If they differed, a cap would be
    // written to one and read back from the other.
    std::string const second = "\t\t\t<int name=\"FramerateCap\">30</int>\r\n";
    test::write_file(settings_xml, settings_with("60", second));
    EXPECT_EQ(perf::read_framerate_cap(environment), 60u);
    ASSERT_TRUE(perf::write_framerate_cap(144, environment));
    EXPECT_EQ(test::read_file(settings_xml), settings_with("144", second));
}

TEST_F(FramerateCap, FindsTheClientsFileWhateverItsCase)
{
    // Folder and file are both in lower case here. The last check needs a file system that tells
    // case apart: a write must not create a second file under the usual spelling.
    auto const lower = local / "roblox" / "globalbasicsettings_13.xml";
    test::write_file(lower, settings_with("60"));
    EXPECT_EQ(perf::read_framerate_cap(environment), 60u);
    ASSERT_TRUE(perf::write_framerate_cap(90, environment));
    EXPECT_EQ(test::read_file(lower), settings_with("90"));
    EXPECT_FALSE(std::filesystem::exists(settings_xml));
}

TEST_F(FramerateCap, RefusalsChangeNothing)
{
    // A record with values of its own, so that a refusal that reset or rewrote the stored settings
    // would show in the byte comparison.
    core::Perf stored;
    stored.fpsCap = 90;
    stored.fpsOriginal = 60;
    stored.priority = "high";
    save(stored);
    auto const perf_before = test::read_file(perf_file);

    struct Case {
        // Without a value the case runs with no settings file at all.
        std::optional<std::string> file;
        std::uint32_t cap;
        std::string message;
    };
    // The caps 14 and 1001 lie just outside the allowed range. The oversized file is the item plus
    // a full limit's worth of spaces, so it is too large by just the length of the item.
    Case const cases[] = {
        { settings_with("60"), 14, "Pick a cap between 15 and 1000." },
        { settings_with("60"), 0, "Pick a cap between 15 and 1000." },
        { settings_with("60"), 1001, "Pick a cap between 15 and 1000." },
        // No client to start that would make the file: the player is told there is none, and where it was looked for.
        { std::nullopt, 144,
            "Roblox isn't installed in " + (local / "Roblox" / "Versions").string() + " or "
                + (temp / "Program Files (x86)" / "Roblox" / "Versions").string()
                + ". Download it from roblox.com and install it with Wine, or start Vask with LOCALAPPDATA set to the "
                  "folder that holds Roblox/Versions." },
        { "<int name=\"FramerateCap\">60</int>\xFF", 144,
            "Roblox's settings file " + settings_xml.string() + " isn't UTF-8 text, so it was left as it is." },
        { "<int name=\"FramerateCap\">60</int>" + std::string(perf::MAX_CLIENT_FILE_BYTES, ' '), 144,
            "Roblox's settings file " + settings_xml.string() + " is larger than the 8 MB Vask reads, so it was left as it is." },
        { "<roblox><int name=\"FramerateCapIndex\">3</int></roblox>", 144,
            "This Roblox version has no frame rate setting in its settings file." },
        { "<int name=\"FramerateCap\">60", 144, "Unexpected settings file format." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message + " " + std::to_string(c.cap));
        // Removes what the case before left, or the one without a file would find it.
        std::filesystem::remove(settings_xml);
        if (c.file)
            test::write_file(settings_xml, *c.file);
        auto const result = perf::perf_fps(c.cap, environment);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_EQ(test::read_file(perf_file), perf_before);
        if (c.file) {
            EXPECT_EQ(test::read_file(settings_xml), *c.file);
        }
    }
    // A client that has not made its settings file yet.
    install_client();
    // The client is now installed but its settings file is absent. That changes the advice from
    // installing Roblox to starting it once.
    std::filesystem::remove(settings_xml);
    auto const result = perf::perf_fps(144, environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Roblox's settings file wasn't found. Start Roblox once first.");
    EXPECT_EQ(test::read_file(perf_file), perf_before);
    // Both ends of the range are allowed: 15 and 1000 are accepted where 14 and 1001 were refused.
    for (std::uint32_t const cap : { 15u, 1000u }) {
        SCOPED_TRACE(cap);
        test::write_file(settings_xml, settings_with("60"));
        EXPECT_TRUE(perf::perf_fps(cap, environment));
        EXPECT_EQ(core::load_perf().fpsCap, cap);
    }
}

TEST_F(FramerateCap, RemembersTheClientsValueOncePerCycle)
{
    test::write_file(settings_xml, settings_with("60"));
    ASSERT_TRUE(perf::perf_fps(144, environment));
    EXPECT_EQ(core::load_perf().fpsCap, 144u);
    EXPECT_EQ(core::load_perf().fpsOriginal, 60u);

    // By now the file holds 144, the program's own value. Remembering that as the original would
    // make the restore below write 144 instead of 60.
    ASSERT_TRUE(perf::perf_fps(240, environment));
    EXPECT_EQ(core::load_perf().fpsCap, 240u);
    EXPECT_EQ(core::load_perf().fpsOriginal, 60u);
    EXPECT_EQ(test::read_file(settings_xml), settings_with("240"));

    // A call without a cap ends the cycle: it writes 60 back and clears both numbers, which lets
    // the next cap record an original again.
    ASSERT_TRUE(perf::perf_fps(std::nullopt, environment));
    EXPECT_EQ(test::read_file(settings_xml), settings_with("60"));
    EXPECT_EQ(core::load_perf().fpsCap, std::nullopt);
    EXPECT_EQ(core::load_perf().fpsOriginal, std::nullopt);

    // A new cycle takes the client's value afresh.
    test::write_file(settings_xml, settings_with("75"));
    ASSERT_TRUE(perf::perf_fps(100, environment));
    EXPECT_EQ(core::load_perf().fpsOriginal, 75u);
}

// The client's own value comes back exactly as it was, whatever it was: its "no cap" of -1, an
// empty item and odd spellings included. Only the first cap of a cycle takes it.
TEST_F(FramerateCap, TheClientsOwnValueComesBackExactly)
{
    struct Case {
        std::string_view original;
        // The original as a number, empty where the text doesn't parse as a cap. The restore can't
        // rely on it: " 60 " and "060" both give 60, so the text has to be kept as well.
        std::optional<std::uint32_t> number;
    };
    Case const cases[] = {
        { "-1", std::nullopt },
        { "", std::nullopt },
        { " 60 ", 60 },
        { "060", 60 },
        { "unlimited", std::nullopt },
    };
    using Steps = std::vector<std::optional<std::uint32_t>>;
    // One cap, a changed cap, and a cap of 60 set twice. With the original " 60 " the third leaves
    // the file untouched at first, yet the text must be recorded then, because 240 overwrites it
    // later.
    Steps const sequences[] = {
        { 144, std::nullopt },
        { 144, 90, std::nullopt },
        { 60, 60, 240, std::nullopt },
    };
    for (auto const& c : cases) {
        for (auto const& steps : sequences) {
            SCOPED_TRACE(std::string(c.original) + " then " + std::to_string(steps.size()) + " steps");
            // Drops the stored record so that each sequence starts a cycle of its own.
            std::filesystem::remove(perf_file);
            test::write_file(settings_xml, settings_with(c.original));
            for (auto const& step : steps) {
                ASSERT_TRUE(perf::perf_fps(step, environment));
                if (step) {
                    EXPECT_EQ(perf::read_framerate_cap(environment), step);
                    // Checked after every cap and not just the first: a later step must not
                    // replace the original with the cap set before it.
                    EXPECT_EQ(core::load_perf().fpsOriginalText, std::string(c.original));
                    EXPECT_EQ(core::load_perf().fpsOriginal, c.number);
                }
            }
            EXPECT_EQ(test::read_file(settings_xml), settings_with(c.original));
            auto const perf = core::load_perf();
            EXPECT_EQ(perf.fpsCap, std::nullopt);
            EXPECT_EQ(perf.fpsOriginal, std::nullopt);
            EXPECT_EQ(perf.fpsOriginalText, std::nullopt);
        }
    }

    // A restore that cannot write the value back keeps it for the next try.
    test::write_file(settings_xml, settings_with("-1"));
    ASSERT_TRUE(perf::perf_fps(144, environment));
    // Without the file the restore has nowhere to write, so it fails and the record must stay
    // complete. Once a file is back, the same call succeeds and brings "-1" back.
    std::filesystem::remove(settings_xml);
    auto const before = core::load_perf();
    ASSERT_FALSE(perf::perf_fps(std::nullopt, environment));
    EXPECT_EQ(core::load_perf(), before);
    test::write_file(settings_xml, settings_with("144"));
    ASSERT_TRUE(perf::perf_fps(std::nullopt, environment));
    EXPECT_EQ(test::read_file(settings_xml), settings_with("-1"));
}

TEST_F(FramerateCap, RecordsOfEarlierVersionsStillRestore)
{
    struct Case {
        char const* record;
        std::string_view restored;
    };
    // Neither record has the original as text. The first falls back to the number; the second has
    // neither, so the restore leaves 144 in the file and only clears the record.
    Case const cases[] = {
        // The number alone: written back as the number.
        { R"({"fpsCap":144,"fpsOriginal":60})", "60" },
        // The client's value was lost when the cap was set: nothing to write back.
        { R"({"fpsCap":144,"fpsOriginal":null})", "144" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.record);
        test::write_file(perf_file, c.record);
        test::write_file(settings_xml, settings_with("144"));
        // Makes sure the handwritten record was really read. One that loaded as defaults would
        // already satisfy the last check of the loop.
        ASSERT_EQ(core::load_perf().fpsCap, 144u);
        ASSERT_TRUE(perf::perf_fps(std::nullopt, environment));
        EXPECT_EQ(test::read_file(settings_xml), settings_with(c.restored));
        EXPECT_EQ(core::load_perf(), core::Perf {});
    }
}

TEST_F(FramerateCap, AFailedCapKeepsNoRememberedValue)
{
    // The item is never closed, so the write is refused. A value remembered all the same would
    // pass for the original of a cap that was never set.
    test::write_file(settings_xml, "<int name=\"FramerateCap\">60");
    ASSERT_FALSE(perf::perf_fps(144, environment));
    EXPECT_FALSE(std::filesystem::exists(perf_file));

    // A restore whose write fails keeps the remembered value for the next try.
    core::Perf stored;
    stored.fpsCap = 144;
    stored.fpsOriginal = 60;
    save(stored);
    std::filesystem::remove(settings_xml);
    auto const result = perf::perf_fps(std::nullopt, environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(core::load_perf(), stored);
}

// The client and the program both rewrite this file, which holds every in-game setting of the
// player: a writer killed at any moment must leave the old file or the new one.
TEST_F(FramerateCap, AKilledWriterNeverLeavesATornFile)
{
    // 4000 lines of about 56 bytes make a file of some 220 KB. Writing that much takes longer,
    // which gives the kill a better chance to land inside a write.
    std::string padding;
    for (int i = 0; i < 4000; ++i)
        padding += "\t\t\t<string name=\"Item" + std::to_string(i) + "\">some setting value</string>\r\n";
    auto const at_60 = settings_with("60", padding);
    auto const at_144 = settings_with("144", padding);
    test::write_file(settings_xml, at_60);

    // The fixed seed gives the same delays on each run, from 0 to 20000 microseconds; where a kill
    // lands still depends on the scheduler.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> delay_us(0, 20000);
    for (int round = 0; round < 25; ++round) {
        int ready[2];
        // The pipe carries one byte from the child, sent when its first write has finished.
        ASSERT_EQ(::pipe(ready), 0);
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child alternates 144 and 60, so each pass has a change to write; an equal value
            // would be skipped. The loop has no exit of its own, which keeps the child from
            // running on into the rest of the test program.
            for (unsigned i = 0;; ++i) {
                (void)perf::write_framerate_cap(i % 2 ? 60 : 144, environment);
                // The first round trip of a forked copy is slow (its pages are copied as they
                // are touched); the kill is timed from the end of it, so it lands among writes.
                if (i == 0 && ::write(ready[1], "x", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child reports. If the child dies first, the read returns 0 instead of
        // hanging, but only because the parent has closed its own copy of the write end.
        bool const started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child to be gone means nothing writes while the file is read, and no
        // dead process is left behind after the round.
        int status = 0;
        ::waitpid(child, &status, 0);

        SCOPED_TRACE(round);
        ASSERT_TRUE(started);
        // Either version is right, as the kill may fall before or after a replacement. On failure
        // only the size is printed, since the texts are too long to show.
        auto const text = test::read_file(settings_xml);
        ASSERT_TRUE(text == at_60 || text == at_144) << text.size() << " bytes";
    }
}

} // namespace
