// The environment text of a field model ("<model>_env.txt"): keywords 27 to 52
// of ExtendKeyword fill a FieldEnv. Only what the text names changes, so the
// record's defaults and earlier values stay for everything else.
#pragma once

#include "field/ExtendReader.h"

class FieldEnv;

class CFieldExtend : public CExtendReader {
  public:
    explicit CFieldExtend(FieldEnv* target);
    bool Parse(char* first) override;

  private:
    bool RunKeyword(int keyword);
    bool ReadColor(int rgb[3], const char* message);
    bool ReadNumbers(float* values, int count, const char* message);

    FieldEnv* Target; // not owned
};

// Reads the text into the record: false at once, without a message, when the
// file is missing; else the reader's answer.
bool FieldExtend_Load(FieldEnv* target, const char* path);
