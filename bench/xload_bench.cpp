// Reading a 50,000-triangle model (positions, normals, texture coordinates,
// one material) from its text and binary forms, plain and compressed.
#include <benchmark/benchmark.h>

#include "platform/d3dx9/xfile_model.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

Plat_XModel Grid() {
    constexpr int kW = 125, kH = 200; // 25,000 quads as 50,000 triangles
    Plat_XMesh m;
    m.name = "Grid";
    for (int z = 0; z <= kH; ++z)
        for (int x = 0; x <= kW; ++x) {
            m.positions.push_back({x * 0.5f, (x * z % 7) * 0.125f, z * 0.5f});
            m.normals.push_back({0, 1, 0});
            m.texCoords.push_back({x / float(kW), z / float(kH)});
        }
    for (int z = 0; z < kH; ++z)
        for (int x = 0; x < kW; ++x) {
            const DWORD a = DWORD(z * (kW + 1) + x), b = a + 1, c = a + kW + 1, d = c + 1;
            for (DWORD i : {a, c, b, b, c, d})
                m.faces.indices.push_back(i);
            m.faces.sizes.insert(m.faces.sizes.end(), {3, 3});
        }
    m.hasNormals = true;
    m.normalFaces = m.faces;
    m.hasMaterialList = true;
    m.materialCount = 1;
    m.faceMaterials.assign(m.faces.sizes.size(), 0);
    m.materials.resize(1);
    m.materials[0].textureFilename = "ground.bmp";
    Plat_XFrame f;
    f.name = "Root";
    f.meshes.push_back(std::move(m));
    Plat_XModel model;
    model.frames.push_back(std::move(f));
    return model;
}

void Load(benchmark::State& state, XEncoding encoding) {
    XWriterOptions options;
    options.encoding = encoding;
    const std::vector<std::uint8_t> file = WriteXFile(Grid(), options);
    for (auto _ : state) {
        Plat_XModel model;
        if (FAILED(Plat_XFileLoadModel(file.data(), file.size(), &model))) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model);
    }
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
