// Where dialogs go: centred, and whole on their monitor's work area.
#include <gtest/gtest.h>

#include "platform/win32/placement.h"

namespace {

TEST(PlacementTest, ADialogIsCentredAndKeptWholeOnItsArea) {
    const RECT screen{0, 0, 1024, 768};
    struct Case {
        POINT centre;
        SIZE size;
        RECT area;
        POINT expected;
    } cases[] = {
        {{512, 384}, {600, 400}, screen, {212, 184}},              // centred on the screen
        {{900, 700}, {600, 400}, screen, {424, 368}},              // over a window near the corner: pulled in
        {{10, 10}, {600, 400}, screen, {0, 0}},                    // near the origin
        {{512, 384}, {1200, 900}, screen, {0, 0}},                 // larger than the screen: its top-left shows
        {{1300, 300}, {400, 300}, {1024, 0, 1824, 600}, {1100, 150}}, // a second monitor right of the first
        {{1424, 300}, {400, 300}, {1024, 24, 1824, 600}, {1224, 150}}, // a panel above the work area
        {{1424, 30}, {400, 300}, {1024, 24, 1824, 600}, {1224, 24}},
    };
    for (const Case& c : cases) {
        const POINT at = Plat_PlaceWhole(c.centre, c.size, c.area);
        EXPECT_EQ(at.x, c.expected.x) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(at.y, c.expected.y) << c.centre.x << "," << c.centre.y;
    }
}

TEST(PlacementTest, AShownDialogMovesOnlyAsFarAsItMust) {
    const RECT screen{0, 0, 1024, 768};
    POINT at = Plat_KeepWhole({100, 50}, {300, 200}, screen);
    EXPECT_EQ(at.x, 100); // whole already: stays
    EXPECT_EQ(at.y, 50);
    at = Plat_KeepWhole({512, 384}, {701, 500}, screen); // grew past the corner
    EXPECT_EQ(at.x, 323);
    EXPECT_EQ(at.y, 268);
    at = Plat_KeepWhole({-40, -10}, {300, 200}, screen);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

} // namespace
