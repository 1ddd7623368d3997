// Loads a command container from arbitrary bytes and, when it loads, walks
// every entry, command and parameter through every accessor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/data/FileReader.h"
#include "engine/data/KCC.h"
#include "engine/core/Log.h"
#include "engine/data/ScriptParam.h"
#include "platform/win32/memory.h"

namespace {

// The input bytes sit behind a FILESOURCE that copies them into a block of its own, and a KCC is
// built on that source. Once load() succeeds, three nested loops visit the entries, their commands
// and, in WalkCommand, the parameters. Each loop runs from -1 up to and including the count, so
// the index on either side of the range is tried as well.
class BytesSource : public FILESOURCE {
  public:
    BytesSource(const uint8_t* data, size_t length) : data(data), length(length) {}
    const char* GetName() const override { return "fuzz.kcc"; }
    bool Load() override {
        // The extra byte leaves room for a closing zero and keeps the request above zero bytes for
        // empty input; size leaves it out.
        BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, length + 1));
        if (!block) return false;
        if (length) std::memcpy(block, data, length);
        block[length] = 0;
        image = block;
        size = static_cast<DWORD>(length);
        return true;
    }

  private:
    const uint8_t* data;
    size_t length;
};

// Being volatile, it forces the compiler to keep the calls' results.
volatile size_t sink;

void WalkCommand(const KCCCommand& command) {
    const int params = command.GetParamCount();
    std::string scratch;
    for (int i = -1; i <= params; ++i) {
        int type = 0;
        const void* raw = command.GetRaw(i, &type);
        if (raw) {
            uint32_t bits;
            // Copying the four bytes avoids relying on raw being aligned for a uint32_t.
            std::memcpy(&bits, raw, sizeof bits);
            sink = sink + bits + static_cast<size_t>(type);
        }
        sink = sink + static_cast<size_t>(command.GetInt(i));
        sink = sink + static_cast<size_t>(command.GetFloat(i) != 0.0f);
        sink = sink + std::strlen(command.GetString(i, scratch));
        sink = sink + command.ToString(i).size();
        ScriptParamEx param = command.ToParamEx(i);
        sink = sink + static_cast<size_t>(param.ToInt()) + param.ToText().size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    // The source stores its length in a DWORD, so a larger input would be cut short by the cast.
    if (size > 0xFFFFFFFFu) return 0;
    KCC kcc(new BytesSource(data, size));
    if (!kcc.load()) return 0;
    sink = sink + static_cast<size_t>(kcc.IsEmpty()) + static_cast<size_t>(kcc.CommandCount());
    const int entries = kcc.EntryCount();
    for (int e = -1; e <= entries; ++e) {
        KCCEntry entry = kcc.GetEntry(e);
        const char* name = entry.GetName();
        sink = sink + std::strlen(name);
        // Only indices in range are looked up again by name, through a separate copy of the text.
        if (e >= 0 && e < entries)
            sink = sink + static_cast<size_t>(kcc.FindEntry(std::string(name).c_str()).GetCommandCount());
        const int commands = entry.GetCommandCount();
        for (int c = -1; c <= commands; ++c) {
            KCCCommand command = entry.GetCommand(c);
            sink = sink + static_cast<size_t>(command.GetCode());
            WalkCommand(command);
        }
    }
    return 0;
}
