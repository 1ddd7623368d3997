/*
 * Takes the font chooser from loading to saving. Form_Load checks that the game file exists, reads
 * its font block, takes the character set from the first record and fills the list with the
 * installed families of that set. A click in the list copies the name to text1_, and saving writes
 * text1_ back to the same file. A refused load or the exit button sets ended_, which the window
 * reads through Ended(). Message boxes and the font enumeration go through services_ and can be
 * replaced; the file calls do not.
 */
#include "glyphsel/GlyphselDialog.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/gdi/fontblock.h"
#include "platform/win32/file.h"
#include "platform/win32/msgbox.h"

const char* const kGlyphselNoGameText = "Error! Can't find the quorin!  \r\n";
const char* const kGlyphselSizeErrorText = "Abort! quorin size error!   \r\n";
const char* const kGlyphselDoneText = "Successful!\r\n";
const char* const kGlyphselReadErrorText = "Error! Can't read the quorin!  \r\n";
const char* const kGlyphselWriteErrorText = "Error! Can't write the quorin!  \r\n";

namespace {

constexpr const char* kFormCaption = "Glyphsel for Quorin";
constexpr const char* kFrameCaption = "Choose your favorite font";

// A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel: 4290 becomes 286 pixels.
const FontFormLayout kLayout = {
    {60, 450, 4290, 3090},  // Form1
    {120, 120, 4095, 2250}, // Frame1
    {240, 360, 3855, 1815}, // List1
    {240, 2560, 1455, 285}, // Text1
    {1920, 2520, 975, 375}, // Command1
    {3120, 2520, 975, 375}, // Command2
    "Tahoma",
    8.25,
};

// Null marks a character set the chooser does not handle; Form_Load refuses the file on it.
const char* CharSetSuffix(BYTE charSet) {
    switch (charSet) {
    case SHIFTJIS_CHARSET:
        return " (CharSet : SJIS)";
    case GB2312_CHARSET:
        return " (CharSet : GBK)";
    case CHINESEBIG5_CHARSET:
        return " (CharSet : BIG5)";
    default:
        return nullptr;
    }
}

// Whether the bytes are whole code page 936 characters, so that the name can
// be shown and written as it stands.
bool SoundCp936(const char* text, size_t length) {
    // A byte from 0x81 to 0xFE consumes the next one as its trail. B0 A1 passes as one character;
    // 41 B0 fails, because the lead byte at the end has no trail.
    for (size_t i = 0; i < length; ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 >= length) return false;
        const unsigned char trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

} // namespace

GlyphselServices Glyphsel_DefaultServices() {
    return GlyphselServices{MessageBoxA, EnumFontFamiliesExA, "quorin"};
}

const FontFormLayout& Glyphsel_Layout() {
    return kLayout;
}

GlyphselDialog::GlyphselDialog(GlyphselServices services)
    : services_(std::move(services)), frame1Caption_(kFrameCaption) {}

std::string GlyphselDialog::FormCaption() const {
    return kFormCaption;
}
std::string GlyphselDialog::SaveCaption() const {
    return "&Save";
}
std::string GlyphselDialog::ExitCaption() const {
    return "&Exit";
}

void GlyphselDialog::Form_Initialize() {
    InitCommonControls();
}

// Members other than ended_ change only after every check has passed, so a refused load leaves the
// list and texts as they were.
bool GlyphselDialog::Form_Load() {
    const char* game = services_.gameFile.c_str();
    // Any entry of the name counts, a folder as well as a file.
    if (GetFileAttributesA(game) == INVALID_FILE_ATTRIBUTES) {
        services_.messageBox(nullptr, kGlyphselNoGameText, "Error", MB_OK | MB_ICONWARNING);
        ended_ = true;
        return false;
    }
    FontBlock block{};
    const FontBlockStatus status = Plat_ReadFontBlock(game, &block);
    if (status == FontBlockStatus::ReadFailed) {
        services_.messageBox(nullptr, kGlyphselReadErrorText, "Error", MB_OK | MB_ICONWARNING);
        ended_ = true;
        return false;
    }
    // Every other refusal is a file of another layout, as a wrong size was.
    const char* suffix = status == FontBlockStatus::Ok ? CharSetSuffix(block.records[0].lfCharSet) : nullptr;
    // Null covers two cases: a block that was not accepted, and a good block whose first record
    // has another character set.
    if (!suffix) {
        services_.messageBox(nullptr, kGlyphselSizeErrorText, "Error", MB_OK | MB_ICONWARNING);
        ended_ = true;
        return false;
    }
    const LOGFONTA& first = block.records[0];
    // A face name may fill all LF_FACESIZE bytes without a NUL, so the length is bounded here
    // instead of relying on a terminator.
    text1_.assign(first.lfFaceName, strnlen(first.lfFaceName, LF_FACESIZE));
    charSet_ = first.lfCharSet;
    frame1Caption_ = std::string(kFrameCaption) + suffix;
    FillFontList(&list1_, charSet_, services_.enumFontFamilies);
    // The list was refilled, so an old index would point at another name. The face from the file
    // is shown in the text but not selected.
    listIndex_ = -1;
    return true;
}

void GlyphselDialog::List1_Click(int index) {
    // An index outside the list, such as -1 for no selection, keeps the previous choice and text.
    if (index < 0 || index >= list1_.ListCount()) return;
    listIndex_ = index;
    text1_ = list1_.Items()[static_cast<size_t>(index)];
}

bool GlyphselDialog::Command1_Click() {
    // Writes whatever text1_ holds; with no click since loading, that is the name read from the
    // first record. Neither outcome sets ended_, so the user can try again or choose another font.
    const FontBlockStatus status = Plat_WriteFontFaces(services_.gameFile.c_str(), text1_.c_str());
    if (status != FontBlockStatus::Ok) {
        const std::string text =
            std::string(kGlyphselWriteErrorText) + Plat_FontBlockStatusText(status) + "\r\n";
        services_.messageBox(nullptr, text.c_str(), "Error", MB_OK | MB_ICONWARNING);
        return false;
    }
    services_.messageBox(nullptr, kGlyphselDoneText, "Done", MB_OK);
    return true;
}

void GlyphselDialog::Command2_Click() {
    ended_ = true;
}

void FillFontList(SortedList* list, BYTE charSet,
                  int (*enumFontFamilies)(HDC, LOGFONTA*, FONTENUMPROCA, LPARAM, DWORD)) {
    list->Clear();
    // The zeroed description leaves the face name empty, which asks the enumeration for all faces
    // of the character set rather than for one family.
    LOGFONTA description{};
    description.lfCharSet = charSet;
    HDC dc = GetDC(nullptr);
    // The list's address travels through LPARAM and is turned back in EnumFontProc. The
    // enumeration finishes before returning, so the device context can be released right after it.
    enumFontFamilies(dc, &description, EnumFontProc, static_cast<LPARAM>(reinterpret_cast<uintptr_t>(list)),
                     0);
    ReleaseDC(nullptr, dc);
}

// Returns 1 even for a name it rejects, because 0 would end the enumeration and lose the fonts
// that follow.
int EnumFontProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM lParam) {
    SortedList* list = reinterpret_cast<SortedList*>(static_cast<uintptr_t>(lParam));
    if (!font || !list) return 1;
    const size_t length = strnlen(font->lfFaceName, LF_FACESIZE);
    // A name that fills the field has no room for its NUL: never offered.
    if (length == 0 || length >= LF_FACESIZE) return 1;
    if (font->lfFaceName[0] == '@') return 1;
    if (!SoundCp936(font->lfFaceName, length)) return 1;
    list->AddItem(std::string(font->lfFaceName, length));
    return 1;
}
