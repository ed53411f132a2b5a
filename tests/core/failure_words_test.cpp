#include "core/failure_words.h"

#include <gtest/gtest.h>

#include <string_view>

// A message a step gave: the error it ends with in the player's words where there are some, and
// whatever it named before the error kept.
TEST(FailureWords, PutsTheErrorInWordsAndKeepsWhatTheMessageNamed)
{
    struct Case {
        std::string_view message;
        std::string_view words;
    };
    constexpr Case cases[] = {
        { "Input/output error (os error 5)", "the disk reported a read or write error. Check the disk and try again." },
        { "mods/a/mod.json: No space left on device (os error 28)",
            "mods/a/mod.json: the disk is full. Free some space on it and try again." },
        { "settings.json: Read-only file system (os error 30)",
            "settings.json: the disk is read-only. Make it writable and try again." },
        // An error without words of its own, and a message that names none, stay as they are.
        { "mods: File exists (os error 17)", "mods: File exists (os error 17)." },
        { "Sync is busy.", "Sync is busy." },
        { "The copy is damaged", "The copy is damaged." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(core::failure_words(c.message), c.words);
    }
}
