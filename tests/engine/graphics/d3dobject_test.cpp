// 3D models on the null device: loading with the custom transform and events
// objects, materials and keyed texture names, sharing, clones, animation
// events (and their sounds, on the offline mixer), software skinning, alpha,
// the four file encodings and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/D3DObject.h"
#include "engine/media/DirectSound.h"
#include "platform/d3d9/dxerr.h"
#include "platform/d3dx9/skin_info.h"
#include "platform/win32/backend.h"
#include "platform/win32/window.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/fixtures/SkinnedStrip.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// Builds a unit square of two triangles. The first face takes the first material and the second
// face the last: three materials give {0, 2}, leaving the middle one without a face, and one gives
// {0, 0}. With no materials the list is left out, which also keeps size() - 1 from wrapping round.
Plat_XMesh Quad(const std::string& name, const std::vector<Plat_XMaterial>& materials, bool colors) {
    Plat_XMesh m;
    m.name = name;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    if (!materials.empty()) {
        m.hasMaterialList = true;
        m.materialCount = static_cast<DWORD>(materials.size());
        m.faceMaterials = {0, static_cast<DWORD>(materials.size() - 1)};
        m.materials = materials;
    }
    // Each vertex needs its own entry, with the vertex index first. Alpha starts at full, so a
    // later SetAlpha shows as a change.
    if (colors)
        for (DWORD i = 0; i < 4; ++i)
            m.vertexColors.push_back({i, {0.5f, 0.25f, 1.0f, 1.0f}});
    return m;
}

// Red is the channel that varies, so tests can tell materials apart by it. Green, blue and alpha
// are the same for each material made here.
Plat_XMaterial Material(float r, const std::string& texture) {
    Plat_XMaterial m;
    m.diffuse = {r, 0.5f, 0.25f, 1.0f};
    m.textureFilename = texture;
    return m;
}

// Declares the layout that Transform() fills: three vectors in the order scale, rotation,
// position. Names and order in the two functions must stay in step.
XTemplateDecl TransformDecl() {
    XTemplateDecl d;
    d.name = "BaseTransform";
    d.guid = D3DOBJECT_TRANSFORM_GUID;
    d.members = {{"Vector", "Scale", {}}, {"Vector", "Rotate", {}}, {"Vector", "Position", {}}};
    return d;
}

// Declares the layout that EventsObject() fills. Data is a two-dimensional array of Events rows by
// 3, so the count must come before the data it sizes.
XTemplateDecl EventsDecl() {
    XTemplateDecl d;
    d.name = "AnimEvents";
    d.guid = D3DOBJECT_EVENTS_GUID;
    d.members = {{"STRING", "Name", {}},
                 {"DWORD", "Playback", {}},
                 {"DWORD", "Events", {}},
                 {"DWORD", "Data", {"Events", "3"}}};
    return d;
}

// Makes a uniform scale, a turn about Y in degrees and a shift along X. The values are written as
// doubles in the order of TransformDecl().
Plat_XDataObject Transform(float sx, float ry, float px) {
    Plat_XDataObject o;
    o.type = D3DOBJECT_TRANSFORM_GUID;
    o.typeName = "BaseTransform";
    o.members = {{"Scale", {double(sx), double(sx), double(sx)}},
                 {"Rotate", {0.0, double(ry), 0.0}},
                 {"Position", {double(px), 0.0, 0.0}}};
    return o;
}

// Data holds three numbers an event: the tick, the kind and a value. The length should be a
// multiple of three, since the count written is size / 3: six numbers give two events. Playback 0
// repeats the events with each loop and 1 fires them for one period.
Plat_XDataObject EventsObject(const std::string& set, DWORD playback, const std::vector<DWORD>& data) {
    Plat_XDataObject o;
    o.type = D3DOBJECT_EVENTS_GUID;
    o.typeName = "AnimEvents";
    std::vector<Plat_XValue> values(data.begin(), data.end());
    o.members = {{"Name", {set}},
                 {"Playback", {std::int64_t{playback}}},
                 {"Events", {std::int64_t(data.size() / 3)}},
                 {"Data", values}};
    return o;
}

// Root with a textured two-material mesh, a child "Arm" frame with a coloured
// mesh, and an animation set "Walk" of 100 ticks at 100 ticks a second.
Plat_XModel Model(bool withEvents, DWORD playback) {
    Plat_XModel model;
    Plat_XFrame root;
    root.name = "Root";
    root.meshes.push_back(Quad("Body", {Material(1.0f, "skin@red.png"), Material(0.5f, "@blue.png")}, false));
    Plat_XFrame arm;
    arm.name = "Arm";
    arm.meshes.push_back(Quad("ArmMesh", {Material(0.25f, "plain.png")}, true));
    root.children.push_back(arm);
    model.frames.push_back(root);
    Plat_XAnimationSet set;
    set.name = "Walk";
    Plat_XAnimation a;
    a.frameName = "Arm";
    // Arm's x is 10 times the seconds into the loop, so the tests expect 5 at 0.5 s and 2.5 at
    // 0.25 s.
    a.translationKeys = {{0, {0, 0, 0}}, {100, {10, 0, 0}}};
    set.animations.push_back(a);
    model.animationSets.push_back(set);
    model.ticksPerSecond = 100;
    model.others.push_back(Transform(2.0f, 90.0f, 5.0f));
    // Two events: kind 1 with value 7 at tick 10 (0.1 s), and kind 2 with value 9 at tick 40 (0.4
    // s).
    if (withEvents) model.others.push_back(EventsObject("Walk", playback, {10, 1, 7, 40, 2, 9}));
    return model;
}

// Writes the model to file bytes in the given encoding. Both custom templates are declared in each
// file, whether or not the model holds an events object.
std::string Bytes(const Plat_XModel& model, XEncoding encoding = XEncoding::Text) {
    XWriterOptions options;
    options.encoding = encoding;
    const auto v = WriteXFile(model, options, {TransformDecl(), EventsDecl()});
    return std::string(v.begin(), v.end());
}

// One call of the event function, kept for later checks. The set name is copied into a string, so
// it doesn't depend on the object's lifetime. Kind 0xFFFFFFFF marks the end of a period.
struct Fired {
    std::string set;
    DWORD kind;
    uintptr_t value;
};

