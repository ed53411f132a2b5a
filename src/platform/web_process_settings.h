#pragma once

#include <vector>

namespace platform {

// WebKit's web process paints a full repaint of the window (a change of page, a resize) into a
// layer the window's size. Left to itself, the C library's allocator then raises the size from
// which a block gets a mapping of its own to that layer's and keeps up to twice it free at the top
// of the heap: some 10 MB of the web process that nothing used, more after each round of the pages.
// WebKit starts its processes with this program's environment, so the setting reaches them through
// it: blocks of 2 MiB and more go back to the system when freed, and the heap keeps a free top of
// at most 4 MiB, above the carousel's repaints, which would otherwise fault their pages in afresh
// each time. The page's script runs in the script engine's interpreter, without its compilers:
// what they compiled for each page visited stayed, code and the data kept for it, some 25 MB after
// one visit of every page and more after a second, while the page's script is light enough that
// neither a change of page nor the carousel takes longer for it. Style selectors and regular
// expressions keep their compiled forms, whose loss the carousel's repaints would feel. A user who
// set either setting keeps theirs. Call before any thread starts; the environment that started
// programs get is taken then.
void tune_web_processes();

// The environment for a program this one starts, null-terminated: this process's own, without the
// settings meant for WebKit's processes (a game keeps the allocator's and the engine's own
// behaviour). Once `tune_web_processes` has run, it is the environment as it was then, without
// the start-up tokens that the window shell takes for this program's window. The strings live as
// long as the process. Any thread.
[[nodiscard]] std::vector<char*> child_environment();

} // namespace platform
