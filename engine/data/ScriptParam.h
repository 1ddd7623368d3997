// The small tagged value through which system procedures, the battle and the
// command containers read their arguments: an integer, a float or a text,
// convertible to any of the three.
#pragma once

#include <cstdint>
#include <string>

enum ScriptParamType : int32_t {
    SPT_NONE = 0,
    SPT_INT = 1,
    SPT_FLOAT = 2,
    SPT_TEXT = 3,
    SPT_TEXT2 = 4, // converted like a text but never counted as a number text
};

class ScriptParam {
  public:
    ScriptParam();
    explicit ScriptParam(int32_t value);
    explicit ScriptParam(float value);
    ScriptParam(const char* text, bool secondKind = false);
    ScriptParam(const std::string& text, bool secondKind = false);
    ScriptParam(const ScriptParam& other);
    ScriptParam& operator=(const ScriptParam& other) {
        Assign(other);
        return *this;
    }
    virtual ~ScriptParam();

    virtual void Assign(const ScriptParam& other);
    virtual void SetText(const std::string& text);
    virtual void SetText(const char* text);
    virtual void SetFloat(float value);
    virtual void SetInt(int32_t value);
    virtual void SetText(const std::string& text, bool secondKind);
    virtual void SetText(const char* text, bool secondKind);
    virtual int32_t ToInt();
    virtual double ToFloat();
    virtual const char* GetText();
    virtual const std::string& ToText();

    bool IsValid() const { return type >= SPT_INT && type <= SPT_TEXT2; }
    bool IsInt() const;
    bool IsFloat() const;
    std::string ToString() { return ToText(); }

    int32_t GetType() const { return type; }

  protected:
    int32_t type;
    union {
        int32_t i;
        float f;
    } value;
    std::string text;
};

// Keeps the last conversion until the value changes.
class ScriptParamEx : public ScriptParam {
  public:
    ScriptParamEx() = default;
    explicit ScriptParamEx(int32_t v) : ScriptParam(v) {}
    explicit ScriptParamEx(float v) : ScriptParam(v) {}
    ScriptParamEx(const char* t, bool secondKind = false) : ScriptParam(t, secondKind) {}
    ScriptParamEx(const std::string& t, bool secondKind = false) : ScriptParam(t, secondKind) {}
    ScriptParamEx(const ScriptParam& other) : ScriptParam(other) {}
    ScriptParamEx(const ScriptParamEx& other) : ScriptParam(other) {}
    ScriptParamEx& operator=(const ScriptParamEx& other) {
        AssignIfOther(other);
        return *this;
    }
    ScriptParamEx& operator=(const ScriptParam& other) {
        Assign(other);
        return *this;
    }

    void Assign(const ScriptParam& other) override;
    void SetText(const std::string& t) override;
    void SetText(const char* t) override;
    void SetFloat(float v) override;
    void SetInt(int32_t v) override;
    void SetText(const std::string& t, bool secondKind) override;
    void SetText(const char* t, bool secondKind) override;
    int32_t ToInt() override;
    double ToFloat() override;
    const char* GetText() override { return ToText().c_str(); }
    const std::string& ToText() override;
    virtual void AssignIfOther(const ScriptParam& other);

    // What the cache holds now (SPT_NONE when nothing).
    int32_t CachedType() const { return cache.GetType(); }

  private:
    ScriptParam cache;
};

// The conversions of a float shared with the command containers: truncation
// toward zero keeping the low 32 bits (0 when there is no 64-bit integer
// part, as the x87 conversion gives), and the standard stream text.
int32_t ScriptParam_FloatToInt(float value);
// Out of the float range gives the infinity of its sign.
float ScriptParam_NarrowFloat(double value);
std::string ScriptParam_FloatText(float value);