// An event function that appends to the vector whose address the test stored in EventUser; that
// vector must outlive the stepping. A null data pointer means the period has ended. Otherwise data
// points at the Kind field inside a D3DAnimEvent, so the offset of Kind is taken off to get back
// to the start of the event.
void Record(D3DObject*, const char* set, void* data, uintptr_t user) {
    auto* out = reinterpret_cast<std::vector<Fired>*>(user);
    if (!data) {
        out->push_back({set, 0xFFFFFFFF, 0});
        return;
    }
    const auto* e =
        reinterpret_cast<const D3DAnimEvent*>(static_cast<BYTE*>(data) - offsetof(D3DAnimEvent, Kind));
    out->push_back({set, e->Kind, e->Value});
}

// Adds to the device fixture a loader that writes a model and its pictures into the test folders
// and then loads them through D3D_LoadObject.
class D3DObjectTest : public D3DFixture {
  protected:
    // The pictures are written before the load, which looks for them. The name must start with
    // "model\", because the character at index 5 is swapped for a slash to make the fixture's
    // path. The caller gets one reference to release.
    D3DObject* LoadModel(const Plat_XModel& model, const char* name = "model\\hero.x",
                         XEncoding encoding = XEncoding::Text, DWORD options = D3DXMESH_MANAGED) {
        PutPng("model/skin.png", 4, 4, 0xFFFF0000);
        PutPng("model/plain.png", 4, 4, 0xFF00FF00);
        folders->Put(std::string(name).replace(5, 1, "/"), Bytes(model, encoding));
        D3DObject* o = nullptr;
        // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
        // value; the tests check the pointer themselves.
        EXPECT_EQ(D3D_LoadObject(Path(name).c_str(), &o, options), S_OK);
        return o;
    }
};

TEST_F(D3DObjectTest, LoadsFramesMaterialsKeysAndTextures) {
    D3DObject* o = LoadModel(Model(false, 0));
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->GetName(), "hero.x");
    ASSERT_NE(o->RootFrame, nullptr);
    EXPECT_STREQ(o->RootFrame->Name, "Root");
    // Asking for "ARM" finds "Arm", so the frame lookup ignores case.
    D3DFrame* arm = FindFrameByName(o->RootFrame, "ARM");
    ASSERT_NE(arm, nullptr);
    auto* body = static_cast<D3DMesh*>(o->RootFrame->pMeshContainer);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->NumMaterials, 2u);
    EXPECT_STREQ(body->MaterialKeys[0], "red");
    ASSERT_NE(body->MaterialTextures[0], nullptr);
    EXPECT_NE(std::string(body->MaterialTextures[0]->SourcePath).find("skin.png"), std::string::npos);
    EXPECT_STREQ(body->MaterialKeys[1], "blue");
    // Nothing stands before the "@" in "@blue.png", so the material keeps its key and has no
    // texture.
    EXPECT_EQ(body->MaterialTextures[1], nullptr);
    // After the load the name lives on as key and texture, and the material's own file name is
    // null even though the model file gave one.
    EXPECT_EQ(body->pMaterials[0].pTextureFilename, nullptr);
    // The model file sets just the diffuse colour; these values show that the loader copies it
    // into ambient.
    EXPECT_FLOAT_EQ(body->pMaterials[0].MatD3D.Ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(body->pMaterials[1].MatD3D.Ambient.r, 0.5f);
    auto* armMesh = static_cast<D3DMesh*>(arm->pMeshContainer);
    // "plain.png" has no "@", so the key is null rather than an empty string.
    EXPECT_EQ(armMesh->MaterialKeys[0], nullptr);
    EXPECT_NE(armMesh->MaterialTextures[0], nullptr);
    EXPECT_TRUE(o->HasAnimation());
    ASSERT_EQ(o->SetCount, 1u);
    EXPECT_STREQ(o->SetNames[0], "Walk");
    EXPECT_EQ(D3D_MeshList().size(), 2u);
    o->Release();
    // This was the sole reference, so the object and both its meshes must leave the global lists.
    EXPECT_TRUE(D3D_ObjectList().empty());
    EXPECT_TRUE(D3D_MeshList().empty());
}

TEST_F(D3DObjectTest, BaseTransformAndPlacementMakeTheWorld) {
    D3DObject* o = LoadModel(Model(false, 0));
    ASSERT_NE(o, nullptr);
    // scale 2, 90 degrees about Y, then 5 along X: local (1,0,0) goes to (5,0,-2).
    D3DXVECTOR3 in(1, 0, 0), out;
    // Traced: (1,0,0) scaled by 2 is (2,0,0), turned 90 degrees about Y is (0,0,-2), and moved by
    // 5 is (5,0,-2). Another order of the three steps would give another point.
    D3DXVec3TransformCoord(&out, &in, &o->BaseMatrix);
    EXPECT_NEAR(out.x, 5.0f, 1e-4);
    EXPECT_NEAR(out.z, -2.0f, 1e-4);
    o->SetPosition(D3DXVECTOR3(0, 3, 0));
    // The combined matrices are worked out during Advance, so a new position shows in them after a
    // step, even one of 0.
    o->Advance(0);
    // The fourth row holds the translation. The base transform's 5 along X and the placement's 3
    // along Y both appear, so SetPosition adds to the base and doesn't replace it.
    EXPECT_NEAR(o->RootFrame->CombinedTransformationMatrix._41, 5.0f, 1e-4);
    EXPECT_NEAR(o->RootFrame->CombinedTransformationMatrix._42, 3.0f, 1e-4);
    o->Release();
}

