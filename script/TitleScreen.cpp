/*
 * Runs the title screen: scripts build it from layout files, the mouse and keys pick items, and a
 * pick starts another script. Title_Command creates the controller, adds items and swaps pages.
 * Title_WindowProc turns input into hovered, pressed, selected and activated, which are positions
 * in the item list. Title_Update draws each frame and then acts on what was activated or chosen in
 * the two menus, so input handlers record a decision and the update carries it out. The
 * controller, the balloon and the menus are program-wide, and Title_Close ends them together.
 */
#include "script/TitleScreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "engine/media/DirectSound.h"
#include "platform/d3dx9/bytes.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/file.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/memory.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/SaveSlots.h"
#include "script/ScriptArgs.h"
#include "script/TitleData.h"
#include "sprite/BalloonHelp.h"

// Null while no title is open. Command 1 creates the controller and Title_Close deletes it, so
// users must test the pointer first.
TitleController* TitleCtrl = nullptr;

namespace {

// May point to a balloon that was deleted elsewhere. Go through Title_Balloon(), which checks it,
// before using it.
BalloonHelp* OpenBalloon = nullptr;

// Slot n has menu command 40200 + n. The load menu uses the same number to read a slot's text and
// to post the player's choice.
constexpr UINT kLoadSlotCommand = 40200;
constexpr int kSlotCount = 21;
constexpr int kAutoSlot = 20;
constexpr int64_t kLayoutCellLimit = 1024;

void PlaySe(const char* name) {
    // DirectSound counts volume in hundredths of a decibel from -10000 (silent) to 0 (full), so a
    // SoundVolume of 10000 plays at full level. The buffer needs the volume control flag for the
    // level to be settable.
    DS_PlaySound(File_MakePath(PATH_SOUND, name), SoundVolume - 10000, nullptr, DSBCAPS_CTRLVOLUME);
}

bool Inside(const RECT& r, POINT p) {
    // The right and bottom edges lie outside, so two items that touch never both claim a point: a
    // left of 0 and a right of 100 take x from 0 to 99.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

void SetBlend(IDirect3DDevice9* device, DWORD source, DWORD dest) {
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, dest);
}

// An untextured screen quad.
void Fill(IDirect3DDevice9* device, float l, float t, float r, float b, D3DCOLOR color) {
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
    };
    // Corners in triangle strip order, already in screen coordinates. Direct3D 9 puts pixel
    // centres on whole numbers, and the half-pixel shift makes the quad cover exactly the intended
    // pixels.
    const Vertex v[4] = {{l - 0.5f, t - 0.5f, 0, 1, color},
                         {r - 0.5f, t - 0.5f, 0, 1, color},
                         {l - 0.5f, b - 0.5f, 0, 1, color},
                         {r - 0.5f, b - 0.5f, 0, 1, color}};
    device->SetTexture(0, nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
}

// The cursor set to where it is, so that the window hears of it again.
void NudgeCursor() {
    POINT p{};
    GetCursorPos(&p);
    SetCursorPos(p.x, p.y);
}

// A zero-terminated name inside a fixed field of a layout record.
std::string FieldText(const Plat_ByteReader& r, size_t offset, size_t size) {
    // The field may fill its whole size without a terminator, so the length is bounded by the
    // field and not by the text.
    if (!r.Has(offset, size)) return {};
    const char* p = reinterpret_cast<const char*>(r.Data() + offset);
    return std::string(p, strnlen(p, size));
}

int32_t FieldInt(const Plat_ByteReader& r, size_t offset) {
    int32_t v = 0;
    r.I32(offset, v);
    return v;
}

// The fields of one layout record that AddItems reads.
struct LayoutRecord {
    // Pictures for the normal, hovered and selected looks, in that order; DrawImage falls back to
    // an earlier one when a later one is missing.
    std::string images[3];
    int32_t flags, columns, rows, maximum, order;
    int32_t cellWidth, cellHeight, stepX, stepY, firstX, firstY;
    int32_t sourceX[3], sourceY[3];
    std::string script, label;
    int32_t id, altId, state, entry;
};

LayoutRecord ReadRecord(const Plat_ByteReader& r, size_t base) {
    // Offsets are fixed by the file format: three 32-byte names from 0, whole numbers from 96, the
    // three source positions as x, y pairs from 140, the script at 164, the label at 196 and the
    // last four numbers from 228. The caller passes the start of a whole record.
    LayoutRecord rec{};
    for (int i = 0; i < 3; ++i) {
        rec.images[i] = FieldText(r, base + 32 * i, 32);
        if (!rec.images[i].empty() && rec.images[i][0] == '*') rec.images[i].clear();
        rec.sourceX[i] = FieldInt(r, base + 140 + 8 * i);
        rec.sourceY[i] = FieldInt(r, base + 144 + 8 * i);
    }
    rec.flags = FieldInt(r, base + 96);
    rec.columns = FieldInt(r, base + 100);
    rec.rows = FieldInt(r, base + 104);
    rec.maximum = FieldInt(r, base + 108);
    rec.order = FieldInt(r, base + 112);
    rec.cellWidth = FieldInt(r, base + 116);
    rec.cellHeight = FieldInt(r, base + 120);
    rec.stepX = FieldInt(r, base + 124);
    rec.stepY = FieldInt(r, base + 128);
    rec.firstX = FieldInt(r, base + 132);
    rec.firstY = FieldInt(r, base + 136);
    rec.script = FieldText(r, base + 164, 32);
    // A "*" means the default script here, while for images and the label it means none. An empty
    // label later keeps Title_Update from starting a script.
    if (!rec.script.empty() && rec.script[0] == '*') rec.script = "title";
    rec.label = FieldText(r, base + 196, 32);
    if (!rec.label.empty() && rec.label[0] == '*') rec.label.clear();
    rec.id = FieldInt(r, base + 228);
    rec.altId = FieldInt(r, base + 232);
    rec.state = FieldInt(r, base + 236);
    rec.entry = FieldInt(r, base + 240);
    return rec;
}

LONG Truncate(double v) {
    // Converting a double outside the range of LONG is undefined, so the value is clamped first.
    // The fraction is cut towards zero: 12.9 gives 12.
    return static_cast<LONG>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Ids and entries count on as 32-bit values do, wrapping at the top.
int32_t Next(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 1);
}

// Loads the item's images; false when one fails.
bool LoadImages(TitleItem& item) {
    for (int i = 0; i < 3; ++i) {
        // An item may lack any of its pictures. On a failure, those already loaded stay in the
        // item and its destructor releases them.
        if (item.names[i].empty()) continue;
        const std::string name = "title\\" + item.names[i];
        D3DTexture* texture = nullptr;
        if (FAILED(D3D_LoadTexture(File_MakePath(PATH_BMP, name.c_str()), &texture, 0, 0, D3DFMT_UNKNOWN,
                                   D3DPOOL_MANAGED, 1))) {
            if (texture) texture->Release();
            return false;
        }
        item.textures[i] = texture;
        RECT& s = item.source[i];
        // Size is taken before the corner moves, because the wrap below changes left and top but
        // must keep width and height. In a texture 512 wide, a cell of 128 starting at 640 wraps
        // to 128 and ends at 256. A texture size of 0 skips the wrap, which would divide by zero.
        const double w = static_cast<double>(s.right) - s.left, h = static_cast<double>(s.bottom) - s.top;
        if (texture->TextureWidth) s.left = static_cast<LONG>(s.left % static_cast<int64_t>(texture->TextureWidth));
        if (texture->TextureHeight) s.top = static_cast<LONG>(s.top % static_cast<int64_t>(texture->TextureHeight));
        s.right = Truncate(s.left + w);
        s.bottom = Truncate(s.top + h);
    }
    return true;
}

// A slot whose file exists and holds data.
bool SlotHasData(int slot) {
    const char* path = File_MakePath(PATH_SAVE, slot);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}

// The main menu's load popup: the menu itself, not the window's, which has
// none in full screen (the slot list would show only "-" rows there).
HMENU LoadPopup() {
    HMENU menu = MainMenu;
    // Filled anew at each call, so the rows match the present save files before the popup is shown
    // or its texts are read.
    SaveSlots_FillMenu(menu);
    return menu ? GetSubMenu(GetSubMenu(menu, 0), 0) : nullptr;
}

UIWindow* CreateMenuWindow(int32_t rowHeight, LONG fontHeight, UIWindowProc proc, void* owner) {
    // The owner comes back as the user value of the window procedure, which casts it to its menu
    // type. The menu must therefore outlive the window; both menus are static.
    UIWindow* w = UI_CreateWindow(UI_AUTO, UI_AUTO, UI_AUTO, UI_AUTO, rowHeight, proc,
                                  reinterpret_cast<uintptr_t>(owner), 0);
    if (!w) return nullptr;
    w->LoadFrameImages(File_MakePath(PATH_BMP, "frame.png"));
    LOGFONTA font = MenuFont;
    font.lfHeight = fontHeight;
    w->SetFont(font);
    return w;
}

void CloseWindow(UIWindowHandle& handle) {
    // The window may already have been deleted by other code, so the handle is looked up before
    // the delete and reset afterwards.
    if (UI_IsWindowAlive(handle))
        if (UIWindow* w = UI_FindWindow(handle)) delete w;
    handle = UIWindowHandle{};
}

// Both title menus: a decision closes the menu and keeps the entry for the
// next update; cancel closes it.
template <class Menu> int32_t MenuMessage(Menu* menu, int message, intptr_t argument, const char* decideSound) {
    if (message == UIMSG_DECIDE) {
        if (argument >= 0) {
            // Close() sets chosen to -1, so the decision has to be stored after it. A negative
            // argument is taken as handled but leaves the menu open.
            menu->Close();
            menu->chosen = static_cast<int32_t>(argument);
            if (decideSound) PlaySe(decideSound);
        }
        return 1;
    }
    if (message == UIMSG_CANCEL) {
        menu->Close();
        PlaySe("se002");
        return 1;
    }
    return 0;
}

int32_t LoadMenuProc(UIWindow*, int message, intptr_t argument, uintptr_t user) {
    return MenuMessage(reinterpret_cast<TitleLoadMenu*>(user), message, argument, nullptr);
}

int32_t ChoiceMenuProc(UIWindow*, int message, intptr_t argument, uintptr_t user) {
    return MenuMessage(reinterpret_cast<TitleChoiceMenu*>(user), message, argument, "se001");
}

void ShowSlotPopup(HWND window) {
    HMENU popup = LoadPopup();
    if (IDirect3DDevice9* device = Device()) device->ShowCursor(FALSE);
    // Dialog mode covers the whole time the popup is up: TrackPopupMenu returns only after the
    // menu has closed. The picked command goes to the owner window as WM_COMMAND.
    App_SetDialogMode(1);
    if (popup) {
        POINT p{};
        GetCursorPos(&p);
        TrackPopupMenu(popup, TPM_CENTERALIGN, p.x, p.y, 0, MainWindow ? MainWindow : window, nullptr);
    }
    App_SetDialogMode(0);
}

} // namespace

