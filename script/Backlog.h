// Every message shown since the game was started or loaded, newest first,
// with its face, speaker and voice; the player pages back through them while
// a click wait is pending and hears their voices again.
#pragma once

#include <list>
#include <string>

struct BacklogEntry {
    std::string face; // file name with extension, or "*"
    std::string speaker;
    std::string voice; // empty: none
    std::string text;  // as shown, its global words filled in
};

class Backlog {
  public:
    void Add(const char* text);
    bool IsViewing() const { return position != entries.end(); }
    bool IsEmpty() const { return entries.empty(); }
    void SetPendingVoice(const char* name) { pendingVoice = name ? name : ""; }
    void ClearPendingVoice() { pendingVoice.clear(); }
    void ScrollOlder();
    void ScrollNewer();
    void Enter();
    void Show();
    void ReplayVoice();
    void Reset();

    const std::list<BacklogEntry>& Entries() const { return entries; }
    // The entry being viewed, or null.
    const BacklogEntry* Current() const { return IsViewing() ? &*position : nullptr; }
    bool RedrawPending() const { return redraw; }

  private:
    std::list<BacklogEntry> entries;
    std::list<BacklogEntry>::iterator position = entries.end();
    bool redraw = false;
    std::string pendingVoice;
};

// The program's one backlog.
Backlog& Backlog_Instance();