TEST_F(D3DObjectTest, SharingByNameAndClones) {
    D3DObject* o = LoadModel(Model(true, 0));
    ASSERT_NE(o, nullptr);
    // Objects are listed under the file name without its folder, and the search ignores case.
    EXPECT_EQ(D3D_FindObject("HERO.X"), o);
    EXPECT_EQ(D3D_FindObject("other"), nullptr);
    IncrementRefCount(o);
    IncrementRefCount(o);
    EXPECT_EQ(o->RefCount, 3);
    D3DObject* c = o->Clone();
    ASSERT_NE(c, nullptr);
    // The clone counts its own holders from 1, whatever the source's count of 3.
    EXPECT_EQ(c->RefCount, 1);
    // Frames and controller of its own; the containers are shared.
    ASSERT_NE(c->RootFrame, nullptr);
    EXPECT_NE(c->RootFrame, o->RootFrame);
    EXPECT_STREQ(c->RootFrame->Name, "Root");
    EXPECT_EQ(c->RootFrame->pMeshContainer, o->RootFrame->pMeshContainer);
    EXPECT_EQ(FindFrameByName(c->RootFrame, "Arm")->pMeshContainer,
              FindFrameByName(o->RootFrame, "Arm")->pMeshContainer);
    // Each mesh container is counted once for each object using it, not once for each reference to
    // the object, so source and clone make 2.
    EXPECT_EQ(static_cast<D3DMesh*>(o->RootFrame->pMeshContainer)->RefCount, 2);
    ASSERT_NE(c->Controller, nullptr);
    EXPECT_NE(c->Controller, o->Controller);
    EXPECT_EQ(c->Controller->GetNumAnimationSets(), o->Controller->GetNumAnimationSets());
    // Same text at a different address: the clone has its own copy of the name, which must last
    // after the source is gone.
    EXPECT_NE(c->Name, o->Name);
    EXPECT_STREQ(c->Name, "hero.x");
    EXPECT_NE(c->CallbackHandler, o->CallbackHandler);
    // Release returns the references left. The third call destroys the source, and o must not be
    // used after it.
    EXPECT_EQ(o->Release(), 2);
    EXPECT_EQ(o->Release(), 1);
    EXPECT_EQ(o->Release(), 0);
    EXPECT_EQ(D3D_MeshList().size(), 2u); // the clone keeps the meshes
    EXPECT_EQ(static_cast<D3DMesh*>(c->RootFrame->pMeshContainer)->RefCount, 1);
    std::vector<Fired> fired;
    // The event function and its user value are set on the clone itself, after the source has been
    // destroyed.
    c->EventFunction = Record;
    c->EventUser = reinterpret_cast<uintptr_t>(&fired);
    ASSERT_EQ(c->SetAnimation("walk", 0), S_OK);
    // Half a second passes the events at 0.1 s and 0.4 s; the first recorded is the one of kind 1.
    c->Advance(0.5);
    ASSERT_FALSE(fired.empty()); // events still reach the clone
    EXPECT_EQ(fired[0].kind, 1u);
    EXPECT_EQ(c->Render(0), S_OK);
    EXPECT_EQ(c->Release(), 0);
    // The clone was the last holder, so its release frees the shared meshes and their textures
    // too.
    EXPECT_TRUE(D3D_MeshList().empty());
    EXPECT_TRUE(D3D_TextureList().empty());
}

// How a pass length is measured: a clone is reset, restarted and stepped to
// the end of its animation while the source plays on.
TEST_F(D3DObjectTest, AClonePlaysOnItsOwnWithoutMovingTheSource) {
    D3DObject* o = LoadModel(Model(true, 0));
    ASSERT_NE(o, nullptr);
    std::vector<Fired> sourceFired;
    o->EventFunction = Record;
    o->EventUser = reinterpret_cast<uintptr_t>(&sourceFired);
    ASSERT_EQ(o->SetAnimation("Walk", 0), S_OK);
    o->Advance(0.5);
    D3DFrame* arm = FindFrameByName(o->RootFrame, "Arm");
    EXPECT_NEAR(arm->TransformationMatrix._41, 5.0f, 1e-4);
    // This is a copy, not a reference, so the comparison at the end would catch a write to the
    // source's matrix made while the clone plays.
    const D3DXMATRIX sourceCombined = arm->CombinedTransformationMatrix;
    const double sourceTime = o->Controller->GetTime();
    const size_t sourceEvents = sourceFired.size();

    D3DObject* c = o->Clone();
    ASSERT_NE(c, nullptr);
    D3DFrame* cloneArm = FindFrameByName(c->RootFrame, "Arm");
    ASSERT_NE(cloneArm, nullptr);
    ASSERT_NE(cloneArm, arm);
    EXPECT_EQ(cloneArm->TransformationMatrix, arm->TransformationMatrix); // it starts where the source is
    std::vector<Fired> cloneFired;
    c->EventFunction = Record;
    c->EventUser = reinterpret_cast<uintptr_t>(&cloneFired);
    // The clone takes over the source's time of 0.5 s, so its clock is reset and the set started
    // again before measuring from zero.
    c->ResetTime();
    ASSERT_EQ(c->SetAnimation("Walk", 0), S_OK);
    // A quarter of a second from the start puts Arm at 2.5, while the source's Arm stays at 5.
    c->Advance(0.25);
    EXPECT_NEAR(cloneArm->TransformationMatrix._41, 2.5f, 1e-4);
    for (int i = 0; i < 60; ++i)
        c->Advance(1.0 / 60);         // 1.25 s: a quarter into the second loop
    EXPECT_EQ(cloneFired.size(), 4u); // 10, 40, the end of the period, 10 again

    // Exact equality is meant: nothing has stepped the source, so its clock must not differ by
    // even a rounding error.
    EXPECT_EQ(o->Controller->GetTime(), sourceTime);
    EXPECT_NEAR(arm->TransformationMatrix._41, 5.0f, 1e-4);
    EXPECT_EQ(arm->CombinedTransformationMatrix, sourceCombined);
    EXPECT_EQ(sourceFired.size(), sourceEvents);
    o->Advance(0.25); // and it goes on from there
    EXPECT_NEAR(arm->TransformationMatrix._41, 7.5f, 1e-4);
    // The tolerance is wider here because the clone's time is the sum of sixty steps of 1/60 s,
    // each rounded.
    EXPECT_NEAR(cloneArm->TransformationMatrix._41, 2.5f, 1e-3); // unmoved by the source
    c->Release();
    o->Release();
}

// Steps through a little more than one loop of "Walk" and checks after each step which events have
// fired, so that none comes early, twice or not at all.
TEST_F(D3DObjectTest, EventsFireAtTheirTimesOncePerLoop) {
    D3DObject* o = LoadModel(Model(true, 0));
    ASSERT_NE(o, nullptr);
    std::vector<Fired> fired;
    o->EventFunction = Record;
    o->EventUser = reinterpret_cast<uintptr_t>(&fired);
    // The set is found whatever the case of its name, and the event function is given the name in
    // lower case, as the check on fired[0].set shows.
    ASSERT_EQ(o->SetAnimation("WALK", 0), S_OK);
    // 0.05 s is tick 5, before the first event at tick 10.
    o->Advance(0.05);
    EXPECT_TRUE(fired.empty());
    o->Advance(0.1); // 0.15: past the event at 10 ticks
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].set, "walk");
    EXPECT_EQ(fired[0].kind, 1u);
    EXPECT_EQ(fired[0].value, 7u);
    o->Advance(0.3); // 0.45: past 40
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].kind, 2u);
    EXPECT_EQ(fired[1].value, 9u);
    o->Advance(0.6); // 1.05: end of the period, then the second loop's start
    o->Advance(0.1); // 1.15: second loop's event at 10
    // The count includes the end of the period, which reaches the event function as a call of its
    // own between the last event of one loop and the first of the next.
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[2].kind, 0xFFFFFFFFu);
    EXPECT_EQ(fired[3].kind, 1u);
    o->Release();
}

