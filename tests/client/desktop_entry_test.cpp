/*
 * Pins how text goes into a desktop entry and comes back out: an argument is quoted for the Exec
 * key first, then escaped as a string value.
 */
#include "client/desktop_entry.h"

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
        // The quoting must come first: it turns " into \", and the value escape doubles that
        // backslash to give \\". A tab gets only the second step, so it ends as \t with one
        // backslash.
        EXPECT_EQ(client::entry_value(client::exec_argument(c.argument)), c.exec);
    }
}

TEST(DesktopEntry, StringValuesEscapeWhatAReaderWouldChange)
{
    EXPECT_EQ(client::entry_value(" lead\\ing\r\n"), "\\slead\\\\ing\\r\\n");
    EXPECT_TRUE(client::fits_desktop_entry("/opt/Zoë\tand\nline"));
    // Tab and line feed pass because they have escapes; these control characters have none, and
    // the byte 0xff never occurs in UTF-8.
    EXPECT_FALSE(client::fits_desktop_entry("/opt/\x01"));
    EXPECT_FALSE(client::fits_desktop_entry("/opt/\x7f"));
    EXPECT_FALSE(client::fits_desktop_entry("/opt/\xff"));
}

TEST(DesktopEntry, KeysAreReadFromTheDesktopEntryGroupOnly)
{
    // Three decoys precede the real Exec, so a lookup by prefix or first match would fail. The
    // blanks around "=" and the CR are not part of the value.
    std::string const entry = "# Exec=comment\n[Other]\nExec=other\n[Desktop Entry]\nExec[de]=localised\n"
                              "Exec = /opt/vask --uri %u\r\nName=Vask\n";
    EXPECT_EQ(client::desktop_entry_key(entry, "Exec"), "/opt/vask --uri %u");
    EXPECT_EQ(client::desktop_entry_key(entry, "Name"), "Vask");
    EXPECT_FALSE(client::desktop_entry_key(entry, "Icon"));
}

} // namespace
