/*
 * Makes mods from picked files and built-in presets, then checks the reply, the stored record and
 * the files that arrive in the client. Inputs are written to a folder for picked files and handed
 * to create(), which turns a refusal into an object with an "error" member, so both outcomes can
 * be read the same way. A refused creation has to leave no folder in the store. Mods made from
 * picked files or presets are kept even without a client, while fonts and smooth textures are
 * built from the client's own files and are refused when it is absent.
 */
#include "mods/mod_create.h"

#include "gfx/block_compression.h"
#include "gfx/image_codecs.h"
#include "mods/mod_commands.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"
#include "mods/mods_fixture.h"
#include "mods/user_file_mods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gfx::RgbaImage;
using test::read_file;
using test::write_file;
using Faces = std::map<std::string, std::string>;
using Colour = std::array<std::uint8_t, 4>;

// A PNG of one colour; colours made of 0 and 255 survive BC1 exactly.
std::string png_of(std::uint32_t width, std::uint32_t height, Colour colour)
{
    auto png = gfx::encode_png(RgbaImage::filled(width, height, colour));
    EXPECT_TRUE(png);
    return png.value_or("");
}

// Copies the bytes in the machine's own order, which reads the little-endian fields of a DDS
// header correctly on a little-endian machine. A text that is too short gives 0, so a caller's
// comparison fails without reading past the end.
std::uint32_t u32_at(std::string const& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    if (bytes.size() >= offset + 4)
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The top-left pixel of a BC1 DDS texture's largest level.
Colour first_texel(std::string const& dds)
{
    // A DDS file starts with 4 bytes of magic and a header of 124, so the first block lies at 128,
    // and a BC1 block takes 8 bytes, which makes 136 the least size. The block decodes to 4 by 4
    // pixels of 4 bytes, 64 in all, with the top-left pixel first. A shorter file leaves the
    // zeros, that is transparent black, which none of the expected colours is.
    std::array<std::uint8_t, 64> block {};
    if (dds.size() >= 136)
        gfx::decode_block(reinterpret_cast<std::uint8_t const*>(dds.data()) + 128, gfx::BlockFormat::Bc1, block);
    return { block[0], block[1], block[2], block[3] };
}

std::string const ONE_MOD_APPLIED = R"({"applied":1,"restored":0,"errors":[]})";

class ModCreate : public test::ModsFixture {
protected:
    std::filesystem::path const picked = temp / "Picked";

    // The order of arguments differs from mod_create: the preset comes last here and second there,
    // so that calls without a preset can leave it out.
    nlohmann::ordered_json create(std::string_view kind, std::optional<std::string> path,
        std::optional<std::string> name = std::nullopt, std::optional<Faces> faces = std::nullopt,
        std::optional<std::string> preset = std::nullopt)
    {
        auto reply = mods::mod_create(kind, preset, path, name, faces);
        if (!reply)
            return { { "error", reply.error() } };
        return *reply;
    }

    // Every folder in the store, records or not: a failed creation must leave none.
    std::vector<std::string> mod_folders()
    {
        // The error code keeps a missing mods folder from throwing; the loop then has nothing to
        // visit and the list is empty, just as for an empty store.
        std::vector<std::string> names;
        std::error_code error;
        for (auto const& entry : std::filesystem::directory_iterator(data / "mods", error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    mods::Mod only_mod()
    {
        auto const listed = mods::list_mods();
        EXPECT_EQ(listed.size(), 1u);
        // The check above reports a wrong count but doesn't end the test, so the empty case
        // returns a blank record instead of calling front() on an empty list.
        return listed.empty() ? mods::Mod {} : listed.front();
    }

    Faces six_faces()
    {
        Faces faces;
        // The colours go with the keys below in order: ft red, bk green, lf blue, rt yellow, up
        // white and dn black. No two are alike, so a face that lands in the wrong slot shows up as
        // a wrong colour.
        Colour const colours[] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 0, 255 },
            { 255, 255, 255, 255 }, { 0, 0, 0, 255 } };
        int i = 0;
        for (std::string key : { "ft", "bk", "lf", "rt", "up", "dn" }) {
            auto const path = picked / (key + ".png");
            write_file(path, png_of(8, 8, colours[i++]));
            faces[key] = path.string();
        }
        return faces;
    }
};

TEST_F(ModCreate, RefusalsCreateNothing)
{
    write_file(picked / "real-png.jpg", png_of(4, 4, { 1, 2, 3, 255 }));
    write_file(picked / "notes.ogg", "just some text, not a sound");
    // An MP3 with an ID3 tag, and one that starts straight with a frame.
    write_file(picked / "tagged.ogg", std::string("ID3\x04\0\0\0\0\0\0", 10) + "frames");
    // A bare MP3 frame has no tag to be recognised by, so this file is refused for lacking the Ogg
    // signature and not for carrying another format's tag.
    write_file(picked / "frame.ogg", std::string("\xFF\xFB\x90\x64", 4) + "frame data");
    write_file(picked / "OggS.mp3", "Ogg");
    write_file(picked / "font.woff", "wOFF");
    auto five = six_faces();
    five.erase("dn");

    struct Case {
        char const* what;
        std::string kind;
        std::optional<std::string> path;
        std::optional<Faces> faces;
        std::string error;     // exact, or the start of it when `prefix`
        bool prefix = false;
    };
    // A path that was left out and an empty one give the same text. A sound shows it as it is, a
    // cursor puts its own words about the image in front.
    std::string const no_file = "No such file or directory (os error 2)";
    Case const cases[] = {
        { "kind in another case", "Pack", std::nullopt, std::nullopt, "Unknown mod type" },
        { "kind with a trailing blank", "font ", std::nullopt, std::nullopt, "Unknown mod type" },
        { "empty kind", "", std::nullopt, std::nullopt, "Unknown mod type" },
        { "sky without faces", "skybox-import", std::nullopt, std::nullopt, "Pick an image for all six sides." },
        { "sky with five faces", "skybox-import", std::nullopt, five, "Pick an image for all six sides." },
        { "sky with no faces", "skybox-import", std::nullopt, Faces {}, "Pick an image for all six sides." },
        { "sound, path left out", "sound", std::nullopt, std::nullopt, no_file },
        { "sound, empty path", "sound", "", std::nullopt, no_file },
        { "cursor, path left out", "cursor", std::nullopt, std::nullopt, "Couldn't read image: " + no_file },
        { "cursor, empty path", "cursor", "", std::nullopt, "Couldn't read image: " + no_file },
        { "font, path left out", "font", std::nullopt, std::nullopt, "Fonts have to be .ttf or .otf files." },
        { "WOFF font", "font", (picked / "font.woff").string(), std::nullopt, "Fonts have to be .ttf or .otf files." },
        { "PNG named .jpg", "cursor", (picked / "real-png.jpg").string(), std::nullopt, "Couldn't read image: ", true },
        { "text named .ogg", "sound", (picked / "notes.ogg").string(), std::nullopt,
            "The death sound has to be an .ogg file." },
        { "MP3 with a tag named .ogg", "sound", (picked / "tagged.ogg").string(), std::nullopt,
            "The death sound has to be an .ogg file." },
        { "bare MP3 frame named .ogg", "sound", (picked / "frame.ogg").string(), std::nullopt,
            "The death sound has to be an .ogg file." },
        { "three of the four bytes", "sound", (picked / "OggS.mp3").string(), std::nullopt,
            "The death sound has to be an .ogg file." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The name is always left out here, so a refusal can't be due to it.
        auto const reply = create(c.kind, c.path, std::nullopt, c.faces);
        ASSERT_TRUE(reply.contains("error")) << reply.dump();
        auto const error = reply["error"].get<std::string>();
        if (c.prefix) {
            EXPECT_TRUE(error.starts_with(c.error)) << error;
            EXPECT_GT(error.size(), c.error.size()) << "the codec's own text follows";
        } else {
            EXPECT_EQ(error, c.error);
        }
        // Checked after each case and not only at the end, so that a leftover folder is blamed on
        // the case that made it.
        EXPECT_TRUE(mod_folders().empty());
    }
    expect_stock_client();
}

TEST_F(ModCreate, SkyFromSixPicturesBecomesSixDdsFacesInTheirSlots)
{
    auto faces = six_faces();
    // One side from a 2048 × 512 picture: stretched to the square like the others.
    write_file(picked / "wide.png", png_of(2048, 512, { 255, 0, 255, 255 }));
    faces["up"] = (picked / "wide.png").string();
    // A key outside the six is passed over without opening its path. That file doesn't exist, so
    // reading it would make the whole creation fail.
    faces["extra"] = "ignored.png";

    EXPECT_EQ(create("skybox-import", std::nullopt, " My sky ", faces).dump(),
        R"({"applied":6,"restored":0,"errors":[]})");
    auto const mod = only_mod();
    // The blanks around the name are kept on creation, whereas mod_rename trims them.
    EXPECT_EQ(mod.name, " My sky ");
    EXPECT_EQ(mod.kind, "skybox");
    EXPECT_EQ(mod.preset, "");
    EXPECT_TRUE(mod.enabled);

    // These are the colours of six_faces() except for "up", which is magenta here because the wide
    // picture took its place.
    std::map<std::string, Colour> const expected {
        { "ft", { 255, 0, 0, 255 } },
        { "bk", { 0, 255, 0, 255 } },
        { "lf", { 0, 0, 255, 255 } },
        { "rt", { 255, 255, 0, 255 } },
        { "up", { 255, 0, 255, 255 } },
        { "dn", { 0, 0, 0, 255 } },
    };
    for (auto const& [key, colour] : expected) {
        SCOPED_TRACE(key);
        auto const face = client_file("PlatformContent/pc/textures/sky/sky512_" + key + ".tex");
        EXPECT_TRUE(face.starts_with("DDS "));
        // In a DDS file the height is at offset 12 and the width at 16. Faces are 1024 on a side
        // whether they come from 8 by 8 pixels or from 2048 by 512; the 512 in the file names says
        // nothing about their size.
        EXPECT_EQ(u32_at(face, 12), 1024u) << "height";
        EXPECT_EQ(u32_at(face, 16), 1024u) << "width";
        EXPECT_EQ(first_texel(face), colour);
    }
}

TEST_F(ModCreate, SkyTellsItsFacesDoneOneToSixOnItsOwnThread)
{
    auto const faces = six_faces();
    std::vector<std::pair<std::size_t, std::size_t>> told;
    std::vector<std::thread::id> threads;
    // Progress is told during the call and on the caller's thread, so the two lists need no lock
    // and are complete once the call returns. A callback that is slow would hold up the creation
    // in the same way.
    auto const reply = mods::mod_create(
        "skybox-import", std::nullopt, std::nullopt, std::nullopt, faces, [&](std::size_t done, std::size_t total) {
            told.emplace_back(done, total);
            threads.push_back(std::this_thread::get_id());
        });
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"applied":6,"restored":0,"errors":[]})");
    EXPECT_EQ(told,
        (std::vector<std::pair<std::size_t, std::size_t>> {
            { 1, 6 }, { 2, 6 }, { 3, 6 }, { 4, 6 }, { 5, 6 }, { 6, 6 } }));
    EXPECT_EQ(threads, std::vector<std::thread::id>(6, std::this_thread::get_id()));
}

TEST(CustomSkyName, FallsBackOnlyForBlankNames)
{
    struct Case {
        std::optional<std::string> name;
        std::string expected;
    };
    // A name counts as blank if it holds nothing but white space, which includes the ideographic
    // space U+3000 and the no-break space U+00A0. Any other name is returned untouched, with the
    // blanks at its ends.
    Case const cases[] = {
        { std::nullopt, "Custom sky" },
        { "", "Custom sky" },
        { "   ", "Custom sky" },
        { "\t\u3000\u00A0\n", "Custom sky" },
        { " Dusk ", " Dusk " },
        { "\u200B", "\u200B" }, // a zero-width space is not white space
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.value_or("(left out)"));
        EXPECT_EQ(mods::custom_sky_name(c.name), c.expected);
    }
}

