#include "effect/catalogue/Catalogue.h"

#include "effect/framework/EffectDispatch.h"

void Effect_RegisterCatalogue() {
    // Numbers whose launcher is not registered take the fallback's path; so
    // does everything until the catalogue's effects are added here.
    Effect_ClearLaunchers();
}
