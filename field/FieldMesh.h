// What the board mesh and the collision mesh both take from a loaded .x mesh
// beyond its faces and positions.
#pragma once

#include <functional>

#include "engine/core/DynArray.h"
#include "platform/d3dx9/mesh.h"

// The materials as given, without their texture names (those point into the
// loader's buffer, which is released after loading).
inline void FieldMesh_CopyMaterials(DynArray<D3DXMATERIAL>* out, const D3DXMATERIAL* materials, DWORD count) {
    out->Free();
    if (!materials || count == 0) return;
    out->Resize(count);
    for (DWORD i = 0; i < count; ++i) {
        out->Data[i] = materials[i];
        out->Data[i].pTextureFilename = nullptr;
    }
}

using FieldMeshTaker = std::function<HRESULT(ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD count)>;

// Reads the .x file through the archive into a system-memory mesh on the
// game's device and hands it with its materials to take, whose result it
// returns; mesh and materials are released afterwards. A file that cannot be
// read gives E_FAIL with *missing set.
HRESULT FieldMesh_Load(const char* path, bool* missing, const FieldMeshTaker& take);
