/*
 * Checks how command-line arguments become a start mode, and which steps and exit code each mode
 * then produces. choose_mode is given plain argument lists and its mode and URI are compared. For
 * run_mode, FakeSteps supplies callbacks that append to one shared list, so a test can compare the
 * exact order of the steps along with the exit code. The callbacks read their outcomes from the
 * fake when they are called, so the fake must outlive them and its fields may still be changed
 * after steps() has returned. Some tests clear callbacks to check how a mode manages without them.
 */
#include "app/modes.h"

#include <gtest/gtest.h>

using app::Mode;

// Precedence belongs to the switch, not to its position: the watcher beats restoring stock,
// uninstall beats the URI, the URI beats registering, and restoring beats unregistering. A switch
// must match a whole argument exactly, so another letter case, one hyphen less or a joined
// "=value" leaves the windowed mode.
TEST(ModeChoice, SwitchesAreExactAndTestedInOrder)
{
    struct Case {
        char const* name;
        std::vector<std::string> args;
        Mode mode;
        // No value and an empty value are different answers: a final --uri gives none, while --uri
        // followed by "" gives an empty string. The argument after --uri is taken whatever it
        // looks like, so "--uri --register-protocol" yields "--register-protocol" as the URI.
        std::optional<std::string> uri;
    };
    Case const cases[] = {
        { "nothing", { "vask" }, Mode::Windowed, {} },
        { "other arguments", { "vask", "--page", "mods", "--overlay-demo", "x" }, Mode::Windowed, {} },
        { "letter case", { "vask", "--Watch-Session" }, Mode::Windowed, {} },
        { "equals and value", { "vask", "--uri=roblox://x" }, Mode::Windowed, {} },
        { "one hyphen less", { "vask", "-restore-stock" }, Mode::Windowed, {} },
        { "watcher wins", { "vask", "--restore-stock", "--watch-session" }, Mode::WatchSession, {} },
        { "uninstall over uri", { "vask", "--uri", "roblox://x", "--prepare-uninstall" }, Mode::PrepareUninstall, {} },
        { "uri over register", { "vask", "--register-protocol", "--uri", "roblox://x" }, Mode::Uri, "roblox://x" },
        { "uri last", { "vask", "--uri" }, Mode::Uri, {} },
        { "uri followed by a switch", { "vask", "--uri", "--register-protocol" }, Mode::Uri, "--register-protocol" },
        { "two uris", { "vask", "--uri", "a", "--uri", "b" }, Mode::Uri, "a" },
        { "empty uri", { "vask", "--uri", "" }, Mode::Uri, "" },
        { "register", { "vask", "--register-protocol" }, Mode::RegisterProtocol, {} },
        { "restore over unregister", { "vask", "--unregister-protocol", "--restore-stock" }, Mode::RestoreStock, {} },
        { "unregister", { "vask", "--unregister-protocol" }, Mode::UnregisterProtocol, {} },
        { "program path counts too", { "--restore-stock" }, Mode::RestoreStock, {} },
    };
    for (auto const& c : cases) {
        // EXPECT failures do not stop the loop, so the trace is what tells which row a failure
        // came from.
        SCOPED_TRACE(c.name);
        auto choice = app::choose_mode(c.args);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.uri, c.uri);
    }
}

namespace {

// Steps that record what ran, with outcomes the test sets.
struct FakeSteps {
    // With this set, preparing an uninstall must stop with code 2 before any step runs; restoring
    // stock ignores it.
    bool running = false;
    // Matters when the recovery callback is absent: a recorded session then means work was left
    // undone.
    bool recorded = false;
    bool installed = true;
    bool revert_ok = true;
    // On success, the number of files that could not be put back; otherwise the reason the whole
    // step failed. An uninstall counts both as failures, restoring stock only the second.
    std::expected<std::size_t, std::string> disable = std::size_t { 0 };
    bool unregister_ok = true;
    bool register_ok = true;
    bool launch_ok = true;
    // What tell_player returns: false stands for a desktop that did not take the notice, which
    // must make the message go to the window instead.
    bool notice_taken = true;
    core::Perf perf;
    std::vector<std::string> ran;
    // Kept apart from the step list, where a launch is only the word "launch", so that the address
    // handed over can be compared by itself.
    std::optional<std::string> launched_uri;

