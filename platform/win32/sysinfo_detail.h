// The readers behind sysinfo.h, apart so that tests can feed them texts.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

// "de_AT.UTF-8" -> "German (Austria)"; a language not in the table gives the
// locale name without code set and modifier; "C" and "POSIX" give
// "Language Neutral".
std::string Plat_LanguageNameFromLocale(const std::string& locale);

// The distribution's name from an os-release text: PRETTY_NAME, else
// NAME and VERSION; empty when neither is there.
std::string Plat_OsNameFromOsRelease(const std::string& text);

// One line of /proc/self/mountinfo.
struct Plat_MountEntry {
    std::string device; // "major:minor"
    std::string root;   // the part of the filesystem mounted ("/" for all of it)
    std::string mountPoint;
    std::string fsType;
    std::string source;
};
// Malformed lines are skipped.
std::vector<Plat_MountEntry> Plat_ParseMountInfo(const std::string& text);

// Filesystems that are not drives: kernel interfaces and package images.
bool Plat_IsPseudoFilesystem(const std::string& fsType);
// A mount's drive type; removable is the block device's own flag.
UINT Plat_ClassifyMount(const std::string& fsType, const std::string& source, bool removable, bool* floppy);
// The drives among the mounts, in mount order: block-device backed, whole
// filesystems, each device once, at most maxCount.
std::vector<Plat_MountEntry> Plat_DriveMounts(const std::vector<Plat_MountEntry>& mounts, size_t maxCount);
