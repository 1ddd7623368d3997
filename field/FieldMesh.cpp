/*
 * Parses an .x file held in memory and lends its mesh and materials to a callback, which must
 * copy, or add a reference to, whatever it keeps.
 */
#include "field/FieldMesh.h"

#include "engine/data/File.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/win32/memory.h"

HRESULT FieldMesh_Load(const char* path, bool* missing, const FieldMeshTaker& take) {
    DWORD size = 0;
    void* block = File_Load(path, &size, 0);
    *missing = block == nullptr;
    if (!block) return E_FAIL;
    ID3DXBuffer* materials = nullptr;
    ID3DXMesh* mesh = nullptr;
    DWORD materialCount = 0;
    HRESULT hr = D3DXLoadMeshFromXInMemory(block, size, D3DXMESH_SYSTEMMEM, D3DApp ? D3DApp->Device : nullptr,
                                           nullptr, &materials, nullptr, &materialCount, &mesh);
    // Called before the releases below, because the material array lies inside the materials
    // buffer. It may be null.
    if (SUCCEEDED(hr))
        hr = take(mesh, materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr,
                  materialCount);
    LocalFree(block);
    if (materials) materials->Release();
    if (mesh) mesh->Release();
    return hr;
}
