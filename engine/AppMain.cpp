#include "engine/Log.h"
#include "engine/Product.h"
#include "platform/win32/entry.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Log_Printf("Product: %s %d.%02d", PRODUCT_STEM, PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR);
    return 0;
}
