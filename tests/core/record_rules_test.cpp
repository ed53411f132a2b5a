/*
 * Checks the limits on what a record may hold: flags, accent colour, favourites and overlay
 * settings. The first two tests judge values by themselves, at and just past each limit, and
 * compare the wording of the refusal. The last one judges an edited overlay against the stored
 * one, where an old excess is tolerated as long as the edit does not add to it.
 */
#include "core/record_rules.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// Each sign takes three bytes in UTF-8, so 66 of them make 198 bytes and 67 make 201, one on
// either side of the 199-byte limit.
std::string euros(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "€";
    return text;
}

TEST(RecordRules, FlagsAreTakenUpToTheirLimitsAndRefusedWithWhy)
{
    std::string const bad_name = "its name isn't 1 to 119 letters, digits or \"_\"";
    struct Case {
        std::string name;
        std::string value;
        // Empty when the flag is accepted, otherwise the exact reason expected.
        std::optional<std::string> fault;
    };
    Case const cases[] = {
        { std::string(119, 'F'), std::string(199, 'v'), std::nullopt },
        { "FIntEmpty", "", std::nullopt },
        { std::string(120, 'F'), "1", bad_name },
        { "", "1", bad_name },
        { "Bad Name!", "1", bad_name },
        { "FFlagÄ", "1", bad_name },
        { "FStringLong", std::string(200, 'v'), "its value is 200 bytes long, more than 199" },
        // Bytes of UTF-8, not characters: 66 three-byte characters fit, 67 do not.
        { "FStringWide", euros(66), std::nullopt },
        { "FStringWide", euros(67), "its value is 201 bytes long, more than 199" },
        // The name is judged first.
        { "Bad Name!", std::string(300, 'v'), bad_name },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " = " + std::to_string(c.value.size()) + " bytes");
        EXPECT_EQ(flag_fault(c.name, c.value), c.fault);
    }
}

