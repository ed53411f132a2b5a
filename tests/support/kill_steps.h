#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A run of tools/change_runner with the step counter of tools/kill_at_step.cpp preloaded.
struct StepRun {
    bool killed = false;
    int exit_code = -1;
    // How many file-system steps the run took, when it ran to its end.
    std::optional<long> steps;
    // The call that was made to fail ("rename", "fsync", "open", ...), when one was.
    std::string failed_call;
    // What it wrote to its standard error (the message of a change it refused), without the last
    // line break.
    std::string message;
};

// A file-system step of a run that fails, as on a full or read-only disk: the step numbered `at`
// (from 1; 0 for none) fails with the error number `error`, and the run goes on. With
// `folders_opened`, folders opened are steps as well (a kill there changes nothing that a kill
// before the next step does not; a failure does).
struct StepFault {
    long at = 0;
    int error = 0;
    bool folders_opened = false;
    // Every step after `at` fails as well, as on a disk that has failed.
    bool for_good = false;
    // Only the steps of this call ("rename", "unlink", ...) fail; any when empty.
    std::string call = {};
    // Only the steps whose path holds this text fail; any when empty.
    std::string path = {};
};

// Runs `change_runner` with `arguments` in a folder of its own, `home`: APPDATA is its "AppData"
// folder, and LOCALAPPDATA its "Local" folder when there is one. When `home` holds a folder "home",
// that is the desktop's home: HOME names it, its ".config" and ".local/share" are the user's XDG
// folders, and the system's are `home`'s "system", so that no other desktop's lists count. Killed
// just before its file-system step `kill_at` (from 1; 0 never kills it), or with `fault`'s step
// failing. With `step_log`, each step the run takes is written there (see tools/kill_at_step.cpp).
[[nodiscard]] StepRun run_change(std::vector<std::string> const& arguments, long kill_at,
    std::filesystem::path const& home, StepFault fault = {}, std::filesystem::path const& step_log = {});

// Runs `change_runner` with `arguments` once to its end, then killed just before each of its
// steps in turn. Every run starts from a home folder of its own (as `run_change` takes it) that
// `prepare` fills; several run at once. `whole` looks at the home the run to its end left, and
// `check` at each killed run's, in turn, with the APPDATA and LOCALAPPDATA variables naming its
// folders as they did for the run. Gives the number of steps, or nothing when the run to its end
// failed.
std::optional<long> kill_at_every_step(std::vector<std::string> const& arguments,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(std::filesystem::path const& home)> const& whole,
    std::function<void(long step, std::filesystem::path const& home)> const& check);

// The same with each step in turn failing with the error number `error` in place of a kill; `check`
// also sees the run, which has ended by itself.
std::optional<long> fail_at_every_step(std::vector<std::string> const& arguments, int error,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(long step, std::filesystem::path const& home, StepRun const& run)> const& check);

// The same with the steps that `fault` chooses failing from each step on (its `at` is the step).
std::optional<long> fail_from_every_step(std::vector<std::string> const& arguments, StepFault const& fault,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(long step, std::filesystem::path const& home, StepRun const& run)> const& check);

// What a home's data folders ("AppData", and "Local" when there is one) look like on another file
// system: copied there with `cp -a`, as a player copies a data folder, so that every entry has
// another device number and other inode numbers than before, as after a remount under another
// number as well. The copy goes to the memory folder or to the temporary folder, whichever is on
// another file system than `home`; the test fails when neither is. Removed with the object.
class HomeElsewhere {
public:
    explicit HomeElsewhere(std::filesystem::path const& home);
    HomeElsewhere(HomeElsewhere const&) = delete;
    HomeElsewhere& operator=(HomeElsewhere const&) = delete;
    ~HomeElsewhere();

    // The copied home, to hand to the variables as `run_change` does; empty when no copy was made.
    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace test
