// Readers of the sample game's text sources: title layouts, 64-byte text
// records, animation (KGA) descriptions and plain byte lists. Each turns UTF-8
// text into the bytes the game reads; texts the game shows or compares are
// converted to code page 936. Errors name the line: "line N: message".
//
// Common rules: one statement a line, "#" starts a comment (outside the
// record texts, which are taken whole), words are separated by blanks.
//
// Title layout ("layout"): each "item" line starts a 244-byte record; the
// lines after it set its fields (defaults: one cell, row-by-row order, script
// "*", label "*", ids -1, no state test):
//   normal NAME [SX SY]   image 0 (a picture of bmp/title) and its source x, y
//   hovered NAME [SX SY]  image 1
//   selected NAME [SX SY] image 2
//   flags N               bit 0 shadow, bit 1 highlight
//   grid COLUMNS ROWS     maximum defaults to COLUMNS x ROWS
//   maximum N
//   order rows|columns    the fill order
//   cell W H / at X Y / step X Y
//   script NAME / label NAME
//   id N / altid N        of the first cell (-1: none)
//   state REQUIRED ENTRY  show a cell only when its title-data entry (ENTRY
//                         for the first cell) has the REQUIRED state
//
// Text records ("records"): every line that is not empty is one record,
// written whole (no comments), at most 63 bytes after conversion.
//
// Animation ("kga"):
//   magic KGA4            optional; "KGA2" to "KGA5" or "KGX0", "KGX3"-"KGX5"
//   image NAME [BLEND]    image i, in file order (relative to the .kga)
//   pages N               the page count (else one more than the last page used)
//   piece PAGE IMAGE X Y W H OFFSET-X OFFSET-Y
//                         IMAGE is an index or an image's name
//   point PAGE X Y        an anchor point of a page
//   anime NAME SCRIPT...  an animation; the rest of the line is its script
//
// Byte list ("bytes"): numbers 0-255 (decimal or 0x hex), any number a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DataTool {

struct Output {
    bool ok = false;
    std::string bytes;
    std::string error;
};

Output Layout(const std::string& source);
Output Records(const std::string& source, size_t recordSize = 64);
Output Kga(const std::string& source);
Output Bytes(const std::string& source);

} // namespace DataTool