// ---- Items ----

TitleItem::~TitleItem() {
    // The item owns one reference to each texture it loaded.
    for (D3DTexture*& t : textures) {
        if (t) t->Release();
        t = nullptr;
    }
}

void TitleItem::DrawImage(int k, int alpha, double time, bool redraw) {
    // k is the look wanted: 0 normal, 1 hovered, 2 selected. A missing picture falls back to the
    // one before, so k = 2 with just the normal picture draws that one. An item without a usable
    // picture draws nothing, not even its highlight.
    int image = std::min(k, 2);
    while (image >= 0 && !textures[image])
        --image;
    IDirect3DDevice9* device = Device();
    if (image < 0 || !device) return;
    const double scale = Adv.frameScale;
    if (redraw && (flags & 1)) {
        // Shadow width, 6 pixels at full scale and 3 at half. Below a sixth it comes to 0 and the
        // shadow is left out.
        const int d = static_cast<int>(scale * 6);
        if (d != 0) {
            // This blend multiplies what is already on the target by the fill colour, so 0xA0
            // darkens it to about 63 percent. The strip below reaches on to the right to fill the
            // corner, and the strips do not overlap, which would darken twice.
            SetBlend(device, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
            const float l = static_cast<float>(screen.left), t = static_cast<float>(screen.top);
            const float r = static_cast<float>(screen.right), b = static_cast<float>(screen.bottom);
            Fill(device, r, t + d, r + d, b, 0xFFA0A0A0);
            Fill(device, l + d, b, r + d, b + d, 0xFFA0A0A0);
            SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        }
    }
    const D3DCOLOR white = (static_cast<D3DCOLOR>(alpha) << 24) | 0x00FFFFFF;
    // At full scale whole-pixel rectangles suffice; any other scale goes through the float
    // version.
    if (redraw && scale == 1.0) {
        textures[image]->DrawRectI(&screen, &source[image], white);
    } else if (redraw) {
        const FRect dest(static_cast<float>(screen.left), static_cast<float>(screen.top),
                         static_cast<float>(screen.right) + 0.5f, static_cast<float>(screen.bottom) + 0.5f);
        const FRect src(source[image]);
        textures[image]->DrawRect(&dest, &src, white);
    }
    if ((flags & 2) && k != 0) {
        // Adds blue to the item instead of covering it. The source is still weighted by alpha, so
        // the glow pulses with the hover alpha, and the normal blend is put back for the next
        // draw.
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        Fill(device, static_cast<float>(screen.left), static_cast<float>(screen.top),
             static_cast<float>(screen.right), static_cast<float>(screen.bottom),
             (static_cast<D3DCOLOR>(alpha) << 24) + 0xA0);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // A hovered item gets its balloon once the pointer has stayed BaloonTime milliseconds: time is
    // in seconds and OnMouseMove sets it to 0 when the hovered item changes. An open balloon
    // blocks a second one.
    if (k == 1 && TitleData::HasBalloons() && !Title_Balloon() &&
        static_cast<int64_t>(time * 1000) >= BaloonTime) {
        const char* text = TitleData::BalloonText(entry);
        if (text && std::strcmp(text, "*") != 0)
            OpenBalloon = UI_CreateBalloon(static_cast<int32_t>((static_cast<int64_t>(screen.left) + screen.right) / 2),
                                           screen.top, nullptr, text, nullptr);
    }
}

// ---- Controller ----

TitleController::TitleController() : savedMode(GameMode) {}

TitleController::~TitleController() {
    for (TitleItem* item : items)
        delete item;
    items.clear();
    // Restores the mode from before the title only if the title mode is still on; a mode set by
    // other code in the meantime is left alone.
    if (GameMode == GAMEMODE_TITLE) GameMode = savedMode;
}

// Appends the cells of each record to the items already there, which lets a new page be loaded
// beside the old one. A failure part way returns false but keeps the items added so far.
bool TitleController::AddItems(const char* name) {
    DWORD size = 0;
    std::unique_ptr<void, decltype(&LocalFree)> block(File_Load(File_MakePath(PATH_DATA, name), &size, 0),
                                                      &LocalFree);
    // A layout cut short of its first record is no layout: the caller says so.
    if (!block || size < TITLE_LAYOUT_RECORD) return false;
    const Plat_ByteReader reader(static_cast<const uint8_t*>(block.get()), size);
    const double scale = Adv.frameScale;
    const double frameLeft = Adv.frameRect.left, frameTop = Adv.frameRect.top;
    const size_t records = size / TITLE_LAYOUT_RECORD;
    if (size % TITLE_LAYOUT_RECORD != 0)
        Log_Printf("Title: AddItem: %u bytes after the last record. \"%s\"",
                   static_cast<unsigned>(size % TITLE_LAYOUT_RECORD), name);
    size_t empty = 0;
    for (size_t n = 0; n < records; ++n) {
        const LayoutRecord rec = ReadRecord(reader, n * TITLE_LAYOUT_RECORD);
        int32_t j = rec.id, k = rec.altId;
        const bool stateTest = rec.state != -1 && rec.entry != -1;
        int32_t e = stateTest ? rec.entry : -1;
        // A damaged record could ask for billions of cells; no title screen
        // shows more than a few hundred.
        const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(std::max(rec.columns, 0)) *
                                                     std::max(rec.rows, 0),
                                                 std::max(rec.maximum, 0));
        if (wanted > kLayoutCellLimit) return false;
        if (wanted == 0) { // also spares the walk of an empty row or column count
            ++empty;
            continue;
        }
        // Order 1 walks along each row, other values walk down each column. With 3 columns and 2
        // rows, order 1 visits the three cells of the top row first. Ids and entries are numbered
        // along this walk.
        const int32_t outer = rec.order == 1 ? rec.rows : rec.columns;
        const int32_t inner = rec.order == 1 ? rec.columns : rec.rows;
        int64_t cells = 0;
        bool full = false;
        for (int32_t a = 0; a < outer && !full; ++a) {
            for (int32_t b = 0; b < inner; ++b) {
                if (cells >= rec.maximum) {
                    full = true;
                    break;
                }
                ++cells;
                const int32_t c = rec.order == 1 ? b : a;
                const int32_t r = rec.order == 1 ? a : b;
                bool make = true;
                if (stateTest) {
                    // A cell is made only when its entry has exactly the wanted state, so several
                    // records can cover the same entries with one look per state. The entry moves
                    // on for skipped cells too.
                    make = TitleData::ItemState(e) == (rec.state & 0xFF);
                    e = Next(e);
                }
                if (make) {
                    auto item = std::make_unique<TitleItem>();
                    // A skipped cell leaves a gap, since the place follows from column and row.
                    // With first 40, step 100 and column 2, left is 240; at scale 1.5 in a frame
                    // starting at 10 it lands on 370.
                    const double left = rec.firstX + static_cast<double>(rec.stepX) * c;
                    const double top = rec.firstY + static_cast<double>(rec.stepY) * r;
                    const double sl = left * scale + frameLeft, st = top * scale + frameTop;
                    item->screen = RECT{Truncate(sl), Truncate(st), Truncate(sl + rec.cellWidth * scale),
                                        Truncate(st + rec.cellHeight * scale)};
                    for (int i = 0; i < 3; ++i) {
                        // The picture is cut in steps of the cell size, not of the screen step, so
                        // gaps between cells on screen need no gaps in the picture.
                        const LONG sx = Truncate(rec.sourceX[i] + static_cast<double>(rec.cellWidth) * c);
                        const LONG sy = Truncate(rec.sourceY[i] + static_cast<double>(rec.cellHeight) * r);
                        item->source[i] = RECT{sx, sy, Truncate(static_cast<double>(sx) + rec.cellWidth),
                                               Truncate(static_cast<double>(sy) + rec.cellHeight)};
                        item->names[i] = rec.images[i];
                    }
                    item->flags = rec.flags;
                    item->script = rec.script;
                    item->label = rec.label;
                    item->id = j;
                    item->altId = k;
                    // e has already moved on to the next cell, so this one's entry is one less.
                    // The unsigned step undoes the wrap of Next as well.
                    item->entry = stateTest ? static_cast<int32_t>(static_cast<uint32_t>(e) - 1) : -1;
                    if (!LoadImages(*item)) return false;
                    items.push_back(item.release());
                }
                // Counted for skipped cells too, so an id stays tied to its place in the grid:
                // with a first id of 100, the fourth cell is 103 whether or not the others exist.
                // A -1 means no id and stays -1.
                if (j != -1) j = Next(j);
                if (k != -1) k = Next(k);
            }
        }
    }
    if (empty != 0)
        Log_Printf("Title: AddItem: %u record(s) without cells. \"%s\"", static_cast<unsigned>(empty), name);
    return true;
}

void TitleController::BuildHotSpots() {
    navigator.ClearSpots();
    bool firstPage = true;
    for (const TitleItem* item : items) {
        if (item->id == -1) continue;
        int32_t key = 0;
        // Ids above 1000 are reached by the page keys: the first such item in the list answers to
        // Page Up, later ones to Page Down. Their order in the layout therefore matters.
        if (item->id > 1000) {
            key = firstPage ? VK_PRIOR : VK_NEXT;
            firstPage = false;
        }
        navigator.AddSpot(item->screen, key);
    }
    // Has to follow the last AddSpot, as it works on the finished set of spots.
    navigator.BuildNeighbours();
}

void TitleController::Draw() {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // States are set anew at each call, so the title does not depend on what was drawn before it.
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Scene_ModulateStage(device);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // At full scale point sampling keeps the pixels exact; a scaled picture is smoothed.
    const DWORD filter = Adv.frameScale == 1.0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    // The title's own background is black: whatever the last frame showed
    // (the opening movie) must not stay where no item covers the target.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    const int count = static_cast<int>(items.size());
    for (int i = 0; i < count; ++i) {
        // An item with a hover or selected picture of its own is left out here, so that its normal
        // picture does not show through the pulsing one.
        if (i == hovered && items[i]->textures[1]) continue;
        if (i == selected && items[i]->textures[2]) continue;
        items[i]->DrawImage(0, 255, time);
    }
    if (hovered >= 0 && hovered < count) {
        // Swings between 255 and 0, fading out about half a second after the pointer arrives and
        // repeating roughly once a second. OnMouseMove resets time, so the pulse begins at full
        // strength.
        const int alpha = static_cast<int>(std::fabs(std::cos(3.0 * time)) * 255.0);
        // An item without a hover picture was drawn in its place already:
        // drawn again on top, a background the pointer rests on would cover
        // every item after it with its pulse. Its highlight and balloon stay.
        items[hovered]->DrawImage(1, alpha, time, items[hovered]->textures[1] != nullptr);
    }
    if (selected >= 0 && selected < count) items[selected]->DrawImage(2, 255, time);
}

int TitleController::HitAny(POINT p) const {
    // Searched from the back because later items are drawn over earlier ones, so the topmost item
    // wins.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (Inside(items[i]->screen, p)) return i;
    return -1;
}

int TitleController::HitClickable(POINT p) const {
    // Items without an id are looked through, so a decoration on top does not hide the button
    // beneath it.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (items[i]->id != -1 && Inside(items[i]->screen, p)) return i;
    return -1;
}

int TitleController::HitRightClickable(POINT p) const {
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (items[i]->altId != -1 && Inside(items[i]->screen, p)) return i;
    return -1;
}

void TitleController::OnMouseMove(POINT p) {
    const int32_t before = hovered;
    // While the button is held on an item, no other item can become hovered: the pressed one is
    // lit when the pointer is over it, otherwise none is.
    if (pressed < 0 || pressed >= static_cast<int>(items.size()))
        hovered = HitAny(p);
    else
        hovered = Inside(items[pressed]->screen, p) ? pressed : -1;
    if (hovered != before) {
        // Restarts both the pulse and the wait for the balloon, and the balloon of the item just
        // left goes away.
        time = 0;
        Title_CloseBalloon();
    }
}

void TitleController::OnLButtonDown(POINT p) {
    pressed = HitAny(p);
    if (pressed >= 0) hovered = pressed;
}

bool TitleController::OnLButtonUp(POINT p) {
    const int c = HitClickable(p);
    if (c < 0) {
        // Cleared before OnMouseMove, which would otherwise still look at the pressed item alone.
        pressed = -1;
        OnMouseMove(p);
        return false;
    }
    // A click counts only if it ends on the item it began on, so dragging off a button cancels it.
    const bool same = c == pressed;
    if (same) selected = c;
    hovered = c;
    pressed = -1;
    if (!same) return false;
    // The id goes to the script at once through the result variable; the item's own script starts
    // in the next Title_Update.
    activated = selected;
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, items[c]->id);
    return true;
}