TEST_F(D3DObjectTest, PlayOnceStopsEventsAfterThePeriod) {
    // Playback 1 makes the events fire for one period.
    D3DObject* o = LoadModel(Model(true, 1));
    ASSERT_NE(o, nullptr);
    std::vector<Fired> fired;
    o->EventFunction = Record;
    o->EventUser = reinterpret_cast<uintptr_t>(&fired);
    // The u makes this a set number; a bare 0 could also be taken as a null name.
    ASSERT_EQ(o->SetAnimation(0u, 0), S_OK);
    // Thirty steps of 0.1 s cover three periods, so events that repeated would show up as extra
    // records.
    for (int i = 0; i < 30; ++i)
        o->Advance(0.1);
    ASSERT_EQ(fired.size(), 3u); // 10, 40, the end; nothing after
    EXPECT_EQ(fired[2].kind, 0xFFFFFFFFu);
    // The play-once end also marks the current track as no longer active.
    EXPECT_EQ(o->TrackActive[o->CurrentTrack], 0u);
    o->Release();
}

TEST_F(D3DObjectTest, UnknownSetNameFails) {
    D3DObject* o = LoadModel(Model(false, 0));
    ASSERT_NE(o, nullptr);
    // The log is emptied first, so the line found below must come from this call to SetAnimation
    // and not from the load.
    folders->ClearLog();
    EXPECT_EQ(o->SetAnimation("run", 0.2), E_FAIL);
    EXPECT_TRUE(folders->Logged(std::string("D3DObject::SetAnimation: ") + DXGetErrorString9A(E_FAIL)));
    o->Release();
}

TEST_F(D3DObjectTest, AlphaThroughVertexColoursAndMaterials) {
    D3DObject* o = LoadModel(Model(false, 0));
    ASSERT_NE(o, nullptr);
    auto* arm = static_cast<D3DMesh*>(FindFrameByName(o->RootFrame, "Arm")->pMeshContainer);
    auto* body = static_cast<D3DMesh*>(o->RootFrame->pMeshContainer);
    EXPECT_EQ(o->SetAlpha(128), S_OK);
    EXPECT_EQ(body->Alpha, 128u);
    EXPECT_EQ(body->SavedColors.Count, 0u); // no vertex colours: only the material at draw time
    // One colour is saved for each vertex of Arm's quad, so the loaded colours are still there
    // after the alpha in the buffer has changed.
    ASSERT_EQ(arm->SavedColors.Count, 4u);
    BYTE* v = nullptr;
    ID3DXMesh* mesh = arm->MeshData.pMesh;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), S_OK);
    DWORD color = 0;
    // Where the colour sits in a vertex depends on the vertex format, so the offset is worked out
    // from the FVF. The bytes are copied because the address in the buffer is a plain byte
    // pointer.
    std::memcpy(&color, v + D3D_VertexColorOffset(mesh->GetFVF()), 4);
    mesh->UnlockVertexBuffer();
    // Alpha is the top byte of a D3DCOLOR and must be the 128 asked for; the low 24 bits must
    // still match the saved colour, so the change leaves red, green and blue alone.
    EXPECT_EQ(color >> 24, 128u);
    EXPECT_EQ(color & 0xFFFFFF, *arm->SavedColors.At(0) & 0xFFFFFF);
    // Values above 255 are clamped: 300 is accepted and kept as 255.
    EXPECT_EQ(o->SetAlpha(300), S_OK);
    EXPECT_EQ(arm->Alpha, 255u);
    o->Advance(0);
    EXPECT_EQ(o->Render(0), S_OK);
    o->Release();
}

// For each option set, a plain and a skinned model are loaded, the device is reset, and both must
// then draw with the right textures without being loaded again.
TEST_F(D3DObjectTest, ModelsOfEveryOptionSetSurviveAReset) {
    const DWORD optionSets[] = {D3DXMESH_MANAGED, D3DXMESH_SYSTEMMEM, D3DXMESH_MANAGED | D3DXMESH_32BIT,
                                D3DXMESH_VB_MANAGED | D3DXMESH_IB_SYSTEMMEM,
                                D3DXMESH_SYSTEMMEM | D3DXMESH_DONOTCLIP | D3DXMESH_WRITEONLY};
    for (const DWORD options : optionSets) {
        SCOPED_TRACE(options);
        D3DObject* plain = LoadModel(Model(false, 0), "model\\hero.x", XEncoding::Text, options);
        D3DObject* skinned = LoadModel(SkinnedStripModel(), "model\\strip.x", XEncoding::Text, options);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(skinned, nullptr);
        // The fixture has a scene open here. It is ended so that the reset happens outside a
        // scene, and a new one is begun for the drawing below.
        ASSERT_EQ(D3DApp->Device->EndScene(), D3D_OK);
        // Emptied so that the loop after the reset sees just the lines the reset wrote; one
        // containing "Reset" would be the report of a failed call.
        folders->ClearLog();
        EXPECT_EQ(D3DApp->Reset(&Params()), S_OK);
        for (const std::string& line : folders->Lines())
            EXPECT_EQ(line.find("Reset"), std::string::npos) << line;
        ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);

        // Forgets earlier draw calls, so the count and Draws()[0] below belong to these two
        // renders.
        Null()->ClearRecords();
        plain->Advance(0);
        skinned->Advance(0);
        EXPECT_EQ(plain->Render(0), S_OK);
        EXPECT_EQ(skinned->Render(0), S_OK);
        EXPECT_EQ(Null()->Draws().size(),
                  3u); // two subsets of the body and the arm; the strip has no material
        // The material textures keep their pictures.
        auto* body = static_cast<D3DMesh*>(plain->RootFrame->pMeshContainer);
        ASSERT_NE(body->MaterialTextures[0], nullptr);
        EXPECT_EQ(ReadBack(body->MaterialTextures[0]->Texture, 1, 1), 0xFFFF0000u);
        // The first draw is the body's first subset, and it must have been made with that
        // material's own texture bound.
        EXPECT_EQ(Null()->Draws()[0].state.textures[0], body->MaterialTextures[0]->Texture);
        auto* arm = static_cast<D3DMesh*>(FindFrameByName(plain->RootFrame, "Arm")->pMeshContainer);
        ASSERT_NE(arm->MaterialTextures[0], nullptr);
        EXPECT_EQ(ReadBack(arm->MaterialTextures[0]->Texture, 2, 3), 0xFF00FF00u);
        plain->Release();
        skinned->Release();
    }
}

// ---- Sound events ---------------------------------------------------------------

