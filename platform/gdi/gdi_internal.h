// Shared by the GDI layer's files: fonts over FreeType and fontconfig, and
// the code page's characters. Platform-internal; callers hold Lock().
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace platgdi {

// One lock for the whole layer.
std::mutex& Lock();

// A byte or byte pair that names no character draws the face's default glyph.
constexpr char32_t kNoChar = 0xFFFFFFFFu;

// One character of a code page 936 text: its code point and its byte count.
struct Char {
    char32_t code;
    int bytes;
};
std::vector<Char> DecodeCp936(const char* text, size_t count);

struct Font;
// Null only when no face at all can be loaded. A quiet request logs no
// substitution.
Font* NewFont(const LOGFONTA& request, bool quiet);
void FreeFont(Font* font);
const LOGFONTA& FontRequest(const Font* font);
void FontMetrics(const Font* font, TEXTMETRICA* metrics);

// Whole-pixel advance of one character.
int Advance(Font* font, char32_t code);

// Coverage of one glyph, 0-255 per pixel; left is from the pen, top from the
// cell top. Valid until the next glyph call.
struct Coverage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};
bool RenderGlyph(Font* font, char32_t code, Coverage* out);

struct FamilyEntry {
    ENUMLOGFONTEXA description{};
    TEXTMETRICA metrics{};
};
std::vector<FamilyEntry> ListFamilies(const LOGFONTA& filter);

} // namespace platgdi
