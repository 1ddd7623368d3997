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
//
// Record table ("table"): fixed-size records, laid out by the text itself.
// Words may be quoted ("two words"); "#" outside quotes starts a comment.
//   table kdb|raw SIZE [MODE SEED]
//                         a KDB2 table (scrambled by MODE 1 or 2) or records
//                         without header; SIZE bytes a record
//   field NAME TYPE [DEFAULT]
//                         the next field of the record; TYPE is i8, u8, i16,
//                         u16, i32, u32, f32 (each also as TYPE[N], an array)
//                         or text:N (N bytes, converted, NUL-padded); all
//                         fields come before the first record and fill it
//   record [NAME=VALUE...]
//                         starts a record; fields not given take their
//                         default (else 0 / "")
//   NAME=VALUE...         more fields of the record being written
// Numbers are decimal, 0x hex or (f32) any float, "nan" included. An array's
// values are separated by commas; missing ones take the default.
//
// Anime file ("kcc"): a command container.
//   entry NAME            starts an entry
//   CODE PARAM...         a command of the entry; CODE is a number or one of
//                         nop text label jump begin end wait waitclock
//                         waitidle marker (0 1 2 3 20 21 40 41 60 70).
//                         A parameter is an integer (5, -1, 0x10), a float
//                         when it has a point or an exponent (0.5, 1e3, nan)
//                         or else a text ("quoted" for blanks)
//
// Board data ("board"):
//   model NAME / mesh NAME  the field model and the board mesh (.x names)
//   cellsize X Y Z        world size of a cell; Y is one height level
//   origin COLUMN ROW     the board's origin cell
//   header N / spare N    the two spare words (default 0)
//   column TYPE ID        the next value of every cell: TYPE i8 u8 i16 u16
//                         i32 i32b f32; ID 1 terrain kind, 2 terrain flags
//   grid ID               then one line a row (row 0 first) of one number a
//                         cell: that column's values. The first grid fixes
//                         the size; columns without a grid hold 0.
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
Output Table(const std::string& source);
Output Kcc(const std::string& source);
Output Board(const std::string& source);

} // namespace DataTool