bool TitleController::OnRButtonDown(POINT p) {
    const int c = HitRightClickable(p);
    if (c < 0) return false;
    // A right click acts on the press, with no matching release needed, and leaves the selection
    // alone.
    activated = c;
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, items[c]->altId);
    return true;
}

void TitleController::DropOldItems() {
    // If nothing was added since command 6, oldCount equals the size and the old page stays. With
    // 30 old items out of 45, the first 30 go and the other 15 move to the front, so positions in
    // the list shift by 30.
    if (oldCount > 0 && oldCount < items.size()) {
        for (uint32_t i = 0; i < oldCount; ++i)
            delete items[i];
        items.erase(items.begin(), items.begin() + oldCount);
    }
    oldCount = 0;
}

// ---- Menus ----

TitleLoadMenu& Title_LoadMenu() {
    static TitleLoadMenu menu;
    return menu;
}

TitleChoiceMenu& Title_ChoiceMenu() {
    static TitleChoiceMenu menu;
    return menu;
}

bool TitleLoadMenu::Open() {
    Close();
    UIWindow* w = CreateMenuWindow(18, 16, LoadMenuProc, this);
    if (!w) return false;
    HMENU popup = LoadPopup();
    for (int i = 0; i < kSlotCount; ++i) {
        char text[256] = "-";
        if (!popup || GetMenuStringA(popup, kLoadSlotCommand + i, text, sizeof text, MF_BYCOMMAND) <= 0)
            std::strcpy(text, "-");
        // Empty slots get a grey row instead of none, so that row numbers stay equal to slot
        // numbers. The automatic slot has its own tint in either case.
        UIWindowItem& item = SlotHasData(i) ? templates[0] : templates[1];
        if (&item == &templates[0])
            item.InitColour(0, text, i == kAutoSlot ? 0xFF7FF4FF : 0xFFFFFFFF);
        else
            item.InitColour(UIITEM_HEADING, text, i == kAutoSlot ? 0xFF60C0C0 : 0xFF808080);
        w->AddItem(item);
    }
    count = kSlotCount;
    // Kept as a handle, not a pointer, because the window can be deleted by other code.
    window = w->Handle();
    UI_SetFocus(w);
    return true;
}

