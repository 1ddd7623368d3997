/*
 * Turns the bytes of a KGA/KGX file into images, anchor points, pages of pieces and animations,
 * and answers lookups on them. Load checks its arguments and hands over to Read, which walks the
 * tables in file order with one cursor; later tables refer to earlier ones, so that order matters.
 * Each image holds a texture reference that the destructor gives back. The "@CLOTH" rules are not
 * read while loading: ParseCloth turns them into order and page tables on first demand, and
 * MapPage then looks pages up there.
 */
#include "sprite/BillboardShare.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/Constants.h"
#include "engine/core/Log.h"
#include "platform/d3dx9/bytes.h"
#include "platform/win32/mbstring.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardPlayer.h"
#include "sprite/BillboardTexture.h"
#include "sprite/KgaLayout.h"
#include "sprite/SpriteParse.h"
#include "sprite/SpritePath.h"

namespace {

constexpr float TwoPi = 6.2831855f;
// How far a rotation or scale component may stray from its neutral value and still count as
// untransformed.
constexpr float NeutralEpsilon = 1.1920929e-07f;
// The longest folder plus image name accepted, in bytes; a longer one refuses the file.
constexpr std::size_t ImagePathLimit = 519;
// Caps the page numbers of cloth rules, so a rule naming a huge page cannot make a table larger
// than 32768 entries.
constexpr int32_t ClothPageLimit = 32767;

float ClampInto(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

// True when at least one axis is off neutral: 0 is passed for rotations, 1 for scales.
bool Differs(const D3DXVECTOR3& v, float neutral) {
    return std::fabs(v.x - neutral) > NeutralEpsilon || std::fabs(v.y - neutral) > NeutralEpsilon ||
           std::fabs(v.z - neutral) > NeutralEpsilon;
}

} // namespace

float WrapRadians(float angle) {
    if (!std::isfinite(angle)) return 0;
    // Far from the range a remainder first, so the steps below stay few.
    if (std::fabs(angle) >= 64 * TwoPi) angle = std::fmod(angle, TwoPi);
    // The raising loop must come before the lowering one. A tiny negative angle such as -1e-9
    // rounds to exactly TwoPi when raised, and the second loop then takes it to 0, which keeps the
    // result below TwoPi. fmod keeps the sign, so its negative remainders are raised here too.
    while (angle < 0)
        angle += TwoPi;
    while (angle >= TwoPi)
        angle -= TwoPi;
    return angle;
}

BillboardShare::BillboardShare(const char* name, bool is3D) : Is3D(is3D), Name(name ? name : "") {}

BillboardShare::~BillboardShare() {
    // An image whose texture could not be acquired is still in the list with a null pointer, hence
    // the test.
    for (ShareImage& image : Images)
        if (image.Texture) {
            image.Texture->Release();
            image.Texture = nullptr;
        }
    // Core is null for a share that was never listed, for example one whose file was refused
    // before listing.
    if (Core) Core->RemoveShare(this);
}

bool BillboardShare::Load(const char* name, const char* folder, const BYTE* data, DWORD size,
                          DWORD textureFormat) {
    // 12 bytes are the magic and the four 16-bit counts, the least a header can take.
    if (!name || !data || size < 12) return false;
    try {
        return Read(folder, data, size, textureFormat);
    } catch (const std::bad_alloc&) {
        // Running out of memory refuses the file like any other bad input; other exceptions pass
        // through to the caller.
        return false;
    }
}

// Fills the share table by table and returns false at the first bad record, leaving what was read
// so far in place. It appends to Images and Animes, so it expects a fresh share.
bool BillboardShare::Read(const char* folder, const BYTE* data, DWORD size, DWORD textureFormat) {
    const Plat_ByteReader r(data, size);
    KgaHeader h;
    if (!Kga_ReadHeader(r, h)) return false;
    Is3D = h.kgx;
    // Version 3 files give an offset for each table, so the cursor is set anew before each one. In
    // older files it simply runs on from the table before.
    const bool tables = h.version == 3;
    std::size_t cursor = Kga_FirstTable(h);

    // Images: each is named relative to the sprite folder and gets its texture.
    if (!Kga_HasRecords(r, cursor, h.images, KGA_IMAGE_RECORD_SIZE)) return false;
    for (int i = 0; i < h.images; ++i, cursor += KGA_IMAGE_RECORD_SIZE) {
        ShareImage image;
        int32_t blend = 0;
        if (!Kga_ReadName(r, cursor, KGA_IMAGE_NAME_SIZE, image.Name) ||
            !r.I32(cursor + KGA_IMAGE_NAME_SIZE, blend))
            return false;
        const std::string joined = std::string(folder ? folder : "") + image.Name;
        if (joined.size() > ImagePathLimit) return false;
        MakeSpriteRelativePath(image.Path, joined.c_str(), false);
        // Out-of-range modes are pulled to the nearest end rather than refused: -1 becomes 0 and 7
        // becomes 4.
        image.BlendMode = blend < 0 ? 0 : (blend > 4 ? 4 : blend);
        // The image joins the list before its texture is acquired, so the destructor finds and
        // releases the reference however loading ends. From here on use Images.back(), as the
        // local image has been moved from.
        Images.push_back(std::move(image));
        Images.back().Texture = BillboardTextureManager::Instance().Acquire(
            Images.back().Path.c_str(), 0, 0, static_cast<D3DFORMAT>(textureFormat), D3DPOOL_MANAGED, 1);
        if (!Images.back().Texture) return false;
    }

    // Anchor points, one list per page.
    if (tables) cursor = h.pointTable;
    std::vector<std::vector<KgaPoint>> points;
    if (!Kga_ReadPoints(r, h, cursor, points)) return false;
    Points.resize(points.size());
    for (std::size_t page = 0; page < points.size(); ++page)
        for (const KgaPoint& p : points[page])
            Points[page].emplace_back(p.x, p.y, SPRITE_NOT_GIVEN_FLOAT);

    // Pieces, appended to their pages in file order.
    if (tables) cursor = h.pieceTable;
    // Room for all piece records is checked before the loop, and a file without pages is refused.
    if (!Kga_HasRecords(r, cursor, h.pieces, KGA_PIECE_RECORD_SIZE) || h.pages <= 0) return false;
    Pages.resize(static_cast<std::size_t>(h.pages));
    for (int i = 0; i < h.pieces; ++i, cursor += KGA_PIECE_RECORD_SIZE) {
        const KgaPieceRecord record = Kga_ReadPiece(r, cursor);
        const uint16_t image = record.image, page = record.page;
        const int16_t x = record.x, y = record.y, width = record.width, height = record.height;
        const int16_t offsetX = record.offsetX, offsetY = record.offsetY;
        // Must precede the lookups below, which index Images and Pages with these numbers
        // unchecked.
        if (page >= h.pages || image >= h.images) return false;
        const ShareImage& source = Images[image];
        const float w = source.Texture->GetImageWidth();
        const float hgt = source.Texture->GetImageHeight();
        // Zeroed at the start, so HasTransform and LocalCached stay false for pieces without a
        // transform record.
        SharePiece piece{};
        piece.Image = image;
        // Pixels become fractions of the image size: x 64 and width 32 in a 256-pixel-wide image
        // give left 0.25 and right 0.375.
        const float left = x / w, top = y / hgt, right = (x + width) / w, bottom = (y + height) / hgt;
        piece.TexCoords[0] = D3DXVECTOR2(left, top);
        piece.TexCoords[1] = D3DXVECTOR2(right, top);
        piece.TexCoords[2] = D3DXVECTOR2(right, bottom);
        piece.TexCoords[3] = D3DXVECTOR2(left, bottom);
        // The offset leads from the page origin to the piece's corner, so subtracting it finds the
        // origin in the image. With x 64, offset -16 and width 256 this is 80 / 256 = 0.3125,
        // which may lie outside the piece; only v is clamped.
        piece.OriginTexCoord = D3DXVECTOR2((x - offsetX) / w, ClampInto((y - offsetY) / hgt, top, bottom));
        // At 48 pixels to the unit, a piece 96 pixels wide is 2 units wide.
        piece.Size = D3DXVECTOR2(width / SPRITE_PIXELS_PER_UNIT, height / SPRITE_PIXELS_PER_UNIT);
        piece.Offset = D3DXVECTOR2(offsetX / SPRITE_PIXELS_PER_UNIT, offsetY / SPRITE_PIXELS_PER_UNIT);
        piece.BlendMode = source.BlendMode;
        piece.Rotation = D3DXVECTOR3(0, 0, 0);
        piece.Scale = D3DXVECTOR3(1, 1, 1);
        piece.Kgx = h.kgx;
        Pages[page].Pieces.push_back(piece);
    }

    // Piece transforms; only KGX pieces turn and scale when drawn.
    if (tables) {
        cursor = h.transformTable;
        uint32_t count = 0;
        if (!r.U32(cursor, count)) return false;
        cursor += 4;
        // Covers all the records at once, which is why the reads in the loop do not test their
        // results.
        if (!Kga_HasRecords(r, cursor, count, KGA_TRANSFORM_RECORD_SIZE)) return false;
        for (uint32_t i = 0; i < count; ++i, cursor += KGA_TRANSFORM_RECORD_SIZE) {
            uint16_t page = 0, index = 0;
            D3DXVECTOR3 rotation(0, 0, 0), scale(1, 1, 1);
            r.U16(cursor, page);
            r.U16(cursor + 2, index);
            r.F32(cursor + 4, rotation.x);
            r.F32(cursor + 8, rotation.y);
            r.F32(cursor + 12, rotation.z);
            r.F32(cursor + 16, scale.x);
            r.F32(cursor + 20, scale.y);
            r.F32(cursor + 24, scale.z);
            // The index counts within its page, so all pieces must already be in place when
            // transforms are read.
            if (page >= h.pages || index >= Pages[page].Pieces.size()) return false;
            SharePiece& piece = Pages[page].Pieces[index];
            piece.Rotation =
                D3DXVECTOR3(WrapRadians(rotation.x), WrapRadians(rotation.y), WrapRadians(rotation.z));
            piece.Scale = scale;
            // Tested after wrapping, so a full turn of TwoPi counts as no rotation. KGA pieces
            // keep the values but never get the flag.
            piece.HasTransform = h.kgx && (Differs(piece.Rotation, 0) || Differs(piece.Scale, 1));
        }
    }

    // Animations: their texts are compiled on first use.
    if (tables) cursor = h.animeTable;
    // A file without animations is refused.
    if (!Kga_HasRecords(r, cursor, h.animes, KGA_ANIME_RECORD_SIZE) || h.animes <= 0) return false;
    Animes.reserve(static_cast<std::size_t>(h.animes));
    for (int i = 0; i < h.animes; ++i, cursor += KGA_ANIME_RECORD_SIZE) {
        ShareAnime anime;
        uint16_t textOffset = 0, textLength = 0;
        if (!Kga_ReadAnime(r, cursor, anime.Label, textOffset, textLength)) return false;
        anime.Anime.SetText(reinterpret_cast<const char*>(data + textOffset), textLength);
        Animes.push_back(std::move(anime));
    }
    return true;
}

// Searches in file order, so of two labels that differ only in case the first is found.
ShareAnime* BillboardShare::FindAnime(const char* label) {
    if (!label || !label[0]) return nullptr;
    for (ShareAnime& anime : Animes)
        if (Plat_MbsICmp(anime.Label.c_str(), label) == 0) return &anime;
    return nullptr;
}

const char* BillboardShare::GetAnimeName(int32_t i) const {
    if (i < 0 || i >= GetAnimeCount()) return nullptr;
    return Animes[static_cast<std::size_t>(i)].Label.c_str();
}

int32_t BillboardShare::FindImage(const char* path) const {
    if (!path) return -1;
    for (std::size_t i = 0; i < Images.size(); ++i)
        if (Plat_MbsICmp(Images[i].Path.c_str(), path) == 0) return static_cast<int32_t>(i);
    return -1;
}

BillboardTexture* BillboardShare::GetImageTexture(int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= Images.size()) return nullptr;
    return Images[static_cast<std::size_t>(i)].Texture;
}

