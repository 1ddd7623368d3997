// The font chooser's window logic: reads the game program file's font
// records, lists the installed families of their character set, and writes
// the chosen face into the records. The window that shows it only forwards
// the user's actions here.
#pragma once

#include <string>

#include "glyphsel/SortedList.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/fontform.h"

// The platform calls the dialog makes; tests put their own in.
struct GlyphselServices {
    int (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    int (*enumFontFamilies)(HDC dc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD flags);
    std::string gameFile; // the game program file, by its bare name in the current folder
};
GlyphselServices Glyphsel_DefaultServices();

// Messages, code page 936.
extern const char* const kGlyphselNoGameText;
extern const char* const kGlyphselSizeErrorText;
extern const char* const kGlyphselDoneText;
extern const char* const kGlyphselReadErrorText;
extern const char* const kGlyphselWriteErrorText;

// The window and control places of the form, in twips.
const FontFormLayout& Glyphsel_Layout();

class GlyphselDialog : public FontFormHandler {
  public:
    explicit GlyphselDialog(GlyphselServices services = Glyphsel_DefaultServices());

    void Form_Initialize();
    // False when a message was shown and the program is to end.
    bool Form_Load();
    void List1_Click(int index);
    // Save; true when the three records were written.
    bool Command1_Click();
    void Command2_Click();

    const SortedList& List1() const { return list1_; }
    int ListIndex() const { return listIndex_; }
    const std::string& Text1() const { return text1_; }
    BYTE CharSet() const { return charSet_; }

    // FontFormHandler
    std::string FormCaption() const override;
    std::string FrameCaption() const override { return frame1Caption_; }
    std::string SaveCaption() const override;
    std::string ExitCaption() const override;
    const std::vector<std::string>& Items() const override { return list1_.Items(); }
    std::string Text() const override { return text1_; }
    bool Ended() const override { return ended_; }
    void ListClick(int index) override { List1_Click(index); }
    void SaveClick() override { Command1_Click(); }
    void ExitClick() override { Command2_Click(); }

  private:
    GlyphselServices services_;
    SortedList list1_;
    int listIndex_ = -1;
    std::string text1_ = "Text1";
    std::string frame1Caption_;
    BYTE charSet_ = 0;
    bool ended_ = false;
};

// Empties the list and fills it with the installed families of one character
// set, through the given enumeration.
void FillFontList(SortedList* list, BYTE charSet,
                  int (*enumFontFamilies)(HDC, LOGFONTA*, FONTENUMPROCA, LPARAM,
                                          DWORD) = EnumFontFamiliesExA);
// The enumeration's callback; lParam is the SortedList. Adds faces that fit
// the face field, are sound code page 936 and are not vertical ("@") variants.
int EnumFontProc(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType, LPARAM lParam);
