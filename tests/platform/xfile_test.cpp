/*
 * Checks the .x file loader by writing models with WriteXFile, loading them back and comparing the
 * result with the source. SampleModel feeds the encoding, interface and truncation tests, and
 * CustomTemplates declares the two custom object types it contains. The XFileTest fixture gathers
 * debug output in log_, which explains failed loads and lets the refusal tests demand a message.
 * XFileInterfaces goes below the model loader and drives the COM-style objects directly, so
 * references have to be released by hand. Hand-made text and byte strings cover references,
 * template sharing, malformed input and string terminators.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/d3dx9/xfile_model.h"
#include "platform/win32/debug.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The game's two custom top-level objects.
constexpr GUID kTransformGuid = {
    0xDC2BED6E, 0x02A4, 0x41C5, {0x98, 0xE9, 0xA3, 0x82, 0x69, 0xDE, 0x04, 0x59}};
constexpr GUID kEventsGuid = {0x46787183, 0xA277, 0x4CCB, {0xB4, 0xFB, 0xFA, 0x4E, 0xCA, 0x56, 0x76, 0xF6}};

// Both templates are closed, so their objects take no child objects. The size of Data is the
// product of its dimensions, one of which names an earlier member: with Events at 2, Data holds 2
// x 3 = 6 DWORDs, the number SampleModel supplies.
std::vector<XTemplateDecl> CustomTemplates() {
    using M = XTemplateMemberDecl;
    return {
        XTemplateDecl{"BaseTransform",
                      kTransformGuid,
                      {M{"Vector", "Scale", {}}, M{"Vector", "Rotate", {}}, M{"Vector", "Position", {}}},
                      XTemplateDecl::Restriction::Closed,
                      {}},
        XTemplateDecl{"AnimEvents",
                      kEventsGuid,
                      {M{"STRING", "Name", {}}, M{"DWORD", "Playback", {}}, M{"DWORD", "Events", {}},
                       M{"DWORD", "Data", {"Events", "3"}}},
                      XTemplateDecl::Restriction::Closed,
                      {}},
    };
}

// The argument type decides what kind of value is stored, so expected FLOAT and DOUBLE members are
// built with this helper and integer members with I. Mixing the two up would make the comparisons
// test the wrong kind.
Plat_XValue F(double v) {
    return Plat_XValue{v};
}
Plat_XValue I(std::int64_t v) {
    return Plat_XValue{v};
}

// Fills the rows in order with steps of 0.25, so Matrix(-2) runs from -2 to 1.75. The sixteen
// entries differ, which exposes swapped or transposed elements, and quarter steps are exact in a
// float, so equality can be tested without a tolerance.
D3DXMATRIX Matrix(float base) {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = base + static_cast<float>(i) * 0.25f;
    return m;
}

// A quad and a triangle, so the face sizes 4 and 3 account for seven indices. The normal faces
// repeat those sizes and there is one texture coordinate per position; the loader refuses meshes
// that break either rule. Colours are given for vertices 0 and 4 only, and the second material has
// neither name nor texture, so sparse and optional parts make the round trip too.
Plat_XMesh TexturedMesh() {
    Plat_XMesh m;
    m.name = "Body";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, -1}};
    m.faces.sizes = {4, 3};
    m.faces.indices = {0, 1, 2, 3, 3, 2, 4};
    m.hasNormals = true;
    m.normals = {{0, 0, -1}, {0, 0.6f, -0.8f}};
    m.normalFaces.sizes = {4, 3};
    m.normalFaces.indices = {0, 0, 0, 0, 1, 1, 1};
    m.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.125f}};
    m.vertexColors = {{0, {1, 0, 0, 1}}, {4, {0, 0.5f, 1, 0.25f}}};
    m.hasMaterialList = true;
    m.materialCount = 2;
    m.faceMaterials = {0, 1};
    m.materials.resize(2);
    m.materials[0].name = "Skin";
    m.materials[0].diffuse = {0.8f, 0.7f, 0.6f, 1};
    m.materials[0].power = 12.5f;
    m.materials[0].specular = {0.1f, 0.2f, 0.3f, 1};
    m.materials[0].emissive = {0, 0, 0.0625f, 1};
    m.materials[0].textureFilename = "skin@face.bmp";
    m.materials[1].diffuse = {0, 0, 0, 0};
    return m;
}

// The counts have to agree with the lists: bones is 2 for two skinWeights entries, and each entry
// has as many weights as vertex indices. The bone names Hip and Leg are frames in SampleModel.
// There is one duplication index per position: four vertices come from three originals, the last
// one repeating vertex 1.
Plat_XMesh SkinnedMesh() {
    Plat_XMesh m;
    m.name = "Skinned";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 2, 1, 3};
    m.hasSkinHeader = true;
    m.maxSkinWeightsPerVertex = 2;
    m.maxSkinWeightsPerFace = 3;
    m.bones = 2;
    m.skinWeights.resize(2);
    m.skinWeights[0].transformNodeName = "Hip";
    m.skinWeights[0].vertexIndices = {0, 1, 2};
    m.skinWeights[0].weights = {1, 0.5f, 0.75f};
    m.skinWeights[0].matrixOffset = Matrix(1);
    m.skinWeights[1].transformNodeName = "Leg";
    m.skinWeights[1].vertexIndices = {1, 2, 3};
    m.skinWeights[1].weights = {0.5f, 0.25f, 1};
    m.hasDuplicationIndices = true;
    m.originalVertices = 3;
    m.duplicationIndices = {0, 1, 2, 1};
    m.declElements = {{2, 0, 5, 1}};
    m.declData = {0x3F800000, 0, 0x3F000000, 0};
    return m;
}

// Builds one model holding the kinds of top-level object the tests look for. Tests rely on its
// exact contents, such as seven top-level objects, the name Base and the value 99 at the end of
// Data, so a change here has to be carried over to them.
Plat_XModel SampleModel() {
    Plat_XModel model;
    Plat_XDataObject transform;
    transform.type = kTransformGuid;
    transform.typeName = "BaseTransform";
    transform.name = "Base";
    transform.members = {{"Scale", {F(2), F(2), F(2)}},
                         {"Rotate", {F(0), F(90), F(-45)}},
                         {"Position", {F(1.5), F(0), F(-3)}}};
    // Position among the file's top-level objects, counted from zero. The custom objects are
    // written ahead of the rest, so these two are 0 and 1; other values would break the comparison
    // of others after loading.
    transform.enumIndex = 0;
    Plat_XDataObject events;
    events.type = kEventsGuid;
    events.typeName = "AnimEvents";
    events.members = {{"Name", {Plat_XValue{std::string("Walk")}}},
                      {"Playback", {I(1)}},
                      {"Events", {I(2)}},
                      {"Data", {I(10), I(0), I(7), I(40), I(3), I(99)}}};
    events.enumIndex = 1;
    model.others = {transform, events};
    model.ticksPerSecond = 4800;

    Plat_XFrame root;
    root.name = "Root";
    root.transform = Matrix(-2);
    root.meshes.push_back(TexturedMesh());
    Plat_XFrame hip;
    hip.name = "Hip";
    hip.meshes.push_back(SkinnedMesh());
    Plat_XFrame leg;
    leg.name = "Leg";
    leg.transform = Matrix(3);
    // push_back stores a copy, so leg must be finished before it goes into hip, and hip before it
    // goes into root. A change made to leg after this line would not reach the model.
    hip.children.push_back(leg);
    root.children.push_back(hip);
    model.frames.push_back(root);

    Plat_XMesh loose;
    loose.name = "Loose";
    loose.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    loose.faces.sizes = {3};
    loose.faces.indices = {0, 1, 2};
    model.meshes.push_back(loose);

    Plat_XAnimationSet walk;
    walk.name = "Walk";
    // The animations split the key kinds between them: a0 has rotation, scale and translation keys
    // plus options, a1 has matrix keys and no name, and a2 has a single translation key at time 0.
    Plat_XAnimation a0;
    a0.name = "HipKeys";
    a0.frameName = "Hip";
    a0.rotationKeys = {{0, {0, 0, 0, 1}}, {160, {0, 0.5f, 0, 0.75f}}};
    a0.scaleKeys = {{0, {1, 1, 1}}, {160, {2, 1, 0.5f}}};
    a0.translationKeys = {{0, {0, 0, 0}}, {80, {0, 1, 0}}, {160, {0, 0, 0}}};
    a0.hasOptions = true;
    a0.openClosed = 0;
    a0.positionQuality = 1;
    Plat_XAnimation a1;
    a1.frameName = "Leg";
    a1.matrixKeys = {{0, Matrix(0)}, {4800, Matrix(1)}};
    walk.animations = {a0, a1};
    Plat_XAnimationSet idle;
    idle.name = "Idle";
    Plat_XAnimation a2;
    a2.frameName = "Root";
    a2.translationKeys = {{0, {0, 0, 0}}};
    idle.animations = {a2};
    model.animationSets = {walk, idle};
    return model;
}

class XFileTest : public ::testing::Test {
  protected:
    // The sink receives this fixture as a plain pointer and appends each piece of text to log_. A
    // derived fixture with its own SetUp must call this one first, or the output of its setup
    // steps is not captured.
    void SetUp() override {
        Plat_SetDebugOutputSink(
            [](const char* text, void* self) { static_cast<XFileTest*>(self)->log_ += text; }, this);
    }
    // Detaches the sink while the fixture still exists; otherwise later debug output would be
    // appended through a dangling pointer.
    void TearDown() override { Plat_SetDebugOutputSink(nullptr, nullptr); }
    std::string log_;
};

HRESULT Load(const Bytes& file, Plat_XModel* model) {
    return Plat_XFileLoadModel(file.data(), file.size(), model);
}

// Passes the length explicitly rather than relying on a terminator, because the binary and
// compressed cases contain zero bytes in the middle of the string.
HRESULT Load(const std::string& file, Plat_XModel* model) {
    return Plat_XFileLoadModel(file.data(), file.size(), model);
}

// Every encoding of the same models reads back to the same plain form.
struct EncodingCase {
    // gtest builds the test name from this, so it must be unique within the suite and use only
    // letters, digits and underscores.
    const char* label;
    XEncoding encoding;
    bool doubles;
    const char* version;
};

class XFileEncodings : public XFileTest, public ::testing::WithParamInterface<EncodingCase> {};

// Writes the sample with the options of the case and loads it back. Widening a float to a double
// and narrowing it again is exact, so the cases with doubles can expect the same values as the
// others.
TEST_P(XFileEncodings, LoadsTheWrittenModel) {
    const EncodingCase& c = GetParam();
    XWriterOptions options;
    options.encoding = c.encoding;
    options.doubles = c.doubles;
    options.version = c.version;
    const Plat_XModel model = SampleModel();
    const Bytes file = WriteXFile(model, options, CustomTemplates());
    Plat_XModel loaded;
    ASSERT_EQ(Load(file, &loaded), S_OK) << log_;
    // The parts are compared one by one so that a failure shows which part of the model differs.
    EXPECT_EQ(loaded.frames, model.frames);
    EXPECT_EQ(loaded.meshes, model.meshes);
    EXPECT_EQ(loaded.animationSets, model.animationSets);
    EXPECT_EQ(loaded.ticksPerSecond, model.ticksPerSecond);
    EXPECT_EQ(loaded.others, model.others);
}

// Ten cases: the four encodings with floats, the same four with doubles, then the two uncompressed
// ones under version 0302.
INSTANTIATE_TEST_SUITE_P(
    All, XFileEncodings,
    ::testing::Values(EncodingCase{"Text", XEncoding::Text, false, "0303"},
                      EncodingCase{"Binary", XEncoding::Binary, false, "0303"},
                      EncodingCase{"TextZip", XEncoding::TextCompressed, false, "0303"},
                      EncodingCase{"BinaryZip", XEncoding::BinaryCompressed, false, "0303"},
                      EncodingCase{"Text64", XEncoding::Text, true, "0303"},
                      EncodingCase{"Binary64", XEncoding::Binary, true, "0303"},
                      EncodingCase{"TextZip64", XEncoding::TextCompressed, true, "0303"},
                      EncodingCase{"BinaryZip64", XEncoding::BinaryCompressed, true, "0303"},
                      EncodingCase{"Text0302", XEncoding::Text, false, "0302"},
                      EncodingCase{"Binary0302", XEncoding::Binary, false, "0302"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(XFileTest, FilesWithoutTemplateDeclarationsUseTheRegisteredOnes) {
    for (XEncoding e : {XEncoding::Text, XEncoding::BinaryCompressed}) {
        XWriterOptions options;
        options.encoding = e;
        // Leaves the standard template declarations out of the file, so the names of frames,
        // meshes and the like must be known to the reader already. Plat_XFileLoadModel copes with
        // that, while the bare file object below does not.
        options.standardTemplates = false;
        const Bytes file = WriteXFile(SampleModel(), options, CustomTemplates());
        Plat_XModel loaded;
        ASSERT_EQ(Load(file, &loaded), S_OK) << log_;
        EXPECT_EQ(loaded, SampleModel());

        // A bare file object knows no templates until they are registered.
        ID3DXFile* x = nullptr;
        ASSERT_EQ(D3DXFileCreate(&x), S_OK);
        D3DXF_FILELOADMEMORY mem{file.data(), file.size()};
        ID3DXFileEnumObject* en = nullptr;
        EXPECT_EQ(x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en), D3DXFERR_BADOBJECT);
        // The failed call must leave the pointer null, which is also why nothing but x is released
        // here.
        EXPECT_EQ(en, nullptr);
        x->Release();
    }
}

// Compressed data comes in blocks of at most 32 KiB of output, and a block may refer back to data
// from the one before. In binary form, 3000 positions take 36000 bytes and 2998 triangles another
// 47968, so the mesh needs at least three blocks and a reader that drops its history between them
// would fail.
TEST_F(XFileTest, LargeCompressedFilesCarryTheDictionaryAcrossBlocks) {
    Plat_XModel model;
    Plat_XMesh grid;
    grid.name = "Grid";
    for (int i = 0; i < 3000; ++i) {
        // Lays the vertices out in rows of 50, so vertex 51 is at (1, 0, 1).
        grid.positions.push_back({static_cast<float>(i % 50), 0, static_cast<float>(i / 50)});
        // A face joins a vertex to the two before it, so the first one appears at i = 2 as 0, 1,
        // 2. Starting earlier would wrap i - 2 round to a huge unsigned index.
        if (i >= 2) {
            grid.faces.sizes.push_back(3);
            grid.faces.indices.insert(grid.faces.indices.end(), {DWORD(i - 2), DWORD(i - 1), DWORD(i)});
        }
    }
    model.meshes.push_back(grid);
    for (XEncoding e : {XEncoding::TextCompressed, XEncoding::BinaryCompressed}) {
        XWriterOptions options;
        options.encoding = e;
        const Bytes file = WriteXFile(model, options);
        Plat_XModel loaded;
        ASSERT_EQ(Load(file, &loaded), S_OK) << log_;
        EXPECT_EQ(loaded.meshes, model.meshes);
    }
}

// The interfaces as the mesh loader and the user-data callback use them.
class XFileInterfaces : public XFileTest {
  protected:
    // Installs the log sink first, then opens the sample in binary form. The bytes are kept in
    // file_, a member, so they last as long as the enumerator made from them.
    void SetUp() override {
        XFileTest::SetUp();
        XWriterOptions options;
        options.encoding = XEncoding::Binary;
        file_ = WriteXFile(SampleModel(), options, CustomTemplates());
        ASSERT_EQ(D3DXFileCreate(&x_), S_OK);
        // Only the D3DRM set is registered here, because the file is written with the default
        // options. The truncation test, which leaves the standard declarations out, has to
        // register the skin and extension sets as well.
        ASSERT_EQ(x_->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
        D3DXF_FILELOADMEMORY mem{file_.data(), file_.size()};
        ASSERT_EQ(x_->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en_), S_OK) << log_;
    }
    void TearDown() override {
        // gtest runs TearDown even after a failed assertion in SetUp, so either pointer may still
        // be null. The enumerator is released before the file object that made it.
        if (en_) en_->Release();
        if (x_) x_->Release();
        XFileTest::TearDown();
    }
    // Hands the caller a reference that it must release. It uses EXPECT because gtest's ASSERT
    // macros return without a value and so compile only in void functions.
    ID3DXFileData* Child(SIZE_T i) {
        ID3DXFileData* d = nullptr;
        EXPECT_EQ(en_->GetChild(i, &d), S_OK);
        return d;
    }

    Bytes file_;
    ID3DXFile* x_ = nullptr;
    ID3DXFileEnumObject* en_ = nullptr;
};

TEST_F(XFileInterfaces, EnumeratesTopLevelObjectsInFileOrder) {
    SIZE_T n = 0;
    ASSERT_EQ(en_->GetChildren(&n), S_OK);
    ASSERT_EQ(n, 7u); // two custom objects, ticks, a frame, a mesh, two animation sets
    // The order the writer puts the objects in, which the enumerator must keep. The frames Hip and
    // Leg and the meshes inside frames are missing from the list because they are nested, not
    // top-level.
    const GUID types[] = {kTransformGuid, kEventsGuid,           DXFILEOBJ_AnimTicksPerSecond, TID_D3DRMFrame,
                          TID_D3DRMMesh,  TID_D3DRMAnimationSet, TID_D3DRMAnimationSet};
    for (SIZE_T i = 0; i < n; ++i) {
        ID3DXFileData* d = Child(i);
        GUID type{};
        EXPECT_EQ(d->GetType(&type), S_OK);
        EXPECT_TRUE(IsEqualGUID(type, types[i])) << i;
        EXPECT_FALSE(d->IsReference());
        d->Release();
    }
    // Starts from a non-null dummy so that the check below proves GetChild clears the output when
    // it fails. Index n is the first one past the end.
    ID3DXFileData* none = reinterpret_cast<ID3DXFileData*>(1);
    EXPECT_EQ(en_->GetChild(n, &none), D3DXFERR_NOMOREOBJECTS);
    EXPECT_EQ(none, nullptr);
}

TEST_F(XFileInterfaces, GetNameFollowsTheSizeProtocol) {
    ID3DXFileData* base = Child(0);
    SIZE_T size = 0;
    // With a null buffer the call only reports the space needed, terminator included: four letters
    // of Base plus one gives 5.
    ASSERT_EQ(base->GetName(nullptr, &size), S_OK);
    EXPECT_EQ(size, 5u);
    char small[4];
    // The size is both input and output: capacity going in, length with terminator coming out. It
    // has to be set again before each call with a buffer. Four bytes would hold the letters but
    // not the terminator, so the call is refused.
    size = sizeof(small);
    EXPECT_EQ(base->GetName(small, &size), D3DXFERR_BADVALUE);
    char name[16];
    size = sizeof(name);
    ASSERT_EQ(base->GetName(name, &size), S_OK);
    EXPECT_STREQ(name, "Base");
    EXPECT_EQ(size, 5u);
    base->Release();

    ID3DXFileData* unnamed = Child(1);
    ASSERT_EQ(unnamed->GetName(nullptr, &size), S_OK);
    // An object without a name reports an empty string, which still needs one byte for its
    // terminator.
    EXPECT_EQ(size, 1u);
    unnamed->Release();
}

// Locked data has no padding between members, and a STRING member is stored as a pointer to its
// characters. The expected size is therefore 40 bytes with 8-byte pointers and 36 with 4-byte
// ones, and Data starts right after the pointer and two DWORDs.
TEST_F(XFileInterfaces, LockGivesPackedMembersFoundByName) {
    ID3DXFileData* events = Child(1);
    SIZE_T size = 0;
    LPCVOID data = nullptr;
    ASSERT_EQ(events->Lock(&size, &data), S_OK);
    // A string pointer, two DWORDs, then 2 x 3 DWORDs.
    EXPECT_EQ(size, sizeof(char*) + 8 + 24);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    SIZE_T offset = 0, length = 0;
    ASSERT_EQ(Plat_XFileGetMember(events, "Name", &offset, &length), S_OK);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(length, sizeof(char*));
    const char* name = nullptr;
    // Copied out rather than read through a cast, since packed members need not be aligned for
    // their type. The string is compared while the object is still locked.
    std::memcpy(&name, bytes + offset, sizeof(name));
    EXPECT_STREQ(name, "Walk");
    ASSERT_EQ(Plat_XFileGetMember(events, "Data", &offset, &length), S_OK);
    ASSERT_EQ(length, 24u);
    DWORD values[6];
    std::memcpy(values, bytes + offset, sizeof(values));
    EXPECT_EQ(values[0], 10u);
    EXPECT_EQ(values[5], 99u);
    EXPECT_EQ(Plat_XFileGetMember(events, "Missing", &offset, &length), D3DXFERR_NOTFOUND);
    EXPECT_EQ(events->Unlock(), S_OK);
    events->Release();

    ID3DXFileData* base = Child(0);
    // The offset can be asked for before the object is locked. Scale takes three floats, so Rotate
    // begins at byte 12, and three such vectors make up the 36 bytes checked below.
    ASSERT_EQ(Plat_XFileGetMember(base, "Rotate", &offset, &length), S_OK);
    ASSERT_EQ(base->Lock(&size, &data), S_OK);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(offset, 12u);
    float rotate[3];
    std::memcpy(rotate, static_cast<const std::uint8_t*>(data) + offset, sizeof(rotate));
    EXPECT_EQ(rotate[1], 90.0f);
    EXPECT_EQ(rotate[2], -45.0f);
    base->Release();
}

TEST_F(XFileInterfaces, ChildrenAndLookupsByName) {
    ID3DXFileData* leg = nullptr;
    // Leg is a child of Hip, which is a child of Root, so this shows that the lookup by name
    // searches nested objects and not just the top level.
    ASSERT_EQ(en_->GetDataObjectByName("Leg", &leg), S_OK);
    GUID type{};
    leg->GetType(&type);
    EXPECT_TRUE(IsEqualGUID(type, TID_D3DRMFrame));
    SIZE_T n = 0;
    ASSERT_EQ(leg->GetChildren(&n), S_OK);
    EXPECT_EQ(n, 1u); // its transform
    ID3DXFileData* m = nullptr;
    ASSERT_EQ(leg->GetChild(0, &m), S_OK);
    Plat_XDataObject generic;
    ASSERT_EQ(Plat_XFileReadObject(m, &generic), S_OK);
    EXPECT_EQ(generic.typeName, "FrameTransformMatrix");
    // The matrix nested in the template is flattened: the object shows one member with sixteen
    // plain values rather than a structure within a structure.
    ASSERT_EQ(generic.members.size(), 1u);
    EXPECT_EQ(generic.members[0].values.size(), 16u);
    m->Release();
    EXPECT_EQ(leg->GetChild(1, &m), D3DXFERR_NOMOREOBJECTS);
    m = nullptr;
    leg->Release();
    EXPECT_EQ(en_->GetDataObjectByName("Nobody", &leg), D3DXFERR_NOTFOUND);

    ID3DXFile* back = nullptr;
    ASSERT_EQ(en_->GetFile(&back), S_OK);
    // GetFile returns the same object that created the enumerator and adds a reference, which is
    // released straight away.
    EXPECT_EQ(back, x_);
    back->Release();
    void* unknown = nullptr;
    ASSERT_EQ(en_->QueryInterface(IID_IUnknown, &unknown), S_OK);
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(en_->QueryInterface(IID_ID3DXFile, &unknown), E_NOINTERFACE);
}

// Hand-written text exercising the text form's freedoms and references.
const char kReferences[] = R"(xof 0303txt 0032
# comment
template Thing {
 <11111111-2222-3333-4444-555555555555>
 array WORD grid[2][3];
 SDWORD delta;
 CHAR c;
 DOUBLE d;
}
Material Red { 1.0;0.0;0.0;1.0;; 5; 0;0;0;; 0;0;0;; TextureFilename { "red.bmp"; } }
Material { <AAAAAAAA-0000-0000-0000-000000000001> 0;0;1;1;;0;0;0;0;;0;0;0;; }
Thing Tables { 1,2,3,4,5,6; -7; -8; 0.125; }
Frame Top {
  Mesh Tri {
    3; 0;0;0;, 1;0;0;, 0;1;0;;
    1; 3; 0, 1, 2;;
    MeshMaterialList { 2; 1; 1;; { Red } { <AAAAAAAA-0000-0000-0000-000000000001> } }
  }
}
// names in the code page, and a reference to a frame
Frame @GBK@ { }
AnimationSet Set { Animation { { Top } AnimationKey { 2; 1; 0; 3; 1.0, 2.0, 3.0;;; } } }
)";

// The file with a frame name in the code page's double-byte characters.
std::string References() {
    std::string s = kReferences;
    // Replaces the five characters of the marker with a two-byte name, so the source text itself
    // stays ASCII. If the marker were removed from the text, find would return npos and replace
    // would throw.
    s.replace(s.find("@GBK@"), 5, "\xB8\xF9");
    return s;
}

TEST_F(XFileTest, ReferencesByNameAndGuidResolve) {
    Plat_XModel model;
    ASSERT_EQ(Load(References(), &model), S_OK) << log_;
    ASSERT_EQ(model.frames.size(), 2u);
    ASSERT_EQ(model.frames[0].meshes.size(), 1u);
    const Plat_XMesh& tri = model.frames[0].meshes[0];
    // The list names its materials by reference only, the first by name and the second by GUID.
    // Both must arrive as full materials in that order, because faceMaterials indexes them: the
    // single face uses number 1, the blue one.
    ASSERT_EQ(tri.materials.size(), 2u);
    EXPECT_EQ(tri.materials[0].name, "Red");
    EXPECT_EQ(tri.materials[0].textureFilename, "red.bmp");
    EXPECT_EQ(tri.materials[0].power, 5.0f);
    EXPECT_EQ(tri.materials[1].diffuse.b, 1.0f);
    EXPECT_EQ(tri.faceMaterials, std::vector<DWORD>{1});
    EXPECT_EQ(model.frames[1].name, "\xB8\xF9");
    ASSERT_EQ(model.animationSets.size(), 1u);
    // The animation refers to its frame with { Top }, and the loader turns the reference into the
    // frame's name. The key of type 2 ends up among the translation keys.
    EXPECT_EQ(model.animationSets[0].animations[0].frameName, "Top");
    EXPECT_EQ(model.animationSets[0].animations[0].translationKeys[0].value, D3DXVECTOR3(1, 2, 3));

    // The top-level materials and the custom object are handed on as they are.
    ASSERT_EQ(model.others.size(), 3u);
    const Plat_XDataObject& tables = model.others[2];
    // Templates are not counted as objects, so the two materials take 0 and 1 and Tables gets 2.
    EXPECT_EQ(tables.enumIndex, 2u);
    // The array grid[2][3] is read as one flat run of six values, here separated by commas. WORD,
    // SDWORD and CHAR members all come back as integers with their sign kept, so -8 survives in
    // the CHAR.
    const std::vector<Plat_XValue> grid = {I(1), I(2), I(3), I(4), I(5), I(6)};
    EXPECT_EQ(tables.Member("grid")->values, grid);
    EXPECT_EQ(tables.Member("delta")->values, std::vector<Plat_XValue>{I(-7)});
    EXPECT_EQ(tables.Member("c")->values, std::vector<Plat_XValue>{I(-8)});
    EXPECT_EQ(tables.Member("d")->values, std::vector<Plat_XValue>{F(0.125)});
}

TEST_F(XFileTest, ReferenceObjectsAnswerForTheirTarget) {
    ID3DXFile* x = nullptr;
    ASSERT_EQ(D3DXFileCreate(&x), S_OK);
    ASSERT_EQ(x->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
    // Adds a frame whose reference has no target. Opening the file still succeeds; the error
    // appears only when the reference is asked for its target's data or type.
    const std::string text = References() + "Frame Lost { { Nowhere } }\n";
    D3DXF_FILELOADMEMORY mem{text.data(), text.size()};
    ID3DXFileEnumObject* en = nullptr;
    ASSERT_EQ(x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en), S_OK) << log_;
    ID3DXFileData* list = nullptr;
    // Here list is the mesh Tri and mml its material list, whose first child is the reference to
    // Red.
    ASSERT_EQ(en->GetDataObjectByName("Tri", &list), S_OK);
    ID3DXFileData* mml = nullptr;
    ASSERT_EQ(list->GetChild(0, &mml), S_OK);
    ID3DXFileData* ref = nullptr;
    ASSERT_EQ(mml->GetChild(0, &ref), S_OK);
    EXPECT_TRUE(ref->IsReference());
    GUID type{};
    EXPECT_EQ(ref->GetType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type, TID_D3DRMMaterial));
    SIZE_T n = 0;
    EXPECT_EQ(ref->GetChildren(&n), S_OK);
    // The count belongs to the target: Red has one child, its TextureFilename.
    EXPECT_EQ(n, 1u);
    ref->Release();
    mml->Release();
    list->Release();

    ID3DXFileData* lost = nullptr;
    ASSERT_EQ(en->GetDataObjectByName("Lost", &lost), S_OK);
    ASSERT_EQ(lost->GetChild(0, &ref), S_OK);
    EXPECT_TRUE(ref->IsReference());
    char name[16];
    SIZE_T size = sizeof(name);
    // The name is still available when the target is missing, since it was written in the
    // reference itself.
    EXPECT_EQ(ref->GetName(name, &size), S_OK);
    EXPECT_STREQ(name, "Nowhere");
    SIZE_T bytes = 0;
    LPCVOID data = nullptr;
    EXPECT_EQ(ref->Lock(&bytes, &data), D3DXFERR_BADDATAREFERENCE);
    EXPECT_EQ(ref->GetType(&type), D3DXFERR_BADDATAREFERENCE);
    ref->Release();
    lost->Release();
    en->Release();
    x->Release();
}

TEST_F(XFileTest, TemplatesOfOneFileServeTheNext) {
    ID3DXFile* x = nullptr;
    ASSERT_EQ(D3DXFileCreate(&x), S_OK);
    const std::string first = "xof 0303txt 0032\ntemplate Pair { <01020304-0506-0708-090A-0B0C0D0E0F10> "
                              "DWORD a; FLOAT b; }\nPair One { 1; 2.5; }\n";
    const std::string second = "xof 0303txt 0032\nPair Two { 3; 4.5; }\n";
    D3DXF_FILELOADMEMORY mem{second.data(), second.size()};
    ID3DXFileEnumObject* en = nullptr;
    // Pair is not known to the file object yet, so the second file is refused. The same bytes are
    // accepted further down, once the template has been registered.
    EXPECT_EQ(x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en), D3DXFERR_BADOBJECT);

    D3DXF_FILELOADMEMORY firstMem{first.data(), first.size()};
    ASSERT_EQ(x->CreateEnumObject(&firstMem, D3DXF_FILELOAD_FROMMEMORY, &en), S_OK) << log_;
    // Copies what the first file declared into the file object. This needs the live enumerator, so
    // it comes before the Release, and the templates remain usable after the enumerator is gone.
    ASSERT_EQ(x->RegisterEnumTemplates(en), S_OK);
    en->Release();
    ASSERT_EQ(x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en), S_OK) << log_;
    ID3DXFileData* two = nullptr;
    ASSERT_EQ(en->GetChild(0, &two), S_OK);
    Plat_XDataObject object;
    ASSERT_EQ(Plat_XFileReadObject(two, &object), S_OK);
    EXPECT_EQ(object.Member("a")->values, std::vector<Plat_XValue>{I(3)});
    EXPECT_EQ(object.Member("b")->values, std::vector<Plat_XValue>{F(4.5)});
    two->Release();
    en->Release();
    x->Release();
}

// Files that must be refused, each with the result it gives.
struct BadCase {
    // The file beside this label is a std::string rather than a character pointer, because many
    // cases contain zero bytes and need their length kept.
    const char* label;
    std::string file;
    HRESULT result;
};

std::string Text(const std::string& body) {
    return "xof 0303txt 0032\n" + body;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Takes ints so that values such as 0xFF can be written without a cast for each byte. Zeros are
// kept as ordinary characters.
std::string B(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// Tokens follow the 16-byte header directly. The newline that Text adds would be read here as half
// of a two-byte token.
std::string Binary(const std::string& tokens) {
    return "xof 0303bin 0032" + tokens;
}

// What follows the header is a 32-bit total size that includes the 16 header bytes, then the
// blocks. A block has a 16-bit unpacked size, a 16-bit packed size that counts the letters CK, and
// the packed data.
std::string Zip(const std::string& afterHeader) {
    return "xof 0303tzip0032" + afterHeader;
}

// Lowest byte first, and always four characters: 20 becomes 14 00 00 00 in hex.
std::string Le32(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// In the compressed cases the numbers are chosen to disagree. ZipShortBlock promises 8 bytes but
// its stored data yields 4. ZipFewerBlocksThanDeclared gives a total of 40, which is 24 beyond the
// header, and supplies 4. ZipOversizedBlock asks for 0x8001 bytes, one more than a block may hold.
// ZipTruncatedBlock claims 0x40 packed bytes where only three follow.
std::vector<BadCase> BadCases() {
    // DeepNesting opens this 200 times and closes it 200 times, so the braces balance and depth
    // alone is the reason for refusal.
    const std::string frame = "Frame F {";
    // Counts fail in two ways: 99999999999 does not fit in 32 bits and is a parse error, while
    // 4000000000 fits but is refused as an array size. Arrays of empty templates take up no bytes,
    // so a limit based on data size would miss them; NestedEmptyArrays reaches a million elements
    // from two harmless-looking sizes of 1000. BinaryListPastEnd claims 0x0FFFFFFF integers and
    // supplies one.
    return {
        {"Empty", "", D3DXFERR_BADFILETYPE},
        {"ShortHeader", "xof 0303txt", D3DXFERR_BADFILETYPE},
        {"WrongMagic", "xog 0303txt 0032", D3DXFERR_BADFILETYPE},
        {"WrongVersion", "xof 0304txt 0032", D3DXFERR_BADFILEVERSION},
        {"WrongFormat", "xof 0303abc 0032", D3DXFERR_BADFILETYPE},
        {"WrongFloatSize", "xof 0303txt 0016", D3DXFERR_BADFILEFLOATSIZE},
        {"ZipWithoutSize", Zip(B({0x20, 0})), D3DXFERR_BADFILE},
        {"ZipHugeSize", Zip(Le32(0xFFFFFFF0u) + B({16, 0, 18, 0, 'C', 'K'}) + std::string(16, 'x')),
         D3DXFERR_BADFILE},
        {"ZipBadSignature", Zip(Le32(20) + B({4, 0, 7, 0, 'X', 'K', 1, 4, 0, 0xFB, 0xFF})), D3DXFERR_BADFILE},
        {"ZipBadDeflate", Zip(Le32(20) + B({4, 0, 5, 0, 'C', 'K', 0xFF, 0xFF, 0xFF})), D3DXFERR_BADFILE},
        {"ZipTruncatedBlock", Zip(Le32(20) + B({4, 0, 0x40, 0, 'C', 'K', 1})), D3DXFERR_BADFILE},
        {"ZipEmptyBlock", Zip(Le32(20) + B({0, 0, 2, 0, 'C', 'K'})), D3DXFERR_BADFILE},
        {"ZipOversizedBlock", Zip(Le32(0x10000) + B({0x01, 0x80, 2, 0, 'C', 'K'})), D3DXFERR_BADFILE},
        {"ZipMissingBlocks", Zip(Le32(100)), D3DXFERR_BADFILE},
        {"ZipShortBlock", Zip(Le32(24) + B({8, 0, 11, 0, 'C', 'K', 1, 4, 0, 0xFB, 0xFF, 'a', 'b', 'c', 'd'})),
         D3DXFERR_BADFILE},
        {"ZipFewerBlocksThanDeclared",
         Zip(Le32(40) + B({4, 0, 11, 0, 'C', 'K', 1, 4, 0, 0xFB, 0xFF, 'a', 'b', 'c', 'd'})),
         D3DXFERR_BADFILE},
        {"UnterminatedBraces", Text("Frame F { Frame G {"), D3DXFERR_PARSEERROR},
        {"StrayCloseBrace", Text("}"), D3DXFERR_PARSEERROR},
        {"UnterminatedString", Text("Material M { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"a.bmp }"),
         D3DXFERR_PARSEERROR},
        {"MalformedGuid", Text("template T { <1234> DWORD a; }"), D3DXFERR_PARSEERROR},
        {"TemplateWithoutGuid", Text("template T { DWORD a; }"), D3DXFERR_PARSEERROR},
        {"UnknownTemplate", Text("Nonesuch N { 1; }"), D3DXFERR_BADOBJECT},
        {"UnknownMemberType",
         Text("template T { <11111111-2222-3333-4444-555555555555> Missing m; } T { 1; }"),
         D3DXFERR_BADOBJECT},
        {"ArraySizeNamesNothing",
         Text("template T { <11111111-2222-3333-4444-555555555555> array DWORD a[n]; }"),
         D3DXFERR_PARSEERROR},
        {"MissingValues", Text("Mesh M { 3; 0;0;0;, 1;0;0;; }"), D3DXFERR_PARSEERROR},
        {"StringWhereNumber", Text("Mesh M { \"three\"; }"), D3DXFERR_PARSEERROR},
        {"IntegerOverflow", Text("Mesh M { 99999999999; }"), D3DXFERR_PARSEERROR},
        {"HugeCount", Text("Mesh M { 4000000000; 0;0;0;; 0;; }"), D3DXFERR_BADARRAYSIZE},
        {"NegativeCount", Text("Mesh M { -1; }"), D3DXFERR_BADARRAYSIZE},
        {"DeepNesting", Text(Repeat(frame, 200) + Repeat("}", 200)), D3DXFERR_PARSEERROR},
        {"ClosedTemplateWithChild", Text("Vector V { 1; 2; 3; Frame F { } }"), D3DXFERR_PARSEERROR},
        {"ListedTemplateWrongChild", Text("AnimationSet S { Frame F { } }"), D3DXFERR_PARSEERROR},
        {"SelfReference", Text("Frame A { { A } }"), D3DXFERR_BADDATAREFERENCE},
        {"ReferenceLoop", Text("Frame A { { B } } Frame B { Frame C { { A } } }"), D3DXFERR_BADDATAREFERENCE},
        {"RecursiveTemplate", Text("template R { <11111111-2222-3333-4444-555555555555> R inner; } R X { }"),
         D3DXFERR_PARSEERROR},
        {"EmptyTemplatesMultiplied",
         Text("template E { <11111111-2222-3333-4444-555555555555> }\n"
              "template F { <11111111-2222-3333-4444-555555555556> array E e[4000000000]; }\n F X { }"),
         D3DXFERR_BADARRAYSIZE},
        {"NestedEmptyArrays",
         Text("template E { <11111111-2222-3333-4444-555555555555> }\n"
              "template F { <11111111-2222-3333-4444-555555555556> array E e[1000]; }\n"
              "template G { <11111111-2222-3333-4444-555555555557> array F f[1000]; }\n G X { }"),
         D3DXFERR_BADARRAYSIZE},
        {"BinaryUnknownToken", Binary(B({0x99, 0})), D3DXFERR_PARSEERROR},
        {"BinaryNamePastEnd", Binary(B({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'M'})), D3DXFERR_PARSEERROR},
        {"BinaryListPastEnd",
         Binary(B({1, 0, 4, 0, 0, 0, 'M', 'e', 's', 'h', 10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0})),
         D3DXFERR_PARSEERROR},
        {"BinaryStringWithoutTerminator",
         Binary(B({1,   0,   15,  0,   0,   0,  'T', 'e', 'x', 't', 'u', 'r', 'e', 'F', 'i', 'l',
                   'e', 'n', 'a', 'm', 'e', 10, 0,   2,   0,   1,   0,   0,   0,   'a', 11,  0})),
         D3DXFERR_PARSEERROR},
        {"BinaryHalfToken", Binary(B({1})), D3DXFERR_PARSEERROR},
        {"BinaryUnclosed", Binary(B({1, 0, 5, 0, 0, 0, 'F', 'r', 'a', 'm', 'e', 10, 0})),
         D3DXFERR_PARSEERROR},
    };
}

class XFileBadFiles : public XFileTest, public ::testing::WithParamInterface<BadCase> {};

// A refusal needs both the right result and a line in the debug log, so an error path that returns
// without logging fails here.
TEST_P(XFileBadFiles, AreRefusedWithALogLine) {
    Plat_XModel model;
    EXPECT_EQ(Load(GetParam().file, &model), GetParam().result);
    EXPECT_NE(log_.find("D3DX: .x: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(All, XFileBadFiles, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Files that parse but whose contents do not fit together.
struct BadModelCase {
    const char* label;
    // Plain text without a header, which the test adds through Text. These bodies contain no zero
    // bytes, so a character pointer is enough.
    const char* body;
};

class XFileBadModels : public XFileTest, public ::testing::WithParamInterface<BadModelCase> {};

TEST_P(XFileBadModels, AreRefused) {
    Plat_XModel model;
    // These files are well formed, so the result is a bad value rather than one of the parse
    // errors above.
    EXPECT_EQ(Load(Text(GetParam().body), &model), D3DXFERR_BADVALUE);
    EXPECT_NE(log_.find("D3DX: .x: "), std::string::npos);
}

// Each body breaks one agreement between parts: a face uses vertex 3 of three, two texture
// coordinates serve three vertices, a normal face has four corners against three, a face picks
// material 1 of one, or two materials are declared and one given. The last cases colour vertex 3
// of three, give a key of type 0 only three values, and use key type 3.
INSTANTIATE_TEST_SUITE_P(
    All, XFileBadModels,
    ::testing::Values(
        BadModelCase{"FaceIndex", "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,3;; }"},
        BadModelCase{"TexCoordCount",
                     "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 2; 0;0;,1;1;; } }"},
        BadModelCase{"NormalFaceSize", "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; "
                                       "MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }"},
        BadModelCase{"FaceMaterial",
                     "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; "
                     "MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;;1;0;0;0;;0;0;0;; } } }"},
        BadModelCase{"MissingMaterial",
                     "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; "
                     "MeshMaterialList { 2; 1; 1;; Material { 1;1;1;1;;1;0;0;0;;0;0;0;; } } }"},
        BadModelCase{"VertexColorIndex", "Mesh M { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; "
                                         "MeshVertexColors { 1; 3;1;1;1;1;;; } }"},
        BadModelCase{"AnimationKeySize",
                     "AnimationSet S { Animation { AnimationKey { 0; 1; 0; 3; 1,2,3;;; } } }"},
        BadModelCase{"AnimationKeyType",
                     "AnimationSet S { Animation { AnimationKey { 3; 1; 0; 3; 1,2,3;;; } } }"}),
    [](const auto& info) { return std::string(info.param.label); });

// Every cut of a file fails, or reads fewer top-level objects than the whole.
TEST_F(XFileTest, TruncatedFilesFailOrStopEarly) {
    ID3DXFile* x = nullptr;
    ASSERT_EQ(D3DXFileCreate(&x), S_OK);
    ASSERT_EQ(x->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
    // The files below omit the standard declarations, so the skin and extension templates used by
    // the sample must be known beforehand, or cuts would fail for that reason alone.
    ASSERT_EQ(x->RegisterTemplates(XSKINEXP_TEMPLATES, XSKINEXP_TEMPLATE_BYTES), S_OK);
    ASSERT_EQ(x->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES), S_OK);
    for (XEncoding e : {XEncoding::Text, XEncoding::Binary, XEncoding::BinaryCompressed}) {
        XWriterOptions options;
        options.encoding = e;
        options.standardTemplates = false;
        const Bytes file = WriteXFile(SampleModel(), options, CustomTemplates());
        // Binary forms are cut at each byte, the text form at every fifth.
        const std::size_t step = e == XEncoding::Text ? 5 : 1;
        // Runs from an empty file to one byte short of the whole, which is itself left out.
        for (std::size_t n = 0; n < file.size(); n += step) {
            D3DXF_FILELOADMEMORY mem{file.data(), n};
            ID3DXFileEnumObject* en = nullptr;
            HRESULT hr = x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en);
            // Being refused is an accepted outcome, and there is no enumerator to release in that
            // case.
            if (FAILED(hr)) continue;
            Plat_XModel model;
            hr = Plat_XFileReadModel(en, &model);
            en->Release();
            if (FAILED(hr)) continue;
            // Reached only when a cut file has loaded. Text and plain binary can end cleanly
            // between two objects, but a compressed file states its full size up front, so losing
            // its tail must make it fail.
            EXPECT_NE(e, XEncoding::BinaryCompressed) << n;
            EXPECT_LT(model.frames.size() + model.meshes.size() + model.animationSets.size() +
                          model.others.size(),
                      7u)
                << n;
        }
    }
    x->Release();
}

TEST_F(XFileTest, BinaryStringsTakeEitherTerminatorWidth) {
    // A top-level material of eleven floats holding a texture file name.
    std::string body = B({1, 0, 8, 0, 0, 0}) + "Material" + B({10, 0, 7, 0, 11, 0, 0, 0});
    for (int i = 0; i < 11; ++i)
        body += B({0, 0, 0x80, 0x3F});
    const std::string texture =
        B({1, 0, 15, 0, 0, 0}) + "TextureFilename" + B({10, 0, 2, 0, 5, 0, 0, 0}) + "t.bmp";
    // Two closing braces, the first for the texture name object and the second for the material
    // around it.
    const std::string close = B({11, 0, 11, 0});
    // The string may be followed by a four-byte or two-byte 20, or a two-byte 19. Consuming the
    // wrong width would leave stray zeros or swallow a closing brace, and the file would no longer
    // parse.
    for (const std::string& terminator : {B({20, 0, 0, 0}), B({20, 0}), B({19, 0})}) {
        ID3DXFile* x = nullptr;
        ASSERT_EQ(D3DXFileCreate(&x), S_OK);
        ASSERT_EQ(x->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
        const std::string file = Binary(body + texture + terminator + close);
        D3DXF_FILELOADMEMORY mem{file.data(), file.size()};
        ID3DXFileEnumObject* en = nullptr;
        ASSERT_EQ(x->CreateEnumObject(&mem, D3DXF_FILELOAD_FROMMEMORY, &en), S_OK) << log_;
        ID3DXFileData* material = nullptr;
        ASSERT_EQ(en->GetChild(0, &material), S_OK);
        ID3DXFileData* name = nullptr;
        ASSERT_EQ(material->GetChild(0, &name), S_OK);
        Plat_XDataObject object;
        ASSERT_EQ(Plat_XFileReadObject(name, &object), S_OK);
        // The terminator must not become part of the string: the value is just the five counted
        // characters.
        EXPECT_EQ(object.members[0].values, std::vector<Plat_XValue>{Plat_XValue{std::string("t.bmp")}});
        name->Release();
        material->Release();
        en->Release();
        x->Release();
    }
}

// Input that is already compressed and input shorter than a header get the same result, a wrong
// file type.
TEST(XFileCompress, RefusesWhatIsNotAnUncompressedXFile) {
    std::vector<BYTE> out;
    const std::string zipped = "xof 0303tzip0032";
    EXPECT_EQ(Plat_XFileCompress(zipped.data(), zipped.size(), &out), D3DXFERR_BADFILETYPE);
    const std::string tiny = "xof";
    EXPECT_EQ(Plat_XFileCompress(tiny.data(), tiny.size(), &out), D3DXFERR_BADFILETYPE);
}

} // namespace
