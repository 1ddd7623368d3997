// Software skinning of a 5,000-vertex mesh, as every drawn frame of a skinned
// model does it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/d3dx9/skin_info.h"

namespace {

struct Vertex {
    D3DXVECTOR3 pos, normal;
    float u, v;
};
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

void BM_UpdateSkinnedMesh(benchmark::State& state) {
    const DWORD vertices = 5000;
    const DWORD bones = static_cast<DWORD>(state.range(0));
    ID3DXSkinInfo* skin = nullptr;
    if (FAILED(D3DXCreateSkinInfoFVF(vertices, kFVF, bones, &skin))) {
        state.SkipWithError("no skin");
        return;
    }
    // Each vertex weighted by two neighbouring bones.
    for (DWORD b = 0; b < bones; ++b) {
        std::vector<DWORD> list;
        std::vector<float> weights;
        for (DWORD v = 0; v < vertices; ++v) {
            const DWORD first = v * bones / vertices;
            if (first == b || (first + 1) % bones == b) {
                list.push_back(v);
                weights.push_back(first == b ? 0.7f : 0.3f);
            }
        }
        skin->SetBoneInfluence(b, static_cast<DWORD>(list.size()), list.data(), weights.data());
    }
    std::vector<Vertex> source(vertices), target(vertices);
    for (DWORD v = 0; v < vertices; ++v)
        source[v] = {{std::sin(v * 0.1f), v * 0.01f, std::cos(v * 0.1f)}, {0, 1, 0}, 0, 0};
    std::vector<D3DXMATRIX> matrices(bones);
    float angle = 0;
    for (auto _ : state) {
        angle += 0.01f;
        for (DWORD b = 0; b < bones; ++b)
            D3DXMatrixRotationY(&matrices[b], angle * (b + 1));
        skin->UpdateSkinnedMesh(matrices.data(), nullptr, source.data(), target.data());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * vertices);
    skin->Release();
}
BENCHMARK(BM_UpdateSkinnedMesh)->Arg(2)->Arg(24)->Arg(64);

} // namespace
