// The test model of the unit visuals: a frame "Arm" holding a quad, moved 10
// units along x by the set "Break" over 100 ticks.
#pragma once

#include <cstdint>

#include "tests/fixtures/XFileWriter.h"

inline Plat_XModel ArmModel(uint32_t ticksPerSecond) {
    Plat_XModel model;
    Plat_XFrame root;
    root.name = "Arm";
    Plat_XMesh m;
    m.name = "Quad";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    root.meshes.push_back(m);
    model.frames.push_back(root);
    Plat_XAnimationSet set;
    set.name = "Break";
    Plat_XAnimation a;
    a.frameName = "Arm";
    a.translationKeys = {{0, {0, 0, 0}}, {100, {10, 0, 0}}};
    set.animations.push_back(a);
    model.animationSets.push_back(set);
    model.ticksPerSecond = ticksPerSecond;
    return model;
}
