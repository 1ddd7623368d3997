// Software skinning of a 5,000-vertex mesh, as every drawn frame of a skinned
// model does it; and the same mesh with 24 bones beside a plain loop of the
// same arithmetic, and beside the floor: the loop without the divide by w,
// which affine bones (all of a posed skeleton's) never need. Each pair
// alternates after warm-up and must give the same vertices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/BesidePeer.h"
#include "platform/d3dx9/skin_info.h"

namespace {

// Times UpdateSkinnedMesh alone at several bone counts, then beside PlainSkinning, a hand-written
// loop over the same influences, matrices and source vertices. SkinningBesideLoop sets up both
// sides and lets RunBesidePeer alternate them; its template flag decides whether the loop divides
// by w. Each new pair gets a new pose, and the results of the pair before are compared byte for
// byte first. A mismatch turns the run into an error instead of a timing.
struct Vertex {
    D3DXVECTOR3 pos, normal;
    float u, v;
};
// Must describe Vertex exactly, in this order: position, normal, one pair of texture coordinates,
// 32 bytes in all.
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
            // Splits the vertices into even runs, one per bone: with 24 bones, vertex 300 gives
            // 7200 / 5000 = 1, so it follows bones 1 and 2. The remainder below wraps the last
            // run's second bone round to bone 0.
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
        // Posing is inside the timed loop, so each turn also pays for one rotation matrix per
        // bone.
        for (DWORD b = 0; b < bones; ++b)
            D3DXMatrixRotationY(&matrices[b], angle * (b + 1));
        skin->UpdateSkinnedMesh(matrices.data(), nullptr, source.data(), target.data());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * vertices);
    skin->Release();
}
BENCHMARK(BM_UpdateSkinnedMesh)->Arg(2)->Arg(24)->Arg(64);

// The influences as plain arrays, bone by bone.
struct Influences {
    std::vector<std::vector<DWORD>> vertices;
    std::vector<std::vector<float>> weights;
};

// What skinning computes, written as directly as it goes: the vertices copied,
// each bone's transform of position (divided by w, unless left out) and normal
// added in with its weight, and the sums stored over the touched vertices.
template <bool DivideByW>
void PlainSkinning(const Influences& in, const D3DXMATRIX* bones, const Vertex* src, Vertex* dst, DWORD count,
                   std::vector<D3DXVECTOR3>& pos, std::vector<D3DXVECTOR3>& nrm, std::vector<BYTE>& touched) {
    // Copying first brings over the texture coordinates and leaves vertices without a bone as they
    // were in the source.
    std::memcpy(dst, src, count * sizeof(Vertex));
    // The sums are added to below, so they must start from zero on each call. The caller owns
    // these arrays and sizes them to count; reusing them keeps allocation out of the timing.
    std::fill(pos.begin(), pos.end(), D3DXVECTOR3(0, 0, 0));
    std::fill(nrm.begin(), nrm.end(), D3DXVECTOR3(0, 0, 0));
    std::fill(touched.begin(), touched.end(), 0);
    for (size_t b = 0; b < in.vertices.size(); ++b) {
        const D3DXMATRIX m = bones[b];
        for (size_t i = 0; i < in.vertices[b].size(); ++i) {
            const DWORD v = in.vertices[b][i];
            const float w = in.weights[b][i];
            const D3DXVECTOR3 p = src[v].pos, n = src[v].normal;
            // Row vector times matrix, with the translation in the fourth row.
            const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
            const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
            const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
            if constexpr (DivideByW) {
                // For an affine matrix the fourth column is 0, 0, 0, 1, so h is exactly 1 and the
                // division changes no bit. That is why both variants can be held to the same
                // result.
                const float h = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
                pos[v].x += x / h * w;
                pos[v].y += y / h * w;
                pos[v].z += z / h * w;
            } else {
                pos[v].x += x * w;
                pos[v].y += y * w;
                pos[v].z += z * w;
            }
            // Normals take the upper 3x3 part only, as a translation must not move a direction.
            // The sum is not brought back to unit length.
            nrm[v].x += (n.x * m._11 + n.y * m._21 + n.z * m._31) * w;
            nrm[v].y += (n.x * m._12 + n.y * m._22 + n.z * m._32) * w;
            nrm[v].z += (n.x * m._13 + n.y * m._23 + n.z * m._33) * w;
            touched[v] = 1;
        }
    }
    // Without the flag, a vertex that no bone touches would be overwritten with zeros.
    for (DWORD v = 0; v < count; ++v)
        if (touched[v]) {
            dst[v].pos = pos[v];
            dst[v].normal = nrm[v];
        }
}

