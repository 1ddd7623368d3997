// The sample's window pictures on the OpenGL device: a list with more rows
// than it shows keeps its scroll bar on its frame, the thumb on the right
// edge and the arrows on the top and bottom edges, wherever it is scrolled.
#include "tests/sample/SampleWindowsGl.h"

#include <string>

namespace {

using SampleWindowsGlTest = SampleWindowsGl;

// The bar's light fill, which no edge of the frame has.
bool BarInk(D3DCOLOR c) {
    return RedOf(c) > 0xF0 && GreenOf(c) > 0xD8 && BlueOf(c) > 0x90 && BlueOf(c) < 0xB0;
}

int Count(const std::vector<D3DCOLOR>& pixels, const RECT& r, bool (*ink)(D3DCOLOR)) {
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            n += ink(pixels[static_cast<size_t>(y) * SampleWindowsGl::kWidth + static_cast<size_t>(x)]);
    return n;
}

TEST_F(SampleWindowsGlTest, AScrolledListsBarStaysOnItsFrame) {
    // Twelve rows of 20 in a list 80 high, as the skill list under a low
    // command menu shows them.
    UIWindow* list = UI_CreateWindow(100, 100, 160, 80, 20, nullptr, 0, 0);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 12; ++i) {
        UIWindowItem item;
        item.Init(0, ("Skill " + std::to_string(i)).c_str());
        list->AddItem(item);
    }
    UI_SetFocus(list);
    struct Case {
        int32_t selection;
        bool up, down; // the arrows shown
    } cases[] = {{0, false, true}, {6, true, true}, {11, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.selection);
        // Moved there as the keys move it, which scrolls the list.
        list->SetSelection(0);
        list->MoveSelection(c.selection);
        ASSERT_EQ(list->GetSelection(), c.selection);
        const std::vector<D3DCOLOR> pixels = Draw();
        const RECT outer = list->GetOuterRect();
        const RECT inner = list->GetListRect();
        ASSERT_EQ(outer.right - inner.right, 8) << "the sample's edges are 8 pixels thick";
        int outside = 0;
        for (LONG y = 0; y < static_cast<LONG>(kHeight); ++y)
            for (LONG x = 0; x < static_cast<LONG>(kWidth); ++x)
                if (x < outer.left || x >= outer.right || y < outer.top || y >= outer.bottom)
                    outside += At(pixels, x, y) != 0;
        EXPECT_EQ(outside, 0) << "inked pixels outside the frame";

        // The thumb runs down the right edge beside the rows, the arrows
        // stand on the edges above and below them.
        EXPECT_GE(Count(pixels, RECT{inner.right, inner.top, outer.right, inner.bottom}, BarInk), 2 * 20)
            << "the thumb";
        const LONG middle = (inner.left + inner.right) / 2;
        const int up = Count(pixels, RECT{middle - 8, outer.top, middle + 8, inner.top}, BarInk);
        const int down = Count(pixels, RECT{middle - 8, inner.bottom, middle + 8, outer.bottom}, BarInk);
        EXPECT_EQ(up > 4, c.up) << up << " pixels of the up arrow";
        EXPECT_EQ(down > 4, c.down) << down << " pixels of the down arrow";
    }
}

} // namespace
