/*
 * Drives the session watcher through whole game sessions on fake power, display, colour, process
 * and clock objects. `WatcherRig` ties them together: the watcher's sleeps move the clock, the
 * clock decides whether the client runs, and each look at the client notes whether a record exists
 * at that moment. Tests either call `watch`, which runs until the watcher returns, or step a
 * `SessionWatcher` by hand: take the lock, take over a leftover record where one matters, then
 * poll. Stepping lets them inspect a session, or break it off, between polls. The record is a real
 * file below a temporary APPDATA.
 */
#include "session/watcher.h"

#include "perf/display_colour.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::DisplayMode;
using platform::PowerScheme;
using session::Live;

// Width, height, refresh rate in hertz and colour depth in bits. In a record the same rate reads
// 60000, because records count thousandths of a hertz.
constexpr DisplayMode FULL_HD { 1920, 1080, 60, 32 };
constexpr DisplayMode HD { 1280, 720, 60, 32 };
constexpr std::uint32_t USER = 1000;
// Outside the range of process ids that `run` hands out, which begins at 100.
constexpr std::uint32_t SELF = 1;

// The watcher on fakes. The client runs in the intervals the test lists, on the fake clock that
// the watcher's own sleeps move; every look at the client also notes whether a record exists.
struct WatcherRig {
    test::TempDir temp;
    test::EnvGuard env;
    test::FakeClock clock;
    test::FakePowerOverlay power;
    test::FakeAppCloser apps;
    test::FakeDisplayModes displays;
    test::FakeColourDriver colour;
    // Read when a session starts, not when the rig is built, so a test can fill it in afterwards.
    core::Perf perf;
    // The user's running applications; each process has a window of its own unless the test says
    // otherwise.
    perf::AppSources running;
    // The client runs from `first` up to (not including) `second`, counted from the start.
    std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> client_runs;
    // Another copy holds the lock until then (counted from the start); never when empty.
    std::optional<std::chrono::milliseconds> lock_held_until = 0ms;
    // Counts the calls of `load_perf`, which come with applying the options; adopting a leftover
    // record does not add to it.
    int sessions_started = 0;
    struct Look {
        std::chrono::milliseconds at;
        bool running;
        bool recorded;
    };
    std::vector<Look> looks;
    // Initialised from `clock`, which therefore has to be declared before it.
    std::chrono::steady_clock::time_point const start = clock.steady;
    // Filled at the end of the constructor. Its functions capture `this`, so a rig must not be
    // copied or moved.
    std::optional<session::WatcherDeps> deps;

    WatcherRig()
    {
        env.set("APPDATA", (temp / "AppData").string());
        displays.now = FULL_HD;
        displays.stored = FULL_HD;
        // Tests depend on the positions: index 3 is 1280 by 720 at 60 Hz, and the last is 1600 by
        // 900 in 32 bits. Removing one of them leaves that size only at 75 Hz, or only in 24 bits.
        displays.modes = { FULL_HD, { 1280, 720, 75, 32 }, { 1600, 900, 60, 24 }, HD, { 1600, 900, 60, 32 } };
        // Contrast starts at 10 rather than 0, so that putting back the earlier value differs from
        // a reset to zero.
        colour.displays = { { { 0, 0 },
            { { platform::ColourType::Saturation, { { 0, 0, -100, 100 } } },
                { platform::ColourType::Contrast, { { 10, 0, -50, 50 } } } } } };
        running.user = USER;
        running.self = SELF;
        // These two get the process ids 100 and 101, which the expected records further down name.
        run("chat.exe");
        run("my game.exe");
        deps.emplace(session::WatcherDeps {
            .system = { power, apps, [this] { return running; }, displays, colour },
            .client_running =
                [this] {
                    // The start of an interval counts and its end does not: with 5 s to 31 s the
                    // client runs at 5 s and is gone at 31 s.
                    auto const at = elapsed();
                    bool running = false;
                    for (auto const& [from, to] : client_runs)
                        running = running || (at >= from && at < to);
                    // Noted before the answer is given, so the look that first sees the client
                    // still finds no record of the session it is about to start.
                    looks.push_back({ at, running, session::live_session_recorded() });
                    return running;
                },
            .take_mutex = [this]() -> session::MutexHold {
                // An empty optional means held for good, a time means held up to it. The null hold
                // tells the watcher that the lock was refused.
                if (!lock_held_until || elapsed() < *lock_held_until)
                    return nullptr;
                // The pointer only has to be non-null. Nothing here notes who has it, so two
                // watchers on one rig can both get the lock.
                return std::make_shared<int>(0);
            },
            .load_perf =
                [this] {
                    ++sessions_started;
                    return perf;
                },
            .clock = clock,
        });
    }

