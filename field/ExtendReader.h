// The two extension texts beside an .x model (the field environment,
// "<model>_env.txt", and the material settings, "<model>.txt") share one
// syntax and this reader base:
//   tokens are separated by runs of ", \t\r\n"; a token that begins with a
//   double quote runs to the next one (both removed); a token that begins with
//   "//" comments out the rest of its line; "@" starts a keyword, looked up
//   without case in ExtendKeyword. Texts are code page 936: a double-byte
//   character is one unit, so its trail byte is never a delimiter or a quote.
// Errors are logged as "<class>: error: file(<path>): line(<n>): <message>";
// the first one ends the parse.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3d9/types.h"
#include "platform/win32/types.h"

// The keyword table; a keyword's number is its position. Numbers 0 to 26
// belong to the material text, 27 to 52 to the environment text; entries
// without "@" are the argument words of "@blend" and "@bg_form".
enum ExtendKeyword : int {
    EXTEND_TEXTURE = 0,
    EXTEND_MATERIAL = 1,
    EXTEND_BLEND = 2,
    EXTEND_WORD_COPY = 3,
    EXTEND_WORD_ALPHA = 4,
    EXTEND_WORD_ADD = 5,
    EXTEND_WORD_SUB = 6,
    EXTEND_WORD_ANTI = 7,
    EXTEND_WORD_ALPHA2 = 8,
    EXTEND_WORD_MASK = 9,
    EXTEND_WORD_COPYM = 10,
    EXTEND_WORD_COPYA = 11,
    EXTEND_WORD_MULTI = 12,
    EXTEND_LAYER = 13,
    EXTEND_POKET = 14,
    EXTEND_CLIP = 15,
    EXTEND_TRANS = 16,
    EXTEND_WATER = 17,
    EXTEND_REFLECT = 18,
    EXTEND_BUMP = 19,
    EXTEND_MULTI = 20,
    EXTEND_SCROLL = 21,
    EXTEND_ANIME = 22,
    EXTEND_ZBIAS = 23,
    EXTEND_TRACE = 24,
    EXTEND_EFFECT_ONLY = 25,
    EXTEND_NORMAL_LIGHT = 26,
    EXTEND_TITLE = 27,
    EXTEND_BG_IMAGE = 28,
    EXTEND_BG_COLOR = 29,
    EXTEND_BG_FORM = 30,
    EXTEND_WORD_FLAT = 31,
    EXTEND_WORD_PIPE = 32,
    EXTEND_WORD_SPHERE = 33,
    EXTEND_WORD_LANDSCAPE = 34,
    EXTEND_SKY = 35,
    EXTEND_CAMERA = 36,
    EXTEND_CAMERA_POS = 37,
    EXTEND_CAMERA_AXIS = 38,
    EXTEND_CAMERA_ANGLE = 39,
    EXTEND_CAMERA_ZOOM = 40,
    EXTEND_CAMERA_SPEED = 41,
    EXTEND_CAMERA_OFFSET = 42,
    EXTEND_PERSPECTIVE = 43,
    EXTEND_LIGHT = 44,
    EXTEND_LIGHT_DIFFUSE = 45,
    EXTEND_LIGHT_SPECULAR = 46,
    EXTEND_LIGHT_AMBIENT = 47,
    EXTEND_LIGHT_DIR = 48,
    EXTEND_AMBIENT = 49,
    EXTEND_SPECULAR = 50,
    EXTEND_FOG = 51,
    EXTEND_SHADOW = 52,
    EXTEND_NONE = 53, // no such keyword, or no token
};

// The keyword of a token (whole token, without case); EXTEND_NONE for null.
int ExtendKeyword_Find(const char* token);
// The text of a keyword number; null outside 0 to 52.
const char* ExtendKeyword_Text(int keyword);

// Degrees to radians and colour bytes to 0..1, in single precision.
constexpr float EXTEND_DEGREE = 0.017453292f;
constexpr float EXTEND_COLOR_UNIT = 0.003921569f;
// An opaque ARGB colour from three colour components (each masked to a byte).
D3DCOLOR Extend_ColorARGB(int r, int g, int b);

// The leading decimal integer of a token (the rest is ignored; 0 without
// digits), saturated at the 32-bit limits.
int Extend_LeadingInt(const char* token);
// The leading decimal number of a token; beyond the float range it is infinite.
float Extend_LeadingNumber(const char* token);

// The text beside a model: the model path's folder and file name, the suffix
// ("_env" for the environment, "" for the materials) and the extension "txt".
std::string ExtendText_Path(const char* modelPath, const char* suffix);

// The message of a token that has no place where it stands (code page 936).
extern const char EXTEND_MSG_SYNTAX[];

class CExtendReader {
  public:
    explicit CExtendReader(const char* className);
    CExtendReader(const CExtendReader&) = delete;
    CExtendReader& operator=(const CExtendReader&) = delete;

    // Writes a finished error line to the log as it stands.
    virtual void LogError(const char* line);
    virtual const char* Delimiters() const;
    virtual bool IsComment(const char* token) const;
    virtual bool IsKeyword(const char* token) const;
    // An integer argument starts with a digit, "+" or "-"; a number argument
    // may also start with ".".
    virtual bool IsNumberStart(const char* token) const;
    virtual bool IsNumberChar(const char* token) const;
    // Reads the whole text from its first token (null for an empty text).
    virtual bool Parse(char* first) = 0;
    virtual ~CExtendReader();
    // Reads the file through the archive and parses it; false without a
    // message when it cannot be read or is empty.
    virtual bool Load(const char* path);

    bool ParseText(const char* text, size_t size);
    // The next token, comments skipped; the put-back token again after UngetToken.
    char* NextToken();
    int UngetToken();
    // Logs the error line of the current token (the line after the last line
    // break when there is none) and answers false, which the caller passes
    // on. Only the first error of a parse is logged.
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const std::string& GetPath() const { return FilePath; }

  protected:
    // Argument readers of the keyword handlers. A missing argument is reported
    // with "null" in place of the token, one of the wrong form with the token,
    // both through the handler's message (a format with one %s).
    bool ArgInt(int& value, const char* message);
    bool ArgNumber(float& value, const char* message);
    bool ArgWord(const char*& word, const char* message);
    // A word that names a file: it must stay inside the game's folders.
    bool ArgFileName(std::string& name, const char* message);
    // Optional arguments end at the end of the text, or at a keyword, which
    // is put back.
    enum ArgResult { ARG_GIVEN, ARG_ABSENT, ARG_WRONG };
    ArgResult OptInt(int& value, const char* message);
    ArgResult OptNumber(float& value, const char* message);

    std::string ClassName;
    std::string FilePath;
    std::vector<char> Pristine; // the text and two zero bytes, never cut up
    char* TextStart;            // the working copy the tokenizer cuts up
    char* Current;              // the token last read; null at the end
    int PushedBack;

  private:
    char* Tokenize(char* start);
    void SkipComments();
    // The offset of the next line's start after the line holding offset;
    // false when that line has no line end.
    bool NextLineStart(size_t offset, size_t* next) const;
    bool FindLineEnd(size_t from, size_t* end) const;
    size_t LineBreakLength(size_t end) const;
    int LineOf(size_t offset) const;

    // Each reader cuts up its own text, so two readers never disturb each other.
    char* Cursor;
    bool ErrorLogged;
};
