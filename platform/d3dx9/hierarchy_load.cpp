// Frame hierarchies out of parsed .x models, through the caller's callbacks.
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx9/anim_controller.h"
#include "platform/d3dx9/hierarchy.h"
#include "platform/d3dx9/mesh_internal.h"
#include "platform/d3dx9/skin_info.h"

namespace {

using d3dxmesh::Log;

// Turns the parser's empty name into the null that stands for nameless. The pointer borrows the
// string's buffer, so it is good only while the model lives.
LPCSTR NameOrNull(const std::string& name) {
    return name.empty() ? nullptr : name.c_str();
}

// Builds frames and containers for one load and remembers each frame it made. The device and
// allocator are borrowed without a reference. Nothing is destroyed here: a failed step just
// returns, and the caller tears down whatever is already linked to the root.
class Loader {
  public:
    Loader(DWORD options, IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc)
        : m_options(options), m_device(device), m_alloc(alloc) {}

    // Recursive, one level of calls per level of frame nesting. The new frame is stored in *out
    // before its meshes and children are made, so a failure deeper down still leaves it reachable
    // from the root.
    HRESULT Frame(const Plat_XFrame& x, D3DXFRAME** out) {
        *out = nullptr;
        HRESULT hr = NewFrame(NameOrNull(x.name), x.transform, out);
        if (FAILED(hr)) return hr;
        hr = Meshes(x.meshes, *out);
        if (FAILED(hr)) return hr;
        // link points at the pointer to fill next: first the parent's pFrameFirstChild, then the
        // pFrameSibling of the child just made. Children A, B, C thus become parent -> A -> B -> C
        // in file order, with no special case for the first.
        D3DXFRAME** link = &(*out)->pFrameFirstChild;
        for (const Plat_XFrame& child : x.children) {
            hr = Frame(child, link);
            if (FAILED(hr)) return hr;
            link = &(*link)->pFrameSibling;
        }
        return S_OK;
    }

    // Success with a null frame counts as E_FAIL, because the fields are written right after.
    HRESULT NewFrame(LPCSTR name, const D3DXMATRIX& transform, D3DXFRAME** out) {
        D3DXFRAME* f = nullptr;
        HRESULT hr = m_alloc->CreateFrame(name, &f);
        if (SUCCEEDED(hr) && !f) hr = E_FAIL;
        if (FAILED(hr)) {
            Log("CreateFrame failed for frame %s", name ? name : "(no name)");
            return hr;
        }
        f->TransformationMatrix = transform;
        // The links are set here because the chain walks, D3DXFrameDestroy among them, follow them
        // until null; whatever the callback left in them is overwritten.
        f->pMeshContainer = nullptr;
        f->pFrameSibling = nullptr;
        f->pFrameFirstChild = nullptr;
        *out = f; // linked at once, so a later failure destroys it
        // Parents are recorded before their children, as Frame recurses only after this call.
        m_frames.push_back(f);
        return S_OK;
    }

    HRESULT Meshes(const std::vector<Plat_XMesh>& meshes, D3DXFRAME* frame) {
        D3DXMESHCONTAINER** link = &frame->pMeshContainer;
        for (const Plat_XMesh& m : meshes) {
            D3DXMESHCONTAINER* c = nullptr;
            const HRESULT hr = Container(m, &c);
            if (FAILED(hr)) return hr;
            // Container reports a mesh without triangles as success with a null container. link
            // stays where it is, so the next mesh takes the place and the chain has no gap.
            if (!c) continue;
            c->pNextMeshContainer = nullptr;
            *link = c;
            link = &c->pNextMeshContainer;
        }
        return S_OK;
    }

    const std::vector<D3DXFRAME*>& Frames() const { return m_frames; }

