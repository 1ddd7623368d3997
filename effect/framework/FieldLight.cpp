/*
 * Forwards reads and writes of the field light to EffectServices unchanged.
 */
#include "effect/framework/FieldLight.h"

#include "effect/framework/EffectServices.h"

float FieldLight_Get() {
    return EffectServices.GetFieldLight();
}

void FieldLight_Set(float value) {
    EffectServices.SetFieldLight(value);
}
