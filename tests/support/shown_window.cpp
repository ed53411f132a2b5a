/*
 * Starts a helper program that shows a window and follows its progress through files. The helper
 * is given the path `ready`; once that file appears, its first line is read as the window's
 * number. A second file, the same path with ".asked" added, is what asked() waits for, so it
 * depends on the path that show_window stored.
 */
#include "support/shown_window.h"

#include "support/build_paths.h"

#include <atomic>
#include <charconv>
#include <fstream>
#include <thread>

namespace test {

using namespace std::chrono_literals;

namespace {

// Waits for a file that another process makes, checking every 10 ms.
bool appears(std::filesystem::path const& file, std::chrono::milliseconds patience)
{
    auto const deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

bool ShownWindow::asked(std::chrono::milliseconds patience) const
{
    auto asked_file = ready;
    asked_file += ".asked";
    return appears(asked_file, patience);
}

ShownWindow show_window(
    NamedChildren& children, std::filesystem::path const& folder, std::string const& name, std::string const& answer)
{
    // Gives each window of this process its own file name, "window-0", "window-1" and so on; a
    // file left by an earlier window would end the wait at once.
    static std::atomic<int> sequence = 0;
    ShownWindow shown;
    shown.ready = folder / ("window-" + std::to_string(sequence++));
    shown.pid = children.start(name, tools_dir() / "close_request_window", { answer, shown.ready.string() });
    if (shown.pid <= 0 || !appears(shown.ready, 20s))
        return shown;
    std::ifstream file(shown.ready);
    std::string text;
    std::getline(file, text);
    // Text that is not a decimal number leaves `window` at 0.
    std::from_chars(text.data(), text.data() + text.size(), shown.window);
    return shown;
}

} // namespace test
