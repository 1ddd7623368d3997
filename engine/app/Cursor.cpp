/*
 * Keeps the game cursor in step with a requested shape, glides it to a target, and holds the
 * typed-key buffer, colour conversions, frame-rate overlay and screenshot writer. A shape goes
 * from Cursor_SetShape into CursorShapeWanted, and Cursor_Apply copies its cell of the picture to
 * the device cursor or to a texture. The device can destroy its planes, textures and fonts behind
 * these pointers, so ForgetDeadObjects runs before they are used. Cursor_Apply returns early while
 * the applied shape equals the wanted one, so a device reset needs CURSOR_SHAPE_NONE passed to
 * Cursor_SetShape to force a rebuild.
 */
#include "engine/app/Cursor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/data/File.h"
#include "engine/data/FileArchive.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/app/StartupDialog.h"
#include "platform/d3d9/dxerr.h"
#include "platform/d3d9/formats.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

int CursorShapeWanted = CURSOR_SHAPE_NONE;
int CursorShapeApplied = CURSOR_SHAPE_NONE;
int CursorTargetX = -1;
int CursorTargetY = -1;
double CursorMoveX = -1.0;
double CursorMoveY = -1.0;

namespace {

D3DPlane* CursorSource = nullptr;   // the whole "cursor.png", system memory
D3DPlane* CursorHardware = nullptr; // "HW Cursor"
D3DTexture* CursorSoftware = nullptr; // "SW Cursor"

// Indexed by shape: shape 2 points with the pixel 12 to the right on its top row, the others with
// their top-left corner.
const POINT CursorHotSpots[CURSOR_SHAPE_COUNT] = {{0, 0}, {0, 0}, {12, 0}, {0, 0}};

D3DFont* FpsFont = nullptr;
int ScreenshotCounter = 0; // 0: the folder is not scanned yet

// The device's own lists can drop our objects (D3D_DestroyAll); a pointer
// not found there any more is forgotten instead of used.
template <typename T> void ForgetIfGone(T*& object, const std::vector<T*>& live) {
    // Only addresses are compared, because the object behind the pointer may already be freed.
    if (object && std::find(live.begin(), live.end(), object) == live.end()) object = nullptr;
}

// Leaves CursorShapeApplied as it is, so losing the cursor objects does not by itself make
// Cursor_Apply build new ones.
void ForgetDeadObjects() {
    ForgetIfGone(CursorSource, D3D_PlaneList());
    ForgetIfGone(CursorHardware, D3D_PlaneList());
    ForgetIfGone(CursorSoftware, D3D_TextureList());
    ForgetIfGone(FpsFont, D3D_FontList());
}

bool UseHardwareCursor() {
    return HWCursor && D3DApp && (D3DApp->Caps.CursorCaps & D3DCURSORCAPS_COLOR);
}

// Logs a failure and drops the cursor objects through Cursor_Release. That also resets the wanted
// shape to NONE, so later calls of Cursor_Apply do not retry until Cursor_SetShape asks for a
// shape again.
bool Failed(HRESULT hr) {
    if (SUCCEEDED(hr)) return false;
    Log_Printf("%s", DXGetErrorString9A(hr));
    Cursor_Release();
    return true;
}

bool DrawsInClientCoordinates() {
    return !D3DApp || !D3DApp->Device || PresentParameters.Windowed;
}

} // namespace

// NONE is a command here: it clears the applied mark and has Cursor_Apply build the wanted shape
// at once. Other values are stored unchecked; Cursor_Apply ignores those outside 0 to 3.
void Cursor_SetShape(int shape) {
    if (shape == CURSOR_SHAPE_NONE) {
        CursorShapeApplied = CURSOR_SHAPE_NONE;
        Cursor_Apply();
        return;
    }
    CursorShapeWanted = shape;
}

int Cursor_GetShape() {
    return CursorShapeWanted;
}