TEST_F(ModCreate, UnreadableSkyFaceLeavesNoFolderBehind)
{
    auto faces = six_faces();
    write_file(picked / "broken.png", "not a png");
    // Five faces are fine and one is not, so this shows that the good ones leave nothing behind
    // either: the mod is made whole or not at all.
    faces["bk"] = (picked / "broken.png").string();
    auto const reply = create("skybox-import", std::nullopt, std::nullopt, faces);
    ASSERT_TRUE(reply.contains("error"));
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Couldn't read image: ")) << reply.dump();
    EXPECT_TRUE(mod_folders().empty());
    expect_stock_client();
}

TEST_F(ModCreate, CursorPictureIsNamedByItsStemAndScaledTo64)
{
    // Only the last extension is cut off, which turns "arrow.final.PNG" into "arrow.final", and
    // its capitals don't matter.
    write_file(picked / "arrow.final.PNG", png_of(300, 100, { 0, 255, 0, 255 }));
    EXPECT_EQ(create("cursor", (picked / "arrow.final.PNG").string()).dump(),
        R"({"applied":2,"restored":0,"errors":[]})");
    auto const mod = only_mod();
    EXPECT_EQ(mod.name, "arrow.final (cursor)");
    EXPECT_EQ(mod.kind, "cursor");
    for (std::string file : { "ArrowCursor.png", "ArrowFarCursor.png" }) {
        SCOPED_TRACE(file);
        auto const image = gfx::decode_image(
            client_file("content/textures/Cursors/KeyboardMouse/" + file), gfx::ImageFormat::Png);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, 64u);
        EXPECT_EQ(image->height, 64u);
        // The source is three times as wide as it is high. Scaled in proportion it would leave
        // part of the square empty, so 64 by 64 pixels of pure green show that it is stretched.
        EXPECT_EQ(image->pixels, RgbaImage::filled(64, 64, { 0, 255, 0, 255 }).pixels);
    }
}

