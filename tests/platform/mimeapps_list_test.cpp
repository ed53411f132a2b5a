/*
 * Checks how the text of a mimeapps.list is parsed, edited and written back, and how a type's
 * default is looked for in text that does not parse. An edit case goes through parse, an unchanged
 * round trip, one set or remove, and a comparison of the whole resulting text, so a stray change
 * to another line fails it. The refusal cases compare the complete error message. Parsing is
 * strict, while the static lookup tolerates damage and needs no parsed list.
 */
#include "platform/linux/desktop/mimeapps_list.h"

#include <gtest/gtest.h>

namespace {

using platform::detail::MimeAppsList;

TEST(MimeAppsList, EditsChangeOnlyTheirOwnLines)
{
    enum class Edit { Set, Remove };
    struct Case {
        std::string name;
        std::string before;
        Edit edit;
        std::string after;
    };
    std::string const type = "x-scheme-handler/roblox";
    // Expected texts are exact to the byte. With the key given twice, the first line is rewritten
    // where it stands and loses the spaces around its equals sign, text/html keeps its place, and
    // the later repeat goes. Removing a last line that has no line feed also takes the line feed
    // before it, so the text still ends without one, and the emptied group's header stays.
    Case const cases[] = {
        { "a new file", "", Edit::Set, "[Default Applications]\nx-scheme-handler/roblox=vask.desktop\n" },
        { "a new group after the others, without a final line feed", "[Added Associations]\ntext/html=b.desktop;",
            Edit::Set, "[Added Associations]\ntext/html=b.desktop;\n\n[Default Applications]\nx-scheme-handler/roblox=vask.desktop\n" },
        { "a new key after the group's last, before its blank lines, ending as that line does",
            "[Default Applications]\r\ntext/html=b.desktop\r\n# note\r\n\r\n[Added Associations]\r\n", Edit::Set,
            "[Default Applications]\r\ntext/html=b.desktop\r\n# note\r\nx-scheme-handler/roblox=vask.desktop\r\n\r\n[Added Associations]\r\n" },
        { "in place of a line that ends in CR LF", "[Default Applications]\r\nx-scheme-handler/roblox=a.desktop;b.desktop;\r\n",
            Edit::Set, "[Default Applications]\r\nx-scheme-handler/roblox=vask.desktop\r\n" },
        { "a new group in a file of CR LF lines", "[Added Associations]\r\ntext/html=b.desktop;\r\n", Edit::Set,
            "[Added Associations]\r\ntext/html=b.desktop;\r\n\r\n[Default Applications]\r\nx-scheme-handler/roblox=vask.desktop\r\n" },
        { "in place, later repeats dropped",
            "[Default Applications]\nx-scheme-handler/roblox = wine.desktop\ntext/html=b.desktop\nx-scheme-handler/roblox=old.desktop\n",
            Edit::Set, "[Default Applications]\nx-scheme-handler/roblox=vask.desktop\ntext/html=b.desktop\n" },
        { "the same key in another group stays", "[Added Associations]\nx-scheme-handler/roblox=a.desktop;\n", Edit::Set,
            "[Added Associations]\nx-scheme-handler/roblox=a.desktop;\n\n[Default Applications]\nx-scheme-handler/roblox=vask.desktop\n" },
        { "removed, with its repeats",
            "[Default Applications]\nx-scheme-handler/roblox=vask.desktop\ntext/html=b.desktop\n[Default Applications]\n"
            "x-scheme-handler/roblox=x.desktop",
            Edit::Remove, "[Default Applications]\ntext/html=b.desktop\n[Default Applications]" },
        { "a similar key stays", "[Default Applications]\nx-scheme-handler/roblox-player=vask.desktop\n", Edit::Remove,
            "[Default Applications]\nx-scheme-handler/roblox-player=vask.desktop\n" },
        { "a blank line alone stays", "\n", Edit::Remove, "\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MimeAppsList::parse(c.before);
        ASSERT_TRUE(list) << list.error();
        // Parsing alone must lose nothing: CR LF endings, comments, blank lines, repeats and a
        // missing final line feed all come back as they were.
        EXPECT_EQ(list->text(), c.before);
        if (c.edit == Edit::Set)
            list->set_default(type, "vask.desktop");
        else
            list->remove_default(type);
        EXPECT_EQ(list->text(), c.after);
    }
}

// A damaged list is not edited, but a reader that takes its lines one by one finds a default in it.
TEST(MimeAppsList, TellsWhetherAnyLineGivesATypeADefault)
{
    std::string const damaged = "stray\n[Default Applications]\nthis is no key\nx-scheme-handler/roblox = a.desktop;\r\n";
    ASSERT_FALSE(MimeAppsList::parse(damaged));
    EXPECT_TRUE(MimeAppsList::mentions(damaged, "x-scheme-handler/roblox"));
    // The key is compared whole: a longer key that merely starts with the one present is not
    // found.
    EXPECT_FALSE(MimeAppsList::mentions(damaged, "x-scheme-handler/roblox-player"));
    // An entry under Added Associations offers a program for the type but is not its default.
    EXPECT_FALSE(MimeAppsList::mentions("[Added Associations]\nx-scheme-handler/roblox=a.desktop;\n", "x-scheme-handler/roblox"));
}

TEST(MimeAppsList, RefusesWhatTheDesktopCannotRead)
{
    struct Case {
        std::string text;
        std::string why;
    };
    // Lines are counted from 1 in the messages. In the UTF-8 case, C3 opens a two-byte sequence
    // that 28 cannot continue. The NUL case needs its explicit length: the NUL is at offset 34,
    // and 36 bytes carry the string just past it, where construction from the bare literal would
    // stop short.
    Case const cases[] = {
        { "[Default Applications]\nstray\n", "line 2 is neither a group, a key nor a comment" },
        { "text/html=a.desktop\n[Default Applications]\n", "line 1 gives a key before the first group" },
        { "[Default Applications]\n=a.desktop\n", "line 2 gives a value without a key" },
        { "[Default Applications\n", "line 1 is not a well-formed group name" },
        { "[Default] Applications]\n", "line 1 is not a well-formed group name" },
        { "[]\n", "line 1 is not a well-formed group name" },
        { "[Default\tApplications]\n", "line 1 is not a well-formed group name" },
        { "[Default Applications]\ntext/html=\xc3\x28\n", "it is not UTF-8 text" },
        { std::string("[Default Applications]\ntext/html=a\0.desktop\n", 36), "it holds a NUL byte" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto list = MimeAppsList::parse(c.text);
        ASSERT_FALSE(list);
        EXPECT_EQ(list.error(), c.why);
    }
}

} // namespace
