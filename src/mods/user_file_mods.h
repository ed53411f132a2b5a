#pragma once

#include "mods/apply_engine.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Mods made from files the user chose: a sky from six pictures, a cursor picture, a font and a
// death sound. Each checks and reads its input before it starts a mod, writes the mod's files,
// then installs and applies it; the answer is the apply's report. Any thread; they block for
// the file work and the apply.
namespace mods {

// The name of a sky made from pictures: the name asked for, untouched, when it holds anything
// but white space (as Unicode defines it); otherwise "Custom sky".
[[nodiscard]] std::string custom_sky_name(std::optional<std::string> const& asked);

// Told how far a mod's making has come: `done` of `total` steps, called with done = 1, 2, … in
// that order, from the thread that makes the mod.
using StepsDone = std::function<void(std::size_t done, std::size_t total)>;

// "skybox-import": each face's picture scaled to 1024 × 1024 and stored as a DDS texture, under
// `custom_sky_name`. "Pick an image for all six sides." before anything is made when a face is
// missing; a face that cannot be read or written ends it, and the unfinished mod is removed.
// `faces_done` (may be empty) hears how far the six faces have come, 1 to 6 of 6, each step a
// sixth of their work (reading, decoding, scaling and encoding) done.
[[nodiscard]] std::expected<ApplyReport, std::string> create_sky_from_images(std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces, StepsDone const& faces_done = {});

// "cursor": the picture scaled to 64 × 64 as both arrow cursors, named "<file stem> (cursor)".
[[nodiscard]] std::expected<ApplyReport, std::string> create_cursor_from_image(std::string const& path);

// "font": a .ttf or .otf font as the client's one font, with every font family of the newest
// client rewritten to point all of its faces at it. Refused before anything is made for another
// extension ("Fonts have to be .ttf or .otf files.") or with no client ("Roblox isn't
// installed."). Family files that cannot be read, are not UTF-8 JSON or cannot be edited are
// left out of the mod; a client without a family folder, a family file nested deeper than any of
// the client's, or families too large to rewrite refuse it with a message saying so.
[[nodiscard]] std::expected<ApplyReport, std::string> create_font_mod(std::string const& path);

// "sound": the file as the client's death sound. Only Ogg data is taken, known by its first
// bytes "OggS" whatever the file is called ("The death sound has to be an .ogg file.").
[[nodiscard]] std::expected<ApplyReport, std::string> create_sound_mod(std::string const& path);

} // namespace mods
