// Reading a 50,000-triangle model (positions, normals, texture coordinates,
// one material) from its text and binary forms, plain and compressed.
#include <benchmark/benchmark.h>

#include "bench/GridModel.h"
#include "platform/d3dx9/xfile_model.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

Plat_XModel Grid() {
    return GridModel(125, 200, "ground.bmp"); // 25,000 quads as 50,000 triangles
}

// The file image is written once before the timed loop, so encoding and any packing cost nothing
// in the result. Each pass parses into a fresh model, whose construction and destruction are timed
// along with the load.
void Load(benchmark::State& state, XEncoding encoding) {
    XWriterOptions options;
    options.encoding = encoding;
    const std::vector<std::uint8_t> file = WriteXFile(Grid(), options);
    for (auto _ : state) {
        Plat_XModel model;
        if (FAILED(Plat_XFileLoadModel(file.data(), file.size(), &model))) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model);
    }
    // The rate counts bytes of the encoded file, not of the model read from it. A compressed form
    // can therefore show a lower rate for the same load time; compare the times, and use
    // file_bytes to see how far the sizes differ.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_XLoadText(benchmark::State& s) {
    Load(s, XEncoding::Text);
}
void BM_XLoadBinary(benchmark::State& s) {
    Load(s, XEncoding::Binary);
}
void BM_XLoadTextCompressed(benchmark::State& s) {
    Load(s, XEncoding::TextCompressed);
}
void BM_XLoadBinaryCompressed(benchmark::State& s) {
    Load(s, XEncoding::BinaryCompressed);
}

BENCHMARK(BM_XLoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XLoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XLoadTextCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XLoadBinaryCompressed)->Unit(benchmark::kMillisecond);

} // namespace
