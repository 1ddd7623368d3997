// Critical sections: re-entrant locks for the thread that holds them.
#pragma once

#include <mutex>

struct CRITICAL_SECTION {
    std::recursive_mutex* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Holds a critical section for one scope.
class Plat_CriticalSectionGuard {
  public:
    explicit Plat_CriticalSectionGuard(LPCRITICAL_SECTION s) : section(s) { EnterCriticalSection(section); }
    ~Plat_CriticalSectionGuard() { LeaveCriticalSection(section); }
    Plat_CriticalSectionGuard(const Plat_CriticalSectionGuard&) = delete;
    Plat_CriticalSectionGuard& operator=(const Plat_CriticalSectionGuard&) = delete;

  private:
    LPCRITICAL_SECTION section;
};