TEST_F(ModCreate, FontReplacesTheFileAndPointsEveryFamilyAtIt)
{
    auto const families = version / "content" / "fonts" / "families";
    // Three kinds of face in one family: one that already names a font, one without an assetId and
    // a null. Each has to come out as an object that points at the new font.
    write_file(families / "Arial.json",
        R"({"name":"Arial","faces":[{"name":"Regular","weight":400,"assetId":"rbxasset://fonts/arial.ttf"},)"
        R"({"style":"italic","name":"Italic"},null]})");
    // A family without faces has nothing to redirect, but it is still rewritten and counted, so
    // its bytes change to the indented form below.
    write_file(families / "Empty.json", R"({"name":"Empty","faces":[]})");
    // Files the font mod cannot or need not edit stay the client's own.
    std::map<std::string, std::string> const left_alone {
        { "NoFaces.json", R"({"name":"NoFaces"})" },
        { "NullFaces.json", R"({"faces":null})" },
        { "Null.json", "null" },
        { "Latin1.json", "{\"name\":\"Caf\xE9\",\"faces\":[{}]}" },
        { "Broken.json", R"({"faces":[{}])" },
        { "Numbers.json", R"({"faces":[1]})" },
    };
    for (auto const& [name, bytes] : left_alone)
        write_file(families / name, bytes);
    // A folder whose name ends like a family file must be passed over and must not make the
    // creation fail.
    std::filesystem::create_directories(families / "Folder.json");
    write_file(picked / "Comic Neue.TTF", "font bytes");

    // The 3 applied files are the font itself, Arial.json and Empty.json. None of the files left
    // alone is counted.
    EXPECT_EQ(create("font", (picked / "Comic Neue.TTF").string()).dump(),
        R"({"applied":3,"restored":0,"errors":[]})");
    auto const mod = only_mod();
    EXPECT_EQ(mod.name, "Comic Neue (font)");
    EXPECT_EQ(mod.kind, "font");
    // The font is stored under one fixed name whatever the picked file was called, so the families
    // can point at a path known beforehand.
    EXPECT_EQ(client_file("content/fonts/VaskFont.ttf"), "font bytes");
    // Members in byte order of their names, two-space indentation, every face on the one file.
    EXPECT_EQ(client_file("content/fonts/families/Arial.json"), R"({
  "faces": [
    {
      "assetId": "rbxasset://fonts/VaskFont.ttf",
      "name": "Regular",
      "weight": 400
    },
    {
      "assetId": "rbxasset://fonts/VaskFont.ttf",
      "name": "Italic",
      "style": "italic"
    },
    {
      "assetId": "rbxasset://fonts/VaskFont.ttf"
    }
  ],
  "name": "Arial"
})");
    EXPECT_EQ(client_file("content/fonts/families/Empty.json"), "{\n  \"faces\": [],\n  \"name\": \"Empty\"\n}");
    for (auto const& [name, bytes] : left_alone) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client_file("content/fonts/families/" + name), bytes);
        // An unchanged file in the client isn't enough: the mod must not hold a copy either, or it
        // would go on replacing the client's own.
        EXPECT_FALSE(std::filesystem::exists(data / "mods" / mod.id / "files/content/fonts/families" / name));
    }
}