TEST(RecordRules, EachBreachSaysWhatToChange)
{
    // Starts from the default overlay and changes it in one place, so that a breach can only come
    // from that change.
    auto overlay_with = [](auto change) {
        auto overlay = default_overlay();
        change(overlay);
        return overlay;
    };
    std::vector<Saved> const saved_101(101, Saved { "c", nullptr });
    // No rule means no breach is expected. An empty message beside a rule means only the start of
    // the text is compared.
    struct Case {
        char const* what;
        std::optional<Breach> breach;
        std::optional<Rule> rule;
        std::string message;
    };
    // The breaches are worked out while this table is built; the loop below only compares them. In
    // the long flag name, 59 letters are followed by a two-byte "é" that would fill bytes 60 and
    // 61, so the quoted part stops at 59 bytes.
    Case const cases[] = {
        { "accent", accent_breach("#8B5CF"), Rule::Accent,
            "The accent colour isn't \"#\" and six hex digits: pick one on the Settings page." },
        { "5,001 favourites", favourites_breach(5'001), Rule::Favourites,
            "Vask keeps at most 5,000 favourite games, not 5,001: remove 1 of them from your favourites." },
        { "101 saved crosshairs", overlay_breach(overlay_with([&](Overlay& o) { o.saved = saved_101; })),
            Rule::SavedCrosshairs,
            "Vask keeps at most 100 saved crosshairs, not 101: delete 1 of them on the Overlay page." },
        { "81-byte hotkey", overlay_breach(overlay_with([](Overlay& o) { o.hotkey = std::string(81, 'K'); })),
            Rule::HotkeyLength,
            "Vask keeps a panel hotkey of at most 80 bytes, not 81: choose a shorter one on the Overlay page." },
        { "notes", overlay_breach(overlay_with([](Overlay& o) { o.notes = std::string(100'002, 'n'); })), Rule::Notes,
            "Vask keeps panel notes of at most 100,000 bytes, not 100,002: shorten them by 2 bytes." },
        { "unreadable hotkey", overlay_breach(overlay_with([](Overlay& o) { o.hotkey = "Ctrl+Nothing"; })),
            Rule::Hotkey, "" },
        { "flag name", flags_breach({ { "FFlagFine", "1" }, { "Bad Name!", "1" } }), Rule::Flag,
            "Vask can't keep the flag \"Bad Name!\": its name isn't 1 to 119 letters, digits or \"_\". Rename or "
            "remove it on the Performance page." },
        { "flag value", flags_breach({ { "FStringA", std::string(300, 'v') } }), Rule::Flag,
            "Vask can't keep the flag \"FStringA\": its value is 300 bytes long, more than 199. Shorten or remove it "
            "on the Performance page." },
        // A name of any length is quoted in a message at most 60 bytes long, cut where a character starts.
        { "long flag name", flags_breach({ { std::string(59, 'F') + "éé" + std::string(500, 'F'), "1" } }), Rule::Flag,
            "Vask can't keep the flag \"" + std::string(59, 'F')
                + "…\": its name isn't 1 to 119 letters, digits or \"_\". Rename or remove it on the Performance page." },
        { "at every limit", overlay_breach(overlay_with([](Overlay& o) {
             o.saved = std::vector<Saved>(100);
             // Comes to 4 + 74 + 2 = 80 bytes, exactly the limit, and must still be readable as a
             // hotkey with all those spaces in it.
             o.hotkey = "Ctrl" + std::string(74, ' ') + "+B";
             o.notes = std::string(100'000, 'n');
         })),
            std::nullopt, "" },
        { "5,000 favourites", favourites_breach(5'000), std::nullopt, "" },
        { "lower-case accent", accent_breach("#8b5cf6"), std::nullopt, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops the test on a mismatch, so that neither optional is read while empty further down.
        ASSERT_EQ(c.breach.has_value(), c.rule.has_value());
        if (!c.breach)
            continue;
        EXPECT_EQ(c.breach->rule, *c.rule);
        // The unreadable hotkey's message goes on with a reason in brackets, which is left open
        // here.
        if (c.message.empty())
            EXPECT_TRUE(c.breach->message.starts_with("Vask can't read the panel hotkey \"Ctrl+Nothing\" ("))
                << c.breach->message;
        else
            EXPECT_EQ(c.breach->message, c.message);
    }
}

// A record saved before the rules may be past them: a change that does not make a field larger
// goes through, so that the player can bring it back step by step and edit the rest meanwhile.
TEST(RecordRules, AChangeIsHeldOnlyToWhatItMakesLarger)
{
    // Every field starts past its limit: 102 crosshairs against 100, 100,010 bytes of notes
    // against 100,000 and a hotkey of 90 bytes against 80.
    Overlay stored;
    stored.saved.assign(102, Saved { "c", nullptr });
    stored.notes = std::string(100'010, 'n');
    stored.hotkey = std::string(90, 'K');

    auto next = stored;
    next.enabled = true;
    EXPECT_FALSE(overlay_change_breach(next, stored)) << "an unrelated edit";
    // Leaves 101 crosshairs and 100,009 bytes of notes: still too many, but fewer than stored, so
    // the change passes.
    next.saved.pop_back();
    next.notes.pop_back();
    EXPECT_FALSE(overlay_change_breach(next, stored)) << "one step back";

    auto grown = next;
    // Two are added because next holds 101: one more would only return to the stored 102, while
    // 103 is larger.
    grown.saved.push_back({ "d", nullptr });
    grown.saved.push_back({ "e", nullptr });
    ASSERT_TRUE(overlay_change_breach(grown, stored));
    EXPECT_EQ(overlay_change_breach(grown, stored)->rule, Rule::SavedCrosshairs);
    // Going back to next undoes the crosshairs, so the notes alone are at fault: 100,009 + 2 =
    // 100,011 bytes, one more than stored.
    grown = next;
    grown.notes += "nn";
    ASSERT_TRUE(overlay_change_breach(grown, stored));
    EXPECT_EQ(overlay_change_breach(grown, stored)->rule, Rule::Notes);
    grown = next;
    // A new hotkey of 85 bytes is refused although the stored one has 90: being shorter does not
    // excuse it while it is past 80.
    grown.hotkey = std::string(85, 'K');
    ASSERT_TRUE(overlay_change_breach(grown, stored));
    EXPECT_EQ(overlay_change_breach(grown, stored)->rule, Rule::HotkeyLength);

    // From a record within the rules, one past a limit is refused.
    Overlay within;
    within.saved.assign(100, Saved {});
    auto over = within;
    over.saved.push_back({});
    EXPECT_TRUE(overlay_change_breach(over, within));
    // Reset first, or the 101st crosshair would cause the breach and the notes would go untested.
    over = within;
    over.notes = std::string(100'001, 'n');
    EXPECT_TRUE(overlay_change_breach(over, within));
}

} // namespace
