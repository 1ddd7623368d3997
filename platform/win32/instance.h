// One running instance per user. Windows programs find their first instance
// by its window's class and title; here the first instance holds a lock on a
// file in the per-user folder for as long as it runs.
#pragma once

// True when this process now holds the instance named `name` (or already
// did); false when another process holds it, or the lock cannot be taken.
// The lock ends with the process, however it ends.
bool Plat_AcquireSingleInstance(const char* name);
// Gives the instance up (tests, or a program that hands over to another).
void Plat_ReleaseSingleInstance(const char* name);