// "Walk" with sound 1 at 10 ticks, sound 2 at 40, a missing sound 9 at 55
// and a program event (kind 5) at 70, in a period of 100 ticks (1 s).
Plat_XModel SoundModel() {
    // The model is made without its own events, so the list added below is the one that applies to
    // "Walk".
    Plat_XModel model = Model(false, 0);
    // Kind 0 marks a sound event whose value is the sound number: 1 stands for se001.wav and 2 for
    // se002.wav. There is no file for 9. Kind 5 goes to the event function with value 3.
    model.others.push_back(EventsObject("Walk", 0, {10, 0, 1, 40, 0, 2, 55, 0, 9, 70, 5, 3}));
    return model;
}

// Runs the models with a sound device whose output is rendered on demand into a buffer, so a test
// can read which sounds a step has started.
class D3DObjectSoundTest : public D3DObjectTest {
  protected:
    // The order matters: the sound device needs the window, the offline backend must be chosen
    // before DS_Create, and the wave files must exist before a test loads a model.
    void SetUp() override {
        D3DObjectTest::SetUp();
        Plat_UseTestWindowBackend();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "d3dobject_sound";
        RegisterClassExA(&wc);
        window =
            CreateWindowExA(0, "d3dobject_sound", "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        // Eight samples each at the mixer's rate, told apart by their level.
        const Fixture::WaveSpec spec{1, 1, 44100, 16};
        // The level is 1000 here and 3000 in the second file, so the mixed level tells what
        // played: 1000, 3000, or 4000 for both together.
        folders->Put("sound/se001.wav",
                     Fixture::MakeWave(spec, Fixture::Pcm16(std::vector<int16_t>(8, 1000))));
        folders->Put("sound/se002.wav",
                     Fixture::MakeWave(spec, Fixture::Pcm16(std::vector<int16_t>(8, 3000))));
    }
    void TearDown() override {
        // Objects first, then the sound device, then its window, and the base fixture last: the
        // reverse of SetUp.
        D3D_ReleaseAllObjects(); // the events hold sounds of the device
        DS_Delete();
        SoundDriver_Clear();
        DestroyWindow(window);
        UnregisterClassA("d3dobject_sound", nullptr);
        D3DObjectTest::TearDown();
    }
    // The first output frame of what the sounds started since the last call
    // play; each sound is over within the frames rendered.
    static int Mixed() {
        // The buffer holds 64 stereo frames of two samples each, far more than the eight frames a
        // sound lasts.
        std::vector<int16_t> out(64 * 2);
        Plat_DsoundRender(out.data(), 64);
        // Sample 40 is the left side of frame 20, well past the end of an eight-frame sound.
        // Silence there means nothing spills over into the next call.
        EXPECT_EQ(out[2 * 20], 0) << "a sound still playing";
        // Sounds started since the last call begin at frame 0, so the first sample is the sum of
        // their levels.
        return out[0];
    }

    // DS_Create in SetUp is given this window, and TearDown destroys it after the sound device is
    // gone.
    HWND window = nullptr;
};

TEST_F(D3DObjectSoundTest, SoundEventsPlayAtTheirTimesAcrossLoopsAndLargeSteps) {
    D3DObject* o = LoadModel(SoundModel());
    ASSERT_NE(o, nullptr);
    std::vector<Fired> fired;
    o->EventFunction = Record;
    o->EventUser = reinterpret_cast<uintptr_t>(&fired);
    ASSERT_EQ(o->SetAnimation("Walk", 0), S_OK);
    constexpr DWORD End = 0xFFFFFFFFu;
    struct Step {
        double seconds;
        int mixed;                // 1000: sound 1, 3000: sound 2, 4000: both
        std::vector<DWORD> calls; // kinds passed to the event function
    };
    // The step to 2.35 passes sound 2 at 1.40, the missing sound at 1.55, kind 5 at 1.70, the end
    // at 2.00 and sound 1 at 2.10. That mixes to 4000 with the calls {0, 5, End}. Sounds that load
    // are played and not passed to the event function.
    const Step steps[] = {
        {0.05, 0, {}},                                   // 0.05
        {0.10, 1000, {}},                                // 0.15
        {0.20, 0, {}},                                   // 0.35
        {0.10, 3000, {}},                                // 0.45
        {0.70, 1000, {0, 5, End}},                       // 1.15: the missing sound, 5, the end, sound 1
        {1.20, 4000, {0, 5, End}},                       // 2.35
        {0.02, 0, {}},                                   // 2.37
        {3.00, 4000, {0, 5, End, 0, 5, End, 0, 5, End}}, // 5.37: three periods in one step
    };
    // The running total just labels a failing step with its time; the object keeps its own clock.
    double at = 0;
    for (const Step& st : steps) {
        at += st.seconds;
        SCOPED_TRACE(at);
        // Cleared for each step, so the kinds compared are those of this step alone. The step to
        // 5.37 triggers each sound three times but still mixes to 4000: a sound triggered again
        // within a step is heard once.
        fired.clear();
        o->Advance(st.seconds);
        EXPECT_EQ(Mixed(), st.mixed);
        std::vector<DWORD> kinds;
        for (const Fired& f : fired) {
            kinds.push_back(f.kind);
            EXPECT_EQ(f.set, "walk");
        }
        EXPECT_EQ(kinds, st.calls);
    }
    // The missing sound's event reaches the program with its number.
    o->Advance(0.2); // 5.57
    // Going from 5.37 to 5.57 also starts sound 2 at 5.40; rendering here plays it out.
    Mixed();
    ASSERT_FALSE(fired.empty());
    // The file gives number 9 for this event. As no sound could be loaded, the event function sees
    // kind 0 with value 0, not 9.
    EXPECT_EQ(fired.back().kind, 0u);
    EXPECT_EQ(fired.back().value, 0u); // no sound was loaded for it
    o->Release();
}

TEST_F(D3DObjectSoundTest, ClonesKeepTheSoundsOfAReleasedSource) {
    D3DObject* o = LoadModel(SoundModel());
    ASSERT_NE(o, nullptr);
    // The two wave files were loaded with the model; the sound without a file adds no entry.
    const size_t sounds = DirectSoundInstance->sounds.size();
    EXPECT_EQ(sounds, 2u); // the missing one is not there
    D3DObject* c = o->Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(o->Release(), 0);
    // The clone holds the sounds as well, so releasing the source must not change the count.
    EXPECT_EQ(DirectSoundInstance->sounds.size(), sounds);
    ASSERT_EQ(c->SetAnimation(0u, 0), S_OK);
    // One step of 0.45 s passes the events at 0.1 s and 0.4 s, so both sounds start together and
    // mix to 1000 + 3000.
    c->Advance(0.45);
    EXPECT_EQ(Mixed(), 4000);
    EXPECT_EQ(c->Release(), 0);
    EXPECT_TRUE(DirectSoundInstance->sounds.empty()); // the last holder frees them
}

// ---- Skinning -------------------------------------------------------------------

std::vector<D3DXVECTOR3> VertexPositions(ID3DXMesh* mesh) {
    // Copies the position of each vertex out of the mesh. The position is the first thing in a
    // vertex, and the mesh's own stride skips whatever follows it, so this works for different
    // vertex formats.
    std::vector<D3DXVECTOR3> out(mesh->GetNumVertices());
    const BYTE* v = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, (void**)&v), S_OK);
    // If the lock gave no pointer the result is empty, and a caller that compares sizes fails
    // there instead of reading through null.
    if (!v) return {};
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], v + i * mesh->GetNumBytesPerVertex(), sizeof(D3DXVECTOR3));
    mesh->UnlockVertexBuffer();
    return out;
}

