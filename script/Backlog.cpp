/*
 * Keeps shown messages in a list, newest at the front, and redraws old ones in the message window.
 * The iterator position is the whole viewing state: the end means the live message. Scrolling only
 * moves it and sets redraw; Show does the drawing.
 */
#include "script/Backlog.h"

#include "engine/core/Options.h"
#include "engine/graphics/D3DPlane.h"
#include "script/AdventureFrame.h"
#include "script/AdventureState.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"

Backlog& Backlog_Instance() {
    static Backlog instance;
    return instance;
}

void Backlog::Add(const char* text) {
    BacklogEntry entry;
    char face[260] = {};
    entry.face = Scene.face && Scene.face->GetName(face) && face[0] ? face : "*";
    entry.speaker = Adv.speaker;
    entry.voice = pendingVoice;
    entry.text = text ? text : "";
    // A position on an entry stays on it; the end stays the end.
    const bool viewing = IsViewing();
    const auto at = position;
    entries.push_front(std::move(entry));
    // Inserting into a list leaves iterators valid, so a reader keeps their place.
    position = viewing ? at : entries.end();
}

void Backlog::ScrollOlder() {
    if (entries.empty()) return;
    // The newest entry is already on screen as the live message, so the first scroll goes to the
    // second one. With a single entry nothing happens.
    auto from = IsViewing() ? position : entries.begin();
    auto older = std::next(from);
    if (older == entries.end()) return;
    position = older;
    redraw = true;
}

void Backlog::ScrollNewer() {
    if (!IsViewing()) return;
    redraw = true;
    if (position != entries.begin()) --position;
}

void Backlog::Show() {
    if (!redraw) return;
    redraw = false;
    if (!Adv.windowShown || !IsViewing()) return;
    const BacklogEntry entry = *position;
    // Arriving at the newest entry ends the viewing, though it is still drawn from the copy.
    if (position == entries.begin()) position = entries.end();
    if (VoiceSkip) ReleaseVoice();
    SetFace(entry.face.c_str());
    Cp936_CopyCut(Adv.speaker, sizeof Adv.speaker, entry.speaker.c_str());
    Adv.lineCount = -1;
    Message_DrawExpanded(entry.text);
}

void Backlog::Enter() {
    if (!Adv.windowShown || entries.empty()) return;
    position = entries.begin();
    redraw = true;
    Show();
}

void Backlog::ReplayVoice() {
    if (entries.empty()) return;
    const BacklogEntry& entry = IsViewing() ? *position : entries.front();
    if (!entry.voice.empty()) PlayVoice(entry.voice.c_str());
}

void Backlog::Reset() {
    entries.clear();
    position = entries.end();
    redraw = false;
    pendingVoice.clear();
}
