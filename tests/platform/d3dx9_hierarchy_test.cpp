// Frame hierarchies: the allocation and user-data callbacks, frame lookup
// and clean failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/anim_controller.h"
#include "platform/d3dx9/hierarchy.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Records every call and owns what it makes, as a game's allocator does.
class Allocator final : public ID3DXAllocateHierarchy {
  public:
    // The name is copied because the frame keeps it after the call. Value initialisation leaves
    // the child, sibling and mesh links null.
    HRESULT CreateFrame(LPCSTR name, D3DXFRAME** out) override {
        auto* f = new D3DXFRAME{};
        f->Name = name ? strdup(name) : nullptr;
        *out = f;
        ++live;
        frames.push_back(name ? name : "");
        return S_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                const D3DXEFFECTINSTANCE*, DWORD numMaterials, const DWORD*, ID3DXSkinInfo*,
                                D3DXMESHCONTAINER** out) override {
        // Fails before anything is allocated, so there is no container to destroy and live stays
        // right.
        if (failContainers) return E_FAIL;
        auto* c = new D3DXMESHCONTAINER{};
        c->Name = name ? strdup(name) : nullptr;
        c->MeshData = *data;
        // The container keeps the mesh after the call and so needs its own reference, given back
        // in DestroyMeshContainer.
        c->MeshData.pMesh->AddRef();
        c->NumMaterials = numMaterials;
        *out = c;
        ++live;
        containers.push_back(name ? name : "");
        return S_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        // Names come from strdup and need free, while the frame comes from new and needs delete. A
        // null name is fine for free.
        free(f->Name);
        delete f;
        --live;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* c) override {
        c->MeshData.pMesh->Release();
        free(c->Name);
        delete c;
        --live;
        return S_OK;
    }

    // Frames and containers made minus those destroyed. TearDown expects 0 after every test, so a
    // tree that is not destroyed, or destroyed twice, fails there.
    int live = 0;
    bool failContainers = false;
    std::vector<std::string> frames, containers;
};

class UserData final : public ID3DXLoadUserData {
  public:
    HRESULT LoadTopLevelData(ID3DXFileData* d) override {
        SIZE_T size = 0;
        // The first call has no buffer and only asks for the size. The size may count the
        // terminator, so the name is stored through c_str(), which stops at it.
        d->GetName(nullptr, &size);
        std::string name(size, '\0');
        d->GetName(name.data(), &size);
        names.push_back(name.c_str());
        SIZE_T offset = 0, bytes = 0;
        LPCVOID data = nullptr;
        if (SUCCEEDED(Plat_XFileGetMember(d, "Value", &offset, &bytes)) && SUCCEEDED(d->Lock(&size, &data))) {
            DWORD v = 0;
            // The member sits at a byte offset in the packed data that need not be aligned for a
            // DWORD, hence the copy.
            std::memcpy(&v, static_cast<const BYTE*>(data) + offset, 4);
            values.push_back(v);
            d->Unlock();
        }
        return S_OK;
    }
    HRESULT LoadFrameChildData(D3DXFRAME*, ID3DXFileData*) override { return S_OK; }
    HRESULT LoadMeshChildData(D3DXMESHCONTAINER*, ID3DXFileData*) override { return S_OK; }
    std::vector<std::string> names;
    std::vector<DWORD> values;
};

class HierarchyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Switched on before the device exists and off again only after it is released in
        // TearDown.
        Plat_UseNullDevice(true);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &device), D3D_OK);
    }
    void TearDown() override {
        EXPECT_EQ(alloc.live, 0);
        // SetUp can stop at a failed ASSERT, so either pointer may still be null here.
        if (device) device->Release();
        if (d3d) d3d->Release();
        Plat_UseNullDevice(false);
    }
    // No animation controller is asked for, hence the null last argument.
    HRESULT Load(const std::vector<std::uint8_t>& file, D3DXFRAME** root, ID3DXLoadUserData* user = nullptr) {
        return D3DXLoadMeshHierarchyFromXInMemory(file.data(), static_cast<DWORD>(file.size()),
                                                  D3DXMESH_MANAGED, device, &alloc, user, root, nullptr);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    Allocator alloc;
};

Plat_XMesh Triangle(const char* name) {
    Plat_XMesh m;
    m.name = name;
    m.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    m.faces.sizes = {3};
    m.faces.indices = {0, 1, 2};
    return m;
}

