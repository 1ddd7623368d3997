// Shared by the .x fuzzers: one file object with the standard templates, a
// walk over every parsed object, and checks of what the model reader promises.
#pragma once

#include <cstdlib>

#include "platform/d3dx9/xfile_model.h"
#include "platform/win32/debug.h"

// XFuzz_Init must run before the first XFuzz_Check, which uses this pointer without a null test.
inline ID3DXFile* g_xfuzzFile = nullptr;

inline void XFuzz_Init() {
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    if (FAILED(D3DXFileCreate(&g_xfuzzFile)) ||
        FAILED(g_xfuzzFile->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES)) ||
        FAILED(g_xfuzzFile->RegisterTemplates(XSKINEXP_TEMPLATES, XSKINEXP_TEMPLATE_BYTES)) ||
        FAILED(g_xfuzzFile->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES)))
        std::abort();
}

// Touches every byte of every object's data, without following references.
inline void XFuzz_Walk(ID3DXFileData* d, unsigned* sum) {
    SIZE_T size = 0;
    LPCVOID p = nullptr;
    // A refused lock is accepted, and Unlock is called only after a lock that succeeded. The sum
    // gives each read a use.
    if (SUCCEEDED(d->Lock(&size, &p))) {
        for (SIZE_T i = 0; i < size; ++i)
            *sum += static_cast<const BYTE*>(p)[i];
        d->Unlock();
    }
    Plat_XDataObject object;
    Plat_XFileReadObject(d, &object);
    // Stopping here keeps the walk on owned children, so a reference to an enclosing object cannot
    // make the recursion endless.
    if (d->IsReference()) return;
    SIZE_T n = 0;
    if (FAILED(d->GetChildren(&n))) std::abort();
    for (SIZE_T i = 0; i < n; ++i) {
        ID3DXFileData* c = nullptr;
        // An index below the reported count has to succeed. The child is held until its whole
        // subtree has been walked.
        if (FAILED(d->GetChild(i, &c))) std::abort();
        XFuzz_Walk(c, sum);
        c->Release();
    }
}

inline void XFuzz_CheckMesh(const Plat_XMesh& m) {
    for (DWORD i : m.faces.indices)
        if (i >= m.positions.size()) std::abort();
    // Normals have an index list of their own but must match the faces corner by corner: faces of
    // sizes {3, 4} need normal faces of sizes {3, 4}.
    if (m.hasNormals) {
        if (m.normalFaces.sizes != m.faces.sizes) std::abort();
        for (DWORD i : m.normalFaces.indices)
            if (i >= m.normals.size()) std::abort();
    }
    if (!m.texCoords.empty() && m.texCoords.size() != m.positions.size()) std::abort();
    // The list of face materials may be shorter than the list of faces, even empty, but not
    // longer.
    if (m.faceMaterials.size() > m.faces.sizes.size() || m.materials.size() != m.materialCount) std::abort();
    for (DWORD i : m.faceMaterials)
        if (i >= m.materialCount) std::abort();
    for (const auto& w : m.skinWeights) {
        if (w.weights.size() != w.vertexIndices.size()) std::abort();
        for (DWORD i : w.vertexIndices)
            if (i >= m.positions.size()) std::abort();
    }
}

inline void XFuzz_CheckFrame(const Plat_XFrame& f) {
    for (const auto& m : f.meshes)
        XFuzz_CheckMesh(m);
    for (const auto& c : f.children)
        XFuzz_CheckFrame(c);
}

// Returns the result of opening or of reading the model; out is written only on success, so a
// caller must test the result before using it.
inline HRESULT XFuzz_Check(const void* data, std::size_t size, Plat_XModel* out = nullptr) {
    D3DXF_FILELOADMEMORY mem{data, size};
    ID3DXFileEnumObject* en = nullptr;
    HRESULT hr = g_xfuzzFile->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en);
    if (FAILED(hr)) {
        // A failed open must leave the pointer null, or an object would be left that nobody
        // releases.
        if (en) std::abort();
        return hr;
    }
    SIZE_T n = 0;
    en->GetChildren(&n);
    unsigned sum = 0;
    for (SIZE_T i = 0; i < n; ++i) {
        ID3DXFileData* d = nullptr;
        if (FAILED(en->GetChild(i, &d))) std::abort();
        XFuzz_Walk(d, &sum);
        d->Release();
    }
    Plat_XModel model;
    // The model is read from the same enumeration object, which therefore stays alive until after
    // this call.
    hr = Plat_XFileReadModel(en, &model);
    en->Release();
    if (SUCCEEDED(hr)) {
        for (const auto& f : model.frames)
            XFuzz_CheckFrame(f);
        for (const auto& m : model.meshes)
            XFuzz_CheckMesh(m);
        if (out) *out = std::move(model);
    }
    return hr;
}
