// What the controllers of the second catalogue family share: each is a small
// CEffect on layer 6 (updated, never drawn) that runs a fixed timeline and
// spawns primitives, copies its launch point, measures what it spawns by a
// size taken from the launch scale, and plays its one-off sounds only for
// the dispatcher's last launch, so a spell over several targets is heard
// once. Also the helpers of their timelines: launching, sounds, the moment
// of each emission inside a long step, and the tube and sphere-band shapes
// that end a controller when their mesh cannot be built.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

#include "effect/framework/Effect.h"
#include "effect/framework/ShapeEffect.h"
#include "platform/d3dx9/math.h"

// The common part of a controller: layer 6, registered, start time 0.
class CCatalogueController : public CEffect {
  public:
    CCatalogueController(const D3DXVECTOR3& position, float size, bool playSounds);

    // The named sounds in order at 100 %, when this launch plays sounds.
    void PlaySounds(std::initializer_list<const char*> names) const;

    D3DXVECTOR3 position;
    float size;         // the launch scale times the class's constant
    uint8_t playSounds; // the launch's is-last flag
};

// A controller's launcher: new plus constructor, null when allocation fails.
template <class T, class... Args> T* Controller_Launch(Args&&... args) {
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

// One-off sound at 100 % of the sound-effect volume, whatever the launch.
void Catalogue_Sound(const char* name);
// Each of them so, in order.
void Catalogue_Sounds(std::initializer_list<const char*> names);

// Where the k-th emission of a step (k from 0) happens in a controller of
// length L: (elapsed - dt) + k x spacing, capped at L. Its progress along
// the controller is moment / L.
float Catalogue_EmitMoment(float elapsed, float dt, uint32_t k, float spacing, float length);

// A shape of the family: built right after construction, then textured.
// When the builder fails the shape is deleted and null returned (inside an
// Update that ends the controller; inside a constructor it goes on).
CShapeEffect* Catalogue_Tube(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                             int32_t rows, float topRadius, float bottomRadius, const char* texture);
CShapeEffect* Catalogue_SphereBand(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                                   int32_t rows, float angle0, float angle1, const char* texture);
CShapeEffect* Catalogue_Plane(const ShapeDesc& desc, float lifetime, int32_t layer, int32_t columns,
                              int32_t rows, const char* texture);
