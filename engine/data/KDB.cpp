/*
 * Carries a table's file from its reader to the derived class: Load has it read once, unwraps the
 * optional header in place and passes the record bytes to Attach, then PostLoad. The records stay
 * inside the reader's image, so the reader has to live as long as they are used.
 */
#include "engine/data/KDB.h"

#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/data/Scramble.h"

namespace Kessap {

BASE_KDB::~BASE_KDB() {
    SafeDelete(source);
}

void BASE_KDB::Clear() {
    SafeDelete(source);
}

bool BASE_KDB::Init(FILESOURCE* reader, bool withHeader, bool loadNow) {
    Clear();
    source = reader;
    header = withHeader ? 1 : 0;
    return loadNow ? Load() : true;
}

bool BASE_KDB::Reset(bool loadNow) {
    // The reader is hidden while the virtual Clear runs, so the derived table drops its records
    // without the reader being deleted.
    FILESOURCE* keep = source;
    const BYTE keepHeader = header;
    source = nullptr;
    Clear();
    source = keep;
    header = keepHeader;
    return loadNow ? Load() : true;
}

bool BASE_KDB::Load() {
    // True here means only that no read has just failed; KDB<T>::Load judges by its record
    // pointer.
    if (!source || source->WasTried()) return true;
    source->EnsureLoaded();

    BYTE* image = source->GetImage();
    const DWORD size = source->GetSize();
    BYTE* data = nullptr;
    DWORD bytes = 0;
    if (image) {
        if (!header) {
            data = image;
            bytes = size;
        } else if (size >= KDB_HEADER_SIZE && std::memcmp(image, KDB_MAGIC, sizeof KDB_MAGIC) == 0) {
            SCRAMBLEKEY key;
            std::memcpy(&key, image + 8, sizeof key);
            if (DescrambleClearKey(&key, size - KDB_HEADER_SIZE, image + KDB_HEADER_SIZE, nullptr)) {
                std::memcpy(image + 8, &key, sizeof key); // the image now reads as plain
                data = image + KDB_HEADER_SIZE;
                bytes = size - KDB_HEADER_SIZE;
            }
        }
    }
    // Attach must come first, because PostLoad sorts and checks the attached records.
    if (data && Attach(data, bytes) && PostLoad()) return true;
    Log_Printf("KDB::load:Error \"%s\" has not been loaded.", source->GetName());
    return false;
}

} // namespace Kessap
