// Readers that hold a whole file image for their owner (record tables, command
// containers, model loaders). A reader loads at most once.
#pragma once

#include <string>

#include "platform/win32/types.h"

class FILESOURCE {
  public:
    FILESOURCE() = default;
    FILESOURCE(const FILESOURCE&) = delete;
    FILESOURCE& operator=(const FILESOURCE&) = delete;
    virtual ~FILESOURCE();
    // A display name of the source.
    virtual const char* GetName() const { return ""; }
    // Fills image and size; true on success.
    virtual bool Load() = 0;

    // True when the image is present; loads on the first call only, so a
    // failed load is never retried.
    bool EnsureLoaded();
    // The bytes, followed by a zero byte; null when not loaded.
    BYTE* GetImage() const { return image; }
    DWORD GetSize() const { return size; }
    bool WasTried() const { return tried != 0; }

  protected:
    void FreeImage();

    BYTE tried = 0;
    BYTE* image = nullptr; // LocalAlloc block
    DWORD size = 0;        // without the zero byte
};

class FILEREADER : public FILESOURCE {
  public:
    FILEREADER(const char* path, bool log);
    explicit FILEREADER(bool log);
    FILEREADER(const FILEREADER& other);
    FILEREADER& operator=(const FILEREADER& other);

    // The file-name part of the path.
    const char* GetName() const override;
    bool Load() override;
    const std::string& GetPath() const { return path; }

  protected:
    std::string path;
    // Clear: a missing file is not attempted, so nothing is logged. Set: the
    // archive is asked at once and logs its failures.
    BYTE log = 0;
};

// A FILEREADER for a name under the data folder, resolved once at construction.
class DATAFILEREADER : public FILEREADER {
  public:
    DATAFILEREADER(const char* name, bool log);
    explicit DATAFILEREADER(bool log);
    DATAFILEREADER(const DATAFILEREADER& other) = default;
    DATAFILEREADER& operator=(const DATAFILEREADER& other) = default;
};