void TitleLoadMenu::Confirm() {
    if (chosen < 0) return;
    // Copied first, since Close() resets chosen.
    const int32_t slot = chosen;
    Close();
    // Posted, not called, so the load runs from the message queue after this update. Slot 5 is
    // sent as 40205.
    PostMessageA(MainWindow, WM_COMMAND, static_cast<WPARAM>(kLoadSlotCommand + slot), 0);
}

void TitleLoadMenu::Close() {
    CloseWindow(window);
    chosen = -1;
}

bool TitleChoiceMenu::Open(int entries, const uint8_t* enabled, const char* const* texts) {
    Close();
    if (entries > 4) return false;
    UIWindow* w = CreateMenuWindow(24, 20, ChoiceMenuProc, this);
    if (!w) return false;
    for (int i = 0; i < entries; ++i) {
        const char* text = texts && texts[i] ? texts[i] : "";
        // Without an enabled list every entry counts as enabled. A disabled entry still takes a
        // row, so the chosen row matches the alternative's number.
        if (!enabled || enabled[i]) {
            templates[0].InitColour(0, text, 0xFFFFFFFF);
            w->AddItem(templates[0]);
        } else {
            templates[1].InitColour(UIITEM_HEADING, text, 0xFF808080);
            w->AddItem(templates[1]);
        }
    }
    count = std::max(entries, 0);
    window = w->Handle();
    UI_SetFocus(w);
    return true;
}

