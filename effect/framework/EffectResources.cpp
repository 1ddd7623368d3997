/*
 * Owns what an effect loads and fades its models. The resource list keeps the reference each
 * successful load hands it and releases them together. EffectModel shares or loads a CXModel,
 * records its bounds, and on a change of alpha walks the subsets to apply the band to each mesh
 * container. Load has to come before the alpha is set: it begins with Release, which puts the band
 * back to opaque, and without a model a band is only stored.
 */
#include "effect/framework/EffectResources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DMesh.h"
#include "engine/graphics/D3DObject.h"
#include "engine/graphics/D3DTexture.h"
#include "field/XModel.h"

EffectResourceList::~EffectResourceList() {
    Clear();
}

void EffectResourceList::AddTexture(const char* name, EffectDivisor divisor) {
    D3DTexture* texture = nullptr;
    // The slot's reference passes straight to the list, so no AddRef is needed; a null name or a
    // failed load appends nothing.
    if (name && Effect_LoadTextureFile(&texture, File_MakePath(PATH_BMP_EFFECT, name), divisor))
        textures.push_back(texture);
}

void EffectResourceList::AddMesh(const char* name, const char* cacheName) {
    D3DObject* mesh = nullptr;
    if (Effect_LoadMesh(&mesh, name, cacheName)) meshes.push_back(mesh);
}

void EffectResourceList::Clear() {
    for (D3DTexture* texture : textures)
        texture->Release();
    // Emptied after the releases, so a second Clear, or the destructor after one, releases nothing
    // twice.
    textures.clear();
    for (D3DObject* mesh : meshes)
        mesh->Release();
    meshes.clear();
}

EffectModel::~EffectModel() {
    Release();
}

void EffectModel::Release() {
    if (model) model->Release();
    model = nullptr;
    // The band goes back to opaque with the model, so the next model does not inherit it in the
    // comparison SetAlphaBand makes.
    alphaTop = alphaBottom = 1.0f;
    alphaEasing = nullptr;
}

void EffectModel::SetAlpha(float alpha) {
    SetAlphaBand(alpha, alpha, nullptr);
}

void EffectModel::SetAlphaBand(float top, float bottom, EaseFn easing) {
    if (top == alphaTop && bottom == alphaBottom && easing == alphaEasing) return;
    alphaTop = top;
    alphaBottom = bottom;
    alphaEasing = easing;
    if (!model) return;
    struct Walk {
        const EffectModel* self;
        std::set<D3DMesh*> done;
    } walk{this, {}};
    model->ForEachSubset(
        [](void* user, D3DFrame*, D3DMesh* container, XSubset*) -> int {
            auto* w = static_cast<Walk*>(user);
            // Several subsets can lead to the same container; the set lets the band be applied
            // once for each, as one pass already covers all its vertices.
            if (container && w->done.insert(container).second) MeshAlphaBand_Apply(container, *w->self);
            return 1;
        },
        &walk);
}

namespace {

uint32_t AlphaByte(float x) {
    // Written as a negation so that NaN also gives 0. Fractions are cut off: 0.5 x 255 = 127.5
    // becomes 127.
    if (!(x > 0)) return 0;
    return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
}

// The container's mesh with a diffuse colour in each vertex (opaque white
// where it had none); null when no copy could be made.
ID3DXMesh* WithVertexColour(D3DMesh* container) {
    // A reference to the pointer itself, so that the copy made below can take the place of
    // whichever mesh holds the source vertices.
    ID3DXMesh*& slot = container->pSkinInfo && container->UnskinnedMesh ? container->UnskinnedMesh
                                                                        : container->MeshData.pMesh;
    ID3DXMesh* mesh = slot;
    if (!mesh) return nullptr;
    const DWORD fvf = mesh->GetFVF();
    if (fvf & D3DFVF_DIFFUSE) return mesh;
    ID3DXMesh* copy = nullptr;
    if (FAILED(mesh->CloneMeshFVF(mesh->GetOptions(), fvf | D3DFVF_DIFFUSE, D3DApp ? D3DApp->Device : nullptr,
                                  &copy)) ||
        !copy)
        return nullptr;
    BYTE* vertices = nullptr;
    if (SUCCEEDED(copy->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)))) {
        const DWORD n = copy->GetNumVertices(), stride = copy->GetNumBytesPerVertex();
        const DWORD at = D3D_VertexColorOffset(copy->GetFVF());
        const DWORD white = 0xFFFFFFFF;
        for (DWORD v = 0; v < n; ++v)
            std::memcpy(vertices + v * stride + at, &white, 4);
        copy->UnlockVertexBuffer();
    }
    // The old mesh is let go only once the copy exists; on the failure path above the container
    // still has its mesh. The slot takes over the copy's one reference.
    mesh->Release();
    slot = copy;
    // Colours saved from the old mesh no longer apply; an empty list makes MeshAlphaBand_Apply
    // save them again from the copy.
    container->SavedColors.Resize(0);
    container->Alpha = 255;
    return copy;
}

} // namespace