    // One more process of the user's, with or without a window; its pid.
    std::uint32_t run(std::string name, bool window = true)
    {
        // The id is the index plus 100, and `asked` subtracts 100 to find the name again, so
        // entries may only be appended, never removed or reordered.
        auto const pid = static_cast<std::uint32_t>(100 + running.processes.size());
        running.processes.push_back({ pid, std::move(name), USER });
        if (window)
            running.windows.programs.insert(pid);
        return pid;
    }

    // The names of the processes asked to close, in order.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> names;
        for (auto const pid : apps.asked)
            names.push_back(running.processes.at(pid - 100).name);
        return names;
    }

    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady - start);
    }

    void watch(bool wait) { session::watch_session(wait, *deps); }

    // Whether the record existed at every look after the one that saw the client first.
    bool recorded_while_running() const
    {
        // Stays false when no look saw the client, so a session that never came does not pass. The
        // first look with the client is excused because the record is written only after it.
        bool seen = false;
        for (auto const& look : looks) {
            if (seen && look.running && !look.recorded)
                return false;
            seen = seen || look.running;
        }
        return seen;
    }

    std::filesystem::path record() const { return temp / "AppData" / "Vask" / "session.json"; }
};

TEST(Watcher, WaitModeAppliesTheOptionsForOneSessionAndPutsThemBack)
{
    WatcherRig w;
    w.perf.powerBoost = true;
    w.perf.closeApps = { "chat.exe", "my game.exe" };
    w.perf.resolution = core::Resolution { 1280, 720 };
    w.perf.colour = "vivid";
    // Looks come every two seconds, so both edges of the client's run are noticed one second late.
    w.client_runs = { { 5s, 31s } };
    w.watch(true);

    EXPECT_EQ(w.sessions_started, 1);
    // Seen at 6 s, gone at 32 s; the watcher returns right after the restore.
    EXPECT_EQ(w.elapsed(), 32s);
    EXPECT_EQ(
        w.power.sets, (std::vector<PowerScheme> { platform::BEST_PERFORMANCE_SCHEME, platform::BALANCED_SCHEME }));
    EXPECT_EQ(w.asked(), (std::vector<std::string> { "chat.exe", "my game.exe" }));
    // Only the switch into the session is listed here; the way back is kept apart, in `restores`.
    EXPECT_EQ(w.displays.switches, std::vector<DisplayMode> { HD });
    EXPECT_EQ(w.displays.now, FULL_HD);
    EXPECT_EQ(w.colour.current(0, platform::ColourType::Saturation), 0);
    EXPECT_EQ(w.colour.current(0, platform::ColourType::Contrast), 10);
    EXPECT_TRUE(w.recorded_while_running());
    EXPECT_FALSE(std::filesystem::exists(w.record()));
}

