/*
 * Each critical section owns a heap-allocated recursive mutex, made by initialization and freed by
 * deletion; entering needs an initialized section.
 */
#include "platform/win32/lock.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    if (section) section->impl = new std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    section->impl->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    section->impl->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    if (!section) return;
    delete section->impl;
    section->impl = nullptr;
}
