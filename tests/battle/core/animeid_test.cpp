/*
 * Checks what an ANIMEID built from a kind, with or without a number, or from a free name gives as
 * text, when it counts as set, and how two of them compare. The two ways of building meet in the
 * comparison table, where a name spelled like a kind's text has to equal that kind.
 */
#include <gtest/gtest.h>

#include "battle/core/AnimeId.h"

namespace {

TEST(AnimeId, KindsNamesAndFormattedNumbers) {
    EXPECT_STREQ(ANIMEID::FromKind(ANIMEKIND_STAND).GetName(), "STAND");
    EXPECT_STREQ(ANIMEID::FromKind(ANIMEKIND_JUMP, 3).GetName(), "JUMP03");
    EXPECT_STREQ(ANIMEID::FromKind(ANIMEKIND_WARP, 123).GetName(), "WARP123");
    // A kind without a text gives a null pointer, while a null name handed to FromName reads back
    // as an empty string. Callers that need a string in either case use GetNameOrEmpty.
    EXPECT_EQ(ANIMEID::FromKind(11).GetName(), nullptr);
    EXPECT_STREQ(ANIMEID::FromKind(0).GetNameOrEmpty(), "");
    EXPECT_STREQ(ANIMEID::FromName(nullptr).GetName(), "");
    EXPECT_FALSE(ANIMEID::FromName("").IsSet(false));
    // The flag decides about the name "*": it counts as set with false and as not set with true. A
    // kind such as CAST is set even with true.
    EXPECT_TRUE(ANIMEID::FromName("*").IsSet(false));
    EXPECT_FALSE(ANIMEID::FromName("*").IsSet(true));
    EXPECT_TRUE(ANIMEID::FromKind(ANIMEKIND_CAST).IsSet(true));
    EXPECT_TRUE(AnimeKind_Loops(ANIMEKIND_RUN));
    EXPECT_FALSE(AnimeKind_Loops(ANIMEKIND_CAST));
    EXPECT_FALSE(AnimeKind_Loops(-1));

    // A copy of a standard kind carries no name along.
    ANIMEID named = ANIMEID::FromName("Slash");
    ANIMEID copy = ANIMEID::FromKind(ANIMEKIND_FLY, 2);
    // Asking for the text first means the copy has already produced "FLY02" when it is assigned
    // over "Slash"; the target must then show the new kind's text and nothing of its old name.
    copy.GetName();
    named = copy;
    EXPECT_EQ(named.kind, ANIMEKIND_FLY);
    EXPECT_STREQ(named.GetName(), "FLY02");
}

TEST(AnimeId, EqualityAndOrderIgnoreCaseAndMatchNamesToKinds) {
    // A number matters just where the kind's text shows it: JUMP 1 sorts before JUMP 2, but STAND
    // and STAND with 9 are equal.
    struct {
        ANIMEID a, b;
        bool equal, less;
    } cases[] = {
        {ANIMEID::FromName("STAND"), ANIMEID::FromKind(ANIMEKIND_STAND), true, false},
        {ANIMEID::FromKind(ANIMEKIND_STAND), ANIMEID::FromName("stand"), true, false},
        {ANIMEID::FromName("jump02"), ANIMEID::FromKind(ANIMEKIND_JUMP, 2), true, false},
        {ANIMEID::FromKind(ANIMEKIND_JUMP, 1), ANIMEID::FromKind(ANIMEKIND_JUMP, 2), false, true},
        {ANIMEID::FromKind(ANIMEKIND_STAND), ANIMEID::FromKind(ANIMEKIND_STAND, 9), true, false},
        {ANIMEID::FromKind(ANIMEKIND_STAND), ANIMEID::FromKind(ANIMEKIND_BASIC), false, false},
        {ANIMEID::FromName("Alpha"), ANIMEID::FromName("beta"), false, true},
        {ANIMEID::FromName("BASIC"), ANIMEID::FromKind(ANIMEKIND_CAST), false, true},
        {ANIMEID::FromName("x"), ANIMEID::FromKind(0), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a.GetNameOrEmpty()) + " / " + c.b.GetNameOrEmpty());
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
    }
}

} // namespace