TEST_F(ModCreate, FontRefusesFamiliesNestedOrGrownFarBeyondTheClientsOwnAndFast)
{
    auto const families = version / "content" / "fonts" / "families";
    write_file(picked / "Plain.ttf", "ttf bytes");
    // A family whose one face holds `depth` - 3 arrays inside each other, the innermost `zeros`.
    auto const nested = [](std::size_t depth, std::size_t zeros = 0) {
        // The outer object, the list of faces and the face itself are the first three levels, so
        // nested(17) writes 14 arrays inside each other. A depth below 3 would wrap around in the
        // unsigned subtraction.
        std::string inner;
        for (std::size_t i = 0; i < zeros; ++i)
            inner += i ? ",0" : "0";
        return R"({"name":"N","faces":[{"pad":)" + std::string(depth - 3, '[') + inner + std::string(depth - 3, ']')
            + "}]}";
    };
    std::string const deep = "The font family file Deep.json in Roblox's content/fonts/families is nested more than 16 "
                             "levels deep, so it can't be rewritten.";
    struct Case {
        std::string what;
        std::map<std::string, std::string> files;
        std::optional<std::string> refusal; // none: the font is made
    };
    // The size limit is for the rewritten text of the families together. A zero inside 14 levels
    // takes 28 blanks, the digit, a comma and a line break, 31 bytes in all, so 400,000 of them
    // make about 12.4 MB. One such file stays under 16 MB and two don't.
    Case const cases[] = {
        { "10 KB nested 5,000 deep", { { "Deep.json", nested(5'000) } }, deep },
        { "1 MB nested 500,000 deep", { { "Deep.json", nested(500'000) } }, deep },
        { "one level past the client's", { { "Deep.json", nested(17) } }, deep },
        { "sixteen levels", { { "Deep.json", nested(16) } }, std::nullopt },
        // Each 0.8 MB file, 14 levels deep, grows to about 12 MB indented.
        { "grown past 16 MB", { { "A.json", nested(14, 400'000) }, { "B.json", nested(14, 400'000) } },
            "The font family files in Roblox's content/fonts/families are too large to rewrite (more than 16 MB in "
            "all)." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the families of the case before, which would otherwise be read along with this
        // one's and change the outcome.
        std::filesystem::remove_all(families);
        for (auto const& [name, bytes] : c.files)
            write_file(families / name, bytes);
        auto const start = std::chrono::steady_clock::now();
        auto const reply = create("font", (picked / "Plain.ttf").string());
        auto const took = std::chrono::steady_clock::now() - start;
        if (c.refusal) {
            // The dump is cut to 200 characters so that a failure doesn't print megabytes.
            EXPECT_EQ(reply.value("error", ""), *c.refusal) << reply.dump().substr(0, 200);
            EXPECT_TRUE(mod_folders().empty());
            EXPECT_FALSE(client_has("content/fonts/VaskFont.ttf"));
            for (auto const& [name, bytes] : c.files)
                EXPECT_EQ(client_file("content/fonts/families/" + name), bytes);
            // The time limit is for the nesting refusals, which have one file each. Even 500,000
            // levels must be turned down quickly; the case with two large files has real work to
            // do and isn't timed.
            if (c.files.size() == 1) {
                EXPECT_LT(took, std::chrono::seconds(2));
            }
        } else {
            // The font and the one family file make 2. Sixteen levels are the most that is
            // accepted.
            EXPECT_EQ(reply.dump(), R"({"applied":2,"restored":0,"errors":[]})");
            EXPECT_NE(client_file("content/fonts/families/Deep.json").find("rbxasset://fonts/VaskFont.ttf"),
                std::string::npos);
            // The later cases expect an empty store and a client without the font, so the mod made
            // here is deleted, which also puts the client's files back, and its removed copy is
            // cleared away.
            EXPECT_TRUE(mods::mod_delete(only_mod().id));
            std::filesystem::remove_all(data / "removed-mods");
        }
    }
}

TEST_F(ModCreate, FontNeedsAClientWithFamiliesAndCreatesNothingWithout)
{
    write_file(picked / "Plain.otf", "otf bytes");
    auto const reply = create("font", (picked / "Plain.otf").string());
    // The fixture's client has no families folder at first, which is a refusal of its own and not
    // the same as a missing client. Once the client is gone too, the answer below names that
    // instead.
    EXPECT_EQ(reply.value("error", ""),
        "Roblox's content/fonts/families folder is missing, so there are no font families to point at the font.")
        << reply.dump();
    EXPECT_TRUE(mod_folders().empty());

    std::filesystem::remove_all(local);
    EXPECT_EQ(create("font", (picked / "Plain.otf").string()).value("error", ""), "Roblox isn't installed.");
    EXPECT_EQ(create("smooth", std::nullopt).value("error", ""), "Roblox isn't installed.");
    EXPECT_TRUE(mod_folders().empty());
}

TEST_F(ModCreate, SoundIsKnownByItsBytesNotItsName)
{
    // The length is given because the text holds a zero byte; without it the string would end
    // after "OggS". Those four bytes are what makes the file a sound here, despite its .mp3 name.
    std::string const ogg = std::string("OggS\0\x02", 6) + "vorbis";
    write_file(picked / "oof.mp3", ogg);
    EXPECT_EQ(create("sound", (picked / "oof.mp3").string()).dump(), ONE_MOD_APPLIED);
    auto const mod = only_mod();
    EXPECT_EQ(mod.name, "oof (death sound)");
    EXPECT_EQ(mod.kind, "sound");
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), ogg);
    // The client's own sound was saved before it was replaced, so it can be put back later.
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");
}

// Every kind but those made of the client's own files is made and kept, switched on, without the
// client; the answer says it isn't installed. Its files reach the client once it is back.
TEST_F(ModCreate, WithoutAClientModsAreMadeKeptOnAndAppliedOnceItIsBack)
{
    write_file(picked / "oof.ogg", std::string("OggS\0\x02", 6));
    write_file(picked / "arrow.png", png_of(8, 8, { 255, 0, 0, 255 }));
    write_file(picked / "Retro" / "content" / "a.png", "a");
    auto const away = local.string() + ".away";
    std::filesystem::rename(local, away);
    // The kind asked for and the kind stored differ: "cursor-preset" and "cursor" both make a
    // "cursor" mod, and so share the rule that one of them is on at a time.
    struct Case {
        char const* kind;
        std::optional<std::string> path;
        std::optional<std::string> preset;
        char const* mod_kind;
        char const* name;
    };
    Case const cases[] = {
        { "cursor-preset", std::nullopt, "dot", "cursor", "Dot cursor" },
        { "skybox-preset", std::nullopt, "lunar", "skybox", "Lunar sky" },
        { "skybox-import", std::nullopt, std::nullopt, "skybox", "Custom sky" },
        { "cursor", (picked / "arrow.png").string(), std::nullopt, "cursor", "arrow (cursor)" },
        { "sound", (picked / "oof.ogg").string(), std::nullopt, "sound", "oof (death sound)" },
        { "pack", (picked / "Retro").string(), std::nullopt, "pack", "Retro" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        // Only the imported sky needs six pictures; the other kinds get none.
        auto const faces = std::string_view(c.kind) == "skybox-import" ? std::optional(six_faces()) : std::nullopt;
        EXPECT_EQ(create(c.kind, c.path, std::nullopt, faces, c.preset).value("error", ""), "Roblox isn't installed.");
        auto const listed = mods::list_mods();
        // The reply is an error and so gives no id, which leaves the name as the way to find the
        // new mod.
        auto const made = std::ranges::find(listed, std::string(c.name), &mods::Mod::name);
        ASSERT_NE(made, listed.end());
        EXPECT_EQ(made->kind, c.mod_kind);
        EXPECT_TRUE(made->enabled);
    }
    EXPECT_EQ(create("Cursor", std::nullopt).value("error", ""), "Unknown mod type");
    // Fonts and smooth textures are made from the client's own files: refused, nothing of them kept.
    write_file(picked / "Comic.ttf", "font bytes");
    // Taken before the two refusals and compared after them, since the store already holds the
    // mods made above and can't be expected to be empty.
    auto const folders = mod_folders();
    EXPECT_EQ(create("font", (picked / "Comic.ttf").string()).value("error", ""), "Roblox isn't installed.");
    EXPECT_EQ(create("smooth", std::nullopt).value("error", ""), "Roblox isn't installed.");
    EXPECT_EQ(mod_folders(), folders);
    // As with a client, the newest of an exclusive kind is the one on.
    std::map<std::string, bool> enabled;
    for (auto const& mod : mods::list_mods())
        enabled[mod.name] = mod.enabled;
    // The imported sky came after the lunar one and the picture cursor after the dot, so the
    // earlier of each pair is off. The sound and the pack have no rival and stay on.
    EXPECT_EQ(enabled, (std::map<std::string, bool> { { "Dot cursor", false }, { "Lunar sky", false },
                           { "Custom sky", true }, { "arrow (cursor)", true }, { "oof (death sound)", true },
                           { "Retro", true } }));

    // The client comes back as it was, with none of these mods' files in it, and a single apply
    // brings in what the enabled ones want.
    std::filesystem::rename(away, local);
    EXPECT_TRUE(mods::apply_pending_change());
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), std::string("OggS\0\x02", 6));
    EXPECT_EQ(client_file("content/a.png"), "a");
    // Red is the front face of the imported sky, so the enabled sky reached the client and not the
    // lunar one made before it.
    EXPECT_EQ(first_texel(client_file("PlatformContent/pc/textures/sky/sky512_ft.tex")), (Colour { 255, 0, 0, 255 }));
    EXPECT_TRUE(client_has("content/textures/Cursors/KeyboardMouse/ArrowCursor.png"));
}

} // namespace