void MeshAlphaBand_Apply(D3DMesh* container, const EffectModel& model) {
    if (!container) return;
    // Without an easing the bottom value is ignored and the container takes one alpha.
    if (!model.alphaEasing) {
        container->SetAlpha(static_cast<int>(AlphaByte(model.alphaTop * 255.0f)));
        return;
    }
    ID3DXMesh* mesh = WithVertexColour(container);
    if (!mesh) return;
    // Alpha 255 saves the colours the band scales.
    if (container->SavedColors.Count == 0) {
        // A stored value other than 255 makes the call below count as a change.
        container->Alpha = 0;
        container->SetAlpha(255);
    }
    BYTE* vertices = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)))) return;
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD at = D3D_VertexColorOffset(mesh->GetFVF());
    // Bounded by both counts, so neither the vertex buffer nor the saved colours are read past
    // their end.
    const DWORD n = std::min<DWORD>(mesh->GetNumVertices(), container->SavedColors.Count);
    const float lo = model.boundsMin.y, span = model.boundsMax.y - model.boundsMin.y;
    for (DWORD v = 0; v < n; ++v) {
        float y = 0;
        // An FVF vertex starts with its position, so y lies 4 bytes in, after x.
        std::memcpy(&y, vertices + v * stride + 4, sizeof y);
        // A model with no height has no band to run through; all its vertices take t = 0.
        const float t = span > 0 ? (y - lo) / span : 0.0f;
        const float f = std::clamp(
            model.alphaBottom + model.alphaEasing(t) * (model.alphaTop - model.alphaBottom), 0.0f, 1.0f);
        const DWORD saved = *container->SavedColors.At(v);
        // Scales the saved alpha, not the one now in the vertex, so repeated bands do not
        // compound: saved alpha 200 with f 0.5 gives 100 each time. Red, green and blue are kept.
        const DWORD colour = AlphaByte(static_cast<float>(saved >> 24) * f) << 24 | (saved & 0x00FFFFFF);
        std::memcpy(vertices + v * stride + at, &colour, 4);
    }
    mesh->UnlockVertexBuffer();
    // No single alpha: the next one asked for is applied whatever it is.
    container->Alpha = 0x100;
}

bool EffectModel::Load(const char* name) {
    const std::string path =
        std::string(File_MakePath(PATH_ROOT, "")) + "mesh\\effect\\" + (name ? name : "") + ".x";
    Release();
    if (CXModel* shared = CXModel::Find(path.c_str())) {
        // The shared model needs a reference of its own, since Release gives one back whether the
        // model was found or loaded here.
        shared->AddRef();
        model = shared;
    } else {
        CXModel* fresh = new (std::nothrow) CXModel();
        if (!fresh) return false;
        if (fresh->Load(path.c_str(), nullptr, nullptr))
            model = fresh;
        else
            fresh->Release();
    }
    // When no model was obtained, the bounds keep their former values.
    if (model) model->GetBounds(&boundsMin, &boundsMax);
    return model != nullptr;
}
