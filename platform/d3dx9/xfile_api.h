// D3DX .x file reading: the file, enumeration and data-object interfaces, the
// result codes and the type ids of the standard templates.
#pragma once

#include <vector>

#include "platform/win32/memory.h"
#include "platform/win32/unknown.h"

using D3DXF_FILEFORMAT = DWORD;
constexpr D3DXF_FILEFORMAT D3DXF_FILEFORMAT_BINARY = 0;
constexpr D3DXF_FILEFORMAT D3DXF_FILEFORMAT_TEXT = 1;
constexpr D3DXF_FILEFORMAT D3DXF_FILEFORMAT_COMPRESSED = 2;

using D3DXF_FILELOADOPTIONS = DWORD;
constexpr D3DXF_FILELOADOPTIONS D3DXF_FILELOAD_FROMFILE = 0;
constexpr D3DXF_FILELOADOPTIONS D3DXF_FILELOAD_FROMWFILE = 1;
constexpr D3DXF_FILELOADOPTIONS D3DXF_FILELOAD_FROMRESOURCE = 2;
constexpr D3DXF_FILELOADOPTIONS D3DXF_FILELOAD_FROMMEMORY = 3;

struct D3DXF_FILELOADMEMORY {
    LPCVOID lpMemory;
    SIZE_T dSize;
};

