// A built-in sky's six 1024 × 1024 faces from nothing to DDS, stage by stage: drawing the faces,
// encoding them (BC1 with the full mipmap chain), and both one face after another as a skybox mod
// makes them. Both stages use every core; run under `taskset -c 0` for the one-core figures.
//
//   build/release/bench/sky_faces --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "gfx/dds_writer.h"
#include "gfx/sky_render.h"

#include <benchmark/benchmark.h>

namespace {

gfx::Sky sky_of(benchmark::State const& state)
{
    return gfx::SKY_PRESETS[static_cast<std::size_t>(state.range(0))].sky;
}

void name_presets(benchmark::internal::Benchmark* bench)
{
    for (std::size_t i = 0; i < gfx::SKY_PRESETS.size(); ++i)
        bench->Arg(static_cast<std::int64_t>(i));
}

void generate(benchmark::State& state)
{
    state.SetLabel(std::string(gfx::SKY_PRESETS[static_cast<std::size_t>(state.range(0))].id));
    for (auto _ : state) {
        for (auto const& face : gfx::SKY_FACES) {
            auto image = gfx::render_sky_face(sky_of(state), face.face);
            benchmark::DoNotOptimize(image.pixels.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 6 * gfx::SKY_FACE_SIDE * gfx::SKY_FACE_SIDE);
}

void encode(benchmark::State& state)
{
    state.SetLabel(std::string(gfx::SKY_PRESETS[static_cast<std::size_t>(state.range(0))].id));
    std::vector<gfx::RgbaImage> faces;
    for (auto const& face : gfx::SKY_FACES)
        faces.push_back(gfx::render_sky_face(sky_of(state), face.face));
    for (auto _ : state) {
        for (auto const& face : faces) {
            auto bytes = gfx::write_dds(face);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void whole(benchmark::State& state)
{
    state.SetLabel(std::string(gfx::SKY_PRESETS[static_cast<std::size_t>(state.range(0))].id));
    for (auto _ : state) {
        for (auto const& face : gfx::SKY_FACES) {
            auto bytes = gfx::write_dds(gfx::render_sky_face(sky_of(state), face.face));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void previews(benchmark::State& state)
{
    for (auto _ : state) {
        for (auto const& preset : gfx::SKY_PRESETS) {
            auto image = gfx::render_sky_preview(preset.sky);
            benchmark::DoNotOptimize(image.pixels.data());
        }
    }
}

} // namespace

BENCHMARK(generate)->Apply(name_presets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(whole)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(previews)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
