// A flat grid model for the .x benchmarks: (columns + 1) x (rows + 1)
// vertices with positions, normals and texture coordinates, two triangles a
// cell, and one material.
#pragma once

#include <string>
#include <utility>

#include "platform/d3dx9/xfile_model.h"

inline Plat_XModel GridModel(int columns, int rows, const std::string& texture) {
    Plat_XMesh m;
    m.name = "Grid";
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x) {
            m.positions.push_back({x * 0.5f, (x * z % 7) * 0.125f, z * 0.5f});
            m.normals.push_back({0, 1, 0});
            m.texCoords.push_back({x / float(columns), z / float(rows)});
        }
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            const DWORD a = DWORD(z * (columns + 1) + x), b = a + 1, c = a + columns + 1, d = c + 1;
            for (DWORD i : {a, c, b, b, c, d})
                m.faces.indices.push_back(i);
            m.faces.sizes.insert(m.faces.sizes.end(), {3, 3});
        }
    m.hasNormals = true;
    m.normalFaces = m.faces;
    m.hasMaterialList = true;
    m.materialCount = 1;
    m.faceMaterials.assign(m.faces.sizes.size(), 0);
    m.materials.resize(1);
    m.materials[0].textureFilename = texture;
    Plat_XFrame f;
    f.name = "Root";
    f.meshes.push_back(std::move(m));
    Plat_XModel model;
    model.frames.push_back(std::move(f));
    return model;
}
