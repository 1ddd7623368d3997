// Inside the D3DX mesh code: vertex layouts, the log, shared geometry steps
// and the builder that turns parsed .x meshes into D3DX meshes.
#pragma once

#include <vector>

#include "platform/d3dx9/mesh.h"
#include "platform/d3dx9/xfile_model.h"

namespace d3dxmesh {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

using Layout = Plat_FvfLayout;
Layout LayoutOf(DWORD fvf);

// Point ids: the lowest-numbered vertex within epsilon of each vertex.
std::vector<DWORD> PointReps(const BYTE* vertices, DWORD count, UINT stride, float epsilon);
// Three entries a face from the faces' corners mapped through point ids.
std::vector<DWORD> AdjacencyOf(const std::vector<DWORD>& corners, const std::vector<DWORD>& pointOf);

} // namespace d3dxmesh

// One .x mesh to build, with the matrix its positions and normals go through.
struct Plat_XMeshPart {
    const Plat_XMesh* mesh = nullptr;
    bool transformed = false;
    D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct Plat_XBuiltMesh {
    ID3DXMesh* mesh = nullptr; // owned: the caller releases it
    std::vector<Plat_XMaterial> materials;
    bool wantAdjacency = true; // set before building: adjacency is left empty when false
    std::vector<DWORD> adjacency;
    // Per vertex: the part it came from and its position index in that part.
    std::vector<DWORD> vertexPart;
    std::vector<DWORD> vertexPosition;
};

// Builds the parts into one mesh in the order mesh.h documents; the parts'
// materials are concatenated, each part's ids offset by the count before it.
HRESULT Plat_XBuildMesh(const std::vector<Plat_XMeshPart>& parts, DWORD options, IDirect3DDevice9* device,
                        Plat_XBuiltMesh* out);

// D3DXMATERIAL records followed by their texture names, in one buffer.
HRESULT Plat_XMaterialBuffer(const std::vector<Plat_XMaterial>& materials, ID3DXBuffer** out);
// One empty effect instance per material.
HRESULT Plat_XEffectBuffer(DWORD count, ID3DXBuffer** out);