// Loads the picture once, then copies the wanted cell into a 32x32 surface or texture. True can
// also mean there was nothing to do; false means no device or a failed step.
bool Cursor_Apply() {
    ForgetDeadObjects();
    if (CursorShapeApplied != CURSOR_SHAPE_NONE && CursorShapeApplied == CursorShapeWanted) return true;
    if (!D3DApp || !D3DApp->Device) return false;
    // No shape requested yet: nothing to build.
    if (CursorShapeWanted < 0 || CursorShapeWanted >= CURSOR_SHAPE_COUNT) return true;

    const bool hardware = UseHardwareCursor();
    // SetCursorProperties takes only A8R8G8B8; the texture cursor makes do with one alpha bit.
    const D3DFORMAT format = hardware ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
    IDirect3DDevice9* device = D3DApp->Device;

    // The option can change between builds; the source must match the target's format.
    if (CursorSource) {
        D3DSURFACE_DESC desc{};
        if (!CursorSource->Surface || FAILED(CursorSource->Surface->GetDesc(&desc)) || desc.Format != format)
            Cursor_Release();
    }
    if (!CursorSource) {
        char path[PATH_BUFFER_SIZE];
        File_MakePathBuf(path, PATH_BMP, "cursor.png");
        // System memory, because UpdateSurface copies only from there into the default pool.
        const HRESULT hr = D3D_LoadPlane(path, &CursorSource, 0, 0, format, D3DPOOL_SYSTEMMEM);
        if (FAILED(hr)) {
            CursorSource = nullptr;
            Failed(hr);
            return false;
        }
    }

    const int shape = CursorShapeWanted;
    // Cells lie side by side in one row: shape 2 is the rectangle from x 64 to 96, y 0 to 32.
    const RECT cell{shape * CURSOR_CELL_SIZE, 0, (shape + 1) * CURSOR_CELL_SIZE, CURSOR_CELL_SIZE};
    const POINT origin{0, 0};

    if (hardware) {
        if (!CursorHardware) {
            if (Failed(D3D_CreatePlaneSurface(CURSOR_CELL_SIZE, CURSOR_CELL_SIZE, &CursorHardware, format,
                                              D3DPOOL_DEFAULT)))
                return false;
            CursorHardware->SetName("HW Cursor");
        }
        if (Failed(device->UpdateSurface(CursorSource->Surface, &cell, CursorHardware->Surface, &origin)))
            return false;
        const POINT hot = CursorHotSpots[shape];
        if (Failed(device->SetCursorProperties(static_cast<UINT>(hot.x), static_cast<UINT>(hot.y),
                                               CursorHardware->Surface)))
            return false;
    } else {
        if (!CursorSoftware) {
            if (Failed(D3D_CreateTexture(&CursorSoftware, CURSOR_CELL_SIZE, CURSOR_CELL_SIZE, 0, format,
                                         D3DPOOL_DEFAULT)))
                return false;
            CursorSoftware->SetName("SW Cursor");
        }
        IDirect3DSurface9* level = nullptr;
        if (Failed(CursorSoftware->Texture->GetSurfaceLevel(0, &level))) return false;
        const HRESULT hr = device->UpdateSurface(CursorSource->Surface, &cell, level, &origin);
        // GetSurfaceLevel added a reference; it is given back before the result is checked, so a
        // failed copy does not leak it.
        level->Release();
        if (Failed(hr)) return false;
    }
    // Set last, so a step that failed above cannot pass for a finished cursor at the early return.
    CursorShapeApplied = CursorShapeWanted;
    return true;
}

// Dead pointers are forgotten first so that Release is not called on freed objects. The wanted
// shape is reset too, so Cursor_SetShape must name a shape again before the next Cursor_Apply
// builds anything.
void Cursor_Release() {
    ForgetDeadObjects();
    if (CursorSource) CursorSource->Release();
    if (CursorHardware) CursorHardware->Release();
    if (CursorSoftware) CursorSoftware->Release();
    CursorSource = nullptr;
    CursorHardware = nullptr;
    CursorSoftware = nullptr;
    CursorShapeWanted = CURSOR_SHAPE_NONE;
    CursorShapeApplied = CURSOR_SHAPE_NONE;
}

// A negative x means no target whatever y is, as the checks look at CursorTargetX alone.
void Cursor_MoveTo(int x, int y) {
    CursorTargetX = x;
    CursorTargetY = y;
}

namespace {

void ClearTarget() {
    CursorTargetX = -1;
    CursorTargetY = -1;
}

// Ceiling steps toward the target, mirrored for negative distances and never
// past the target, so the move ends exactly on it in either direction.
double StepToward(double from, int to, int speed) {
    const double distance = to - from;
    if (distance == 0.0) return 0.0;
    // A larger speed gives smaller steps. With speed 8, a distance of 100 gives (8+100-1)/8 =
    // 13.375 and a distance of 1 gives exactly 1; at 0.5 the formula's 0.9375 is cut to 0.5. With
    // speed 1 the whole distance is covered at once.
    const double size = std::min((speed + std::fabs(distance) - 1.0) / speed, std::fabs(distance));
    return distance > 0 ? size : -size;
}

} // namespace

// Compares the real pointer with where the last step put it, then moves it one step. Positions are
// kept in client coordinates for a window and converted only around the system calls.
int Cursor_UpdateAutoMove() {
    POINT position{};
    GetCursorPos(&position);
    const bool client = DrawsInClientCoordinates();
    if (client && MainWindow) ScreenToClient(MainWindow, &position);

    // Idle calls keep recording the pointer, so the next glide starts from its current place and
    // does not take earlier movement for the player's.
    if (!CursorAutoMove || CursorTargetX < 0) {
        CursorMoveX = position.x;
        CursorMoveY = position.y;
        return 0;
    }
    // The cast matches the truncation done before SetCursorPos, so the game's own steps do not
    // count as a difference. A negative CursorMoveX means no position is known yet, and nothing is
    // compared.
    const bool playerMoved = CursorMoveX >= 0 && (position.x != static_cast<LONG>(CursorMoveX) ||
                                                  position.y != static_cast<LONG>(CursorMoveY));
    if (playerMoved || (position.x == CursorTargetX && position.y == CursorTargetY)) {
        ClearTarget();
        return 0;
    }
    if (CursorMoveX < 0) {
        CursorMoveX = position.x;
        CursorMoveY = position.y;
    }
    // Keeps the division in StepToward from meeting zero; an option of 0 or less jumps in one
    // step.
    const int speed = std::max(1, CursorSpeed);
    const double stepX = StepToward(CursorMoveX, CursorTargetX, speed);
    const double stepY = StepToward(CursorMoveY, CursorTargetY, speed);
    if (stepX == 0.0 && stepY == 0.0) ClearTarget();
    CursorMoveX += stepX;
    CursorMoveY += stepY;
    POINT moved{static_cast<LONG>(CursorMoveX), static_cast<LONG>(CursorMoveY)};
    if (client && MainWindow) ClientToScreen(MainWindow, &moved);
    SetCursorPos(moved.x, moved.y);
    // A step below one pixel occurs only with less than a pixel left, which StepToward covers
    // entirely, so the glide is over.
    if (static_cast<int>(stepX) == 0 && static_cast<int>(stepY) == 0) ClearTarget();
    return CursorTargetX >= 0 ? 1 : 0;
}

bool Cursor_IsAutoMoving() {
    return CursorAutoMove && CursorTargetX >= 0;
}

D3DTexture* Cursor_SoftwareTexture() {
    ForgetDeadObjects();
    if (UseHardwareCursor() || CursorShapeApplied == CURSOR_SHAPE_NONE) return nullptr;
    return CursorSoftware;
}

POINT Cursor_HotSpot() {
    if (CursorShapeWanted < 0 || CursorShapeWanted >= CURSOR_SHAPE_COUNT) return POINT{0, 0};
    return CursorHotSpots[CursorShapeWanted];
}

char TypedKeys[TYPED_KEYS_MAX + 1] = {};

// Keeps the newest 79 characters. With a full buffer, 78 characters and the NUL move down one
// place, and the new character lands at index 78 with the NUL at 79.
void Keys_AppendTyped(char c) {
    size_t length = std::strlen(TypedKeys);
    if (length >= TYPED_KEYS_MAX) {
        std::memmove(TypedKeys, TypedKeys + 1, length); // drops the oldest, keeps the NUL
        --length;
    }
    TypedKeys[length] = c;
    TypedKeys[length + 1] = '\0';
}