TEST(Watcher, WhatTheSessionStartRecords)
{
    // `recorded` serves several checks: the watcher's active session, the file, and the numbers of
    // switches and close requests derived from it.
    struct Case {
        char const* why;
        void (*arrange)(WatcherRig&);
        Live recorded;
        std::vector<PowerScheme> power_sets; // over the whole session, its restore included
    };
    Case const cases[] = {
        { "every option off", [](WatcherRig&) {}, Live {}, {} },
        { "best performance already in force",
            [](WatcherRig& w) {
                w.perf.powerBoost = true;
                // The scheme wanted is already set, so nothing is set at the start and nothing is
                // put back at the end.
                w.power.now = platform::BEST_PERFORMANCE_SCHEME;
            },
            Live {}, {} },
        { "no power service",
            [](WatcherRig& w) {
                w.perf.powerBoost = true;
                w.power.now.reset();
            },
            Live {}, {} },
        { "power mode refused",
            [](WatcherRig& w) {
                w.perf.powerBoost = true;
                w.power.refuses = true;
            },
            Live {}, {} },
        { "power boost",
            [](WatcherRig& w) {
                w.perf.powerBoost = true;
                w.power.now = platform::POWER_SAVER_SCHEME;
            },
            Live { platform::POWER_SAVER_SCHEME, false, std::nullopt, {}, {} },
            { platform::BEST_PERFORMANCE_SCHEME, platform::POWER_SAVER_SCHEME } },
        { "a size offered only at another refresh rate",
            [](WatcherRig& w) {
                w.perf.resolution = core::Resolution { 1280, 720 };
                // Leaves 1280 by 720 only at 75 Hz. The session keeps the current 60 Hz, so it
                // switches nothing and records nothing.
                w.displays.modes.erase(w.displays.modes.begin() + 3);
            },
            Live {}, {} },
        { "a size offered only in fewer colours",
            [](WatcherRig& w) {
                w.perf.resolution = core::Resolution { 1600, 900 };
                // Leaves 1600 by 900 only in 24 bits, fewer than the 32 in force.
                w.displays.modes.pop_back();
            },
            Live {}, {} },
        { "a size not offered",
            [](WatcherRig& w) {
                w.perf.resolution = core::Resolution { 800, 600 };
            },
            Live {}, {} },
        { "no display",
            [](WatcherRig& w) {
                w.perf.resolution = core::Resolution { 1280, 720 };
                // Both are cleared so that the closing comparison of `now` with `stored` also
                // holds without a display.
                w.displays.now.reset();
                w.displays.stored.reset();
            },
            Live {}, {} },
        { "a size offered at the current refresh rate",
            [](WatcherRig& w) {
                w.perf.resolution = core::Resolution { 1600, 900 };
            },
            Live { std::nullopt, true, std::nullopt, { { "DP-1", 1920, 1080, 60000, false } }, {} }, {} },
        { "a colour preset", [](WatcherRig& w) { w.perf.colour = "cinematic"; },
            Live { std::nullopt, false, perf::ColourState { 0, 10, std::nullopt }, {}, {} }, {} },
        { "an unknown colour preset", [](WatcherRig& w) { w.perf.colour = "sepia"; }, Live {}, {} },
        // The name was offered for the windowed one; the background one is another program.
        { "a runtime's windowed program beside its windowless namesake, named twice",
            [](WatcherRig& w) {
                // The windowless process gets id 102 and the windowed one 103. `JAVA` and `java`
                // match without regard to case and lead to a single request, to 103, recorded at
                // the place of the first mention, ahead of `chat.exe`.
                w.run("java", false);
                w.run("java");
                w.perf.closeApps = { "JAVA", "chat.exe", "java" };
            },
            Live { std::nullopt, false, std::nullopt, {}, { { "java", 103 }, { "chat.exe", 100 } } }, {} },
        { "an application that ended meanwhile",
            [](WatcherRig& w) {
                // The process is still listed but gone when its turn comes: it counts neither as
                // asked nor as closed, and the next name is still handled.
                w.apps.gone = { 100 };
                w.perf.closeApps = { "chat.exe", "my game.exe" };
            },
            Live { std::nullopt, false, std::nullopt, {}, { { "my game.exe", 101 } } }, {} },
        { "no colour control",
            [](WatcherRig& w) {
                w.perf.colour = "vivid";
                // With no driver and, in this row, no server outputs either, a preset has nothing
                // to act on and leaves no colour state.
                w.colour.present = false;
            },
            Live {}, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        // Fakes of its own per row: they keep what each session did.
        WatcherRig row;
        c.arrange(row);
        row.client_runs = { { 0s, 3s } };
        // Stepped by hand rather than through `watch`, because the active session can be inspected
        // only while it lasts.
        session::SessionWatcher watcher(*row.deps, true);
        ASSERT_TRUE(watcher.take_mutex());
        watcher.take_over_leftover();
        ASSERT_TRUE(watcher.poll());
        ASSERT_TRUE(watcher.active());
        EXPECT_EQ(*watcher.active(), c.recorded);
        // On disk too, whether or not anything changed.
        EXPECT_EQ(session::read_live_session(), c.recorded);
        EXPECT_TRUE(session::live_session_recorded());

        row.clock.sleep_for(4s);
        // In wait mode one finished session is the end, so this poll puts everything back and
        // answers false.
        EXPECT_FALSE(watcher.poll());
        EXPECT_FALSE(session::live_session_recorded());
        EXPECT_EQ(row.power.sets, c.power_sets);
        EXPECT_EQ(row.displays.switches.size(), c.recorded.resolution ? 1u : 0u);
        EXPECT_EQ(row.apps.asked.size(), c.recorded.closedApps.size());
        // After a switch this holds only if the way back was taken, since the rig starts with both
        // at full HD.
        EXPECT_EQ(row.displays.now, row.displays.stored);
    }
}

// A request to close is not yet an end: the record names the applications asked that ended
// within the wait after the requests. One that asks the player its own question (about unsaved
// work) runs on. The wait ends once every application asked has ended, and the display is
// switched before it.
TEST(Watcher, TheRecordNamesTheApplicationsThatClosedOnTheRequest)
{
    using std::chrono::milliseconds;
    struct Case {
        char const* what;
        // Decides from the time on the fake clock and the process id whether that process has
        // ended by then.
        bool (*ended)(milliseconds at, std::uint32_t pid);
        std::vector<session::ClosedApp> recorded;
        milliseconds waited;
    };
    // The ids follow the order of `run`: two from the rig's constructor, then `editor` with 102.
    std::vector<session::ClosedApp> const all = { { "chat.exe", 100 }, { "my game.exe", 101 }, { "editor", 102 } };
    // The last two rows enclose the length of the wait: an end at 3 s is still recorded and cuts
    // the wait to 3 s, while an end at 6 s comes too late and the wait lasts its full
    // `CLOSE_WAIT`.
    Case const cases[] = {
        { "each closes at once", [](milliseconds, std::uint32_t) { return true; }, all, 0ms },
        { "one asks its own question", [](milliseconds, std::uint32_t pid) { return pid != 101; }, { all[0], all[2] },
            session::CLOSE_WAIT },
        { "one takes three seconds", [](milliseconds at, std::uint32_t pid) { return pid != 102 || at >= 3s; }, all,
            3s },
        { "one ends only after the wait", [](milliseconds at, std::uint32_t pid) { return pid != 102 || at >= 6s; },
            { all[0], all[1] }, session::CLOSE_WAIT },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        WatcherRig w;
        w.run("editor");
        w.perf.closeApps = { "chat.exe", "my game.exe", "editor" };
        w.perf.resolution = core::Resolution { 1280, 720 };
        // Reads the clock at each call, so a process can end in the middle of the wait.
        w.apps.ends = [&w, ended = c.ended](std::uint32_t pid) { return ended(w.elapsed(), pid); };
        std::optional<milliseconds> switched_at;
        w.displays.on_switch = [&] { switched_at = w.elapsed(); };
        w.client_runs = { { 0s, 30s } };
        session::SessionWatcher watcher(*w.deps, true);
        ASSERT_TRUE(watcher.take_mutex());
        ASSERT_TRUE(watcher.poll());

        EXPECT_EQ(w.asked(), (std::vector<std::string> { "chat.exe", "my game.exe", "editor" }));
        EXPECT_EQ(watcher.active()->closedApps, c.recorded);
        EXPECT_EQ(session::read_live_session().closedApps, c.recorded);
        // One poll is made and the test itself does not sleep, so the time that passed is the wait
        // for the applications alone.
        EXPECT_EQ(w.elapsed(), c.waited);
        // Proves the order: a switch made after the wait would read 3 s or more in the rows that
        // wait.
        EXPECT_EQ(switched_at, 0ms);
    }
}

TEST(Watcher, TheDisplayGoesBackToTheModeThePlayerHadAndIsLeftAloneWhenNothingChanged)
{
    constexpr DisplayMode PLAYERS { 1600, 900, 60, 32 };
    struct Case {
        char const* why;
        DisplayMode before;
        core::Resolution wanted;
        std::vector<DisplayMode> switches;
    };
    Case const cases[] = {
        // Not the display's first (preferred) mode: the session must not land on that one.
        { "from a mode other than the first", PLAYERS, { 1280, 720 }, { HD } },
        { "from the preferred mode", FULL_HD, { 1280, 720 }, { HD } },
        { "the session's mode is the one in force", PLAYERS, { 1600, 900 }, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        WatcherRig w;
        // Only `now` is changed and `stored` stays at full HD. A restore that went by the stored
        // mode would end on 1920 by 1080 and fail the check of `now` in the first row.
        w.displays.now = c.before;
        w.perf.resolution = c.wanted;
        w.client_runs = { { 0s, 3s } };
        session::SessionWatcher watcher(*w.deps, true);
        ASSERT_TRUE(watcher.take_mutex());
        ASSERT_TRUE(watcher.poll());
        bool const switched = !c.switches.empty();
        // `exact` gives the mode as a record names it, with its output and the rate in
        // thousandths. Without a switch the list has to be empty and `resolution` false.
        std::vector<platform::OutputMode> const recorded
            = switched ? std::vector { w.displays.exact(c.before) } : std::vector<platform::OutputMode> {};
        EXPECT_EQ(session::read_live_session(), (Live { std::nullopt, switched, std::nullopt, recorded, {} }));

        w.clock.sleep_for(4s);
        EXPECT_FALSE(watcher.poll());
        EXPECT_EQ(w.displays.switches, c.switches);
        EXPECT_EQ(w.displays.now, c.before);
        // Nothing put back where nothing was changed, not even to the same mode.
        EXPECT_EQ(w.displays.restores.size(), switched ? 1u : 0u);
    }
}

TEST(Watcher, ALeftoverSwitchGoesBackToItsRecordedModeOrInAnEarlierRecordToThePreferredOne)
{
    struct Case {
        char const* why;
        std::vector<platform::OutputMode> recorded;
        DisplayMode after;
    };
    // The fake's output is `DP-1`. A record that names only `HDMI-1` fits no output, so the
    // display stays at 1280 by 720, yet the record is deleted as in the other rows.
    Case const cases[] = {
        { "the mode recorded", { { "DP-1", 1600, 900, 60000, false } }, { 1600, 900, 60, 32 } },
        { "a record written before the modes were", {}, FULL_HD },
        { "another output's mode", { { "HDMI-1", 1600, 900, 60000, false } }, HD },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        WatcherRig w;
        ASSERT_TRUE(session::write_live_session({ std::nullopt, true, std::nullopt, c.recorded, {} }));
        // The state a broken-off session leaves: the display still at the game's size. No client
        // runs in this rig, so the take-over restores at once instead of adopting the record.
        w.displays.now = HD;
        session::SessionWatcher watcher(*w.deps, true);
        ASSERT_TRUE(watcher.take_mutex());
        watcher.take_over_leftover();
        EXPECT_EQ(w.displays.now, c.after);
        EXPECT_FALSE(std::filesystem::exists(w.record()));
    }
}

// Outputs of the display server whose colours a preset changes through their matrices.
std::vector<platform::OutputColours> server_outputs(std::size_t count)
{
    std::vector<platform::OutputColours> outputs;
    for (std::size_t i = 0; i < count; ++i) {
        // The first entry is 4294967296 plus the index, so each output has a matrix of its own and
        // a restore that mixed them up would not compare equal. The ramps are the same for all
        // outputs.
        platform::ColourMatrix matrix { { (std::uint64_t(1) << 32) + i, 0, 0, 0, std::uint64_t(1) << 32, 0, 0, 0,
            std::uint64_t(1) << 32 } };
        platform::GammaRamp ramp { { 0, 40000, 65535 }, { 0, 30000, 65535 }, { 1, 20000, 65535 } };
        outputs.push_back({ "DP-" + std::to_string(i + 1), matrix, ramp });
    }
    return outputs;
}

// The process ended at the moment a change was asked for, before the system made it.
struct Killed { };

// Each change is in the record before it is made: a copy of the program killed at any of them
// leaves a record, and the next start puts back everything that may have changed, whether the
// client is gone by then or is still running (the record is then adopted and put back at its end).
TEST(Watcher, AKillAtAnyChangeLeavesARecordWhoseTakeOverPutsEverythingBack)
{
    // The flags say how far the record had grown at the kill. The power scheme needs none because
    // it is recorded in each case.
    struct Case {
        char const* at;
        void (*arm)(WatcherRig&);
        bool display_recorded;
        bool colours_recorded;
    };
    // The rows follow the order of the changes: power, display, colours. A kill at the power mode
    // leaves the other two unrecorded, and one at the display mode leaves the colours unrecorded.
    Case const cases[] = {
        { "the power mode", [](WatcherRig& w) { w.power.on_set = [] { throw Killed {}; }; }, false, false },
        { "the display mode", [](WatcherRig& w) { w.displays.on_switch = [] { throw Killed {}; }; }, true, false },
        { "the second output's colours",
            [](WatcherRig& w) {
                // The counter lives in the lambda and lets the first output's change through, so
                // the take-over meets one output changed and one not.
                w.colour.on_output_change = [changes = 0]() mutable {
                    if (++changes == 2)
                        throw Killed {};
                };
            },
            true, true },
    };
    for (auto const& c : cases) {
        for (bool const client_still_runs : { false, true }) {
            SCOPED_TRACE(std::string(c.at) + (client_still_runs ? ", client still running" : ", client gone"));
            WatcherRig w;
            w.power.now = platform::POWER_SAVER_SCHEME;
            w.perf.powerBoost = true;
            w.perf.resolution = core::Resolution { 1280, 720 };
            w.perf.colour = "vivid";
            // Without the driver the preset acts on the outputs of the display server instead.
            w.colour.present = false;
            w.colour.server_outputs = server_outputs(2);
            // A copy taken before the first change: the record is checked against it, and the
            // outputs must equal it in the end.
            auto const outputs_before = w.colour.server_outputs;
            c.arm(w);
            // The kill comes at 0 s and the next start at 4 s, so an end at 3 s makes the client
            // gone by then, and one at 20 s has it still running.
            w.client_runs = { { 0s, client_still_runs ? 20s : 3s } };
            {
                // Kept in a block of its own so that it is destroyed before the next watcher is
                // made, as the end of its process would have it.
                session::SessionWatcher killed(*w.deps, true);
                ASSERT_TRUE(killed.take_mutex());
                EXPECT_THROW((void)killed.poll(), Killed);
            }
            Live recorded { platform::POWER_SAVER_SCHEME, false, std::nullopt, {}, {} };
            if (c.display_recorded)
                recorded = { platform::POWER_SAVER_SCHEME, true, std::nullopt, { w.displays.exact(FULL_HD) }, {} };
            // Both outputs are recorded although only the first was changed. Their ramps are left
            // out because this preset goes through the matrices alone.
            if (c.colours_recorded)
                recorded.colourPrev = perf::ColourState { 0, std::nullopt,
                    std::vector<platform::OutputColours> { { "DP-1", outputs_before[0].matrix, std::nullopt },
                        { "DP-2", outputs_before[1].matrix, std::nullopt } } };
            // Read after the killed watcher was destroyed, which must neither put anything back
            // nor delete the record.
            EXPECT_EQ(session::read_live_session(), recorded);

            // Disarmed first, or putting the power mode back would run into the same throw.
            w.power.on_set = {};
            w.displays.on_switch = {};
            w.colour.on_output_change = {};
            w.clock.sleep_for(4s);
            session::SessionWatcher next(*w.deps, true);
            ASSERT_TRUE(next.take_mutex());
            next.take_over_leftover();
            // With the client gone the take-over has restored already, and the loop only lasts
            // until the watcher gives up waiting. With the client running the loop ends together
            // with the adopted session, at 20 s.
            while (next.poll())
                w.clock.sleep_for(session::POLL_INTERVAL);
            EXPECT_EQ(w.sessions_started, 1) << "the options are not applied again";
            EXPECT_EQ(w.power.now, platform::POWER_SAVER_SCHEME);
            EXPECT_EQ(w.displays.now, FULL_HD);
            EXPECT_EQ(w.colour.server_outputs, outputs_before);
            EXPECT_FALSE(std::filesystem::exists(w.record()));
        }
    }
}

// Not one connection per output and step: the display switch takes one connection to the display
// server, the colours another, however many outputs there are; their restore likewise.
TEST(Watcher, EachChangeOfTheDisplayTakesOneConnection)
{
    WatcherRig w;
    w.perf.resolution = core::Resolution { 1280, 720 };
    w.perf.colour = "cinematic";
    w.colour.present = false;
    w.colour.server_outputs = server_outputs(3);
    w.client_runs = { { 0s, 3s } };
    session::SessionWatcher watcher(*w.deps, true);
    ASSERT_TRUE(watcher.take_mutex());
    ASSERT_TRUE(watcher.poll());
    EXPECT_EQ(w.displays.switches.size(), 1u);
    EXPECT_EQ(w.colour.matrices_set.size(), 3u);
    EXPECT_EQ(w.colour.ramps_set.size(), 3u);
    EXPECT_EQ(w.displays.sessions, 1);
    EXPECT_EQ(w.colour.output_sessions, 1);

    w.clock.sleep_for(4s);
    EXPECT_FALSE(watcher.poll());
    // Three set by the preset and three by the restore.
    EXPECT_EQ(w.colour.matrices_set.size(), 6u);
    EXPECT_EQ(w.displays.restores.size(), 1u);
    // Stays at 1, as the display's restore is counted in `restores` alone. The colours do open a
    // second session for theirs.
    EXPECT_EQ(w.displays.sessions, 1);
    EXPECT_EQ(w.colour.output_sessions, 2);
}

TEST(Watcher, AClientRestartedWithinOnePollIsOneSession)
{
    WatcherRig w;
    w.perf.powerBoost = true;
    w.perf.closeApps = { "chat.exe" };
    // Gone from 5 s to 5.5 s, between the w.looks at 4 s and 6 s.
    w.client_runs = { { 0s, 5s }, { 5500ms, 20s } };
    w.watch(true);
    EXPECT_EQ(w.sessions_started, 1);
    EXPECT_EQ(w.asked(), std::vector<std::string> { "chat.exe" });
    // The boost and its restore. Two sessions would have made four.
    EXPECT_EQ(w.power.sets.size(), 2u);
    EXPECT_EQ(w.elapsed(), 20s);
}

TEST(Watcher, WaitModeGivesUpNinetySecondsAfterTakingTheLock)
{
    WatcherRig w;
    w.lock_held_until = 3s;
    w.watch(true);
    EXPECT_EQ(w.sessions_started, 0);
    EXPECT_FALSE(std::filesystem::exists(w.record()));
    // The lock was had at 3 s; the last look past 90 s from then ends it.
    EXPECT_GT(w.elapsed(), 93s);
    // The looks are two seconds apart, so the last one can overshoot the limit by no more than
    // that.
    EXPECT_LE(w.elapsed(), 95s);
}

TEST(Watcher, WaitModeStartsASessionWithinTheNinetySeconds)
{
    WatcherRig w;
    // The client comes two seconds before the limit and stays until ten seconds after it: a
    // session once begun is not cut short by the 90 s.
    w.client_runs = { { 88s, 100s } };
    w.watch(true);
    EXPECT_EQ(w.sessions_started, 1);
    EXPECT_EQ(w.elapsed(), 100s);
}

TEST(Watcher, ALockHeldElsewhereEndsABackgroundWatcherAtOnceAndAWaitingOneAfterTenSeconds)
{
    WatcherRig w;
    w.lock_held_until.reset();
    // The client runs throughout, so only the refused lock can be what keeps a session from
    // starting.
    w.client_runs = { { 0s, 1000s } };
    w.watch(false);
    EXPECT_EQ(w.elapsed(), 0s);
    // The first call took no time, so the clock still stands at zero and the bounds below measure
    // this call alone.
    w.watch(true);
    EXPECT_GT(w.elapsed(), 10s);
    EXPECT_LE(w.elapsed(), 10250ms);
    EXPECT_EQ(w.sessions_started, 0);
    EXPECT_TRUE(w.looks.empty());
}

TEST(Watcher, ALeftoverRecordIsPutBackWhenTheClientIsGoneAndTheWatcherStillWaits)
{
    WatcherRig w;
    // The switch is recorded with no mode named, so the display goes to the preferred one. The
    // colours 7 and 3 differ from the rig's 0 and 10, which shows that they come from the record.
    ASSERT_TRUE(session::write_live_session(
        { platform::POWER_SAVER_SCHEME, true, perf::ColourState { 7, 3, std::nullopt }, {}, {} }));
    w.displays.now = HD;
    w.perf.powerBoost = true;
    w.client_runs = { { 40s, 50s } };
    w.watch(true);

    // The leftover first (w.power, display and w.colour), then a session of its own.
    ASSERT_EQ(w.power.sets.size(), 3u);
    // The other two sets belong to the session that follows: its boost when the client comes at 40
    // s and its restore at 50 s.
    EXPECT_EQ(w.power.sets[0], platform::POWER_SAVER_SCHEME);
    EXPECT_EQ(w.colour.current(0, platform::ColourType::Saturation), 7);
    EXPECT_EQ(w.colour.current(0, platform::ColourType::Contrast), 3);
    EXPECT_EQ(w.displays.now, FULL_HD);
    EXPECT_EQ(w.sessions_started, 1);
    // Put back at once, long before the client came.
    EXPECT_TRUE(
        std::any_of(w.looks.begin(), w.looks.end(), [](auto const& look) { return look.at < 40s && !look.recorded; }));
    EXPECT_EQ(w.elapsed(), 50s);
}

TEST(Watcher, ALeftoverRecordIsAdoptedWhileTheClientRuns)
{
    WatcherRig w;
    ASSERT_TRUE(session::write_live_session({ platform::POWER_SAVER_SCHEME, false, std::nullopt, {}, {} }));
    // The options ask for a boost and a close request, and neither may happen: with the client
    // running, the recorded session counts as already started.
    w.perf.powerBoost = true;
    w.perf.closeApps = { "chat.exe" };
    w.client_runs = { { 0s, 10s } };
    w.watch(true);

    // Not applied again: the only change is the record's own restore.
    EXPECT_EQ(w.sessions_started, 0);
    EXPECT_TRUE(w.apps.asked.empty());
    EXPECT_EQ(w.power.sets, std::vector<PowerScheme> { platform::POWER_SAVER_SCHEME });
    EXPECT_FALSE(std::filesystem::exists(w.record()));
    EXPECT_EQ(w.elapsed(), 10s);
}

TEST(Watcher, AMalformedLeftoverIsOnlyDeleted)
{
    WatcherRig w;
    // The list has three parts where four are needed, so the record reads as nothing changed and
    // there is no scheme to put back.
    test::write_file(w.record(), R"({"powerPrev": [1, 2, 3]})");
    w.watch(true);
    EXPECT_TRUE(w.power.sets.empty());
    EXPECT_FALSE(std::filesystem::exists(w.record()));
}

TEST(Watcher, ASessionWhoseRecordCannotBeWrittenIsStillPutBack)
{
    WatcherRig w;
    // A file where the data folder should be.
    test::write_file(w.temp / "AppData" / "Vask", "in the way");
    w.perf.powerBoost = true;
    w.client_runs = { { 0s, 4s } };
    w.watch(true);
    // The restore has to come from what the watcher keeps in memory, since there is no file to
    // read it from.
    EXPECT_EQ(
        w.power.sets, (std::vector<PowerScheme> { platform::BEST_PERFORMANCE_SCHEME, platform::BALANCED_SCHEME }));
}

TEST(Watcher, OnlyClosableNamesAreAskedToClose)
{
    WatcherRig w;
    // 75 letters and 4 characters of ending make 79, which is accepted; the same name with one
    // more makes 80 and is refused.
    std::string const longest = std::string(75, 'a') + ".exe";
    // A slash, a byte outside ASCII, quotes, a backslash and the empty name are refused. Spaces
    // and the signs in `ok_(1)+-.exe` pass.
    w.perf.closeApps = { "my game.exe", "game/x.exe", "gam\xC3\xA9.exe", longest + "x", "", "say \"hi\".exe",
        "back\\slash.exe", "ok_(1)+-.exe", longest };
    // Each name runs, as an edited file or a copy from another computer may name anything.
    for (auto const& name : w.perf.closeApps)
        if (name != "my game.exe")
            w.run(name);
    w.client_runs = { { 0s, 1s } };
    w.watch(true);
    // Each name had a running process with a window, so those absent here were held back for the
    // name alone.
    EXPECT_EQ(w.asked(), (std::vector<std::string> { "my game.exe", "ok_(1)+-.exe", longest }));
}

TEST(Watcher, TheColourPreviewWaitsOutAGameSessionsColours)
{
    WatcherRig w;
    w.perf.colour = "vivid";
    w.client_runs = { { 0s, 4s } };
    // Background mode keeps the watcher going after the session. The colours must become free
    // through the session's end, not through the watcher's destruction.
    session::SessionWatcher watcher(*w.deps, false);
    ASSERT_TRUE(watcher.take_mutex());
    ASSERT_TRUE(watcher.poll());
    ASSERT_TRUE(watcher.active()->colourPrev);
    // A clock of its own keeps the preview from moving the time that the client's run depends on.
    test::FakeClock preview_clock;
    auto const refused = perf::preview_colour_preset(w.colour, "flat", preview_clock, 0ms);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), perf::COLOURS_IN_USE);

    // Passes the client's end at 4 s. The next poll puts the colours back, and only then can the
    // preview have them.
    w.clock.sleep_for(5s);
    EXPECT_TRUE(watcher.poll());
    EXPECT_TRUE(perf::preview_colour_preset(w.colour, "flat", preview_clock, 0ms));
}

