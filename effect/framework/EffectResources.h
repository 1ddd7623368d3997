// What one owner loaded, given back at once: the textures and meshes of an
// effect (and the battle-wide list), and the holder of an extended model of
// the effect mesh folder with its bounds.
#pragma once

#include <vector>

#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectTrack.h"
#include "platform/d3dx9/math.h"

class CXModel;
class D3DMesh;
class D3DObject;
class D3DTexture;

class EffectResourceList {
  public:
    EffectResourceList() = default;
    ~EffectResourceList();
    EffectResourceList(const EffectResourceList&) = delete;
    EffectResourceList& operator=(const EffectResourceList&) = delete;

    // The named picture of the effect folder, shared with other users of the
    // file, under the divisor of the mode; appended when it loaded.
    void AddTexture(const char* name, EffectDivisor divisor);
    // A live mesh of the cache name shared, else loaded (see Effect_LoadMesh);
    // appended when there is one.
    void AddMesh(const char* name, const char* cacheName);
    void Clear();

    const std::vector<D3DTexture*>& Textures() const { return textures; }
    const std::vector<D3DObject*>& Meshes() const { return meshes; }

  private:
    std::vector<D3DTexture*> textures; // one reference each, in load order
    std::vector<D3DObject*> meshes;
};

class EffectModel {
  public:
    EffectModel() = default;
    ~EffectModel();
    EffectModel(const EffectModel&) = delete;
    EffectModel& operator=(const EffectModel&) = delete;

    // "mesh\effect\<name>.x" of the program folder, shared with a live model
    // of that path; whether a model is held.
    bool Load(const char* name);
    void Release();

    // The alpha of the whole model, 0..1.
    void SetAlpha(float alpha);
    // A vertex's alpha factor runs from bottom at the bounding box's lowest
    // y to top at its highest, through the easing; without one the top holds
    // everywhere. Nothing happens when the band is the one already set.
    void SetAlphaBand(float top, float bottom, EaseFn easing);

    CXModel* model = nullptr;
    D3DXVECTOR3 boundsMin{0, 0, 0};
    D3DXVECTOR3 boundsMax{0, 0, 0};
    float alphaTop = 1.0f;
    float alphaBottom = 1.0f;
    EaseFn alphaEasing = nullptr;
};

// The model's alpha band on one of its mesh containers; a container whose
// vertices carry no colour gets a copy of its mesh that does.
void MeshAlphaBand_Apply(D3DMesh* container, const EffectModel& model);
