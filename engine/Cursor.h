// The game cursor, the typed-key buffer and the frame-rate overlay.
#pragma once

#include "platform/win32/types.h"

class D3DTexture;

// Requests a cursor shape; the next Cursor_Apply builds it (5 rebuilds the
// current image after a device change).
void Cursor_SetShape(int shape);
void Cursor_Apply();
void Cursor_UpdateAutoMove();
void Cursor_Release();
// The software cursor's picture (null when the device cursor is used) and
// the hot spot of the requested shape.
D3DTexture* Cursor_SoftwareTexture();
POINT Cursor_HotSpot();

// The last characters typed, NUL-terminated.
constexpr int TYPED_KEYS_MAX = 79;
extern char TypedKeys[TYPED_KEYS_MAX + 1];
void Keys_AppendTyped(char c);

// Draws frames / seconds while FpsOverlay is on.
void App_DrawFps(int frames, double seconds);