void TitleChoiceMenu::Confirm() {
    if (chosen < 0) return;
    // Has to come before Close(), which sets chosen to -1. The title script then reads the number
    // at its _mecall label.
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, chosen);
    Title_CloseBalloon();
    Close();
    StartScript(File_MakePath(PATH_SCRIPT, "title"), "_mecall");
}

void TitleChoiceMenu::Close() {
    CloseWindow(window);
    count = 0;
    chosen = -1;
}

// ---- The title's balloon ----

BalloonHelp* Title_Balloon() {
    // Balloons can be deleted by others (a reset clears every list).
    if (OpenBalloon) {
        // The pointer is compared with the live balloons and not followed, which is allowed even
        // after the balloon has been deleted.
        const auto& list = UI_BalloonList();
        if (std::find(list.begin(), list.end(), OpenBalloon) == list.end()) OpenBalloon = nullptr;
    }
    return OpenBalloon;
}

void Title_CloseBalloon() {
    if (BalloonHelp* balloon = Title_Balloon()) delete balloon;
    OpenBalloon = nullptr;
}

// ---- Entry points ----

void Title_Close() {
    Title_CloseBalloon();
    Title_LoadMenu().Close();
    Title_ChoiceMenu().Close();
    TitleController* title = TitleCtrl;
    // Cleared before the delete, so the global never points at a controller being destroyed.
    TitleCtrl = nullptr;
    delete title;
}

