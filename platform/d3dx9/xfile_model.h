// The contents of an .x model as plain structures: meshes, frames, animation
// sets and other data objects, read once so that meshes, hierarchies and
// animation controllers are built without touching the file's form again.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/d3dx9/math.h"
#include "platform/d3dx9/xfile_api.h"

struct Plat_XColor {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Plat_XColor&) const = default;
};

struct Plat_XMaterial {
    std::string name;
    Plat_XColor diffuse;
    float power = 0;
    Plat_XColor specular;        // alpha 1
    Plat_XColor emissive;        // alpha 1
    std::string textureFilename; // empty when the material has none
    bool operator==(const Plat_XMaterial&) const = default;
};

// Polygons as a list of sizes and one list of all their corner indices.
struct Plat_XFaces {
    std::vector<DWORD> sizes;
    std::vector<DWORD> indices;
    bool operator==(const Plat_XFaces&) const = default;
};

struct Plat_XVertexColor {
    DWORD index = 0;
    Plat_XColor color;
    bool operator==(const Plat_XVertexColor&) const = default;
};

struct Plat_XSkinWeights {
    std::string transformNodeName;
    std::vector<DWORD> vertexIndices;
    std::vector<float> weights;
    D3DXMATRIX matrixOffset{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool operator==(const Plat_XSkinWeights&) const = default;
};

struct Plat_XVertexElement {
    DWORD type = 0, method = 0, usage = 0, usageIndex = 0;
    bool operator==(const Plat_XVertexElement&) const = default;
};

// Every index is checked against what it indexes when the mesh is read.
struct Plat_XMesh {
    std::string name;
    std::vector<D3DXVECTOR3> positions;
    Plat_XFaces faces;
    bool hasNormals = false;
    std::vector<D3DXVECTOR3> normals;
    Plat_XFaces normalFaces;            // same face count and sizes as faces
    std::vector<D3DXVECTOR2> texCoords; // empty, or one per position
    std::vector<Plat_XVertexColor> vertexColors;
    bool hasMaterialList = false;
    DWORD materialCount = 0;
    std::vector<DWORD> faceMaterials; // at most one per face, each below materialCount
    std::vector<Plat_XMaterial> materials;
    bool hasSkinHeader = false;
    WORD maxSkinWeightsPerVertex = 0, maxSkinWeightsPerFace = 0, bones = 0;
    std::vector<Plat_XSkinWeights> skinWeights;
    bool hasDuplicationIndices = false;
    DWORD originalVertices = 0;
    std::vector<DWORD> duplicationIndices;         // each below originalVertices
    std::vector<Plat_XVertexElement> declElements; // a DeclData child, as stored
    std::vector<DWORD> declData;
    bool operator==(const Plat_XMesh&) const = default;
};

struct Plat_XFrame {
    std::string name;
    D3DXMATRIX transform{1, 0, 0, 0, 0, 1, 0, 0,
                         0, 0, 1, 0, 0, 0, 0, 1}; // identity when the frame has no transform
    std::vector<Plat_XMesh> meshes;
    std::vector<Plat_XFrame> children;
    bool operator==(const Plat_XFrame&) const = default;
};

struct Plat_XTimedQuaternion {
    DWORD time = 0;
    D3DXQUATERNION value{}; // from the file's w, x, y, z as stored
    bool operator==(const Plat_XTimedQuaternion&) const = default;
};
struct Plat_XTimedVector {
    DWORD time = 0;
    D3DXVECTOR3 value{};
    bool operator==(const Plat_XTimedVector&) const = default;
};
struct Plat_XTimedMatrix {
    DWORD time = 0;
    D3DXMATRIX value{};
    bool operator==(const Plat_XTimedMatrix&) const = default;
};

struct Plat_XAnimation {
    std::string name;
    std::string frameName;                           // the frame that the animation's reference names
    std::vector<Plat_XTimedQuaternion> rotationKeys; // key type 0
    std::vector<Plat_XTimedVector> scaleKeys;        // key type 1
    std::vector<Plat_XTimedVector> translationKeys;  // key type 2
    std::vector<Plat_XTimedMatrix> matrixKeys;       // key type 4
    bool hasOptions = false;
    DWORD openClosed = 1, positionQuality = 1;
    bool operator==(const Plat_XAnimation&) const = default;
};

struct Plat_XAnimationSet {
    std::string name;
    std::vector<Plat_XAnimation> animations;
    bool operator==(const Plat_XAnimationSet&) const = default;
};

// A member's values in order; nested templates are flattened. Integers of any
// width are widened, signed ones with their sign; FLOAT and DOUBLE give double.
using Plat_XValue = std::variant<std::int64_t, double, std::string>;

struct Plat_XMember {
    std::string name;
    std::vector<Plat_XValue> values;
    bool operator==(const Plat_XMember&) const = default;
};

struct Plat_XDataObject {
    GUID type{};
    std::string typeName;
    std::string name;
    std::vector<Plat_XMember> members;
    SIZE_T enumIndex = 0; // its place among the enumeration's top-level objects

    const Plat_XMember* Member(const char* name) const;
    bool operator==(const Plat_XDataObject& o) const;
};

struct Plat_XModel {
    std::vector<Plat_XFrame> frames; // top-level frames
    std::vector<Plat_XMesh> meshes;  // top-level meshes outside any frame
    std::vector<Plat_XAnimationSet> animationSets;
    DWORD ticksPerSecond = 0; // 0 when the file gives none
    // Top-level objects of other templates (Header excepted), in file order:
    // what the user-data callback receives.
    std::vector<Plat_XDataObject> others;
    bool operator==(const Plat_XModel&) const = default;
};

// Each reader logs what it refuses. References are followed like the objects
// they name, within PLAT_XFILE_MAX_DEPTH.
HRESULT Plat_XFileReadMesh(ID3DXFileData* mesh, Plat_XMesh* out);
HRESULT Plat_XFileReadFrame(ID3DXFileData* frame, Plat_XFrame* out);
HRESULT Plat_XFileReadAnimationSet(ID3DXFileData* set, Plat_XAnimationSet* out);
HRESULT Plat_XFileReadObject(ID3DXFileData* object, Plat_XDataObject* out);
HRESULT Plat_XFileReadModel(ID3DXFileEnumObject* file, Plat_XModel* out);

// A file image in memory, read with the standard templates registered.
HRESULT Plat_XFileLoadModel(const void* data, SIZE_T size, Plat_XModel* out);
