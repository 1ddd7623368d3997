// Mesh helpers on D3DX meshes: bounding volumes, positions, transforms,
// format clones, statistics of indexed vertices, triangle adjacency and
// merging two meshes.
#pragma once

#include <cstdint>

#include "engine/core/DynArray.h"
#include "platform/d3dx9/hierarchy.h"
#include "platform/d3dx9/mesh.h"

HRESULT Mesh_ComputeBoundingBox(ID3DXMesh* mesh, D3DXVECTOR3* min, D3DXVECTOR3* max);
HRESULT Mesh_ComputeBoundingSphere(ID3DXMesh* mesh, D3DXVECTOR3* center, float* radius);
// The first 12 bytes of every vertex in the requested format; S_OK and an
// empty array when the mesh's format shares no bit with it.
HRESULT Mesh_GetPositions(ID3DXMesh* mesh, DWORD fvf, DynArray<D3DXVECTOR3>* positions);
HRESULT Mesh_TransformVertices(ID3DXMesh* mesh, const D3DXMATRIX* matrix);
HRESULT Mesh_CloneFVF(ID3DXMesh** out, ID3DXMesh* mesh, DWORD fvf);

// Statistics of the container's mesh vertices named by a 16-bit index list;
// an index past the vertex count is refused (D3DERR_INVALIDCALL).
HRESULT Mesh_CentroidOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                               D3DXVECTOR3* out);
HRESULT Mesh_BoundsOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                             const D3DXVECTOR3* origin, D3DXVECTOR3* min, D3DXVECTOR3* max);
// The two ends of an elongated set of vertices and the radius around each.
HRESULT Mesh_EstimateAxesOfIndexed(const D3DXMESHCONTAINER* container, const DynArray<uint16_t>* indices,
                                   const D3DXVECTOR3* origin, D3DXVECTOR3 ends[2], float radii[2]);

// Three entries a face (faces are index triples): entry k is the face across
// the edge from corner k to corner (k + 1) mod 3, 0xFFFFFFFF when none.
// False for an empty face list. Each face takes, for each of its edges still
// open, the lowest later face that shares the edge (an edge of two equal
// corners meets every later face that uses that corner), and that face's
// matching edges point back at it.
bool Mesh_BuildAdjacency(DynArray<DWORD>* adjacency, const DynArray<uint16_t>* faces);
bool Mesh_BuildAdjacency(DynArray<DWORD>* adjacency, const DynArray<uint32_t>* faces);

// The mesh's index triples widened to 32 bits, whatever its index size; an
// index past the vertex count is refused (D3DXERR_INVALIDMESH).
HRESULT Mesh_GetFaces(ID3DXMesh* mesh, DynArray<uint32_t>* faces);
// The attribute table, empty when the mesh has none.
HRESULT Mesh_GetAttributeTable(ID3DXMesh* mesh, DynArray<D3DXATTRIBUTERANGE>* table);

// A followed by B in the union of their formats, B's attribute ids raised by
// attributeOffset; with a weld distance other than FLT_MAX, B's vertices
// within it of an A vertex are joined to that vertex.
HRESULT Mesh_Merge(ID3DXMesh** out, DWORD options, float weldDistance, ID3DXMesh* a, DWORD attributeOffset,
                   ID3DXMesh* b);
