// The cursor's pictures are not built yet: the requested shape is kept and
// the system's own cursor stays in use.
#include "engine/Cursor.h"

#include <cstring>

namespace {
int RequestedShape = 0;
}

void Cursor_SetShape(int shape) {
    if (shape != 5) RequestedShape = shape;
}
void Cursor_Apply() {}
void Cursor_UpdateAutoMove() {}
void Cursor_Release() {}
D3DTexture* Cursor_SoftwareTexture() {
    return nullptr;
}
POINT Cursor_HotSpot() {
    return POINT{0, 0};
}

char TypedKeys[TYPED_KEYS_MAX + 1] = {};

void Keys_AppendTyped(char c) {
    size_t length = std::strlen(TypedKeys);
    if (length >= TYPED_KEYS_MAX) {
        std::memmove(TypedKeys, TypedKeys + 1, length); // drops the oldest, keeps the NUL
        --length;
    }
    TypedKeys[length] = c;
    TypedKeys[length + 1] = '\0';
}

void App_DrawFps(int, double) {}