TEST(Watcher, ABackgroundWatcherKeepsWatchingThroughSessions)
{
    WatcherRig w;
    w.perf.closeApps = { "chat.exe" };
    // The pause of 190 s is longer than the 90 s a waiting watcher allows, which shows that this
    // limit does not apply in the background.
    w.client_runs = { { 0s, 10s }, { 200s, 210s } };
    session::SessionWatcher watcher(*w.deps, false);
    ASSERT_TRUE(watcher.take_mutex());
    watcher.take_over_leftover();
    while (w.elapsed() < 300s) {
        ASSERT_TRUE(watcher.poll());
        w.clock.sleep_for(session::POLL_INTERVAL);
    }
    EXPECT_EQ(w.sessions_started, 2);
    // Once in each session, because the rig's list goes on naming the process after it was asked.
    EXPECT_EQ(w.apps.asked.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(w.record()));
}

} // namespace

namespace {

TEST(LeftoverRecovery, PutsBackARecordOnlyOnceTheClientHasGone)
{
    // The recovery gets only the platform and a way to ask for the client. With the client running
    // it leaves both the record and the power mode untouched; otherwise it sets the recorded
    // scheme once and deletes the file.
    for (bool const running : { true, false }) {
        SCOPED_TRACE(running ? "client running" : "client gone");
        WatcherRig w;
        ASSERT_TRUE(session::write_live_session({ platform::POWER_SAVER_SCHEME, false, std::nullopt, {}, {} }));
        session::recover_leftover_session(w.deps->system, [running] { return running; });
        EXPECT_EQ(std::filesystem::exists(w.record()), running);
        EXPECT_EQ(w.power.sets.size(), running ? 0u : 1u);
    }
}

} // namespace