TEST_F(D3DObjectTest, SkinnedModelFollowsItsBonesAtChosenTimes) {
    D3DObject* o = LoadModel(SkinnedStripModel());
    ASSERT_NE(o, nullptr);
    auto* strip = static_cast<D3DMesh*>(o->RootFrame->pMeshContainer);
    ASSERT_NE(strip, nullptr);
    // A skinned mesh has two vertex buffers: UnskinnedMesh keeps the positions as loaded, and
    // MeshData.pMesh receives the bent ones at each render.
    ASSERT_NE(strip->pSkinInfo, nullptr);
    ASSERT_NE(strip->UnskinnedMesh, nullptr);
    // The strip has two bones, Hip and Knee, and the object must have room for a matrix for each.
    EXPECT_GE(o->BoneMatrixCapacity, 2u);
    ASSERT_EQ(o->SetAnimation("bend", 0), S_OK);
    // The source positions, to find each vertex's row below.
    const std::vector<D3DXVECTOR3> source = VertexPositions(strip->UnskinnedMesh);
    ASSERT_EQ(source.size(), 4u);

    struct Moment {
        // A step from the previous moment, not a time: 0, 0.25, 0.25 and 1.25 lead to 0, 0.25, 0.5
        // and 1.75 s.
        double step;
        D3DXVECTOR3 place;
        D3DXVECTOR3 expected[4]; // for source positions (0,0,0), (1,0,0), (2,0,0), (2,1,0)
    };
    // Worked by hand: hip turned by a, knee lifted by z; vertex 1 is the mean
    // of (1,0,0) turned and (1,0,z) turned.
    const Moment moments[] = {
        {0, {0, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}},
        {0.25,
         {0, 0, 0}, // 22.5 degrees, z 0.5
         {{0, 0, 0},
          {0.923880f, 0.382683f, 0.25f},
          {1.847759f, 0.765367f, 0.5f},
          {1.465076f, 1.689246f, 0.5f}}},
        {0.25,
         {0, 0, 0}, // 45 degrees, z 1
         {{0, 0, 0}, {0.707107f, 0.707107f, 0.5f}, {1.414214f, 1.414214f, 1}, {0.707107f, 2.121320f, 1}}},
        {1.25,
         {10, 0, 0}, // 1.75 s: 0.75 into the second loop (67.5 degrees, z 1.5), placed 10 along x
         {{10, 0, 0},
          {10.382683f, 0.923880f, 0.75f},
          {10.765367f, 1.847759f, 1.5f},
          {9.841487f, 2.230442f, 1.5f}}},
    };
    // The rows here match the order of the expected positions above, so a vertex found in row r is
    // compared with expected[r].
    const D3DXVECTOR3 rest[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
    double at = 0;
    for (const Moment& m : moments) {
        at += m.step;
        SCOPED_TRACE(at);
        // The position is set before Advance because the combined matrices, from which the bones
        // follow, are worked out there; Render then skins the vertices.
        o->SetPosition(m.place);
        o->Advance(m.step);
        ASSERT_EQ(o->Render(0), S_OK);
        const std::vector<D3DXVECTOR3> skinned = VertexPositions(strip->MeshData.pMesh);
        ASSERT_EQ(skinned.size(), source.size());
        for (size_t i = 0; i < skinned.size(); ++i) {
            // Vertices are matched by their source position, so the test doesn't depend on the
            // order the loader leaves them in. A row of 4 means no match and fails the ASSERT
            // below.
            size_t row = 4;
            for (size_t r = 0; r < 4; ++r)
                if (source[i] == rest[r]) row = r;
            ASSERT_LT(row, 4u) << "vertex " << i;
            EXPECT_NEAR(skinned[i].x, m.expected[row].x, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(skinned[i].y, m.expected[row].y, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(skinned[i].z, m.expected[row].z, 1e-4f) << "vertex " << i;
        }
    }
    // The source stays as loaded.
    EXPECT_EQ(VertexPositions(strip->UnskinnedMesh), source);
    o->Release();
}

// The skinned position of the vertex at (2, 0, 0) in the source mesh.
D3DXVECTOR3 SkinnedTip(D3DMesh* strip) {
    // The vertex is found by its exact place in the unskinned mesh, and the same index is read in
    // the skinned one. The result belongs to whichever object was rendered last, as clones share
    // this mesh.
    const std::vector<D3DXVECTOR3> source = VertexPositions(strip->UnskinnedMesh);
    const std::vector<D3DXVECTOR3> skinned = VertexPositions(strip->MeshData.pMesh);
    for (size_t i = 0; i < source.size() && i < skinned.size(); ++i)
        if (source[i] == D3DXVECTOR3(2, 0, 0)) return skinned[i];
    // A missing vertex is recorded as a failure, and a value is still returned so the caller can
    // go on.
    ADD_FAILURE() << "no tip vertex";
    return {};
}

// Compares each axis on its own, so a failure names the one that is off. The tolerance covers the
// six decimals of the hand-worked values.
void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(D3DObjectTest, ASkinnedCloneBendsWithItsOwnBones) {
    D3DObject* o = LoadModel(SkinnedStripModel());
    ASSERT_NE(o, nullptr);
    auto* strip = static_cast<D3DMesh*>(o->RootFrame->pMeshContainer);
    ASSERT_EQ(o->SetAnimation("bend", 0), S_OK);
    // The source stays at 0.25 s while the clone goes to 0.5 s, so a mix-up of their bones would
    // show as a wrong angle.
    o->Advance(0.25);
    D3DObject* c = o->Clone();
    ASSERT_NE(c, nullptr);
    // The mesh container is shared, so the bones can't be tied to one object's frames for good.
    ASSERT_EQ(c->RootFrame->pMeshContainer, strip);
    c->ResetTime();
    ASSERT_EQ(c->SetAnimation("bend", 0), S_OK);
    c->Advance(0.5);
    // Each render skins the shared mesh from the object drawn.
    ASSERT_EQ(c->Render(0), S_OK);
    ExpectNear(SkinnedTip(strip), {1.414214f, 1.414214f, 1}); // 45 degrees, knee 1 up
    // Drawing the source after the clone must bring back its own pose in the shared mesh, though
    // the source hasn't been advanced in between.
    ASSERT_EQ(o->Render(0), S_OK);
    ExpectNear(SkinnedTip(strip), {1.847759f, 0.765367f, 0.5f}); // 22.5 degrees, knee 0.5 up
    // Without its source the clone still bends by its own frames.
    EXPECT_EQ(o->Release(), 0);
    // The clone is now at 0.5 + 0.25 = 0.75 s: three quarters of 90 degrees is 67.5, with the knee
    // 1.5 up.
    c->Advance(0.25);
    ASSERT_EQ(c->Render(0), S_OK);
    ExpectNear(SkinnedTip(strip), {0.765367f, 1.847759f, 1.5f}); // 67.5 degrees, knee 1.5 up
    D3DObject* again = c->Clone(); // a clone of a clone links to its own frames too
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(c->Release(), 0);
    // The second clone starts at the time of the first, 0.75 s, so a step of 0 must give the same
    // pose.
    again->Advance(0);
    ASSERT_EQ(again->Render(0), S_OK);
    ExpectNear(SkinnedTip(strip), {0.765367f, 1.847759f, 1.5f});
    EXPECT_EQ(again->Release(), 0);
    EXPECT_TRUE(D3D_MeshList().empty());
}

// ---- Drawing order and material textures ----------------------------------------

// Frames whose meshes are told apart by their material's red: Root (0.1 and
// 0.2 in one container chain) with child Kid (0.4, child Grandkid 0.5), and
// Root's sibling Side (0.3, child SideKid 0.6).
Plat_XModel FamilyModel() {
    // Makes a frame with one mesh for each red value, named by frame and number, such as Root0 and
    // Root1. Each mesh has a single material with no texture, so each gives one draw call.
    auto frame = [](const char* name, std::vector<float> reds) {
        Plat_XFrame f;
        f.name = name;
        for (float r : reds)
            f.meshes.push_back(
                Quad(std::string(name) + std::to_string(f.meshes.size()), {Material(r, "")}, false));
        return f;
    };
    Plat_XFrame kid = frame("Kid", {0.4f});
    // Children are copied in, so the tree is built from the leaves up: Kid gets Grandkid before
    // Root gets Kid.
    kid.children.push_back(frame("Grandkid", {0.5f}));
    Plat_XFrame root = frame("Root", {0.1f, 0.2f});
    root.children.push_back(kid);
    Plat_XFrame side = frame("Side", {0.3f});
    side.children.push_back(frame("SideKid", {0.6f}));
    Plat_XModel model;
    // Two frames at the top level of the file become siblings in the loaded object.
    model.frames = {root, side};
    return model;
}

TEST_F(D3DObjectTest, RenderDrawsAFramesContainersThenItsSiblingsThenItsChildren) {
    D3DObject* o = LoadModel(FamilyModel());
    ASSERT_NE(o, nullptr);
    o->Advance(0);
    Null()->ClearRecords();
    ASSERT_EQ(o->Render(0), S_OK);
    std::vector<float> reds;
    // The red of the material in each draw record tells which mesh was drawn, so the list is the
    // drawing order.
    for (const Plat_NullDrawRecord& draw : Null()->Draws())
        reds.push_back(draw.state.material.Diffuse.r);
    // Root's two containers come first, then Side and its child SideKid (0.3, 0.6), and after them
    // Root's own child Kid and Grandkid (0.4, 0.5). A sibling's whole branch is drawn before the
    // frame's children.
    EXPECT_EQ(reds, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.6f, 0.4f, 0.5f}));
    o->Release();
}

TEST_F(D3DObjectTest, MissingMaterialTexturesAreReleasedAndTheOthersStillLoad) {
    Plat_XModel model = Model(false, 0);
    // The missing files come before and after the good one, so a failed texture must not stop the
    // ones that follow it. Arm's plain.png, loaded from another mesh, is checked as well.
    model.frames[0].meshes[0] = Quad(
        "Body", {Material(1.0f, "missing.png"), Material(0.5f, "skin.png"), Material(0.75f, "gone@key.png")},
        false);
    // The second round shows that the first left nothing behind: the same failures are logged and
    // the same two textures are listed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        folders->ClearLog();
        D3DObject* o = LoadModel(model);
        ASSERT_NE(o, nullptr);
        auto* body = static_cast<D3DMesh*>(o->RootFrame->pMeshContainer);
        EXPECT_EQ(body->MaterialTextures[0], nullptr);
        EXPECT_NE(body->MaterialTextures[1], nullptr);
        EXPECT_EQ(body->MaterialTextures[2], nullptr);
        // The key comes from the name, not from the picture, so it stays even though gone.png
        // can't be opened.
        EXPECT_STREQ(body->MaterialKeys[2], "key");
        EXPECT_NE(
            static_cast<D3DMesh*>(FindFrameByName(o->RootFrame, "Arm")->pMeshContainer)->MaterialTextures[0],
            nullptr);
        EXPECT_EQ(D3D_TextureList().size(), 2u); // skin.png and plain.png, nothing nameless
        const std::vector<std::string> lines = folders->Lines();
        // One line for missing.png and one for gone.png. The log is emptied at the top of each
        // round, so the count doesn't build up.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "D3DTexture::Create(file): E_FAIL"), 2);
        // Drawing must still work with materials that have no texture.
        EXPECT_EQ(o->Render(0), S_OK);
        EXPECT_EQ(o->Release(), 0);
        EXPECT_TRUE(D3D_TextureList().empty());
    }
}

