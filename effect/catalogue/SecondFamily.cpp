/*
 * Holds the shared base of a group of timed controllers and the helpers that play their sounds,
 * time their emissions and build their shapes. The three shape makers pass their mesh builder to
 * one template, which creates the effect, builds its mesh and then loads its texture.
 */
#include "effect/catalogue/SecondFamily.h"

#include <algorithm>

#include "effect/framework/EffectServices.h"

CCatalogueController::CCatalogueController(const D3DXVECTOR3& position, float size, bool playSounds)
    : CEffect(6, 0.0f, true), position(position), size(size), playSounds(playSounds ? 1 : 0) {}

void CCatalogueController::PlaySounds(std::initializer_list<const char*> names) const {
    // The flag silences this path alone; Catalogue_Sounds called directly does not look at it.
    if (playSounds) Catalogue_Sounds(names);
}

void Catalogue_Sound(const char* name) {
    Effect_PlaySound(name, 100);
}

void Catalogue_Sounds(std::initializer_list<const char*> names) {
    for (const char* name : names)
        Catalogue_Sound(name);
}

// The step begins at elapsed - dt. With elapsed 0.3, dt 0.1 and spacing 0.04, k = 2 happens at
// 0.28; a length of 0.25 would cap it at 0.25.
float Catalogue_EmitMoment(float elapsed, float dt, uint32_t k, float spacing, float length) {
    return std::min(elapsed - dt + static_cast<float>(k) * spacing, length);
}

namespace {

template <class Build>
CShapeEffect* MakeShape(const ShapeDesc& desc, float lifetime, int32_t layer, const char* texture,
                        Build build) {
    auto* shape = new (std::nothrow) CShapeEffect(desc, lifetime, layer);
    if (!shape) return nullptr;
    // The mesh comes first, so a failed build costs no texture load, and a null result means that
    // allocation or build failed.
    if (!build(shape->mesh)) {
        delete shape;
        return nullptr;
    }
    shape->LoadTexture(texture);
    return shape;
}

} // namespace

CShapeEffect* Catalogue_Tube(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                             int32_t rows, float topRadius, float bottomRadius, const char* texture) {
    return MakeShape(desc, lifetime, layer, texture, [&](CShapeMesh& mesh) {
        return mesh.BuildTube(columns, rows, topRadius, bottomRadius);
    });
}

CShapeEffect* Catalogue_SphereBand(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                                   int32_t rows, float angle0, float angle1, const char* texture) {
    return MakeShape(desc, lifetime, layer, texture,
                     [&](CShapeMesh& mesh) { return mesh.BuildSphereBand(columns, rows, angle0, angle1); });
}

CShapeEffect* Catalogue_Plane(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                              int32_t rows, const char* texture) {
    return MakeShape(desc, lifetime, layer, texture,
                     [&](CShapeMesh& mesh) { return mesh.BuildPlane(columns, rows); });
}
