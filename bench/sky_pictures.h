#pragma once

// The pictures the own-sky benchmarks make skies from: the first built-in sky's six faces drawn at
// a player's size with a little noise, as PNG files.

#include "gfx/image_codecs.h"
#include "gfx/sky_render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The six faces' PNG files, in the order of SKY_FACES. A failure to encode ends the benchmark.
inline std::vector<std::string> grainy_sky_pngs(std::uint32_t side)
{
    std::vector<std::string> files;
    std::uint32_t state = 2024;
    for (auto const& face : gfx::SKY_FACES) {
        auto picture = gfx::render_sky_face(gfx::SKY_PRESETS[0].sky, face.face, side);
        // A photograph's grain: without it the faces would compress and decode unlike a picture.
        for (auto& sample : picture.pixels) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<std::uint8_t>(std::clamp(int(sample) + int(state >> 29) - 3, 0, 255));
        }
        for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
            picture.pixels[i] = 255;
        auto png = gfx::encode_png(picture);
        if (!png) {
            std::fprintf(stderr, "sky pictures: %s\n", png.error().c_str());
            std::exit(1);
        }
        files.push_back(std::move(*png));
    }
    return files;
}

} // namespace bench