Plat_XModel TwoMeshModel() {
    Plat_XModel model;
    Plat_XFrame root;
    root.name = "Root";
    Plat_XFrame body;
    body.name = "Body";
    body.transform._41 = 5;
    body.meshes.push_back(Triangle("BodyMesh"));
    Plat_XFrame arm;
    arm.name = "Arm";
    arm.meshes.push_back(Triangle("ArmMesh"));
    // Children are stored by value, so the tree is built from the inside out. Anything added to
    // arm after this line would not reach the model.
    body.children.push_back(arm);
    root.children.push_back(body);
    model.frames.push_back(root);
    return model;
}

TEST_F(HierarchyTest, TwoMeshesInFramesAreFoundByName) {
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(Load(WriteXFile(TwoMeshModel(), XWriterOptions{}), &root), D3D_OK);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name, "Root");
    // Frames are made parent first, and lookup below finds them at any depth, with case.
    EXPECT_EQ(alloc.frames, (std::vector<std::string>{"Root", "Body", "Arm"}));
    EXPECT_EQ(alloc.containers, (std::vector<std::string>{"BodyMesh", "ArmMesh"}));
    D3DXFRAME* body = D3DXFrameFind(root, "Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body, root->pFrameFirstChild);
    EXPECT_FLOAT_EQ(body->TransformationMatrix._41, 5.0f);
    ASSERT_NE(body->pMeshContainer, nullptr);
    EXPECT_STREQ(body->pMeshContainer->Name, "BodyMesh");
    EXPECT_EQ(body->pMeshContainer->MeshData.pMesh->GetNumFaces(), 1u);
    D3DXFRAME* arm = D3DXFrameFind(root, "Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_STREQ(arm->pMeshContainer->Name, "ArmMesh");
    EXPECT_EQ(D3DXFrameFind(root, "arm"), nullptr);
    EXPECT_EQ(D3DXFrameFind(root, "Leg"), nullptr);
    // Frames must go back through the allocator that made them, which also brings live to 0.
    EXPECT_EQ(D3DXFrameDestroy(root, &alloc), D3D_OK);
}

TEST_F(HierarchyTest, UserDataCallbackGetsTheCustomTopLevelObjects) {
    const GUID guid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    XTemplateDecl decl;
    decl.name = "Custom";
    decl.guid = guid;
    // The one member is called "Value" because LoadTopLevelData looks it up by that name.
    decl.members = {{"DWORD", "Value", {}}};
    Plat_XModel model = TwoMeshModel();
    for (std::int64_t v : {7, 9}) {
        Plat_XDataObject o;
        o.type = guid;
        o.typeName = "Custom";
        o.name = "c" + std::to_string(v);
        o.members = {{"Value", {v}}};
        model.others.push_back(o);
    }
    for (XEncoding enc : {XEncoding::Text, XEncoding::Binary}) {
        // Created anew for each encoding, so text and binary files must each give the same two
        // objects in file order.
        UserData user;
        XWriterOptions o;
        o.encoding = enc;
        D3DXFRAME* root = nullptr;
        ASSERT_EQ(Load(WriteXFile(model, o, {decl}), &root, &user), D3D_OK);
        EXPECT_EQ(user.names, (std::vector<std::string>{"c7", "c9"}));
        EXPECT_EQ(user.values, (std::vector<DWORD>{7, 9}));
        D3DXFrameDestroy(root, &alloc);
    }
}

TEST_F(HierarchyTest, FailingCallbackDestroysWhatWasMade) {
    alloc.failContainers = true;
    // Not null at the start, so the check below proves that a failed load clears it.
    D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
    EXPECT_TRUE(FAILED(Load(WriteXFile(TwoMeshModel(), XWriterOptions{}), &root)));
    EXPECT_EQ(root, nullptr);
    // The mesh of Body fails before its child frame Arm is made, which leaves two names. That both
    // frames were destroyed is checked by live in TearDown.
    EXPECT_EQ(alloc.frames.size(), 2u); // Root and Body were made, then destroyed
}

TEST_F(HierarchyTest, TruncatedAndEmptyFilesFail) {
    const auto good = WriteXFile(TwoMeshModel(), XWriterOptions{XEncoding::Binary});
    // Cuts near the start, in the middle and 4 bytes before the end. The last loses so little that
    // a loader ignoring the missing end would pass it.
    for (size_t cut : {size_t{10}, good.size() / 2, good.size() - 4}) {
        D3DXFRAME* root = nullptr;
        EXPECT_TRUE(FAILED(
            Load(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), &root)))
            << cut;
        EXPECT_EQ(root, nullptr);
    }
    D3DXFRAME* root = nullptr;
    // A well-formed file without frames gets its own error code and not an empty tree.
    EXPECT_EQ(Load(WriteXFile(Plat_XModel{}, XWriterOptions{}), &root), D3DXERR_LOADEDMESHASNODATA);
}

} // namespace