  private:
    // Builds one mesh, gathers its materials, effects and skin, and hands them all to
    // CreateMeshContainer. After the build each step runs only if those before it succeeded, and
    // every path then meets at the releases at the end.
    HRESULT Container(const Plat_XMesh& m, D3DXMESHCONTAINER** out) {
        Plat_XBuiltMesh built;
        HRESULT hr = Plat_XBuildMesh({Plat_XMeshPart{&m, false, {}}}, m_options, m_device, &built);
        if (hr == D3DXERR_LOADEDMESHASNODATA) {
            Log("mesh %s has no triangles and is left out", m.name.c_str());
            return S_OK;
        }
        if (FAILED(hr)) return hr;
        ID3DXBuffer* materials = nullptr;
        ID3DXBuffer* effects = nullptr;
        const auto count = static_cast<DWORD>(built.materials.size());
        // Without materials both buffers stay null, and the callback gets null pointers with a
        // count of 0.
        if (count > 0) {
            hr = Plat_XMaterialBuffer(built.materials, &materials);
            if (SUCCEEDED(hr)) hr = Plat_XEffectBuffer(count, &effects);
        }
        // The builder splits positions by normal; the skin follows each built
        // vertex back to its file position.
        ID3DXSkinInfo* skin = nullptr;
        if (SUCCEEDED(hr))
            hr = Plat_CreateSkinInfo(m, built.mesh->GetNumVertices(), built.mesh->GetFVF(),
                                     built.vertexPosition.data(), &skin);
        if (SUCCEEDED(hr)) {
            // Lives on the stack for the call only, so a callback that wants to keep the mesh has
            // to copy the fields and take its own reference.
            const D3DXMESHDATA data{D3DXMESHTYPE_MESH, built.mesh};
            hr = m_alloc->CreateMeshContainer(
                NameOrNull(m.name), &data,
                materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr,
                effects ? static_cast<const D3DXEFFECTINSTANCE*>(effects->GetBufferPointer()) : nullptr,
                count, built.adjacency.data(), skin, out);
            if (FAILED(hr)) {
                Log("CreateMeshContainer failed for mesh %s", m.name.c_str());
                *out = nullptr;
            }
        }
        if (skin) skin->Release(); // the allocator adds its own reference when it keeps it
        if (materials) materials->Release();
        if (effects) effects->Release();
        // Runs on success and failure alike: the reference from the build belongs to this
        // function, not to the container.
        built.mesh->Release();
        return hr;
    }

    DWORD m_options;
    IDirect3DDevice9* m_device;
    ID3DXAllocateHierarchy* m_alloc;
    std::vector<D3DXFRAME*> m_frames;
};

// Parses the memory block into the model. The file and enum objects go out through the parameters
// even when a later step fails, so the caller releases whatever is not null.
HRESULT ReadFile(LPCVOID memory, DWORD size, ID3DXFile** file, ID3DXFileEnumObject** e, Plat_XModel* model) {
    HRESULT hr = D3DXFileCreate(file);
    if (FAILED(hr)) return hr;
    // Templates are registered before the enum object is created, since data objects can only be
    // parsed against templates the file object already knows.
    hr = (*file)->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES);
    if (SUCCEEDED(hr)) hr = (*file)->RegisterTemplates(XSKINEXP_TEMPLATES, XSKINEXP_TEMPLATE_BYTES);
    if (SUCCEEDED(hr)) hr = (*file)->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES);
    if (SUCCEEDED(hr)) {
        D3DXF_FILELOADMEMORY mem{memory, size};
        hr = (*file)->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, e);
    }
    if (SUCCEEDED(hr)) hr = Plat_XFileReadModel(*e, model);
    return hr;
}

// Hands each remaining top-level object to the caller's loader, found again in the enum object by
// its stored index. The first failure stops the loop.
HRESULT UserData(const Plat_XModel& model, ID3DXFileEnumObject* e, ID3DXLoadUserData* loader) {
    for (const Plat_XDataObject& o : model.others) {
        ID3DXFileData* d = nullptr;
        HRESULT hr = e->GetChild(o.enumIndex, &d);
        if (SUCCEEDED(hr)) {
            hr = loader->LoadTopLevelData(d);
            // Drops the reference from GetChild whether or not the callback accepted the object.
            d->Release();
        }
        if (FAILED(hr)) {
            Log("the user data of %s was refused", o.typeName.c_str());
            return hr;
        }
    }
    return S_OK;
}

// Joins the top-level frames into one sibling chain and puts the first in *root. A file with loose
// meshes and frames A and B gives nameless -> A -> B; without loose meshes A is the root. *root is
// filled as soon as the first frame exists, so the caller can destroy a partly built tree.
HRESULT Build(const Plat_XModel& model, Loader& loader, D3DXFRAME** root) {
    D3DXFRAME** link = root;
    HRESULT hr = S_OK;
    if (!model.meshes.empty()) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        hr = loader.NewFrame(nullptr, identity, link);
        if (SUCCEEDED(hr)) hr = loader.Meshes(model.meshes, *link);
        if (FAILED(hr)) return hr;
        link = &(*link)->pFrameSibling;
    }
    for (const Plat_XFrame& f : model.frames) {
        hr = loader.Frame(f, link);
        if (FAILED(hr)) return hr;
        link = &(*link)->pFrameSibling;
    }
    return S_OK;
}

} // namespace

