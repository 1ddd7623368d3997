// One running instance per user. Windows programs find their first instance
// by its window's class and title; here the first instance holds a lock on a
// file in the per-user folder for as long as it runs.
#pragma once

#include <string>

enum class Plat_InstanceState {
    Held,          // this process holds the instance
    HeldElsewhere, // another process does
    Unavailable,   // the lock cannot be taken at all (no per-user folder, say)
};

// Takes the instance named `name`, or finds it taken. For Unavailable, `why`
// (when given) receives the reason, in code page 936. The lock ends with the
// process, however it ends.
Plat_InstanceState Plat_TryAcquireSingleInstance(const char* name, std::string* why = nullptr);
// True when this process now holds the instance (or already did).
bool Plat_AcquireSingleInstance(const char* name);
// Gives the instance up (tests, or a program that hands over to another).
void Plat_ReleaseSingleInstance(const char* name);
