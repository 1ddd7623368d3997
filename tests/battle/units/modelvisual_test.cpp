// The model visual on the null device: a text .x with one animation set of
// one second and two event keys; the pass length and the event times are
// measured on a copy, the model turns to 4.712389 - angle, and a breakable's
// default anime functions run on it.
#include "tests/engine/D3DFixture.h"

#include <cmath>
#include <string>

#include "battle/units/ModelVisual.h"
#include "engine/graphics/D3DObject.h"
#include "tests/battle/units/ArmModel.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

XTemplateDecl EventsDecl() {
    XTemplateDecl d;
    d.name = "AnimEvents";
    d.guid = D3DOBJECT_EVENTS_GUID;
    d.members = {{"STRING", "Name", {}},
                 {"DWORD", "Playback", {}},
                 {"DWORD", "Events", {}},
                 {"DWORD", "Data", {"Events", "3"}}};
    return d;
}

// A frame "Arm" with a quad, moved by the set "Break" over 100 ticks at 100
// ticks a second, with event keys 1 at 0.25 s and 2 at 0.5 s.
std::string Model() {
    Plat_XModel model = ArmModel(100);
    Plat_XDataObject events;
    events.type = D3DOBJECT_EVENTS_GUID;
    events.typeName = "AnimEvents";
    events.members = {{"Name", {std::string("Break")}},
                      {"Playback", {std::int64_t{0}}},
                      {"Events", {std::int64_t{2}}},
                      {"Data",
                       {std::int64_t{25}, std::int64_t{1}, std::int64_t{0}, std::int64_t{50}, std::int64_t{2},
                        std::int64_t{0}}}};
    model.others.push_back(events);
    XWriterOptions options;
    const auto v = WriteXFile(model, options, {EventsDecl()});
    return std::string(v.begin(), v.end());
}

using ModelVisualTest = D3DFixture;

TEST_F(ModelVisualTest, PassLengthAndMarkersAreMeasuredFromTheModel) {
    folders->Put("mesh/obj/crate.x", Model());
    ANIMATEOBJECT_3DMODEL visual(nullptr);
    std::ostringstream error;
    ASSERT_TRUE(visual.LoadByName("crate", nullptr, false, &error)) << error.str();
    EXPECT_EQ(visual.GetName(), "crate");
    EXPECT_TRUE(std::isnan(visual.GetPassLength())); // no anime yet
    ASSERT_TRUE(visual.StartAnime(ANIMEID::FromName("BREAK"), 0));
    EXPECT_NEAR(visual.GetPassLength(), 1.0, 1.0 / 60 + 1e-9);
    const ANIMEMARKERTABLE& markers = visual.GetPassMarkers();
    ASSERT_EQ(markers.size(), 2u);
    ASSERT_EQ(markers.at(1).size(), 1u);
    EXPECT_NEAR(markers.at(1)[0], 0.25, 1.0 / 60 + 1e-9);
    EXPECT_NEAR(markers.at(2)[0], 0.5, 1.0 / 60 + 1e-9);
    EXPECT_FALSE(visual.StartAnime(ANIMEID::FromName("Fly"), 0));

    // The default function of a free name plays one pass: measured, one pass
    // with the model's own events.
    EXPECT_NEAR(visual.GetAnimeLength(ANIMEID::FromName("Break")), 1.0, 1.0 / 60 + 1e-9);
    const int32_t wanted[8] = {2, 1, -1, -1, -1, -1, -1, -1};
    std::vector<ANIMEMARKER> list;
    visual.GetAnimeMarkers(ANIMEID::FromName("Break"), wanted, &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].marker, 1);
    EXPECT_EQ(list[1].marker, 2);

    // Played, the runner ends after the pass; the break's hit lands 0.3 s
    // before its end.
    ASSERT_TRUE(visual.PlayAnime(ANIMEID::FromName("Break")));
    const BREAKTIMES times = Breakable_BreakTimes(&visual);
    EXPECT_NEAR(times.length, 1.0, 1.0 / 60 + 1e-9);
    EXPECT_NEAR(times.hit, 0.7, 1.0 / 60 + 1e-9);
    const BREAKTIMES unmeasured = Breakable_BreakTimes(nullptr);
    EXPECT_EQ(unmeasured.length, 1.0);
    EXPECT_NEAR(unmeasured.hit, 0.7, 1e-12);
    FRAMEMESSAGE step;
    step.stepLength = 1.0 / 60;
    step.timeRuns = true;
    for (int i = 0; i < 70; ++i)
        visual.OnChannel1(&step);
    EXPECT_TRUE(visual.IsRunnerIdle());
    EXPECT_FALSE(visual.PlayState().playing);
}

TEST_F(ModelVisualTest, TurningAndFailures) {
    folders->Put("mesh/obj/crate.x", Model());
    ANIMATEOBJECT_3DMODEL visual(nullptr);
    EXPECT_EQ(visual.GetScale().x, 1.0f);
    EXPECT_EQ(visual.GetAlpha(), 255);
    ASSERT_TRUE(visual.LoadByName("crate", nullptr, false, nullptr));
    visual.SetAngle(1.0f);
    EXPECT_FLOAT_EQ(visual.GetModel()->RotationY, 4.712389f - 1.0f);
    EXPECT_FLOAT_EQ(visual.GetAngle(), 1.0f);
    visual.SetScale(2, 3);
    EXPECT_FLOAT_EQ(visual.GetModel()->Scale.z, 2.0f);
    struct Case {
        float angle;
        int32_t value;
        bool mirrored;
    };
    for (const Case& c :
         {Case{0.0f, 1, true}, Case{1.6f, 1, false}, Case{-1.6f, 3, false}, Case{-0.5f, 3, true}}) {
        visual.SetAngle(c.angle);
        const ANIMEDIRECTIONPAIR pair = visual.GetDirectionPair();
        EXPECT_EQ(pair.value, c.value) << c.angle;
        EXPECT_EQ(pair.mirrored, c.mirrored) << c.angle;
    }

    std::ostringstream error;
    EXPECT_FALSE(visual.LoadByName("missing", nullptr, false, &error));
    EXPECT_FALSE(visual.HasVisual());
    EXPECT_EQ(error.str().rfind(" Sprite was not able to be loaded. Name:", 0), 0u);
    EXPECT_NE(error.str().find("(missing)"), std::string::npos);
    std::ostringstream refused;
    EXPECT_FALSE(visual.LoadByName("..\\..\\secret", nullptr, false, &refused));
    EXPECT_NE(refused.str().find("Name:("), std::string::npos); // no path was made
    std::ostringstream empty;
    EXPECT_FALSE(visual.LoadByName("", nullptr, false, &empty));
    EXPECT_EQ(empty.str(), " A name was not specified at the time of a unit sprite load.");
}

} // namespace