bool Title_Command(ScriptArgList args) {
    const ScriptArgs a("Title_Command", args, 1);
    // Argument 1 picks the command and its own arguments start at 2. Most commands that work on
    // the controller do nothing when there is none, yet return the same value. Commands 2 and 10
    // return false, the others true.
    const int sub = a.GetInt(1, 0);
    TitleController* title = TitleCtrl;
    switch (sub) {
    case 0:
        if (a.GetInt(2, 0) != 0)
            Title_Close();
        else if (title)
            title->endFlag = 1;
        return true;
    case 1:
        // The old controller goes first: its destructor puts the former game mode back before the
        // new one saves the current mode. Otherwise the new one could save the title mode as the
        // mode to return to.
        Title_Close();
        TitleCtrl = new TitleController();
        return true;
    case 2:
        if (title) {
            GameMode = GAMEMODE_TITLE;
            // Makes the window hear of a resting pointer, so the item under it is hovered without
            // a real move.
            NudgeCursor();
        }
        return false;
    case 3:
        if (title) {
            const int what = a.GetInt(2, 0);
            const int entry = a.GetInt(3, 0);
            if (what == 0) {
                title->Draw();
                CaptureBackBuffer(nullptr);
            } else if (what == 1) {
                TitleData::ShowPicture(entry);
            } else if (what == 2) {
                TitleData::ShowGallery(entry);
            }
        }
        return true;
    case 4:
        // These are positions in the item list, so a script clears them when the items change.
        if (title) title->hovered = title->pressed = title->selected = title->activated = -1;
        return true;
    case 5:
        NudgeCursor();
        return true;
    case 6:
        if (title) {
            title->Draw();
            // A page change is command 6, then 8 for the new layout, then 7. The count noted here
            // tells DropOldItems which items belong to the old page.
            title->oldCount = static_cast<uint32_t>(title->items.size());
        }
        return true;
    case 7:
        if (title) {
            title->DropOldItems();
            title->BuildHotSpots();
            title->Draw();
            CaptureBackBuffer(nullptr);
        }
        return true;
    case 8:
        if (title) {
            std::string name;
            a.GetString(name, 2, "");
            if (!title->AddItems(name.c_str())) Log_Printf("Title: AddItem error.");
        }
        return true;
    case 9:
        Title_LoadMenu().Open();
        return true;
    case 10:
        PostMessageA(MainWindow, WM_CLOSE, 0, 0);
        return false;
    case 11: {
        const int entry = a.GetInt(2, 0);
        std::string texts[4];
        const char* given[4] = {};
        for (int i = 0; i < 4; ++i) {
            // The four texts are arguments 3 to 6. One that was not given stays null, which the
            // menu shows as an empty row.
            if (static_cast<size_t>(3 + i) >= args.size()) continue;
            a.GetString(texts[i], 3 + i, "");
            given[i] = texts[i].c_str();
        }
        TitleData::OpenAlternatives(entry, given);
        return true;
    }
    case 12: {
        const int n = a.GetInt(2, 0);
        std::string label;
        a.GetString(label, 3, "");
        TitleData::PlayAlternative(n, label.c_str());
        return true;
    }
    case 13: {
        const int what = a.GetInt(2, 0);
        const int entry = a.GetInt(3, 0);
        const int value = a.GetInt(4, 0);
        switch (what) {
        case 0:
            ScriptMachine.SetVar(SCRIPT_VAR_RESULT, TitleData::GetFlag(entry));
            break;
        case 1:
            TitleData::SetState(entry, value);
            break;
        case 2:
            // Entries here count from behind the items' own states: with 26 items, entry 3 is byte
            // 29. That gives scripts flags in the same file, provided it holds states beyond the
            // items.
            ScriptMachine.SetVar(SCRIPT_VAR_RESULT, TitleData::GetFlag(entry + TitleData::ItemCount()));
            break;
        case 3:
            TitleData::SetState(entry + TitleData::ItemCount(), value);
            break;
        default:
            ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
            break;
        }
        return true;
    }
    case 14: {
        const int what = a.GetInt(2, 0);
        const int value = what == 0 ? TitleData::Data().extraPack : what == 1 ? TitleData::Data().secondFlag : 0;
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, value);
        return true;
    }
    default:
        return true;
    }
}