// ---- Encodings --------------------------------------------------------------------

struct Snapshot {
    std::vector<std::string> frames;
    std::vector<D3DXMATRIX> combined;
    // The bytes are copied out of the locked buffers, since the objects are released before the
    // snapshots are compared.
    std::vector<std::vector<BYTE>> vertices;
    std::vector<std::vector<BYTE>> indices;
    std::vector<std::string> bones;
    D3DXMATRIX base;
    std::vector<std::string> sets;
};

// Walks siblings in the loop and children by recursion, so a frame is followed by its whole branch
// before its next sibling. The order is fixed by the tree, which lets two snapshots be compared
// entry by entry.
void Collect(D3DFrame* f, Snapshot* s) {
    for (; f; f = static_cast<D3DFrame*>(f->pFrameSibling)) {
        // A frame may have no name; it is stored as an empty string, because a std::string can't
        // be made from null.
        s->frames.push_back(f->Name ? f->Name : "");
        s->combined.push_back(f->CombinedTransformationMatrix);
        for (D3DXMESHCONTAINER* c = f->pMeshContainer; c; c = c->pNextMeshContainer) {
            auto* mesh = static_cast<D3DMesh*>(c);
            ID3DXMesh* m = mesh->MeshData.pMesh;
            const BYTE* p = nullptr;
            if (SUCCEEDED(m->LockVertexBuffer(D3DLOCK_READONLY, (void**)&p))) {
                s->vertices.emplace_back(p, p + m->GetNumVertices() * m->GetNumBytesPerVertex());
                m->UnlockVertexBuffer();
            }
            if (SUCCEEDED(m->LockIndexBuffer(D3DLOCK_READONLY, (void**)&p))) {
                // Three 16-bit indices a face. This holds for the options used here; a mesh loaded
                // with D3DXMESH_32BIT would need four bytes an index.
                s->indices.emplace_back(p, p + m->GetNumFaces() * 3 * sizeof(uint16_t));
                m->UnlockIndexBuffer();
            }
            if (c->pSkinInfo)
                for (DWORD b = 0; b < c->pSkinInfo->GetNumBones(); ++b)
                    s->bones.push_back(c->pSkinInfo->GetBoneName(b));
        }
        Collect(static_cast<D3DFrame*>(f->pFrameFirstChild), s);
    }
}

