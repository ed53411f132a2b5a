/*
 * Checks how text is escaped for a desktop entry: exec_argument quotes one argument of a command,
 * entry_value escapes the result as a string value, and fits_desktop_entry tells whether the text
 * can be stored at all.
 */
#include "platform/linux/desktop/desktop_entry_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntry, ExecArgumentsAreQuotedWhereTheKeyReservesACharacter)
{
    struct Case {
        std::string argument;
        std::string exec; // the Exec key's value as written in the entry
    };
    Case const cases[] = {
        { "/opt/vask/vask", "/opt/vask/vask" },
        { "/opt/Zoë's/vask", "\"/opt/Zoë's/vask\"" },
        { "/home/a b/vask", "\"/home/a b/vask\"" },
        { "/x/\"q\"/$HOME/`id`", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`id\\\\`\"" },
        // A backslash is escaped for the quoting and again for the string value.
        { "/x\\y", "\"/x\\\\\\\\y\"" },
        { "/50%/vask", "/50%%/vask" },
        { "/a;b|c&d", "\"/a;b|c&d\"" },
        { "", "\"\"" },
        { "/a\tb\nc", "\"/a\\tb\\nc\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
        // Quoting must come first: $HOME becomes \$HOME within quotes, and the value's escaping
        // then doubles the backslash to \\$HOME.
        EXPECT_EQ(platform::detail::entry_value(platform::detail::exec_argument(c.argument)), c.exec);
    }
}

TEST(DesktopEntry, StringValuesEscapeWhatAReaderWouldChange)
{
    // A reader skips spaces after the "=", so a leading one survives only as \s.
    EXPECT_EQ(platform::detail::entry_value(" lead\\ing\r\n"), "\\slead\\\\ing\\r\\n");
    EXPECT_TRUE(platform::detail::fits_desktop_entry("/opt/Zoë\tand\nline"));
    // Refused are control characters without an escape, and a byte that cannot occur in UTF-8.
    EXPECT_FALSE(platform::detail::fits_desktop_entry("/opt/\x01"));
    EXPECT_FALSE(platform::detail::fits_desktop_entry("/opt/\x7f"));
    EXPECT_FALSE(platform::detail::fits_desktop_entry("/opt/\xff"));
}

} // namespace
