// Voice barks: the short lines units call out during a battle. Callers
// propose candidates (a unit and a bark kind); these functions pick the one
// that may be heard now, under cool-downs per kind and per character, and play
// its voice file once. Nothing waits or queues: a candidate that may not speak
// now is dropped, silently.
//
// The memory of earlier barks lives for the program and is emptied when a
// battle starts and when it ends.
#pragma once

#include <cstdint>
#include <vector>

class BTLUNIT;

// A bark candidate: a unit (by number, 0 for none), a bark kind 0-30, whether
// it speaks for the party (also set without a unit) and a flag word (-1: the
// unit's own).
struct VOICECANDIDATE {
    uint32_t unit = 0;
    int16_t kind = 0;
    int16_t partyMark = 1;
    int32_t flags = -1;

    VOICECANDIDATE() = default;
    VOICECANDIDATE(const BTLUNIT* unit, int32_t kind, int32_t flags = -1);
    bool operator<(const VOICECANDIDATE& o) const;
    bool operator==(const VOICECANDIDATE& o) const;
};

constexpr int32_t VOICE_KIND_COUNT = 31;

// Plays the candidate when it may speak now; true when it played.
bool Battle_PlayVoiceBark(const VOICECANDIDATE& candidate);
// Shuffles a copy, orders it and plays the first candidate that may speak.
bool Battle_PlayVoiceFromList(const std::vector<VOICECANDIDATE>* candidates);
// Candidates of one kind for the units.
bool Battle_PlayVoiceForUnits(int32_t kind, const std::vector<BTLUNIT*>& units);
// Candidates for every live unit of the party (true) or the enemy side.
bool Battle_PlayVoiceForSide(int32_t kind, bool party);
// Forgets every earlier bark and which voice files exist.
void Battle_ResetVoiceBarks();
// Told of the file of every bark before it plays (null: nobody); tests watch.
extern void (*Battle_VoiceBarkWatch)(const char* path);

// The kind's row in the priority table (lower first); kinds outside 1-30 or
// in no row: INT32_MAX.
int32_t VoiceBark_Priority(int32_t kind);
// Which of two candidates goes first: -1 a, 1 b, 0 undecided.
int VoiceBark_PairRule(const VOICECANDIDATE& a, const VOICECANDIDATE& b);
// A stable order by the pair rule and, with `priorities`, by the kinds'
// priority where the rule is undecided. The pair rule is not transitive, so
// this asks it only of neighbours as an insertion sort does.
void VoiceBark_Order(std::vector<VOICECANDIDATE>* list, bool priorities);
