/*
 * Keeps entries sorted as they are inserted, finding each place by binary search over an order
 * that ignores ASCII case.
 */
#include "glyphsel/SortedList.h"

#include <algorithm>

namespace {

unsigned char Fold(char c) {
    // Unsigned, so that bytes from 0x80 up sort behind ASCII rather than before it.
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

} // namespace

bool SortedList::Before(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Fold(x) < Fold(y); });
}

void SortedList::AddItem(const std::string& item) {
    // upper_bound gives the place after equal entries: "arial" added after "Arial" stands behind
    // it.
    items_.insert(std::upper_bound(items_.begin(), items_.end(), item, Before), item);
}