int Title_Update(double dt) {
    Pad_PostKeys(dt);
    if (TitleController* title = TitleCtrl) {
        title->time += dt;
        title->Draw();
        if (BalloonHelp* balloon = Title_Balloon()) balloon->Draw();
        // Tested after drawing, so the last frame is still complete when the title goes.
        if (title->endFlag) {
            Title_Close();
            return 1;
        }
        const int32_t activated = title->activated;
        // Taken and cleared before the script starts, so that one click starts it once.
        title->activated = -1;
        if (activated >= 0 && activated < static_cast<int>(title->items.size()) &&
            !title->items[activated]->label.empty()) {
            // Copied, so the names stay valid even if the item list changes while the script
            // starts.
            const std::string script = title->items[activated]->script;
            const std::string label = title->items[activated]->label;
            if (StartScript(File_MakePath(PATH_SCRIPT, script.c_str()), label.c_str())) CaptureBackBuffer(nullptr);
        }
    }
    // Runs without a controller too; each menu does nothing unless an entry was chosen.
    Title_ChoiceMenu().Confirm();
    Title_LoadMenu().Confirm();
    return 1;
}

LRESULT Title_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    // While a menu window has the focus, the title below it must not react to the same clicks and
    // keys.
    if (UI_GetFocusWindow()) return 1;
    POINT p{};
    // The position is read from the cursor for all messages, since a key message carries none.
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    TitleController* title = TitleCtrl;
    switch (message) {
    case WM_KEYDOWN:
        // The menu key is passed on as Escape.
        if (title) title->navigator.OnKey(window, p, wParam == VK_APPS ? VK_ESCAPE : static_cast<int>(wParam));
        return 1;
    case WM_MOUSEMOVE:
        if (!title) return 1;
        title->OnMouseMove(p);
        // OnMouseMove has just set hovered from the present items, so the index fits the list.
        // Shape 2 marks an item that can be clicked, shape 1 the rest.
        Cursor_SetShape(title->hovered >= 0 && title->items[title->hovered]->id != -1 ? 2 : 1);
        return 0;
    case WM_LBUTTONDOWN:
        if (!title) return 1;
        title->OnLButtonDown(p);
        return 0;
    case WM_LBUTTONUP:
        if (!title) return 1;
        if (title->OnLButtonUp(p)) PlaySe("se001");
        return 0;
    case WM_RBUTTONDOWN:
        if (!title) return 1;
        if (title->OnRButtonDown(p)) PlaySe("se002");
        return 0;
    case WM_USER:
        ShowSlotPopup(window);
        return 0;
    default:
        return 1;
    }
}
