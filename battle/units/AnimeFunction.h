// Anime functions and where they come from. An anime file (a command
// container in the data folder named after a unit's sprite) holds one entry
// per anime name; a function is the entry's commands, with a begin and a wait
// put in where the entry has none. An anime without an entry, or a visual
// without a file, plays a default function: begin the anime, then wait one
// pass, or for ever for the looping kinds.
//
// The battle keeps one library of the files its visuals use; a file keeps the
// functions built from it, with their measured timing, until the battle ends.
// Files and functions are found by binary search without regard to case.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/AnimeCommand.h"
#include "engine/data/KCC.h"

class ANIMEFILE;
class FILESOURCE;

// Without regard to case, double-byte aware; a missing text is not less.
bool AnimeName_Less(const char* a, const char* b);

class ANIMEFUNCTION {
  public:
    // From the file's entry of the anime's name (the default when the file
    // holds no commands at all).
    ANIMEFUNCTION(const ANIMEID& anime, ANIMEFILE* file);
    // The default function of the anime.
    explicit ANIMEFUNCTION(const ANIMEID& anime);
    // The name and copies of the commands; labels and timing start afresh.
    ANIMEFUNCTION(const ANIMEFUNCTION& other);
    ANIMEFUNCTION& operator=(const ANIMEFUNCTION&) = delete;
    virtual ~ANIMEFUNCTION();

    // The position of the label's command; "" the first command; an unknown
    // label the end.
    size_t FindLabel(const std::string& label);
    // Both ignore a null command.
    void AddCommand(ANIMECMD* command);
    void InsertCommand(size_t position, ANIMECMD* command);

    size_t Count() const { return commands.size(); }
    bool IsEmpty() const { return commands.empty(); }
    ANIMECMD* At(size_t position) const { return commands[position]; }

    std::string name;
    std::vector<ANIMECMD*> commands; // owned
    std::map<std::string, size_t> labels;
    ANIMETIMING timing;

  private:
    void BuildDefault(const ANIMEID& anime);
};

class ANIMEFILE {
  public:
    // The file at the path, read when first asked (a missing file logs nothing).
    explicit ANIMEFILE(const std::string& path);
    // Over any source; the path names it.
    ANIMEFILE(const std::string& path, FILESOURCE* source);
    ANIMEFILE(const ANIMEFILE&) = delete;
    ANIMEFILE& operator=(const ANIMEFILE&) = delete;
    virtual ~ANIMEFILE();

    // The cached function, or a new one; null for an anime without a name and
    // for a function without commands (which is not kept).
    ANIMEFUNCTION* GetFunction(const ANIMEID& anime);
    // Not loadable, or no commands at all.
    bool IsEmpty() { return kcc.IsEmpty(); }

    const std::string path;
    KCC kcc;
    std::vector<ANIMEFUNCTION*> functions; // owned, by name
};

class ANIMELIBRARY : public BATTLEPART {
  public:
    ANIMELIBRARY() = default;
    ANIMELIBRARY(const ANIMELIBRARY&) = delete;
    ANIMELIBRARY& operator=(const ANIMELIBRARY&) = delete;
    ~ANIMELIBRARY() override;

    // The file of the path; null for a null or empty path and for a file that
    // cannot be loaded or holds nothing (not kept: asked again next time).
    ANIMEFILE* GetFile(const char* path);

    std::vector<ANIMEFILE*> files; // owned, by path
};

// The battle's library, made on first use; null without a battle.
ANIMELIBRARY* AnimeLibrary_Of(BATTLESYSTEM* battle);
