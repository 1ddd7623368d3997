// Reading a binary .x model of 5,000 to 50,000 vertices (positions, normals,
// texture coordinates, one material) from a file, beside Assimp's ReadFile on
// the same file with no post-processing. The two alternate after warm-up;
// the counters give both medians and their ratio.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BesidePeer.h"
#include "bench/GridModel.h"
#include "platform/d3dx9/xfile_model.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

constexpr int kWarmUp = 3;

// About `vertices` vertices. The material names no texture: Assimp reads the
// terminator of a binary string as 16 bits.
Plat_XModel Grid(int vertices) {
    constexpr int kColumns = 99;
    return GridModel(kColumns, std::max(1, vertices / (kColumns + 1) - 1), "");
}

void BM_BinaryXBesideAssimp(benchmark::State& state) {
    XWriterOptions options;
    options.encoding = XEncoding::Binary;
    options.standardTemplates = false; // both readers know them
    const std::vector<std::uint8_t> image = WriteXFile(Grid(static_cast<int>(state.range(0))), options);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorin_xparse_" + std::to_string(getpid()) + ".x");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    size_t ourVertices = 0, theirVertices = 0;
    std::string failed;
    auto ours = [&] {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<char> bytes(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Plat_XModel model;
        if (FAILED(Plat_XFileLoadModel(bytes.data(), bytes.size(), &model)) || model.frames.empty() ||
            model.frames[0].meshes.empty())
            failed = "our reader failed";
        else
            ourVertices = model.frames[0].meshes[0].positions.size();
        benchmark::DoNotOptimize(model);
    };
    auto theirs = [&] {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path.string(), 0);
        if (!scene || scene->mNumMeshes == 0)
            failed = std::string("Assimp failed: ") + importer.GetErrorString();
        else
            theirVertices = scene->mMeshes[0]->mNumVertices;
        benchmark::DoNotOptimize(scene);
    };
    RunBesidePeer(
        state, kWarmUp, PeerClock::Thread, "ms", [] {}, ours, theirs);
    std::filesystem::remove(path);
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    state.counters["vertices"] = static_cast<double>(ourVertices);
    // Assimp gives every face corner its own vertex.
    state.counters["peer_vertices"] = static_cast<double>(theirVertices);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_BinaryXBesideAssimp)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace
