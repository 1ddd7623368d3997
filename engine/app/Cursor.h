// The game cursor (device cursor or a texture drawn last), its automatic move
// onto menu selections, the typed-key buffer, the option page's colour
// conversions, the frame-rate overlay and the screenshot writer.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"

class D3DTexture;

// Shapes 0..3 are cells of "cursor.png"; 5 means none / rebuild.
constexpr int CURSOR_SHAPE_COUNT = 4;
constexpr int CURSOR_SHAPE_NONE = 5;
constexpr int CURSOR_CELL_SIZE = 32;

extern int CursorShapeWanted;
extern int CursorShapeApplied;
extern int CursorTargetX; // -1: no automatic move
extern int CursorTargetY;
extern double CursorMoveX; // -1: not yet known
extern double CursorMoveY;

// 5 rebuilds the current image at once (after a device reset or dialog mode);
// any other shape is built by the next Cursor_Apply.
void Cursor_SetShape(int shape);
int Cursor_GetShape();
bool Cursor_Apply();
void Cursor_Release();
// Target of the automatic move, in client coordinates.
void Cursor_MoveTo(int x, int y);
// One step of the automatic move; 1 while a target remains.
int Cursor_UpdateAutoMove();
// Whether the pointer is gliding to the place Cursor_MoveTo gave it: its
// moves meanwhile are the game's own, not the player's.
bool Cursor_IsAutoMoving();
// The software cursor's picture (null when the device cursor is used or
// nothing is built) and the hot spot of the requested shape.
D3DTexture* Cursor_SoftwareTexture();
POINT Cursor_HotSpot();

// The last characters typed, NUL-terminated.
constexpr int TYPED_KEYS_MAX = 79;
extern char TypedKeys[TYPED_KEYS_MAX + 1];
void Keys_AppendTyped(char c);
// True when the buffer ends with the word (any case); a match empties the
// buffer. A null word empties it and gives false.
bool TypedKeys_Match(const char* word);

// Hue 0..359, saturation, value and alpha 0..255.
DWORD Color_FromHsva(int hue, int saturation, int value, int alpha);
void Color_ToHsva(DWORD argb, int* hue, int* saturation, int* value, int* alpha);

// Draws frames / seconds while FpsOverlay is on.
void App_DrawFps(int frames, double seconds);
bool App_IsFpsShown();
// Releases the overlay's font (before the device goes away).
void App_ReleaseFpsFont();

// Writes the surface (any render target or lockable colour surface) as
// "%05d.bmp" in the program folder, numbered after the highest existing one.
HRESULT App_SaveScreenshot(IDirect3DSurface9* surface);
// Forgets the numbering so the next screenshot scans the folder again.
void App_ResetScreenshotCounter();
