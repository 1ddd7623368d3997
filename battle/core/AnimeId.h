// Names of unit animations: one of ten standard kinds (three of them numbered)
// or a free name. Ids compare without case, and a free name equals the
// standard kind of the same text (FromName("STAND") == FromKind(2)).
#pragma once

#include <cstdint>
#include <string>

enum ANIMEKIND : int32_t {
    ANIMEKIND_NAME = -1, // a free name
    ANIMEKIND_NONE = 0,
    ANIMEKIND_BASIC = 1,
    ANIMEKIND_STAND = 2,
    ANIMEKIND_FAINT = 3,
    ANIMEKIND_DAMAGE = 4,
    ANIMEKIND_DEFENSE = 5,
    ANIMEKIND_RUN = 6,
    ANIMEKIND_JUMP = 7, // "JUMP%02d"
    ANIMEKIND_FLY = 8,  // "FLY%02d"
    ANIMEKIND_WARP = 9, // "WARP%02d"
    ANIMEKIND_CAST = 10,
};

// The kind's text (a format for numbered kinds), or null outside 1-10.
const char* AnimeKind_Text(int32_t kind);
bool AnimeKind_IsNumbered(int32_t kind);
// Whether the kind's default function loops (kinds 1-6).
bool AnimeKind_Loops(int32_t kind);

class ANIMEID {
  public:
    ANIMEID() = default;
    ANIMEID(const ANIMEID& other) { Copy(other); }
    ANIMEID& operator=(const ANIMEID& other) {
        Copy(other);
        return *this;
    }

    static ANIMEID FromKind(int32_t kind, int32_t number = 0);
    // Kind -1, number 0; null gives the empty name.
    static ANIMEID FromName(const char* text);
    void SetName(const char* text);
    // Kind and number; the name only for kind -1.
    void Copy(const ANIMEID& other);

    // Kind -1: the name; kinds 1-10: the text, numbered kinds formatted
    // (at most 255 characters); other kinds: null.
    const char* GetName() const;
    const char* GetNameOrEmpty() const;
    // A name that is present and not empty and, with starIsUnset, does not
    // begin with '*'.
    bool IsSet(bool starIsUnset) const;

    bool operator==(const ANIMEID& other) const;
    bool operator!=(const ANIMEID& other) const { return !(*this == other); }
    bool operator<(const ANIMEID& other) const;
    bool operator<=(const ANIMEID& other) const { return *this < other || *this == other; }

    int32_t kind = ANIMEKIND_NONE;
    int32_t number = 0;

  private:
    mutable std::string name; // the free name, or the formatted text of a numbered kind
};
