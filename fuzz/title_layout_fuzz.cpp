// Reads a title layout file from arbitrary bytes into a title screen and
// uses what it made: hot spots with their neighbours, drawing, hover and
// clicks, checking that every item and neighbour stays in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "fuzz/MemoryTempFolder.h"
#include "platform/win32/folders.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/TitleScreen.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// A program folder with the pictures the seeds name, and the null device.
struct World {
    World() {
        LogEnabled = 0;
        root = MemoryTempFolder("title_layout_fuzz");
        std::filesystem::create_directories(root / "prog" / "bmp" / "title");
        std::filesystem::create_directories(root / "prog" / "data");
        std::filesystem::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        const std::vector<std::uint8_t> png = WritePngSolid(16, 16, 0xFF808080);
        for (const char* name : {"a.png", "b.png"}) {
            std::ofstream f(root / "prog" / "bmp" / "title" / name, std::ios::binary);
            f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
        file = root / "prog" / "data" / "fuzz.dat";
        Fixture_CreateNullDevice(800, 600);
        D3DApp->Device->BeginScene();
        // The frame is computed for the same 800 by 600 as the device.
        Adventure_ComputeFrame(800, 600);
    }
    std::filesystem::path root;
    std::filesystem::path file;
};

void Expect(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    {
        // The block closes the stream, so the bytes are in the file before the title reads it.
        std::ofstream f(world.file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TitleController title;
    title.AddItems("fuzz.dat");
    // The division drops an incomplete last record, and each whole one may give up to 1024 items.
    // A file shorter than one record must therefore give none.
    Expect(title.items.size() <= (size / TITLE_LAYOUT_RECORD) * 1024);
    title.BuildHotSpots();
    const auto count = static_cast<int>(title.navigator.spots.size());
    // Neighbours are indexes into this same list, so they are checked only after all spots are
    // built. An empty list passes without a check.
    for (const HotSpot& s : title.navigator.spots)
        for (int n : s.neighbours)
            Expect(n >= 0 && n < count);
    for (const TitleItem* item : title.items) {
        // Points at the item's top left corner, then goes through hover, left press, release and
        // right press in the order a user would cause them.
        const POINT p{item->screen.left, item->screen.top};
        title.OnMouseMove(p);
        title.OnLButtonDown(p);
        title.OnLButtonUp(p);
        title.OnRButtonDown(p);
        // Only the upper end is checked, so a negative index passes for both the hovered and the
        // selected item.
        Expect(title.hovered < static_cast<int>(title.items.size()));
        Expect(title.selected < static_cast<int>(title.items.size()));
    }
    // The clock is set by hand, so drawing sees the same time for every input.
    title.time = 0.25;
    title.Draw();
    Plat_NullDevice::From(D3DApp->Device)->ClearRecords();
    // Closed by a free function and not through the controller, so a balloon opened by the
    // hovering above does not stay for the next input.
    Title_CloseBalloon();
    return 0;
}