IDirect3DTexture9* BillboardShare::GetImageD3DTexture(int32_t i, bool half) const {
    BillboardTexture* texture = GetImageTexture(i);
    if (!texture) return nullptr;
    return half ? texture->GetHalfD3DTexture() : texture->GetD3DTexture();
}

// Stops at the first texture that cannot be had, so later images are not asked for in that call.
bool BillboardShare::AreTexturesLoaded() const {
    for (const ShareImage& image : Images)
        if (image.Texture && !image.Texture->GetFull()) return false;
    return true;
}

BillboardPlayer* BillboardShare::CreatePlayer(uint32_t stepCounter) {
    if (!Core) return nullptr;
    return new BillboardPlayer(Core, this, stepCounter);
}

// The columns match the "Ptr Ref Graph OpPt Page Anime Name" heading in BillboardCore::Dump.
void BillboardShare::DumpLine() const {
    Log_Printf("%08" PRIxPTR " %5d  %5d %5d %5d %5d %s", reinterpret_cast<uintptr_t>(this), RefCount,
               static_cast<int>(Images.size()), GetTotalPointCount(), GetPageCount(), GetAnimeCount(),
               Name.c_str());
}

const SharePage* BillboardShare::GetPage(int32_t page) const {
    if (page < 0 || page >= GetPageCount()) return nullptr;
    return &Pages[static_cast<std::size_t>(page)];
}