TEST_F(D3DObjectTest, AllFourEncodingsLoadTheSameObject) {
    Plat_XModel model = SkinnedStripModel();
    // A base transform that isn't the identity is added so that losing it in one of the encodings
    // would be noticed.
    model.others.push_back(Transform(2.0f, 30.0f, 1.0f));
    std::vector<Snapshot> shots;
    for (XEncoding e :
         {XEncoding::Text, XEncoding::Binary, XEncoding::TextCompressed, XEncoding::BinaryCompressed}) {
        SCOPED_TRACE(static_cast<int>(e));
        D3DObject* o = LoadModel(model, "model\\each.x", e);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->SetAnimation(0u, 0), S_OK);
        // The time lies between the start and the end of the loop, so the matrices and vertices
        // compared are of a bent strip, not one at rest.
        o->Advance(0.3);
        // Rendering writes the skinned positions into the mesh, so it must come before Collect
        // reads the vertices.
        ASSERT_EQ(o->Render(0), S_OK);
        Snapshot s;
        Collect(o->RootFrame, &s);
        s.base = o->BaseMatrix;
        for (UINT i = 0; i < o->SetCount; ++i)
            s.sets.push_back(o->SetNames[i]);
        shots.push_back(s);
        // The object is released before the next encoding is loaded under the same file name, so
        // each load starts from nothing.
        o->Release();
    }
    // The text file is the yardstick. Its names are checked against fixed lists first, so four
    // equally empty objects couldn't pass.
    const Snapshot& first = shots[0];
    EXPECT_EQ(first.frames, (std::vector<std::string>{"Root", "Hip", "Knee"}));
    EXPECT_EQ(first.bones, (std::vector<std::string>{"Hip", "Knee"}));
    EXPECT_EQ(first.sets, (std::vector<std::string>{"Bend"}));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&first.base));
    for (size_t i = 1; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots[i].frames, first.frames);
        // Matrices and vertex bytes are compared exactly, without a tolerance: the encoding must
        // not change a single bit of a number.
        EXPECT_EQ(shots[i].combined, first.combined);
        EXPECT_EQ(shots[i].vertices, first.vertices); // skinned at the same moment
        EXPECT_EQ(shots[i].indices, first.indices);
        EXPECT_EQ(shots[i].bones, first.bones);
        EXPECT_EQ(shots[i].base, first.base);
        EXPECT_EQ(shots[i].sets, first.sets);
    }
}

TEST_F(D3DObjectTest, TruncatedAndMissingFilesFail) {
    const std::string good = Bytes(Model(true, 0));
    // The first cut leaves the 16-byte file header and four bytes more; the second breaks off in
    // the middle of the contents.
    for (size_t cut : {size_t{20}, good.size() / 2}) {
        folders->Put("model/bad.x", good.substr(0, cut));
        folders->ClearLog();
        D3DObject* o = nullptr;
        const HRESULT hr = D3D_LoadObject(Path("model\\bad.x").c_str(), &o, D3DXMESH_MANAGED);
        EXPECT_TRUE(FAILED(hr));
        // The log line must carry the text of the very code returned, so the expected string is
        // built from hr.
        EXPECT_TRUE(folders->Logged(std::string("D3DObject::Load: ") + DXGetErrorString9A(hr)));
        // A load that fails still hands back an object, and the caller has to release it.
        ASSERT_NE(o, nullptr);
        o->Release();
    }
    D3DObject* o = nullptr;
    // A file that doesn't exist gives E_FAIL, and here too the object is set and must be released.
    EXPECT_EQ(D3D_LoadObject(Path("model\\none.x").c_str(), &o, 0), E_FAIL);
    o->Release();
    // No mesh may be left over from a load that broke off part way.
    EXPECT_TRUE(D3D_MeshList().empty());
}

TEST_F(D3DObjectTest, DestroyAllReleasesEveryObject) {
    // The returned pointer is dropped on purpose: the object stays in the global list, and
    // D3D_ReleaseAllObjects must find it there.
    LoadModel(Model(false, 0));
    EXPECT_EQ(D3D_ObjectList().size(), 1u);
    D3D_LogResources(0x50);
    EXPECT_TRUE(folders->Logged("Frame Count: 1"));
    EXPECT_TRUE(folders->Logged("Mesh Count: 2"));
    // The frame tree is logged with two more spaces for each level down: 17 before Root and 19
    // before its child Arm.
    EXPECT_TRUE(folders->Logged(std::string(17, ' ') + "|-Root"));
    EXPECT_TRUE(folders->Logged(std::string(19, ' ') + "|-Arm"));
    D3D_ReleaseAllObjects();
    // The object still had a reference when it was released, so the call clears the list without
    // waiting for the holders.
    EXPECT_TRUE(D3D_ObjectList().empty());
    EXPECT_TRUE(D3D_MeshList().empty());
}

} // namespace
