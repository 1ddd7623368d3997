// The font chooser's one window, shown through GTK 3: a frame around a sorted
// list, a read-only text box and two buttons. The window only shows what its
// handler holds and forwards the user's actions to it.
#pragma once

#include <string>
#include <vector>

// A control's place and size in twips (15 to the pixel).
struct FontFormRect {
    int left, top, width, height;
};

struct FontFormLayout {
    FontFormRect form, frame, list, text, save, exit;
    const char* fontName;
    double fontPoints;
};

class FontFormHandler {
  public:
    virtual ~FontFormHandler() = default;
    // Texts in code page 936.
    virtual std::string FormCaption() const = 0;
    virtual std::string FrameCaption() const = 0;
    virtual std::string SaveCaption() const = 0; // "&" marks the access key
    virtual std::string ExitCaption() const = 0;
    virtual const std::vector<std::string>& Items() const = 0;
    virtual std::string Text() const = 0;
    virtual bool Ended() const = 0;

    virtual void ListClick(int index) = 0;
    virtual void SaveClick() = 0; // also Enter
    virtual void ExitClick() = 0; // also Esc and closing the window
};

// Shows the window centred and runs until the handler has ended. False when
// there is no display.
bool Plat_RunFontForm(const FontFormLayout& layout, FontFormHandler* handler);