constexpr HRESULT MAKE_D3DXFERR(DWORD code) {
    return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT D3DXFERR_BADOBJECT = MAKE_D3DXFERR(900);
constexpr HRESULT D3DXFERR_BADVALUE = MAKE_D3DXFERR(901);
constexpr HRESULT D3DXFERR_BADTYPE = MAKE_D3DXFERR(902);
constexpr HRESULT D3DXFERR_NOTFOUND = MAKE_D3DXFERR(903);
constexpr HRESULT D3DXFERR_NOTDONEYET = MAKE_D3DXFERR(904);
constexpr HRESULT D3DXFERR_FILENOTFOUND = MAKE_D3DXFERR(905);
constexpr HRESULT D3DXFERR_RESOURCENOTFOUND = MAKE_D3DXFERR(906);
constexpr HRESULT D3DXFERR_BADRESOURCE = MAKE_D3DXFERR(907);
constexpr HRESULT D3DXFERR_BADFILETYPE = MAKE_D3DXFERR(908);
constexpr HRESULT D3DXFERR_BADFILEVERSION = MAKE_D3DXFERR(909);
constexpr HRESULT D3DXFERR_BADFILEFLOATSIZE = MAKE_D3DXFERR(910);
constexpr HRESULT D3DXFERR_BADFILE = MAKE_D3DXFERR(911);
constexpr HRESULT D3DXFERR_PARSEERROR = MAKE_D3DXFERR(912);
constexpr HRESULT D3DXFERR_BADARRAYSIZE = MAKE_D3DXFERR(913);
constexpr HRESULT D3DXFERR_BADDATAREFERENCE = MAKE_D3DXFERR(914);
constexpr HRESULT D3DXFERR_NOMOREOBJECTS = MAKE_D3DXFERR(915);
constexpr HRESULT D3DXFERR_NOMOREDATA = MAKE_D3DXFERR(916);
constexpr HRESULT D3DXFERR_BADCACHEFILE = MAKE_D3DXFERR(917);

constexpr IID IID_ID3DXFile = {0xCEF08CF9, 0x7B4F, 0x4429, {0x96, 0x24, 0x2A, 0x69, 0x0A, 0x93, 0x32, 0x01}};
constexpr IID IID_ID3DXFileEnumObject = {
    0xCEF08CFC, 0x7B4F, 0x4429, {0x96, 0x24, 0x2A, 0x69, 0x0A, 0x93, 0x32, 0x01}};
constexpr IID IID_ID3DXFileData = {
    0xCEF08CFD, 0x7B4F, 0x4429, {0x96, 0x24, 0x2A, 0x69, 0x0A, 0x93, 0x32, 0x01}};

class ID3DXFile;
class ID3DXFileEnumObject;
class ID3DXFileData;

class ID3DXFile : public IUnknown {
  public:
    // The source is a file name (FROMFILE) or a D3DXF_FILELOADMEMORY (FROMMEMORY).
    // The whole file is parsed here; a malformed file fails with a log line.
    virtual HRESULT CreateEnumObject(LPCVOID source, D3DXF_FILELOADOPTIONS loadOptions,
                                     ID3DXFileEnumObject** enumObject) = 0;
    // Templates in an .x file image of any encoding; data objects in it are ignored.
    virtual HRESULT RegisterTemplates(LPCVOID data, SIZE_T size) = 0;
    // The templates that the enumerated file declared.
    virtual HRESULT RegisterEnumTemplates(ID3DXFileEnumObject* enumObject) = 0;
};

class ID3DXFileEnumObject : public IUnknown {
  public:
    virtual HRESULT GetFile(ID3DXFile** file) = 0;
    // The top-level data objects in file order.
    virtual HRESULT GetChildren(SIZE_T* children) = 0;
    virtual HRESULT GetChild(SIZE_T id, ID3DXFileData** object) = 0;
    // Searched depth first through all data objects.
    virtual HRESULT GetDataObjectById(REFGUID id, ID3DXFileData** object) = 0;
    virtual HRESULT GetDataObjectByName(LPCSTR name, ID3DXFileData** object) = 0;
};

// A reference answers for the object it names; IsReference tells them apart.
// An unresolved reference still gives its name, and fails everything else with
// D3DXFERR_BADDATAREFERENCE.
class ID3DXFileData : public IUnknown {
  public:
    virtual HRESULT GetEnum(ID3DXFileEnumObject** enumObject) = 0;
    // With a null buffer only the size (including the terminator) is given.
    virtual HRESULT GetName(LPSTR name, SIZE_T* size) = 0;
    virtual HRESULT GetId(GUID* id) = 0;
    // The members packed without padding in template order: WORD and SWORD 2
    // bytes, DWORD, SDWORD and FLOAT 4 (a 64-bit float file is narrowed),
    // DOUBLE 8, CHAR and UCHAR 1, strings a pointer to text owned by the object.
    virtual HRESULT Lock(SIZE_T* size, LPCVOID* data) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetType(GUID* type) = 0;
    virtual BOOL IsReference() = 0;
    virtual HRESULT GetChildren(SIZE_T* children) = 0;
    virtual HRESULT GetChild(SIZE_T id, ID3DXFileData** object) = 0;
};

HRESULT D3DXFileCreate(ID3DXFile** file);

// Standard template ids.
constexpr GUID TID_D3DRMHeader = {
    0x3D82AB43, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMMesh = {0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMFrame = {
    0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMMaterial = {
    0x3D82AB4D, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMAnimation = {
    0x3D82AB4F, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMAnimationSet = {
    0x3D82AB50, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMVector = {
    0x3D82AB5E, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMMeshFace = {
    0x3D82AB5F, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
constexpr GUID TID_D3DRMMeshTextureCoords = {
    0xF6F23F40, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMFrameTransformMatrix = {
    0xF6F23F41, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMMeshMaterialList = {
    0xF6F23F42, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMMeshNormals = {
    0xF6F23F43, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMCoords2d = {
    0xF6F23F44, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMMatrix4x4 = {
    0xF6F23F45, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMColorRGBA = {
    0x35FF44E0, 0x6C7C, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMColorRGB = {
    0xD3E16E81, 0x7835, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMIndexedColor = {
    0x1630B820, 0x7842, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMMeshVertexColors = {
    0x1630B821, 0x7842, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMTextureFilename = {
    0xA42790E1, 0x7810, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMAnimationKey = {
    0x10DD46A8, 0x775B, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMFloatKeys = {
    0x10DD46A9, 0x775B, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMTimedFloatKeys = {
    0xF406B180, 0x7B3B, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID TID_D3DRMAnimationOptions = {
    0xE2BF56C0, 0x840F, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};
constexpr GUID DXFILEOBJ_XSkinMeshHeader = {
    0x3CF169CE, 0xFF7C, 0x44AB, {0x93, 0xC0, 0xF7, 0x8F, 0x62, 0xD1, 0x72, 0xE2}};
constexpr GUID DXFILEOBJ_VertexDuplicationIndices = {
    0xB8D65549, 0xD7C9, 0x4995, {0x89, 0xCF, 0x53, 0xA9, 0xA8, 0xB0, 0x31, 0xE3}};
constexpr GUID DXFILEOBJ_SkinWeights = {
    0x6F0D123B, 0xBAD2, 0x4167, {0xA0, 0xD0, 0x80, 0x22, 0x4F, 0x25, 0xFA, 0xBB}};
constexpr GUID DXFILEOBJ_FVFData = {
    0xB6E70A0E, 0x8EF9, 0x4E83, {0x94, 0xAD, 0xEC, 0xC8, 0xB0, 0xC0, 0x48, 0x97}};
constexpr GUID DXFILEOBJ_VertexElement = {
    0xF752461C, 0x1E23, 0x48F6, {0xB9, 0xF8, 0x83, 0x50, 0x85, 0x0F, 0x33, 0x6F}};
constexpr GUID DXFILEOBJ_DeclData = {
    0xBF22E553, 0x292C, 0x4781, {0x9F, 0xEA, 0x62, 0xBD, 0x55, 0x4B, 0xDD, 0x93}};
constexpr GUID DXFILEOBJ_AnimTicksPerSecond = {
    0x9E415A43, 0x7BA6, 0x4A73, {0x87, 0x43, 0xB7, 0x3D, 0x47, 0xE8, 0x84, 0x76}};

// Template declarations of the standard objects, as text .x images (the size
// constants leave out the terminating zero): the base set, the skinning set
// and the extension set (vertex declarations, ticks per second).
extern const char D3DRM_XTEMPLATES[];
extern const UINT D3DRM_XTEMPLATE_BYTES;
extern const char XSKINEXP_TEMPLATES[];
extern const UINT XSKINEXP_TEMPLATE_BYTES;
extern const char XEXTENSIONS_TEMPLATES[];
extern const UINT XEXTENSIONS_TEMPLATE_BYTES;

// Where a top-level member of the object's template lies in its locked data.
// D3DXFERR_NOTFOUND when the template has no member of that name.
HRESULT Plat_XFileGetMember(ID3DXFileData* object, LPCSTR member, SIZE_T* offset, SIZE_T* size);

// Turns an uncompressed .x image ("txt " or "bin ") into its MSZIP form
// ("tzip" or "bzip"), as the save path of the format writes it.
HRESULT Plat_XFileCompress(const void* data, SIZE_T size, std::vector<BYTE>* out);

// Limits beyond which a file is refused.
constexpr SIZE_T PLAT_XFILE_MAX_BYTES = SIZE_T{256} << 20; // file, unpacked file and data of all objects
constexpr int PLAT_XFILE_MAX_DEPTH = 128;                  // nested data objects
constexpr int PLAT_XFILE_MAX_TEMPLATE_DEPTH = 16;          // templates inside templates
