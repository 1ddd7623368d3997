// The message window: a page of text laid out line by line (speaker line,
// leading full-width space, line-breaking marks, ruby over base text, global
// words) into the message texture "MSG", whose grey copy darkens the scene and
// whose coloured copy adds the words, over the translucent band "MSG BACK".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d9/d3d9.h"

// Text helpers of the code page: a double-byte character is one unit.
inline bool Cp936_IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
// The length of the character at text[pos] (0 at the end).
size_t Cp936_CharLength(const std::string& text, size_t pos);
// Copies at most size - 1 bytes without splitting a double-byte character.
void Cp936_CopyCut(char* dest, size_t size, const char* src);

// Sizes of the message window from the text size base and the frame.
struct MessageMetrics {
    int textHeight; // T
    int lineStep;   // L
    int rubyHeight; // R
    int areaHeight; // A
    int areaTop;    // on the screen
};
MessageMetrics Message_Metrics();

// Where a laid-out line goes: the page is cleared, whole lines and ruby
// characters are drawn. The texts come already through the percent rule.
class MessageGlyphSink {
  public:
    virtual ~MessageGlyphSink() = default;
    virtual void ClearPage() = 0;
    virtual void Text(int x, int y, D3DCOLOR color, const char* text, bool ruby) = 0;
};

// Marks of the line-breaking rules (whole characters).
bool Message_IsOpeningMark(const std::string& text, size_t pos);
bool Message_IsClosingMark(const std::string& text, size_t pos);

std::string GetGlobalWord(int n);
std::string ExpandGlobalWords(const char* text);
// "%%" shows as one percent sign; every other byte as it stands.
std::string Message_PercentText(const std::string& text);

bool Message_Show(const char* text);
bool Message_Draw(const char* text);
// A text whose global words are already filled in.
bool Message_DrawExpanded(const std::string& expanded);
// 1, or 0 when the texture or its planes cannot be made.
int Message_LayoutLine(const char* speaker, const std::string& text, size_t* position);
// The same into any sink, without the texture.
void Message_LayoutLineTo(MessageGlyphSink& sink, const char* speaker, const std::string& text,
                          size_t* position);

// Runs the update callbacks of the four message planes once with time 0.
void UpdateMessagePlanes();
// Makes "MSG BACK" when missing.
void Message_MakeBackPlane();
// Draws the window's planes (the adventure frame's last step).
void Message_DrawWindow();
// Releases the texture, its planes, "MSG BACK" and the fonts.
void Message_ReleaseObjects();