template <bool DivideByW> void SkinningBesideLoop(benchmark::State& state) {
    const DWORD vertices = 5000, bones = 24;
    ID3DXSkinInfo* skin = nullptr;
    if (FAILED(D3DXCreateSkinInfoFVF(vertices, kFVF, bones, &skin))) {
        state.SkipWithError("no skin");
        return;
    }
    Influences in;
    in.vertices.resize(bones);
    in.weights.resize(bones);
    // Fills the same 0.7 and 0.3 split as above, but by vertex: vertex 208 still starts at bone 0,
    // 209 at bone 1, and 4999 pairs bone 23 with bone 0.
    for (DWORD v = 0; v < vertices; ++v) {
        const DWORD first = v * bones / vertices;
        in.vertices[first].push_back(v);
        in.weights[first].push_back(0.7f);
        in.vertices[(first + 1) % bones].push_back(v);
        in.weights[(first + 1) % bones].push_back(0.3f);
    }
    // The skin is given the very arrays the plain loop reads, so the two cannot differ in their
    // weights.
    for (DWORD b = 0; b < bones; ++b)
        skin->SetBoneInfluence(b, static_cast<DWORD>(in.vertices[b].size()), in.vertices[b].data(),
                               in.weights[b].data());
    std::vector<Vertex> source(vertices), ours(vertices), theirs(vertices);
    for (DWORD v = 0; v < vertices; ++v)
        source[v] = {{std::sin(v * 0.1f), v * 0.01f, std::cos(v * 0.1f)}, {0, 1, 0}, 0, 0};
    std::vector<D3DXVECTOR3> pos(vertices), nrm(vertices);
    std::vector<BYTE> touched(vertices);
    std::vector<D3DXMATRIX> matrices(bones);
    float angle = 0;
    // A turn about y plus a lift of 0.1 per bone. It must stay affine, or the variant without the
    // divide would no longer match.
    auto pose = [&] {
        angle += 0.01f;
        for (DWORD b = 0; b < bones; ++b) {
            D3DXMatrixRotationY(&matrices[b], angle * (b + 1));
            matrices[b]._42 = 0.1f * b;
        }
    };
    // No separate matrices are passed for the normals; the plain loop uses the bone matrices for
    // them, and the comparison covers normals too.
    auto runOurs = [&] { skin->UpdateSkinnedMesh(matrices.data(), nullptr, source.data(), ours.data()); };
    auto runTheirs = [&] {
        PlainSkinning<DivideByW>(in, matrices.data(), source.data(), theirs.data(), vertices, pos, nrm,
                                 touched);
    };
    bool same = true;
    bool compare = false;
    // Has to run between pairs, never between the two halves of one: a new pose in the middle
    // would make the outputs differ. The first call has no earlier pair to compare.
    auto setUp = [&] {
        // The pair before must have given the same vertices.
        if (compare) same = same && std::memcmp(ours.data(), theirs.data(), vertices * sizeof(Vertex)) == 0;
        compare = true;
        pose();
    };
    RunBesidePeer(state, 20, PeerClock::Thread, "us", setUp, runOurs, runTheirs);
    // Called once more to compare the last pair, which no later setup would reach.
    setUp();
    skin->Release();
    if (!same) {
        state.SkipWithError("the plain loop and the skin disagree");
        return;
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
void BM_SkinningBesidePlainLoop(benchmark::State& state) {
    SkinningBesideLoop<true>(state);
}
BENCHMARK(BM_SkinningBesidePlainLoop)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The matrices from pose are affine, so leaving out the divide still yields the same vertices.
void BM_SkinningBesideAffineFloor(benchmark::State& state) {
    SkinningBesideLoop<false>(state);
}
BENCHMARK(BM_SkinningBesideAffineFloor)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
