/*
 * Fills the effect dispatcher's table of launchers. It first empties the table, then calls the
 * registration function of each effect family in turn, and each of those adds its own effect
 * numbers. The families share nothing here but that table, and nothing is launched or loaded by
 * this function itself.
 */
#include "effect/catalogue/Catalogue.h"

#include "effect/catalogue/DirectedStrikes.h"
#include "effect/catalogue/DirectedThrusts.h"
#include "effect/catalogue/ElementAuras.h"
#include "effect/catalogue/ElementBursts.h"
#include "effect/catalogue/Finisher.h"
#include "effect/catalogue/FinisherTimelines.h"
#include "effect/catalogue/FloatingNumbers.h"
#include "effect/catalogue/GatherBursts.h"
#include "effect/catalogue/HelixGather.h"
#include "effect/catalogue/IceCrystal.h"
#include "effect/catalogue/ImpactBursts.h"
#include "effect/catalogue/LightBursts.h"
#include "effect/catalogue/MeshFinishers.h"
#include "effect/catalogue/MoonFinisher.h"
#include "effect/catalogue/MeshStrikes.h"
#include "effect/catalogue/PentagramRitual.h"
#include "effect/catalogue/PillarColumns.h"
#include "effect/catalogue/PillarStrikes.h"
#include "effect/catalogue/RuneFlares.h"
#include "effect/catalogue/ScreenFlash.h"
#include "effect/catalogue/SigilSpells.h"
#include "effect/catalogue/SkyfallStorm.h"
#include "effect/catalogue/SmallEffects.h"
#include "effect/catalogue/SmokeRings.h"
#include "effect/catalogue/SongsAndBubbles.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/catalogue/SparkProjectiles.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/catalogue/StrikeFinishers.h"
#include "effect/catalogue/ThrownWeapon.h"
#include "effect/catalogue/ThunderStrikes.h"
#include "effect/catalogue/VeilsAndClouds.h"
#include "effect/framework/EffectDispatch.h"

// A new effect family needs both its header above and a call in this list; without the call its
// numbers stay unregistered, and nothing here reports the gap.
void Effect_RegisterCatalogue() {
    // Numbers whose launcher is not registered take the fallback's path.
    Effect_ClearLaunchers();
    // The registrations have to follow the clearing, which would otherwise throw away whatever had
    // been added before it. Clearing first also lets the program or a test harness call this again
    // and start from an empty table. No result is checked, so one family cannot stop the ones
    // after it.
    SpawnRecipes_Register();
    SmokeRings_Register();
    SparkGeysers_Register();
    GatherBursts_Register();
    ThunderStrikes_Register();
    SmallEffects_Register();
    ScreenFlash_Register();
    MeshStrikes_Register();
    IceCrystal_Register();
    ThrownWeapon_Register();
    ElementBursts_Register();
    Finisher_Register();
    MeshFinishers_Register();
    FinisherTimelines_Register();
    PentagramRitual_Register();
    MoonFinisher_Register();
    LightBursts_Register();
    SigilSpells_Register();
    ImpactBursts_Register();
    PillarStrikes_Register();
    DirectedThrusts_Register();
    FloatingNumbers_Register();
    HelixGather_Register();
    ElementAuras_Register();
    VeilsAndClouds_Register();
    DirectedStrikes_Register();
    RuneFlares_Register();
    PillarColumns_Register();
    StrikeFinishers_Register();
    SparkProjectiles_Register();
    SkyfallStorm_Register();
    SongsAndBubbles_Register();
}
