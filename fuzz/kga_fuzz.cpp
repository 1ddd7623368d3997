// Reads a KGA/KGX animation file from arbitrary bytes and, when it loads,
// compiles every animation, reads the layering rules and walks every page,
// piece and point.
#include <cstddef>
#include <cstdint>

#include "engine/core/Log.h"
#include "fuzz/sprite_fuzz_common.h"
#include "tests/fixtures/ShareTextures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    if (size > 0xFFFFFFFFu) return 0;
    Fixture::ShareTextures textures;
    BillboardShare* share = new BillboardShare("fuzz.kga", false);
    if (share->Load("fuzz.kga", "chara\\", data, static_cast<DWORD>(size), 0)) SpriteFuzz::CheckShare(*share);
    share->Release();
    SpriteFuzz::Expect(textures.Held() == 0);
    return 0;
}