// Compares only the tail: with "xyabc" typed, "BC" is checked from index 3 and matches. An empty
// word matches at once and empties the buffer too.
bool TypedKeys_Match(const char* word) {
    if (!word) {
        TypedKeys[0] = '\0';
        return false;
    }
    const size_t length = std::strlen(TypedKeys);
    const size_t wordLength = std::strlen(word);
    if (length < wordLength) return false;
    const char* tail = TypedKeys + (length - wordLength);
    for (size_t i = 0; i < wordLength; ++i) {
        // tolower is undefined for most negative values, which plain char can hold for bytes above
        // 127.
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    TypedKeys[0] = '\0';
    return true;
}

DWORD Color_FromHsva(int hue, int saturation, int value, int alpha) {
    // The second modulo brings negative hues into range: -30 becomes 330.
    const int h = ((hue % 360) + 360) % 360;
    const int s = std::clamp(saturation, 0, 255);
    const int v = std::clamp(value, 0, 255);
    const DWORD a = static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24;
    if (s == 0) return a + static_cast<DWORD>(v) * 0x010101u;
    // f is the place within a 60-degree sector; p is the lowest channel, q the falling one and t
    // the rising one. Hue 30 with full saturation and value gives f 30, p 0 and t 255 - 127 = 128,
    // so sector 0 yields red 255, green 128, blue 0.
    const int f = h % 60;
    const int p = ((255 - s) * v / 255) & 0xFF;
    const int q = ((255 - s * f / 60) * v / 255) & 0xFF;
    const int t = ((255 - (60 - f) * s / 60) * v / 255) & 0xFF;
    int r, g, b;
    switch (h / 60) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return a | static_cast<DWORD>(r) << 16 | static_cast<DWORD>(g) << 8 | static_cast<DWORD>(b);
}

// Inverse of Color_FromHsva up to integer rounding: 0xFFFF8000, made from hue 30, comes back as 60
// - 127 * 60 / 255 = 31. Each output pointer may be null.
void Color_ToHsva(DWORD argb, int* hue, int* saturation, int* value, int* alpha) {
    const int b = static_cast<int>(argb & 0xFF);
    const int g = static_cast<int>((argb >> 8) & 0xFF);
    const int r = static_cast<int>((argb >> 16) & 0xFF);
    const int a = static_cast<int>((argb >> 24) & 0xFF);
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int diff = max - min;
    const int s = max == 0 ? 0 : diff * 255 / max;
    int h = 0;
    // Saturation is 0 exactly when the three channels are equal, so diff is not zero in the
    // divisions below; greys keep hue 0.
    if (s != 0) {
        if (r == max) {
            h = g == min ? (max - b) * 60 / diff + 300 : 60 - (max - g) * 60 / diff;
        } else if (g != max) {
            // Blue is the largest: between magenta (red rising) and cyan (green rising).
            h = g == min ? 300 - (max - r) * 60 / diff : 180 + (max - g) * 60 / diff;
        } else {
            h = b == min ? (max - r) * 60 / diff + 60 : 180 - (max - b) * 60 / diff;
        }
        h %= 360; // pure red comes out as 360, which the hue range calls 0
    }
    if (hue) *hue = h;
    if (saturation) *saturation = s;
    if (value) *value = max;
    if (alpha) *alpha = a;
}

void App_DrawFps(int frames, double seconds) {
    if (!FpsOverlay || !D3DApp || !D3DApp->Device) return;
    ForgetDeadObjects();
    if (!FpsFont) {
        LOGFONTA record{};
        // The height is fixed when the font is made: 16 for a width of 800. A new screen width
        // shows only once the font is made again.
        record.lfHeight = ScreenWidth / 50;
        record.lfWeight = 400;
        record.lfQuality = 4;
        std::strcpy(record.lfFaceName, "Arial");
        if (FAILED(D3D_CreateFont(&FpsFont, &record, 0x100))) {
            FpsFont = nullptr;
            return;
        }
    }
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    D3DDISPLAYMODE mode{};
    if (D3DApp->Direct3D) D3DApp->Direct3D->GetAdapterDisplayMode(D3DApp->Adapter, &mode);
    const char* displayFormat = D3D_GetFormatName(mode.Format, nullptr);
    const char* depthFormat = D3D_GetFormatName(PresentParameters.AutoDepthStencilFormat, nullptr);
    char text[256];
    // Less than a second counts as a whole one: 30 frames in 0.5 seconds show as 30.00, and zero
    // seconds cannot divide.
    std::snprintf(text, sizeof text, "FPS=%.02f\n%dx%d(%s:%dKHz)\n%s(%s)", frames / std::max(seconds, 1.0),
                  ScreenWidth, ScreenHeight, PresentParameters.Windowed ? "Win" : "Full",
                  static_cast<int>(mode.RefreshRate), displayFormat ? displayFormat : "",
                  depthFormat ? depthFormat : "");
    FpsFont->SetColor(0xFF000000);
    FpsFont->Draw(2, 2, text, nullptr);
    FpsFont->SetColor(0xFF00FF00);
    FpsFont->Draw(0, 0, text, nullptr);
}

bool App_IsFpsShown() {
    return FpsOverlay != 0;
}

void App_ReleaseFpsFont() {
    ForgetDeadObjects();
    if (FpsFont) FpsFont->Release();
    FpsFont = nullptr;
}

namespace {

// One more than the largest number a "*.bmp" name reads as; 0 without any.
int ScanScreenshotNumbers(const std::string& folder, int next) {
    if (folder.empty()) return next;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().string();
        if (name.size() < 4) continue;
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".bmp") continue;
        // atoi reads leading digits: "00012.bmp" raises next to 13, and a name without digits
        // counts as 0 and raises it to at least 1.
        const int number = std::atoi(name.substr(0, name.size() - 4).c_str());
        next = std::max(next, number + 1);
    }
    return next;
}

