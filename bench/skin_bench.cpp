// One frame of a skinned, animated model of 5,000 vertices as the game runs
// it: the animation controller advanced, the frame matrices combined, and the
// mesh skinned in software (D3DObject::Render on the null device, whose draw
// calls cost next to nothing). The advance alone is measured beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/NullDevice.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Generates a skinned, animated sheet and times its animation and drawing. SkinnedSheet builds the
// model in memory; Scene writes it out as a binary X file, loads it back through D3D_LoadObject
// and starts its animation, so the benchmarks run on an object that came through the loader. One
// benchmark advances and renders each turn, the other only advances. A scene whose object is null
// failed somewhere in setup, and both benchmarks check for that first.
constexpr int kColumns = 50, kRows = 100; // 5,000 vertices

// A sheet standing on a chain of bones, each one unit above its parent and
// bending about z over the period; every vertex is weighted by the two bones
// nearest its height.
Plat_XModel SkinnedSheet(int bones) {
    Plat_XMesh m;
    m.name = "Sheet";
    // The sheet reaches from Bone0 at height 0 to the last bone at bones - 1.
    const float height = static_cast<float>(bones - 1);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            m.positions.push_back({c / float(kColumns - 1) - 0.5f, height * r / float(kRows - 1), 0});
            m.normals.push_back({0, 0, -1});
        }
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c) {
            // The quad's corners: at row 0, column 0 they are 0, 1, 50 and 51, giving triangles 0,
            // 50, 1 and 1, 50, 51.
            const DWORD a = DWORD(r * kColumns + c), b = a + 1, d = a + kColumns, e = d + 1;
            for (DWORD i : {a, d, b, b, d, e})
                m.faces.indices.push_back(i);
            m.faces.sizes.insert(m.faces.sizes.end(), {3, 3});
        }
    m.hasNormals = true;
    m.normalFaces = m.faces;
    m.hasSkinHeader = true;
    m.maxSkinWeightsPerVertex = 2;
    m.maxSkinWeightsPerFace = 4;
    m.bones = static_cast<WORD>(bones);
    m.skinWeights.resize(static_cast<size_t>(bones));
    for (int b = 0; b < bones; ++b) {
        m.skinWeights[b].transformNodeName = "Bone" + std::to_string(b);
        // Takes a vertex from the sheet's space into the bone's own: bone b rests at height b, so
        // the offset moves down by b.
        D3DXMatrixTranslation(&m.skinWeights[b].matrixOffset, 0, -float(b), 0);
    }
    for (DWORD v = 0; v < m.positions.size(); ++v) {
        const float y = m.positions[v].y;
        // The top row has y = bones - 1, where low + 1 would pass the last bone; the clamp gives
        // it weights 0 and 1 instead. Elsewhere y = 3.25 gives Bone3 0.75 and Bone4 0.25. This
        // needs at least two bones.
        const int low = std::min(static_cast<int>(y), bones - 2);
        const float up = y - static_cast<float>(low);
        m.skinWeights[low].vertexIndices.push_back(v);
        m.skinWeights[low].weights.push_back(1 - up);
        m.skinWeights[low + 1].vertexIndices.push_back(v);
        m.skinWeights[low + 1].weights.push_back(up);
    }

    Plat_XModel model;
    Plat_XAnimationSet sway;
    sway.name = "Sway";
    // Bones are nested: Bone0 holds the sheet, each next bone is a child.
    Plat_XFrame chain;
    // Runs from the tip down because each frame stores a copy of its child, which must be complete
    // by then. After the loop chain is Bone0.
    for (int b = bones - 1; b >= 0; --b) {
        Plat_XFrame f;
        f.name = "Bone" + std::to_string(b);
        if (b > 0) D3DXMatrixTranslation(&f.transform, 0, 1, 0);
        if (b + 1 < bones) f.children.push_back(chain);
        chain = f;
        Plat_XAnimation a;
        a.frameName = f.name;
        D3DXMATRIX turn, move;
        D3DXMatrixTranslation(&move, 0, b > 0 ? 1.0f : 0.0f, 0);
        for (DWORD t : {0u, 50u, 100u}) {
            // 0.0628 * 100 is about one full circle, so the key at tick 100 matches the one at 0
            // and the loop has no jump. Bone1, for example, turns by about 0.044, -0.044 and 0.044
            // radians.
            D3DXMatrixRotationZ(&turn, 0.15f * std::sin(t * 0.0628f + b * 0.3f));
            D3DXMATRIX key;
            // Turn first, then move: the bone bends about its own joint. The move is part of the
            // key because a matrix key replaces the frame's whole transform.
            D3DXMatrixMultiply(&key, &turn, &move);
            a.matrixKeys.push_back({t, key});
        }
        sway.animations.push_back(a);
    }
    chain.meshes.push_back(std::move(m));
    model.frames.push_back(std::move(chain));
    model.animationSets.push_back(std::move(sway));
    model.ticksPerSecond = 100;
    return model;
}

struct Scene {
    ArchiveFolders folders{"skin_bench"};
    D3DObject* object = nullptr;

    explicit Scene(int bones) {
        if (!Fixture_CreateNullDevice(640, 480)) return;
        XWriterOptions options;
        options.encoding = XEncoding::Binary;
        const std::vector<std::uint8_t> file = WriteXFile(SkinnedSheet(bones), options);
        folders.Put("model/sheet.x", file);
        if (FAILED(D3D_LoadObject((folders.Prog() + "model\\sheet.x").c_str(), &object, D3DXMESH_MANAGED)) ||
            FAILED(object->SetAnimation(0u, 0))) {
            if (object) object->Release();
            object = nullptr;
        }
    }
    ~Scene() {
        // The object goes before D3D_DestroyAll takes down the device side.
        if (object) object->Release();
        D3D_DestroyAll();
    }
};

void BM_SkinnedObjectFrame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    if (!scene.object) {
        state.SkipWithError("model did not load");
        return;
    }
    auto* mesh = static_cast<D3DMesh*>(scene.object->RootFrame->pMeshContainer);
    D3DApp->Device->BeginScene();
    for (auto _ : state) {
        scene.object->Advance(1.0 / 60);
        if (FAILED(scene.object->Render(0))) {
            state.SkipWithError("render failed");
            // Leaves by break, not return, so that EndScene still closes the scene.
            break;
        }
    }
    D3DApp->Device->EndScene();
    state.SetItemsProcessed(state.iterations() * mesh->MeshData.pMesh->GetNumVertices());
    state.counters["vertices"] = mesh->MeshData.pMesh->GetNumVertices();
}
BENCHMARK(BM_SkinnedObjectFrame)->Arg(2)->Arg(24)->Arg(64)->Unit(benchmark::kMicrosecond);

// Set against BM_SkinnedObjectFrame at the same bone count, the difference is what Render costs.
void BM_AdvanceOnly(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    if (!scene.object) {
        state.SkipWithError("model did not load");
        return;
    }
    for (auto _ : state)
        scene.object->Advance(1.0 / 60);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdvanceOnly)->Arg(24)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
