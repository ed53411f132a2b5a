/*
 * Table-driven tests for the functions that read one named argument of a command out of its
 * payload. Each row pairs a JSON text with the value it must give or with the cause it must be
 * refused for, and check_table runs the rows through one reader, comparing error texts in full.
 * Rows hold only the inner cause; the outer wording comes from app::invalid_args_message, which
 * the first test pins with a literal, so a change of that wording shows up there. The last test
 * leaves the tables and gives every reader a raw bytes payload.
 */
#include "app/arguments.h"

#include "invoke_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using test::payload;

// One table row. An empty `value` means failure is expected, which matters when T is itself an
// optional: `Value {}` fills the outer optional with an empty inner one and expects success with
// nothing read, while a bare `{}` leaves the outer one empty and expects `cause`.
template<class T>
struct Case {
    // Both views own nothing, so the text behind them must outlive the table; literals and the
    // namespace-level MISSING_ACCENT do.
    std::string_view payload;
    std::optional<T> value; // the value read, or nothing when `cause` is expected
    std::string_view cause = {};
};

// Runs one table through a reader: each row gives the value or the cause inside the outer
// argument message.
template<class T, class Reader>
void check_table(std::string_view command, std::string_view argument, Reader read, std::vector<Case<T>> const& cases)
{
    // The asserts below return from this function, so a row that succeeds or fails against
    // expectation ends its table, while a merely different value or text lets the later rows run.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload);
        auto result = read(command, argument, payload(c.payload));
        if (c.value) {
            // The error is streamed only when the assertion fails, so error() is not called on a
            // result that holds a value.
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, *c.value);
        } else {
            ASSERT_FALSE(result.has_value());
            // Compares the whole message and not just the cause, so a reader that names the wrong
            // command or argument fails too.
            EXPECT_EQ(result.error(), app::invalid_args_message(command, argument, c.cause));
        }
    }
}

