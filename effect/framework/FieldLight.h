// The light scale of the battle's field, as the effects that dim and restore
// it read and set it (through the effect services, so tests can watch it).
#pragma once

// 1.0 without a battle.
float FieldLight_Get();
// Nothing happens without a battle.
void FieldLight_Set(float value);