    // Each callback captures this, so results follow the fields as they are at the time of the
    // call. Callbacks that only answer a question leave no entry in the list, so the expected
    // lists hold actions and messages alone.
    app::ModeSteps steps()
    {
        app::ModeSteps s;
        s.watch_session_wait = [this] { ran.push_back("watch"); };
        s.roblox_running = [this] { return running; };
        s.session_recorded = [this] { return recorded; };
        s.recover_leftover_session = [this] { ran.push_back("recover"); };
        s.client_installed = [this] { return installed; };
        s.perf_revert = [this]() -> std::expected<void, std::string> {
            // Recorded before the outcome is decided, so a failed step still shows in the list as
            // having been tried. The other steps that can fail do the same.
            ran.push_back("revert");
            if (!revert_ok)
                return std::unexpected(std::string("revert failed"));
            return {};
        };
        s.tell_flags_left = [this] { ran.push_back("tell flags left"); };
        // The message becomes part of the entry, so the expected lists pin down its wording as
        // well as its place in the order.
        s.tell_failure = [this](std::string const& message) { ran.push_back("told: " + message); };
        s.disable_all_mods = [this] {
            ran.push_back("disable");
            return disable;
        };
        s.launch_player = [this](std::optional<std::string> const& uri) -> std::expected<void, std::string> {
            ran.push_back("launch");
            launched_uri = uri;
            if (!launch_ok)
                return std::unexpected(std::string("Roblox isn't installed."));
            return {};
        };
        s.tell_player = [this](std::string const& message) {
            ran.push_back("notice: " + message);
            return notice_taken;
        };
        s.show_in_window = [this](std::string const& message) { ran.push_back("window: " + message); };
        s.load_perf = [this] { return perf; };
        s.register_protocol = [this]() -> std::expected<void, std::string> {
            ran.push_back("register");
            if (!register_ok)
                return std::unexpected(std::string("refused"));
            return {};
        };
        s.unregister_protocol = [this]() -> std::expected<void, std::string> {
            ran.push_back("unregister");
            if (!unregister_ok)
                return std::unexpected(std::string("refused"));
            return {};
        };
        return s;
    }
};

using Ran = std::vector<std::string>;

// A failed step must not stop the later ones: if the revert fails, disabling and unregistering
// still run and the code becomes 1. Without an installed client there is nothing to revert or
// disable, so only recovery and unregistering are expected.
TEST(ModeExitCodes, PrepareUninstall)
{
    struct Case {
        char const* name;
        // A plain function pointer is enough because the lambdas capture nothing; each row changes
        // only what differs from a fake where everything succeeds.
        void (*arrange)(FakeSteps&);
        int code;
        Ran ran;
    };
    Case const cases[] = {
        { "all well", [](FakeSteps&) {}, 0, { "recover", "revert", "disable", "unregister" } },
        { "client running", [](FakeSteps& f) { f.running = true; }, 2, {} },
        { "no client installed", [](FakeSteps& f) { f.installed = false; }, 0, { "recover", "unregister" } },
        { "no client, unregister fails",
            [](FakeSteps& f) {
                f.installed = false;
                f.unregister_ok = false;
            },
            1, { "recover", "unregister" } },
        { "revert fails, mods still off", [](FakeSteps& f) { f.revert_ok = false; }, 1,
            { "recover", "revert", "disable", "unregister" } },
        { "a file not put back", [](FakeSteps& f) { f.disable = std::size_t { 1 }; }, 1,
            { "recover", "revert", "disable", "unregister" } },
        { "disable fails", [](FakeSteps& f) { f.disable = std::unexpected(std::string("x")); }, 1,
            { "recover", "revert", "disable", "unregister" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row keeps outcomes and recorded steps from carrying over.
        FakeSteps fake;
        c.arrange(fake);
        EXPECT_EQ(app::run_mode({ Mode::PrepareUninstall, {} }, fake.steps()), c.code);
        EXPECT_EQ(fake.ran, c.ran);
    }
}

// Unlike an uninstall, three files not put back still give 0 here, because the step itself
// succeeded. Code 1 needs a step that returned an error, and that error must also be told, right
// after the step it belongs to.
TEST(ModeExitCodes, RestoreStockCountsOnlyFailedSteps)
{
    struct Case {
        char const* name;
        void (*arrange)(FakeSteps&);
        int code;
        Ran ran;
    };
    Case const cases[] = {
        { "all well", [](FakeSteps&) {}, 0, { "revert", "tell flags left", "disable" } },
        { "a file not put back", [](FakeSteps& f) { f.disable = std::size_t { 3 }; }, 0,
            { "revert", "tell flags left", "disable" } },
        // What a revert left in the client's file is told once it has run; a failed one tells why.
        { "revert fails", [](FakeSteps& f) { f.revert_ok = false; }, 1,
            { "revert", "told: Vask couldn't put back Roblox's flags and frame-rate cap: revert failed", "disable" } },
        { "disable fails", [](FakeSteps& f) { f.disable = std::unexpected(std::string("Why, and what to do.")); }, 1,
            { "revert", "tell flags left", "disable", "told: Why, and what to do." } },
        { "client running is not looked at", [](FakeSteps& f) { f.running = true; }, 0,
            { "revert", "tell flags left", "disable" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps fake;
        c.arrange(fake);
        EXPECT_EQ(app::run_mode({ Mode::RestoreStock, {} }, fake.steps()), c.code);
        EXPECT_EQ(fake.ran, c.ran);
    }
}

// A failed launch still gives 0 and is reported by message instead. The watcher runs only after a
// successful launch: the row with power boost on and a failing launch expects no "watch".
TEST(ModeExitCodes, UriAlwaysEndsWithZeroAndWatchesOnlyForSessionOptions)
{
    struct Case {
        char const* name;
        void (*arrange)(FakeSteps&);
        Ran ran;
    };
    Case const cases[] = {
        { "no options", [](FakeSteps&) {}, { "launch" } },
        { "priority only",
            [](FakeSteps& f) {
                f.perf.priority = "high";
                // Priority and flags together do not call for the watcher; power boost, apps to
                // close, a resolution or a colour each do so alone.
                f.perf.flags["A"] = "1";
            },
            { "launch" } },
        { "power boost", [](FakeSteps& f) { f.perf.powerBoost = true; }, { "launch", "watch" } },
        { "apps to close", [](FakeSteps& f) { f.perf.closeApps = { "a.exe" }; }, { "launch", "watch" } },
        { "resolution",
            [](FakeSteps& f) {
                f.perf.resolution = core::Resolution { 1, 1 };
            },
            { "launch", "watch" } },
        { "colour", [](FakeSteps& f) { f.perf.colour = "vivid"; }, { "launch", "watch" } },
        { "launch fails: the desktop tells why",
            [](FakeSteps& f) {
                f.launch_ok = false;
                f.perf.powerBoost = true;
            },
            { "launch", "notice: Roblox isn't installed." } },
        { "launch fails, no notification service: the window tells why",
            [](FakeSteps& f) {
                f.launch_ok = false;
                f.notice_taken = false;
            },
            { "launch", "notice: Roblox isn't installed.", "window: Roblox isn't installed." } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps fake;
        c.arrange(fake);
        EXPECT_EQ(app::run_mode({ Mode::Uri, "roblox://x" }, fake.steps()), 0);
        EXPECT_EQ(fake.ran, c.ran);
        // Checked in the failing rows too, since the fake stores the address before it reports
        // failure.
        EXPECT_EQ(fake.launched_uri, std::optional<std::string>("roblox://x"));
    }
}

// One fake serves all the calls, so its list grows across them: the final comparison shows that
// failed attempts ran as well and that no call added other steps.
TEST(ModeExitCodes, ProtocolSwitchesAndTheWatcher)
{
    FakeSteps fake;
    EXPECT_EQ(app::run_mode({ Mode::RegisterProtocol, {} }, fake.steps()), 0);
    fake.register_ok = false;
    EXPECT_EQ(app::run_mode({ Mode::RegisterProtocol, {} }, fake.steps()), 1);
    EXPECT_EQ(app::run_mode({ Mode::UnregisterProtocol, {} }, fake.steps()), 0);
    fake.unregister_ok = false;
    EXPECT_EQ(app::run_mode({ Mode::UnregisterProtocol, {} }, fake.steps()), 1);
    EXPECT_EQ(app::run_mode({ Mode::WatchSession, {} }, fake.steps()), 0);
    EXPECT_EQ(fake.ran, (Ran { "register", "register", "unregister", "unregister", "watch" }));
}

// A null callback stands for a step that is not there. It costs code 1 only if it had something to
// do: no recovery is fine without a recorded session, and no revert or disable is fine without a
// client. A running client still gives 2 first.
TEST(ModeExitCodes, PrepareUninstallRunsTheStepsItHasAndCountsAMissingOneOnlyWhereItHadWork)
{
    struct Case {
        char const* name;
        void (*arrange)(FakeSteps&, app::ModeSteps&);
        int code;
        Ran ran;
    };
    Case const cases[] = {
        { "no watcher, no session, no client",
            [](FakeSteps& f, app::ModeSteps& s) {
                f.installed = false;
                s.recover_leftover_session = nullptr;
                s.perf_revert = nullptr;
                s.disable_all_mods = nullptr;
            },
            0, { "unregister" } },
        { "no watcher, and a session is recorded",
            [](FakeSteps& f, app::ModeSteps& s) {
                f.installed = false;
                f.recorded = true;
                s.recover_leftover_session = nullptr;
            },
            1, { "unregister" } },
        { "a client, no mod engine",
            [](FakeSteps&, app::ModeSteps& s) { s.disable_all_mods = nullptr; }, 1,
            { "recover", "revert", "unregister" } },
        { "a client, no revert",
            [](FakeSteps&, app::ModeSteps& s) { s.perf_revert = nullptr; }, 1,
            { "recover", "disable", "unregister" } },
        { "a client running, nothing built",
            [](FakeSteps& f, app::ModeSteps& s) {
                f.running = true;
                s.recover_leftover_session = nullptr;
                s.perf_revert = nullptr;
                s.disable_all_mods = nullptr;
            },
            2, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps fake;
        // Held in a variable so that the row can clear callbacks in the same set that run_mode
        // receives.
        auto steps = fake.steps();
        c.arrange(fake, steps);
        EXPECT_EQ(app::run_mode({ Mode::PrepareUninstall, {} }, steps), c.code);
        EXPECT_EQ(fake.ran, c.ran);
    }
}

// Restoring stock does not look at whether the absent step had work: without a way to disable mods
// the code is 1, yet the revert still runs and its remaining flags are told.
TEST(ModeExitCodes, RestoreStockRunsTheStepsItHas)
{
    FakeSteps fake;
    auto steps = fake.steps();
    steps.disable_all_mods = nullptr;
    EXPECT_EQ(app::run_mode({ Mode::RestoreStock, {} }, steps), 1);
    EXPECT_EQ(fake.ran, (Ran { "revert", "tell flags left" }));
}

} // namespace