// The surface's pixels as top-down B G R A rows, through a system-memory copy
// when the surface is a render target.
HRESULT ReadPixels(IDirect3DSurface9* surface, std::vector<BYTE>* pixels, UINT* width, UINT* height) {
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (!Plat_D3DIsColorFormat(desc.Format)) return D3DERR_INVALIDCALL;
    IDirect3DSurface9* readable = surface;
    IDirect3DSurface9* copy = nullptr;
    // Render targets are generally not lockable, so the device copies them into a system-memory
    // surface of the same size and format.
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        hr = D3DApp->Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                         &copy, nullptr);
        if (FAILED(hr)) return hr;
        hr = D3DApp->Device->GetRenderTargetData(surface, copy);
        if (FAILED(hr)) {
            copy->Release();
            return hr;
        }
        readable = copy;
    }
    D3DLOCKED_RECT locked{};
    hr = readable->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        const UINT bytes = Plat_D3DFormatBytes(desc.Format);
        pixels->resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are Pitch bytes apart, which can be more than the width times the pixel size.
            const BYTE* row = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (UINT x = 0; x < desc.Width; ++x) {
                D3DCOLOR c = 0;
                Plat_D3DDecodeColor(desc.Format, row + static_cast<size_t>(x) * bytes, &c);
                BYTE* out = pixels->data() + (static_cast<size_t>(y) * desc.Width + x) * 4;
                // D3DCOLOR is ARGB, so the low byte is blue: 0xFF102030 is stored as 30 20 10 FF.
                out[0] = static_cast<BYTE>(c);
                out[1] = static_cast<BYTE>(c >> 8);
                out[2] = static_cast<BYTE>(c >> 16);
                out[3] = static_cast<BYTE>(c >> 24);
            }
        }
        readable->UnlockRect();
        *width = desc.Width;
        *height = desc.Height;
    }
    if (copy) copy->Release();
    return hr;
}

} // namespace

// Reads the surface, encodes it as BMP and saves it under the next number. A counter of 0 triggers
// the folder scan, as on the first call or after App_ResetScreenshotCounter.
HRESULT App_SaveScreenshot(IDirect3DSurface9* surface) {
    if (!surface || !D3DApp || !D3DApp->Device) return D3DERR_INVALIDCALL;
    // New files of the root kind land in the second root when the program
    // folder lacks them, so both folders count for the numbering.
    if (ScreenshotCounter == 0)
        ScreenshotCounter = ScanScreenshotNumbers(FileArchive::Get().SecondRoot(),
                                                  ScanScreenshotNumbers(File_GetProgramFolder(), 0));

    std::vector<BYTE> pixels;
    UINT width = 0, height = 0;
    HRESULT hr = ReadPixels(surface, &pixels, &width, &height);
    if (FAILED(hr)) return D3D_LogFailure("App_SaveScreenshot", hr);
    std::vector<BYTE> file;
    hr = Plat_EncodeBmp(pixels.data(), width, height, width * 4, 24, &file);
    if (FAILED(hr)) return D3D_LogFailure("App_SaveScreenshot", hr);

    char name[32];
    std::snprintf(name, sizeof name, "%05d.bmp", ScreenshotCounter);
    char path[PATH_BUFFER_SIZE];
    File_MakePathBuf(path, PATH_ROOT, name);
    if (!File_Save(path, file.data(), static_cast<DWORD>(file.size()))) return E_FAIL;
    // Advances only after a successful save, so a failed one leaves no gap in the numbers.
    ++ScreenshotCounter;
    return D3D_OK;
}

void App_ResetScreenshotCounter() {
    ScreenshotCounter = 0;
}