HRESULT D3DXLoadMeshHierarchyFromXInMemory(LPCVOID memory, DWORD sizeOfMemory, DWORD meshOptions,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc,
                                           ID3DXLoadUserData* userDataLoader, D3DXFRAME** frameHierarchy,
                                           ID3DXAnimationController** animController) {
    // Both outputs are cleared before the arguments are checked, so a caller sees null after any
    // failure.
    if (frameHierarchy) *frameHierarchy = nullptr;
    if (animController) *animController = nullptr;
    if (!memory || sizeOfMemory == 0 || !device || !alloc || !frameHierarchy) return D3DERR_INVALIDCALL;

    ID3DXFile* file = nullptr;
    ID3DXFileEnumObject* e = nullptr;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    HRESULT hr = S_OK;
    // The vectors and strings used below can throw std::bad_alloc. It is turned into E_OUTOFMEMORY
    // here, and the objects declared above the try are still in reach for the cleanup.
    try {
        Plat_XModel model;
        hr = ReadFile(memory, sizeOfMemory, &file, &e, &model);
        // Tested before the user data is handed out, so a file with neither frames nor meshes
        // fails without a single callback.
        if (SUCCEEDED(hr) && model.frames.empty() && model.meshes.empty()) {
            Log("the hierarchy holds no frame and no mesh");
            hr = D3DXERR_LOADEDMESHASNODATA;
        }
        // Comes before any frame is made; a refusal here leaves no hierarchy to undo.
        if (SUCCEEDED(hr) && userDataLoader) hr = UserData(model, e, userDataLoader);
        Loader loader(meshOptions, device, alloc);
        if (SUCCEEDED(hr)) hr = Build(model, loader, &root);
        if (SUCCEEDED(hr) && animController) {
            std::vector<Plat_AnimationOutput> outputs;
            // Uses the name the callback stored in the frame, not the one in the file, so a frame
            // whose Name was left null gets no output. Each output carries the address of the
            // matrix inside the frame rather than a copy.
            for (D3DXFRAME* f : loader.Frames())
                if (f->Name) outputs.push_back({f->Name, &f->TransformationMatrix});
            hr = Plat_CreateAnimationController(model, outputs.data(), static_cast<UINT>(outputs.size()),
                                                &controller);
        }
    } catch (const std::bad_alloc&) {
        Log("out of memory while loading a hierarchy");
        hr = E_OUTOFMEMORY;
    }
    if (e) e->Release();
    if (file) file->Release();
    if (FAILED(hr)) {
        // The controller goes before the frames, because it was created from addresses inside
        // them.
        if (controller) controller->Release();
        if (root) D3DXFrameDestroy(root, alloc);
        Log("D3DXLoadMeshHierarchyFromXInMemory failed (0x%08x)", static_cast<unsigned>(hr));
        return hr;
    }
    *frameHierarchy = root;
    if (animController) *animController = controller;
    return S_OK;
}

// Walks with an explicit stack instead of recursion, so deep trees and long sibling chains do not
// use up the call stack. A null root finds nothing.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* frameRoot, LPCSTR name) {
    std::vector<const D3DXFRAME*> pending;
    if (frameRoot) pending.push_back(frameRoot);
    while (!pending.empty()) {
        const D3DXFRAME* f = pending.back();
        pending.pop_back();
        const bool match = (!name && !f->Name) || (name && f->Name && std::strcmp(name, f->Name) == 0);
        if (match) return const_cast<D3DXFRAME*>(f);
        // The sibling is pushed first so that the child is popped first. For root R with child C
        // and sibling S the order is R, C, S.
        if (f->pFrameSibling) pending.push_back(f->pFrameSibling);
        if (f->pFrameFirstChild) pending.push_back(f->pFrameFirstChild);
    }
    return nullptr;
}

// Recurses into children but loops over siblings, so the depth of calls follows the nesting only.
// A failing callback does not stop the walk; the last failure is returned once everything has been
// visited.
HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* alloc) {
    if (!frameRoot || !alloc) return D3DERR_INVALIDCALL;
    HRESULT result = S_OK;
    for (D3DXFRAME* f = frameRoot; f;) {
        // Read now because DestroyFrame below may free f. The container loop saves its next
        // pointer for the same reason.
        D3DXFRAME* next = f->pFrameSibling;
        if (f->pFrameFirstChild) {
            const HRESULT hr = D3DXFrameDestroy(f->pFrameFirstChild, alloc);
            if (FAILED(hr)) result = hr;
        }
        for (D3DXMESHCONTAINER* c = f->pMeshContainer; c;) {
            D3DXMESHCONTAINER* nextContainer = c->pNextMeshContainer;
            const HRESULT hr = alloc->DestroyMeshContainer(c);
            if (FAILED(hr)) result = hr;
            c = nextContainer;
        }
        const HRESULT hr = alloc->DestroyFrame(f);
        if (FAILED(hr)) result = hr;
        f = next;
    }
    return result;
}
