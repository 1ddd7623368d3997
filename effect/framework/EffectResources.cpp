#include "effect/framework/EffectResources.h"

#include <new>
#include <string>

#include "engine/data/PathKind.h"
#include "engine/graphics/D3DObject.h"
#include "engine/graphics/D3DTexture.h"
#include "field/XModel.h"

EffectResourceList::~EffectResourceList() {
    Clear();
}

void EffectResourceList::AddTexture(const char* name, EffectDivisor divisor) {
    D3DTexture* texture = nullptr;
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
}

bool EffectModel::Load(const char* name) {
    const std::string path =
        std::string(File_MakePath(PATH_ROOT, "")) + "mesh\\effect\\" + (name ? name : "") + ".x";
    Release();
    if (CXModel* shared = CXModel::Find(path.c_str())) {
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
    if (model) model->GetBounds(&boundsMin, &boundsMax);
    return model != nullptr;
}