// Reduces results of different T to one type, so that the bytes test can keep the outcome of every
// reader in a single array. Nothing means the reader accepted the payload.
template<class T>
std::optional<std::string> error_of(app::Arg<T> const& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

std::string const MISSING_ACCENT = "command set_accent missing required key accent";

TEST(Arguments, OuterMessageNamesArgumentThenCommandThenCause)
{
    // Uses a literal instead of invalid_args_message: the tables build their expected text with
    // that function and could not notice a change in it.
    auto result = app::read_text_arg("set_accent", "accent", payload("{}"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
        "invalid args `accent` for command `set_accent`: command set_accent missing required key accent");
}

TEST(Arguments, Text)
{
    // Keys match exactly, so another case or a trailing space counts as missing, and so does a
    // payload that is no object at all. An empty string is a value, unknown members are ignored,
    // and of two equal keys the last one wins.
    check_table<std::string>("set_accent", "accent", app::read_text_arg,
        {
            { R"({"accent":"#8b5cf6"})", "#8b5cf6" },
            { R"({"accent":""})", "" },
            { R"({})", {}, MISSING_ACCENT },
            { R"({"Accent":"#8b5cf6"})", {}, MISSING_ACCENT },
            { R"({"accent ":"#8b5cf6"})", {}, MISSING_ACCENT },
            { R"({"accent":null})", {}, "invalid type: null, expected a string" },
            { R"({"accent":5})", {}, "invalid type: integer `5`, expected a string" },
            { R"({"accent":-5})", {}, "invalid type: integer `-5`, expected a string" },
            { R"({"accent":1.5})", {}, "invalid type: floating point `1.5`, expected a string" },
            { R"({"accent":true})", {}, "invalid type: boolean `true`, expected a string" },
            { R"({"accent":["#8b5cf6"]})", {}, "invalid type: sequence, expected a string" },
            { R"({"accent":{}})", {}, "invalid type: map, expected a string" },
            { R"({"accent":"x","extra":1,"other":[null]})", "x" },
            { R"({"accent":"first","accent":"last"})", "last" },
            { R"(["#8b5cf6"])", {}, MISSING_ACCENT },
            { R"("#8b5cf6")", {}, MISSING_ACCENT },
            { R"(null)", {}, MISSING_ACCENT },
        });
}

TEST(Arguments, TextOrNull)
{
    using Value = std::optional<std::string>;
    // Absent and null both read as nothing. A misspelt key such as `Target`, or a payload of 7, is
    // therefore accepted silently here, where read_text_arg reports a missing key. A value of the
    // wrong type is still an error.
    check_table<Value>("launch", "target", app::read_text_or_null_arg,
        {
            { R"({})", Value {} },
            { R"({"target":null})", Value {} },
            { R"({"target":null,"extra":1})", Value {} },
            { R"({"target":"1818"})", Value { "1818" } },
            { R"({"Target":"1818"})", Value {} },
            { R"({"target":5})", {}, "invalid type: integer `5`, expected a string" },
            { R"({"target":false})", {}, "invalid type: boolean `false`, expected a string" },
            { R"({"target":["x"]})", {}, "invalid type: sequence, expected a string" },
            { R"(7)", Value {} },
        });
}

TEST(Arguments, TrueOrFalse)
{
    std::string_view const missing = "command set_handler missing required key enabled";
    // Nothing is converted to a boolean: 1, 0.0 and the text "true" are all refused. Null is a
    // type error, distinct from a missing key.
    check_table<bool>("set_handler", "enabled", app::read_bool_arg,
        {
            { R"({"enabled":true})", true },
            { R"({"enabled":false})", false },
            { R"({})", {}, missing },
            { R"({"Enabled":true})", {}, missing },
            { R"({"enabled":null})", {}, "invalid type: null, expected a boolean" },
            { R"({"enabled":1})", {}, "invalid type: integer `1`, expected a boolean" },
            { R"({"enabled":0.0})", {}, "invalid type: floating point `0.0`, expected a boolean" },
            { R"({"enabled":"true"})", {}, "invalid type: string \"true\", expected a boolean" },
            { R"({"enabled":[true]})", {}, "invalid type: sequence, expected a boolean" },
        });
}

TEST(Arguments, Unsigned64)
{
    std::string_view const missing = "command toggle_favourite missing required key universeId";
    // The wording separates two failures. -1 is an integer out of range, hence "invalid value";
    // 1.0 and 1e3 are floating point whatever their amount, hence "invalid type". The largest u64,
    // 18446744073709551615, is read exactly, but one more no longer fits an integer, is taken as
    // floating point and appears rounded as 18446744073709552000.0.
    check_table<std::uint64_t>("toggle_favourite", "universeId", app::read_u64_arg,
        {
            { R"({"universeId":0})", 0 },
            { R"({"universeId":1818})", 1818 },
            { R"({"universeId":18446744073709551615})", 18446744073709551615ull },
            { R"({})", {}, missing },
            { R"({"universeid":1818})", {}, missing },
            { R"({"universeId":null})", {}, "invalid type: null, expected u64" },
            { R"({"universeId":-1})", {}, "invalid value: integer `-1`, expected u64" },
            { R"({"universeId":1.5})", {}, "invalid type: floating point `1.5`, expected u64" },
            { R"({"universeId":1.0})", {}, "invalid type: floating point `1.0`, expected u64" },
            { R"({"universeId":1e3})", {}, "invalid type: floating point `1000.0`, expected u64" },
            { R"({"universeId":"1818"})", {}, "invalid type: string \"1818\", expected u64" },
            { R"({"universeId":18446744073709551616})", {},
                "invalid type: floating point `18446744073709552000.0`, expected u64" },
            { R"({"universeId":true})", {}, "invalid type: boolean `true`, expected u64" },
            { R"({"universeId":[1818]})", {}, "invalid type: sequence, expected u64" },
        });
}

TEST(Arguments, Unsigned32OrNull)
{
    using Value = std::optional<std::uint32_t>;
    // Zero is a real value, kept apart from the absent or null cap. 4294967295 is the last
    // accepted number; 4294967296 up to the largest u64 are still integers and give "invalid
    // value", and only beyond that does the number turn into floating point and the error into
    // "invalid type".
    check_table<Value>("perf_fps", "cap", app::read_u32_or_null_arg,
        {
            { R"({})", Value {} },
            { R"({"cap":null})", Value {} },
            { R"({"cap":0})", Value { 0 } },
            { R"({"cap":4294967295})", Value { 4294967295u } },
            { R"({"cap":4294967296})", {}, "invalid value: integer `4294967296`, expected u32" },
            { R"({"cap":18446744073709551615})", {}, "invalid value: integer `18446744073709551615`, expected u32" },
            { R"({"cap":18446744073709551616})", {},
                "invalid type: floating point `18446744073709552000.0`, expected u32" },
            { R"({"cap":-1})", {}, "invalid value: integer `-1`, expected u32" },
            { R"({"cap":60.5})", {}, "invalid type: floating point `60.5`, expected u32" },
            { R"({"cap":"60"})", {}, "invalid type: string \"60\", expected u32" },
            { R"({"cap":[60]})", {}, "invalid type: sequence, expected u32" },
        });
}

TEST(Arguments, ListOfTexts)
{
    using Value = std::vector<std::string>;
    std::string_view const missing = "command perf_session missing required key closeApps";
    // An empty list is a value, but a missing or null one is an error. One bad element refuses the
    // whole list, and the cause then speaks of the element (expected a string) instead of the list
    // (expected a sequence), without giving its position.
    check_table<Value>("perf_session", "closeApps", app::read_text_list_arg,
        {
            { R"({"closeApps":[]})", Value {} },
            { R"({"closeApps":["Discord.exe","chrome.exe"]})", Value { "Discord.exe", "chrome.exe" } },
            { R"({})", {}, missing },
            { R"({"closeapps":[]})", {}, missing },
            { R"({"closeApps":null})", {}, "invalid type: null, expected a sequence" },
            { R"({"closeApps":"Discord.exe"})", {}, "invalid type: string \"Discord.exe\", expected a sequence" },
            { R"({"closeApps":{}})", {}, "invalid type: map, expected a sequence" },
            { R"({"closeApps":["a",1]})", {}, "invalid type: integer `1`, expected a string" },
            { R"({"closeApps":["a",null]})", {}, "invalid type: null, expected a string" },
        });
}

TEST(Arguments, WidthAndHeightOrNull)
{
    using Value = std::optional<core::Resolution>;
    // The value must be an array of exactly two u32 numbers; an object with width and height is
    // refused. Too few and too many elements are worded differently: one element gives "expected a
    // tuple of size 2", three give "expected fewer elements in array". The reader sets no limits
    // of its own on the size, so 0 and 4294967295 both pass.
    check_table<Value>("perf_session", "resolution", app::read_size_or_null_arg,
        {
            { R"({})", Value {} },
            { R"({"resolution":null})", Value {} },
            { R"({"resolution":[1920,1080]})", Value { core::Resolution { 1920, 1080 } } },
            { R"({"resolution":[0,4294967295]})", Value { core::Resolution { 0, 4294967295u } } },
            { R"({"resolution":[1920]})", {}, "invalid length 1, expected a tuple of size 2" },
            { R"({"resolution":[]})", {}, "invalid length 0, expected a tuple of size 2" },
            { R"({"resolution":[1920,1080,60]})", {}, "invalid length 3, expected fewer elements in array" },
            { R"({"resolution":["1920",1080]})", {}, "invalid type: string \"1920\", expected u32" },
            { R"({"resolution":[1920,-1]})", {}, "invalid value: integer `-1`, expected u32" },
            { R"({"resolution":[1920.5,1080]})", {}, "invalid type: floating point `1920.5`, expected u32" },
            { R"({"resolution":[4294967296,1080]})", {}, "invalid value: integer `4294967296`, expected u32" },
            { R"({"resolution":[null,1080]})", {}, "invalid type: null, expected u32" },
            { R"({"resolution":1920})", {}, "invalid type: integer `1920`, expected a tuple of size 2" },
            { R"({"resolution":{"width":1920,"height":1080}})", {}, "invalid type: map, expected a tuple of size 2" },
        });
}

TEST(Arguments, ObjectOfTexts)
{
    using Value = std::map<std::string, std::string>;
    std::string_view const missing = "command perf_set_flags missing required key flags";
    // Repeated members are settled before the values are checked: in `{"A":1,"A":"repeated"}` the
    // number is already replaced when the check comes, so the object is accepted. Numbers are not
    // turned into text, so a flag of 2 is refused where "2" would be read.
    check_table<Value>("perf_set_flags", "flags", app::read_text_object_arg,
        {
            { R"({"flags":{}})", Value {} },
            { R"({"flags":{"DFIntTaskSchedulerTargetFps":"144","FFlagDebugGraphicsPreferVulkan":"True"}})",
                Value { { "DFIntTaskSchedulerTargetFps", "144" }, { "FFlagDebugGraphicsPreferVulkan", "True" } } },
            { R"({"flags":{"A":1,"A":"repeated"}})", Value { { "A", "repeated" } } },
            { R"({})", {}, missing },
            { R"({"Flags":{}})", {}, missing },
            { R"({"flags":null})", {}, "invalid type: null, expected a map" },
            { R"({"flags":[]})", {}, "invalid type: sequence, expected a map" },
            { R"({"flags":"A=1"})", {}, "invalid type: string \"A=1\", expected a map" },
            { R"({"flags":{"A":"1","B":2}})", {}, "invalid type: integer `2`, expected a string" },
            // Members are checked in key order, as the front end's reader keeps them.
            { R"({"flags":{"b":1,"a":true}})", {}, "invalid type: boolean `true`, expected a string" },
        });
}

TEST(Arguments, ObjectOfTextsOrNull)
{
    using Value = std::optional<std::map<std::string, std::string>>;
    // Only the object as a whole may be null or absent. Once it is there, its members follow the
    // strict rule, and a null face is an error.
    check_table<Value>("mod_create", "faces", app::read_text_object_or_null_arg,
        {
            { R"({"kind":"skybox"})", Value {} },
            { R"({"faces":null})", Value {} },
            { R"({"faces":{"px":"a.png"}})", Value { std::map<std::string, std::string> { { "px", "a.png" } } } },
            { R"({"faces":5})", {}, "invalid type: integer `5`, expected a map" },
            { R"({"faces":{"px":null}})", {}, "invalid type: null, expected a string" },
        });
}

TEST(Arguments, OverlayRecord)
{
    // Starts from the defaults because the second row sends only `enabled` and `notes` and must
    // give this same record: fields left out take their default values, and unknown ones are
    // ignored.
    auto stored = core::default_overlay();
    stored.enabled = true;
    stored.notes = "hi";
    std::string_view const missing = "command overlay_set missing required key overlay";
    // Unlike the text and flag objects, where the last of two equal keys wins, a repeated field of
    // this record is refused. A wrong type inside the record is reported for the field, not for
    // the struct.
    check_table<core::Overlay>("overlay_set", "overlay", app::read_overlay_arg,
        {
            { R"({"overlay":{"enabled":true,"crosshair":null,"saved":[],"hotkey":"Ctrl+Shift+B","notes":"hi"}})",
                stored },
            { R"({"overlay":{"enabled":true,"notes":"hi","unknown":1}})", stored },
            { R"({})", {}, missing },
            { R"({"Overlay":{}})", {}, missing },
            { R"({"overlay":null})", {}, "invalid type: null, expected struct Overlay" },
            { R"({"overlay":5})", {}, "invalid type: integer `5`, expected struct Overlay" },
            { R"({"overlay":"x"})", {}, "invalid type: string \"x\", expected struct Overlay" },
            { R"({"overlay":{"enabled":"yes"}})", {}, "invalid type: string \"yes\", expected a boolean" },
            { R"({"overlay":{"enabled":true,"enabled":false}})", {}, "duplicate field `enabled`" },
        });
}

TEST(Arguments, RawBytesPayloadRefusesEveryKind)
{
    // The kind of payload is refused before any key is looked for, so even the readers that take a
    // missing key as nothing must fail here.
    app::Payload const bytes = shell::RawBytes { 0x7B, 0x7D };
    // Builds the full expected message for a row; only the command and the argument differ between
    // readers.
    auto cause = [](std::string_view command, std::string_view argument) {
        return app::invalid_args_message(command, argument,
            "command " + std::string(command) + " expected a value for key " + std::string(argument)
                + " but the IPC call used a bytes payload");
    };
    struct Row {
        std::string_view command, argument;
        std::optional<std::string> error;
    };
    // The names are written twice in each row, once for the expected message and once for the
    // call, and must agree. A new reader needs its own row here to be covered.
    Row const rows[] = {
        { "set_accent", "accent", error_of(app::read_text_arg("set_accent", "accent", bytes)) },
        { "launch", "target", error_of(app::read_text_or_null_arg("launch", "target", bytes)) },
        { "set_handler", "enabled", error_of(app::read_bool_arg("set_handler", "enabled", bytes)) },
        { "toggle_favourite", "universeId", error_of(app::read_u64_arg("toggle_favourite", "universeId", bytes)) },
        { "perf_fps", "cap", error_of(app::read_u32_or_null_arg("perf_fps", "cap", bytes)) },
        { "perf_session", "closeApps", error_of(app::read_text_list_arg("perf_session", "closeApps", bytes)) },
        { "perf_session", "resolution", error_of(app::read_size_or_null_arg("perf_session", "resolution", bytes)) },
        { "perf_set_flags", "flags", error_of(app::read_text_object_arg("perf_set_flags", "flags", bytes)) },
        { "mod_create", "faces", error_of(app::read_text_object_or_null_arg("mod_create", "faces", bytes)) },
        { "overlay_set", "overlay", error_of(app::read_overlay_arg("overlay_set", "overlay", bytes)) },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.argument);
        // Compares the optional itself with the text, so a reader that accepted the bytes shows up
        // as a mismatch and no empty optional is dereferenced.
        EXPECT_EQ(row.error, cause(row.command, row.argument));
    }
}

} // namespace