int32_t BillboardShare::GetPointCount(int32_t page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= Points.size()) return -1;
    return static_cast<int32_t>(Points[static_cast<std::size_t>(page)].size());
}

bool BillboardShare::GetPoint(int32_t page, int32_t i, D3DXVECTOR3* out) const {
    const int32_t count = GetPointCount(page);
    // A page outside the file gives a count of -1, which any i from 0 up reaches, so this test
    // refuses bad pages as well.
    if (i < 0 || i >= count || !out) return false;
    *out = Points[static_cast<std::size_t>(page)][static_cast<std::size_t>(i)];
    return true;
}

int32_t BillboardShare::GetTotalPointCount() const {
    std::size_t total = 0;
    for (const auto& points : Points)
        total += points.size();
    return static_cast<int32_t>(total);
}

const ShareCloth& BillboardShare::GetCloth() {
    ParseCloth();
    return Cloth;
}

// Gathers the rules into three lists while noting the highest page named, then builds the tables
// at their final size.
void BillboardShare::ParseCloth() {
    if (!Cloth.Pending) return;
    // Cleared before the search, so a share without "@CLOTH" is not searched again on each call.
    Cloth.Pending = false;
    Cloth.HasPageMap = false;
    Cloth.HasOrder = false;
    ShareAnime* cloth = nullptr;
    for (ShareAnime& anime : Animes)
        if (anime.Label == "@CLOTH") {
            cloth = &anime;
            break;
        }
    if (!cloth || cloth->Anime.GetText().empty()) return;

    struct Rule {
        int32_t page;
        int32_t value;
    };
    std::vector<Rule> orders, targets, hides;
    int32_t lastOrderPage = 0, lastMapPage = 0;
    const int32_t flavour = Is3D ? ANIME_FLAVOUR_KGX : ANIME_FLAVOUR_KGA;
    const int32_t count = cloth->Anime.StringCount(flavour);
    for (int32_t i = 0; i < count; ++i) {
        const char* rule = cloth->Anime.String(i, flavour);
        std::string keyword;
        // The position after the keyword; the integer reads below carry on from it, page first and
        // then value.
        int at = ReadCommaField(keyword, rule, 0);
        int32_t page = 0, value = 0;
        // Numbers that cannot be read, and pages below 0, void the rule.
        if (keyword == "ORDER") {
            if (!ReadCommaInteger(rule, at, &page) || !ReadCommaInteger(rule, at, &value) || page < 0)
                continue;
            page = std::min(page, ClothPageLimit);
            orders.push_back({page, value});
            lastOrderPage = std::max(lastOrderPage, page);
        } else if (keyword == "PAGE") {
            if (!ReadCommaInteger(rule, at, &page) || !ReadCommaInteger(rule, at, &value) || page < 0)
                continue;
            page = std::min(page, ClothPageLimit);
            // The target is capped only from above, so a negative one is kept, and -1 hides the
            // page just as HIDE does.
            targets.push_back({page, std::min(value, ClothPageLimit)});
            lastMapPage = std::max(lastMapPage, page);
        } else if (keyword == "HIDE") {
            if (!ReadCommaInteger(rule, at, &page) || page < 0) continue;
            page = std::min(page, ClothPageLimit);
            hides.push_back({page, -1});
            lastMapPage = std::max(lastMapPage, page);
        } else if (keyword == "TOTALORDER") {
            if (!ReadCommaInteger(rule, at, &value)) continue;
            // When several such rules are given, the last one wins.
            Cloth.DefaultOrder = value;
        }
    }
    if (lastOrderPage != 0) {
        // Pages without an ORDER rule get 0. A single rule giving page 2 the order 5 makes the
        // table 0, 0, 5; a repeated page keeps its last value.
        Cloth.Order.assign(static_cast<std::size_t>(lastOrderPage) + 1, 0);
        for (const Rule& o : orders)
            Cloth.Order[static_cast<std::size_t>(o.page)] = o.value;
    }
    if (lastMapPage != 0) {
        // The map starts with each page showing itself, so pages without a rule are unchanged.
        // Hiding page 1 and sending page 2 to 7 gives 0, -1, 7.
        Cloth.PageMap.resize(static_cast<std::size_t>(lastMapPage) + 1);
        for (std::size_t p = 0; p < Cloth.PageMap.size(); ++p)
            Cloth.PageMap[p] = static_cast<int32_t>(p);
        // A page both hidden and mapped shows its target.
        for (const Rule& h : hides)
            Cloth.PageMap[static_cast<std::size_t>(h.page)] = -1;
        for (const Rule& t : targets)
            Cloth.PageMap[static_cast<std::size_t>(t.page)] = t.value;
    }
    Cloth.HasPageMap = !Cloth.PageMap.empty();
    Cloth.HasOrder = Cloth.DefaultOrder != 0 || !Cloth.Order.empty();
}

// Does not read the rules itself: until ParseCloth or GetCloth has run, HasPageMap is false and
// each page comes back unchanged.
int32_t BillboardShare::MapPage(int32_t page) const {
    if (Cloth.HasPageMap && page >= 0 && static_cast<std::size_t>(page) < Cloth.PageMap.size())
        return Cloth.PageMap[static_cast<std::size_t>(page)];
    return page;
}
