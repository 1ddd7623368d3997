/*
 * Identifies a unit animation by a kind with a number or by free text, and turns either into a
 * name. Comparisons go by kind and number where both sides share a kind, and by text where just
 * one side is a free name.
 */
#include "battle/core/AnimeId.h"

#include <cstdio>

#include "platform/win32/mbstring.h"

namespace {
const char* const kKindText[11] = {nullptr, "BASIC",    "STAND",   "FAINT",    "DAMAGE", "DEFENSE",
                                   "RUN",   "JUMP%02d", "FLY%02d", "WARP%02d", "CAST"};

int CompareText(const char* a, const char* b) {
    return Plat_MbsICmp(a ? a : "", b ? b : "");
}
} // namespace

const char* AnimeKind_Text(int32_t kind) {
    return kind >= 1 && kind <= 10 ? kKindText[kind] : nullptr;
}

bool AnimeKind_IsNumbered(int32_t kind) {
    return kind >= ANIMEKIND_JUMP && kind <= ANIMEKIND_WARP;
}

bool AnimeKind_Loops(int32_t kind) {
    return kind >= ANIMEKIND_BASIC && kind <= ANIMEKIND_RUN;
}

ANIMEID ANIMEID::FromKind(int32_t kind, int32_t number) {
    ANIMEID id;
    id.kind = kind;
    id.number = number;
    return id;
}

ANIMEID ANIMEID::FromName(const char* text) {
    ANIMEID id;
    id.SetName(text);
    return id;
}

void ANIMEID::SetName(const char* text) {
    kind = ANIMEKIND_NAME;
    number = 0;
    name = text ? text : "";
}

void ANIMEID::Copy(const ANIMEID& other) {
    if (&other == this) return;
    kind = other.kind;
    number = other.number;
    // A numbered kind's name string is just scratch text from GetName, so it is dropped here and
    // formatted again on demand.
    if (kind == ANIMEKIND_NAME)
        name = other.name;
    else
        name.clear();
}

const char* ANIMEID::GetName() const {
    if (kind == ANIMEKIND_NAME) return name.c_str();
    const char* text = AnimeKind_Text(kind);
    // Unnumbered kinds return a constant string and leave the member alone.
    if (!text || !AnimeKind_IsNumbered(kind)) return text;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, text, static_cast<int>(number));
    // Kind 7 with number 3 gives "JUMP03". The returned pointer refers to this member, so it lasts
    // only until the id is changed or its name is formatted again.
    name = buffer;
    return name.c_str();
}

const char* ANIMEID::GetNameOrEmpty() const {
    const char* text = GetName();
    return text ? text : "";
}

bool ANIMEID::IsSet(bool starIsUnset) const {
    const char* text = GetName();
    if (!text || !*text) return false;
    return !(starIsUnset && *text == '*');
}

bool ANIMEID::operator==(const ANIMEID& other) const {
    if (&other == this) return true;
    if (kind == other.kind) {
        if (AnimeKind_IsNumbered(kind)) return number == other.number;
        if (kind == ANIMEKIND_NAME) return CompareText(name.c_str(), other.name.c_str()) == 0;
        // The number is ignored for unnumbered kinds: two STAND ids with numbers 0 and 5 are
        // equal.
        return true;
    }
    if (kind != ANIMEKIND_NAME && other.kind != ANIMEKIND_NAME) return false;
    const char* a = GetName();
    const char* b = other.GetName();
    // A kind without text equals no free name, not even the empty one.
    return a && b && CompareText(a, b) == 0;
}

bool ANIMEID::operator<(const ANIMEID& other) const {
    if (kind == other.kind) {
        if (AnimeKind_IsNumbered(kind)) return number < other.number;
        if (kind == ANIMEKIND_NAME) return CompareText(name.c_str(), other.name.c_str()) < 0;
        return false;
    }
    if (kind != ANIMEKIND_NAME && other.kind != ANIMEKIND_NAME) return false;
    // CompareText reads null as empty text, so an id of kind 0 sorts before every non-empty free
    // name.
    return CompareText(GetName(), other.GetName()) < 0;
}
