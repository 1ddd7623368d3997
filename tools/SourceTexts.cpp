/*
 * Turns the text forms of the data tool into binary data, one public function for each form. Each
 * function splits its source into numbered lines, reads them one by one into the record or writer
 * structures of the Fixture headers, and checks the whole at the end before the bytes are built.
 * Layout, Records, Kga, Bytes and Board work on the plain lines of SplitLines, while Table and Kcc
 * use SplitQuoted, where a word may hold blanks. An error tied to a line is thrown as Failure by
 * whichever helper finds it and caught in the public function, so no partial output is returned.
 * Errors about the text as a whole are returned directly, mostly without a line number.
 */
#include "tools/SourceTexts.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/KccWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"

namespace DataTool {

namespace {

// One source line in two views: the words for the readers that work by keyword, and the untouched
// text for those that need blanks or "#" kept. The entries of words and starts belong together by
// index.
struct Line {
    int number;
    std::string text;               // the whole line, without its end
    std::vector<std::string> words; // split at blanks, comment removed
    std::vector<size_t> starts;     // where each word starts in text
};

// Blank and comment lines are kept with an empty word list, so a caller has to test words.empty()
// before it looks at words[0]. Numbers start at 1, as an editor shows them. A last line without a
// newline counts as well.
std::vector<Line> SplitLines(const std::string& source) {
    std::vector<Line> lines;
    std::istringstream in(source);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // getline removes just the LF. In a file with CR LF line ends the CR would otherwise
        // become part of the last word.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line{number, text, {}, {}};
        // The comment is cut from the words but stays in text. It may start in the middle of a
        // word: a#b gives the word a.
        const size_t comment = text.find('#');
        const size_t end = comment == std::string::npos ? text.size() : comment;
        size_t i = 0;
        while (i < end) {
            while (i < end && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            // Blanks before a comment or at the end of the line lead here and must not add an
            // empty word.
            if (i >= end) break;
            const size_t start = i;
            while (i < end && text[i] != ' ' && text[i] != '\t')
                ++i;
            line.words.push_back(text.substr(start, i - start));
            line.starts.push_back(start);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads a whole word as a decimal or 0x number with an optional minus, and gives nothing if any
// character is left over. For "-0x10" the sign moves skip to 1, the prefix sets base 16 and moves
// it to 3, and "10" gives 16, negated to -16. A leading plus is not accepted.
std::optional<int32_t> Number(const std::string& word) {
    int base = 10;
    size_t skip = 0;
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        skip = 1;
    }
    // For an empty word or a lone "-" skip equals the length, which compare allows. The parse then
    // finds no digits and the word is refused.
    if (word.compare(skip, 2, "0x") == 0) {
        base = 16;
        skip += 2;
    }
    // A 64-bit value is needed because the sign is applied after parsing: for -2147483648 the
    // digits alone already pass INT32_MAX. The range is therefore checked last.
    int64_t value = 0;
    const char* first = word.data() + skip;
    const char* last = word.data() + word.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// An error at a known source line. It is thrown inside the try block of a public function and
// becomes that function's result through ToOutput, so helpers need no error return of their own.
class Failure {
  public:
    Failure(int line, std::string message) : line(line), message(std::move(message)) {}
    Output ToOutput() const { return {false, {}, "line " + std::to_string(line) + ": " + message}; }

  private:
    int line;
    std::string message;
};

// Reads the numbers of words[from ...]; exactly `count` of them.
std::vector<int32_t> Numbers(const Line& line, size_t from, size_t count) {
    // The count in the message covers the numbers after position from. Callers with from above 1
    // have checked the word count already, so for them this test cannot fail. A count of 0 demands
    // a bare keyword: "item 3" is refused that way.
    if (line.words.size() != from + count)
        throw Failure(line.number, "\"" + line.words[0] + "\" takes " + std::to_string(count) + " number" +
                                       (count == 1 ? "" : "s"));
    std::vector<int32_t> out;
    for (size_t i = from; i < line.words.size(); ++i) {
        const std::optional<int32_t> n = Number(line.words[i]);
        if (!n) throw Failure(line.number, "not a number: " + line.words[i]);
        out.push_back(*n);
    }
    return out;
}

// Sets no limit on the length. The message repeats the word in its UTF-8 form, as it stands in the
// source.
std::string Converted(const Line& line, const std::string& utf8) {
    std::string out;
    if (!Fixture::ToGbk(utf8, out)) throw Failure(line.number, "not in code page 936: " + utf8);
    return out;
}

// A text of a fixed field: converted, and short enough to keep its terminator.
std::string FieldText(const Line& line, const std::string& utf8, size_t field) {
    // The length is measured after conversion, because that is what the field has to hold: 菜单 is 6
    // bytes in UTF-8 but 4 in code page 936. A field of 32 bytes takes at most 31.
    std::string out = Converted(line, utf8);
    if (out.size() >= field)
        throw Failure(line.number, "longer than " + std::to_string(field - 1) + " bytes: " + utf8);
    return out;
}

// Refuses what a 16-bit field cannot hold, where a bare cast would silently wrap: 40000 would turn
// into -25536.
int16_t Short(const Line& line, int32_t value) {
    if (value < INT16_MIN || value > INT16_MAX)
        throw Failure(line.number, "out of range: " + std::to_string(value));
    return static_cast<int16_t>(value);
}

} // namespace

// "item" opens a record and the lines after it fill that record in any order, until the next
// "item" or the end. A field given twice keeps its last value.
Output Layout(const std::string& source) {
    try {
        std::vector<Fixture::TitleLayoutRecord> records;
        // Tells whether the current item has its own "maximum". A flag is used instead of a
        // special value, so any number in the text counts as given.
        bool maximumGiven = false;
        // Completes the last record, once its columns and rows are final: "grid 2 3" gives 6. It
        // has to run before a new record is added and once more after the loop, because no "item"
        // follows the last one. Before the first item it does nothing.
        auto finish = [&]() {
            if (!records.empty() && !maximumGiven)
                records.back().maximum = records.back().columns * records.back().rows;
        };
        for (const Line& line : SplitLines(source)) {
            if (line.words.empty()) continue;
            const std::string& key = line.words[0];
            if (key == "item") {
                Numbers(line, 1, 0);
                finish();
                records.emplace_back();
                maximumGiven = false;
                continue;
            }
            if (records.empty()) throw Failure(line.number, "\"" + key + "\" before the first \"item\"");
            // Fetched anew for each line, since adding a record may move the vector's storage and
            // leave an older reference dangling.
            Fixture::TitleLayoutRecord& r = records.back();
            // Reads "KEY NAME" or "KEY NAME X Y" for one of the three images. Exactly one number
            // after the name is an error. Without numbers the source position keeps its earlier
            // value.
            auto image = [&](int i) {
                if (line.words.size() != 2 && line.words.size() != 4)
                    throw Failure(line.number, "\"" + key + "\" takes a name and an optional source x, y");
                r.images[i] = FieldText(line, line.words[1], 32);
                if (line.words.size() == 4) {
                    const std::vector<int32_t> at = Numbers(line, 2, 2);
                    r.sourceX[i] = at[0];
                    r.sourceY[i] = at[1];
                }
            };
            // For the one-word texts of a record. Words end at blanks here and quotes have no
            // meaning, so such a text cannot contain a blank.
            auto name = [&](std::string& field) {
                if (line.words.size() != 2) throw Failure(line.number, "\"" + key + "\" takes one name");
                field = FieldText(line, line.words[1], 32);
            };
            if (key == "normal") {
                image(0);
            } else if (key == "hovered") {
                image(1);
            } else if (key == "selected") {
                image(2);
            } else if (key == "flags") {
                r.flags = Numbers(line, 1, 1)[0];
            } else if (key == "grid") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                r.columns = n[0];
                r.rows = n[1];
            } else if (key == "maximum") {
                r.maximum = Numbers(line, 1, 1)[0];
                maximumGiven = true;
            } else if (key == "order") {
                if (line.words.size() != 2 || (line.words[1] != "rows" && line.words[1] != "columns"))
                    throw Failure(line.number, "\"order\" is \"rows\" or \"columns\"");
                // The condition above has left just the two words, so anything but "rows" is
                // "columns", stored as 2.
                r.order = line.words[1] == "rows" ? 1 : 2;
            } else if (key == "cell") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                r.cellWidth = n[0];
                r.cellHeight = n[1];
            } else if (key == "at") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                r.x = n[0];
                r.y = n[1];
            } else if (key == "step") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                r.stepX = n[0];
                r.stepY = n[1];
            } else if (key == "script") {
                name(r.script);
            } else if (key == "label") {
                name(r.label);
            } else if (key == "id") {
                r.id = Numbers(line, 1, 1)[0];
            } else if (key == "altid") {
                r.altId = Numbers(line, 1, 1)[0];
            } else if (key == "state") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                r.state = n[0];
                r.entry = n[1];
            } else {
                throw Failure(line.number, "unknown field \"" + key + "\"");
            }
        }
        // The last item is still without its maximum at this point, as finish has so far run only
        // when another "item" came.
        finish();
        if (records.empty()) return {false, {}, "no \"item\" in the layout"};
        return {true, Fixture::TitleLayout(records), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

// Works on the whole line instead of its words: blanks within or before a text are kept, and "#"
// is an ordinary character. Record i starts at byte i x recordSize.
Output Records(const std::string& source, size_t recordSize) {
    try {
        std::string out;
        for (const Line& line : SplitLines(source)) {
            // Lines of blanks and tabs are skipped and use up no record, so the position of a
            // record can differ from its line number.
            if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
            std::string record = FieldText(line, line.text, recordSize);
            // FieldText has left room for at least one byte, so the zeros both end the text and
            // bring each record to the same size.
            record.resize(recordSize, '\0');
            out += record;
        }
        if (out.empty()) return {false, {}, "no records"};
        return {true, out, {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

// Collects images, pieces, points and animes in the writer, then settles the page count and builds
// the file. An image has to come before the pieces that use it, while "pages" may stand anywhere
// because it is compared after the last line.
Output Kga(const std::string& source) {
    try {
        Fixture::KgaWriter w("KGA4");
        // -1 stands for no "pages" line, which no valid count can be. lastPage starts at -1 so
        // that with no page used the count derived from it becomes 0.
        int pages = -1;
        int lastPage = -1;
        for (const Line& line : SplitLines(source)) {
            if (line.words.empty()) continue;
            const std::string& key = line.words[0];
            if (key == "magic") {
                if (line.words.size() != 2 || Fixture::KgaVersion(line.words[1]) < 0)
                    throw Failure(line.number, "\"magic\" takes one of KGA2-KGA5, KGX0, KGX3-KGX5");
                w.magic = line.words[1];
            } else if (key == "image") {
                if (line.words.size() != 2 && line.words.size() != 3)
                    throw Failure(line.number, "\"image\" takes a name and an optional blend mode");
                // The name may take up to 251 bytes, and the blend mode is 0 unless a third word
                // gives one.
                Fixture::KgaImage image{FieldText(line, line.words[1], 252), 0};
                if (line.words.size() == 3) image.blend = Numbers(line, 2, 1)[0];
                w.images.push_back(image);
            } else if (key == "pages") {
                pages = Numbers(line, 1, 1)[0];
                // The upper bound is the largest unsigned 16-bit number, 65535.
                if (pages < 1 || pages > 0xFFFF) throw Failure(line.number, "a page count of 1 or more");
            } else if (key == "piece") {
                if (line.words.size() != 9) throw Failure(line.number, "\"piece\" takes 8 values");
                int image = -1;
                // A word that reads as a number is taken as an index, so an image whose file name
                // is a plain number cannot be reached by that name.
                if (const std::optional<int32_t> n = Number(line.words[2])) {
                    image = *n;
                } else {
                    // The stored names are in code page 936, so the word has to be converted
                    // before it is compared. The loop does not stop at a match: if two images
                    // share a name, the later one is used.
                    const std::string name = Converted(line, line.words[2]);
                    for (size_t i = 0; i < w.images.size(); ++i)
                        if (w.images[i].name == name) image = static_cast<int>(i);
                }
                // Catches both an unknown name, which leaves image at -1, and an index outside the
                // images declared so far.
                if (image < 0 || static_cast<size_t>(image) >= w.images.size())
                    throw Failure(line.number, "no image " + line.words[2]);
                std::vector<int32_t> n;
                // Word 2 is the image and has been handled, so it is left out. n[0] is then the
                // page and n[1] to n[6] are the six 16-bit values that follow the image in the
                // text.
                for (size_t i : {1, 3, 4, 5, 6, 7, 8}) {
                    const std::optional<int32_t> v = Number(line.words[i]);
                    if (!v) throw Failure(line.number, "not a number: " + line.words[i]);
                    n.push_back(*v);
                }
                if (n[0] < 0 || n[0] > 0xFFFF) throw Failure(line.number, "no page " + line.words[1]);
                // Pieces may name their pages in any order, so the highest one is tracked here and
                // compared with the page count at the end.
                lastPage = std::max(lastPage, n[0]);
                w.pieces.push_back({static_cast<uint16_t>(image), static_cast<uint16_t>(n[0]),
                                    Short(line, n[1]), Short(line, n[2]), Short(line, n[3]),
                                    Short(line, n[4]), Short(line, n[5]), Short(line, n[6])});
            } else if (key == "point") {
                const std::vector<int32_t> n = Numbers(line, 1, 3);
                if (n[0] < 0 || n[0] > 0xFFFF) throw Failure(line.number, "no page " + line.words[1]);
                // The list is indexed by page and grows when needed, so "point 3" as the first
                // point adds empty lists for pages 0 to 2. A list already long enough is left
                // alone, since resizing it down would drop the points of later pages.
                if (w.points.size() <= static_cast<size_t>(n[0])) w.points.resize(n[0] + 1);
                w.points[n[0]].push_back({Short(line, n[1]), Short(line, n[2])});
                // A page with points but no piece counts as used too.
                lastPage = std::max(lastPage, n[0]);
            } else if (key == "anime") {
                if (line.words.size() < 2) throw Failure(line.number, "\"anime\" takes a name and a script");
                const std::string name = FieldText(line, line.words[1], 32);
                // The script is copied from the text, not joined from words, so the blanks inside
                // it stay as written. In "anime wink  s150 p1 s100 p0   # a blink" it starts at
                // 12, and the last word starts at 25 and has 2 characters, which gives 27 - 12 =
                // 15 characters and leaves the comment out.
                const std::string script =
                    line.words.size() > 2
                        ? line.text.substr(line.starts[2],
                                           line.starts.back() + line.words.back().size() - line.starts[2])
                        : std::string();
                w.animes.push_back({name, script});
            } else {
                throw Failure(line.number, "unknown statement \"" + key + "\"");
            }
        }
        // Pages count from 0, so a highest page of 1 means 2 pages. With neither pieces nor points
        // this gives 0, which the next check refuses.
        if (pages < 0) pages = lastPage + 1;
        if (pages < 1) return {false, {}, "no page: give \"pages\" or pieces"};
        // Can only happen with a stated count, as a derived one is always lastPage + 1. It also
        // keeps the list of points from being longer than the page count.
        if (lastPage >= pages)
            return {false, {}, "page " + std::to_string(lastPage) + " beyond the page count"};
        if (w.animes.empty()) return {false, {}, "no \"anime\": the game refuses a file without one"};
        w.pages = pages;
        const std::vector<BYTE> bytes = w.Build();
        return {true, std::string(bytes.begin(), bytes.end()), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

Output Bytes(const std::string& source) {
    try {
        std::string out;
        for (const Line& line : SplitLines(source))
            for (const std::string& word : line.words) {
                const std::optional<int32_t> n = Number(word);
                // Number accepts any 32-bit value, so the range of a byte is checked here. A value
                // such as 256 is refused instead of being cut to 0.
                if (!n || *n < 0 || *n > 255) throw Failure(line.number, "not a byte: " + word);
                out += static_cast<char>(*n);
            }
        if (out.empty()) return {false, {}, "no bytes"};
        return {true, out, {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

namespace {

// A line split into words, where a word may be quoted ("a b" is one word
// without its quotes, and name="a b" is name=a b); "#" outside quotes starts
// a comment. `quoted` tells which words begin with a quote (they are never
// numbers, keywords or assignments).
struct QuotedLine {
    int number;
    std::vector<std::string> words;
    // Has one entry for each word. Table and Kcc look at it before they treat a word as a keyword,
    // number or assignment.
    std::vector<bool> quoted;
};

// Takes the line text and number from SplitLines but splits the text again, because the plain
// words are cut at blanks and "#" even inside quotes. It throws Failure, so it has to be called
// within the caller's try block.
std::vector<QuotedLine> SplitQuoted(const std::string& source) {
    std::vector<QuotedLine> lines;
    for (const Line& plain : SplitLines(source)) {
        QuotedLine line{plain.number, {}, {}};
        const std::string& text = plain.text;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            // "#" starts a comment only where a word could begin. Inside a word it is kept, so a#b
            // stays one word here.
            if (i >= text.size() || text[i] == '#') break;
            std::string word;
            bool quoted = false;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
                // A quote may open anywhere in a word and adds what lies between the marks. For
                // name="a b" the word grows from name= to name=a b. There is no escape, so a text
                // cannot contain a quote mark itself.
                if (text[i] == '"') {
                    const size_t close = text.find('"', i + 1);
                    if (close == std::string::npos) throw Failure(line.number, "a quote is not closed");
                    // Set when nothing has been gathered before the quote. In name="a b" the word
                    // already holds name=, so it is not marked as quoted and still works as an
                    // assignment.
                    if (word.empty()) quoted = true;
                    word += text.substr(i + 1, close - i - 1);
                    i = close + 1;
                } else if (text[i] == '#' && !quoted && word.empty()) {
                    break;
                } else {
                    word += text[i++];
                }
            }
            // An empty pair of quotes is a real, empty word and passes this test thanks to the
            // flag.
            if (word.empty() && !quoted) break;
            line.words.push_back(word);
            line.quoted.push_back(quoted);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Accepts NaN by name, whole numbers including hexadecimal ones, and what strtof reads in full.
std::optional<float> FloatNumber(const std::string& word) {
    if (word == "nan" || word == "NaN") return std::nanf("");
    // Needed before strtof: for an empty word it would stop where it started, which is also the
    // end of the word, and 0 would be accepted.
    if (word.empty()) return std::nullopt;
    if (const std::optional<int32_t> n = Number(word)) return static_cast<float>(*n);
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // The end pointer refuses trailing characters, as in "1.5x". The finite test refuses "inf" and
    // values too large for a float, for which strtof returns infinity.
    if (end != word.c_str() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Writes the lowest byte first whatever the byte order of the machine: 16 with a width of 2
// becomes 10 00. The caller makes sure that the value fits the width and that at + width lies
// within the string.
void PutLittle(std::string& out, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i));
}

// One field of a record table.
struct TableField {
    std::string name;
    char kind = 'i';   // 'i' signed, 'u' unsigned, 'f' float, 't' text
    size_t width = 4;  // bytes of one value (texts: the whole field)
    size_t count = 1;  // array length
    // The sum of the sizes of the fields before it. No padding is added for alignment, so a gap in
    // the record has to be declared as a field.
    size_t offset = 0; // in the record
    // The default as written in the source, empty if there is none. Its value is put into the
    // blank record when the field is read.
    std::string fallback;
};

// Fills kind, width and count, and gives false for an unknown type. For "u8[3]" the bracket is at
// 2, the text between the brackets is "3" and the base is "u8", so count is 3 and width 1. The
// caller drops the field on failure, so it may be left partly filled.
bool ParseFieldType(const std::string& type, TableField& field) {
    std::string base = type;
    field.count = 1;
    const size_t open = type.find('[');
    if (open != std::string::npos) {
        if (type.back() != ']') return false;
        const std::optional<int32_t> n = Number(type.substr(open + 1, type.size() - open - 2));
        if (!n || *n < 1 || *n > 4096) return false;
        field.count = static_cast<size_t>(*n);
        base = type.substr(0, open);
    }
    if (base.rfind("text:", 0) == 0) {
        // A text has its length in width and a count of 1. Arrays of texts are refused.
        if (open != std::string::npos) return false;
        const std::optional<int32_t> n = Number(base.substr(5));
        if (!n || *n < 1 || *n > 65536) return false;
        field.kind = 't';
        field.width = static_cast<size_t>(*n);
        return true;
    }
    static const std::map<std::string, std::pair<char, size_t>> kinds = {
        {"i8", {'i', 1}},  {"u8", {'u', 1}},  {"i16", {'i', 2}}, {"u16", {'u', 2}},
        {"i32", {'i', 4}}, {"u32", {'u', 4}}, {"f32", {'f', 4}}};
    const auto it = kinds.find(base);
    if (it == kinds.end()) return false;
    field.kind = it->second.first;
    field.width = it->second.second;
    return true;
}

// Writes one value of the field (element `index`) into the record.
void PutFieldValue(int lineNumber, const TableField& field, size_t index, const std::string& word,
                   std::string& record) {
    // The caller keeps index below the count. Together with Table's check against the record size,
    // this keeps the write inside the record.
    const size_t at = field.offset + index * field.width;
    if (field.kind == 't') {
        std::string text;
        if (!Fixture::ToGbk(word, text)) throw Failure(lineNumber, "not in code page 936: " + word);
        // Unlike FieldText, a table text may fill its field to the last byte and then has no
        // terminator: "ab" fits text:2.
        if (text.size() > field.width)
            throw Failure(lineNumber,
                          field.name + ": longer than " + std::to_string(field.width) + " bytes: " + word);
        // The record may already hold a default or an earlier value. Without clearing the field,
        // writing "ab" over "harbor" would leave "abrbor".
        std::memset(record.data() + at, 0, field.width);
        std::memcpy(record.data() + at, text.data(), text.size());
        return;
    }
    if (field.kind == 'f') {
        const std::optional<float> f = FloatNumber(word);
        if (!f) throw Failure(lineNumber, field.name + ": not a number: " + word);
        // The float's bit pattern is copied into an integer, so that PutLittle can write it in a
        // fixed byte order.
        uint32_t bits;
        std::memcpy(&bits, &*f, sizeof bits);
        PutLittle(record, at, bits, 4);
        return;
    }
    // 64 bits hold both negative numbers and the full unsigned 32-bit range, so a single range
    // check below serves the integer types.
    int64_t value = 0;
    if (const std::optional<int32_t> n = Number(word)) {
        value = *n;
    } else if (word.rfind("0x", 0) == 0 && field.kind == 'u' && field.width == 4) {
        // Unsigned words may use their top bit.
        const auto [end, ec] = std::from_chars(word.data() + 2, word.data() + word.size(), value, 16);
        // Reached for words such as 0xFFFFFFFE, which Number refuses as above INT32_MAX. This form
        // is for u32 in hex alone; the same value in decimal is refused.
        if (ec != std::errc() || end != word.data() + word.size() || value > UINT32_MAX)
            throw Failure(lineNumber, field.name + ": not a number: " + word);
    } else {
        throw Failure(lineNumber, field.name + ": not a number: " + word);
    }
    const int64_t bits = static_cast<int64_t>(field.width) * 8;
    // For i8 this gives -128 to 127 and for u8 0 to 255. A u32 may also be negative, so -1 can
    // stand for FF FF FF FF. The shifts are done in 64 bits because shifting a 32-bit 1 by 32 is
    // undefined.
    const int64_t low = field.kind == 'i' ? -(int64_t(1) << (bits - 1)) : (field.width == 4 ? INT32_MIN : 0);
    const int64_t high = field.kind == 'i' ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    if (value < low || value > high) throw Failure(lineNumber, field.name + ": out of range: " + word);
    // The cast keeps the low bytes of a negative number in two's complement: -1 in an i16 is
    // written as FF FF.
    PutLittle(record, at, static_cast<uint32_t>(value), field.width);
}

// An array's comma-separated values from the first; the rest keep theirs.
void PutField(int lineNumber, const TableField& field, const std::string& value, std::string& record) {
    // Commas separate values in arrays alone. In a text they are ordinary characters.
    if (field.kind == 't' || field.count == 1) {
        PutFieldValue(lineNumber, field, 0, value, record);
        return;
    }
    size_t index = 0, start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        const std::string item =
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Tested before the write, so a surplus value cannot land in the next field. An empty
        // item, as in 1,,2, is passed on and refused as not a number.
        if (index >= field.count)
            throw Failure(lineNumber, field.name + ": more than " + std::to_string(field.count) + " values");
        PutFieldValue(lineNumber, field, index++, item, record);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

} // namespace

// The source has to go in order: "table", then the fields, then the records. Fields are laid one
// after another and their defaults go into a blank record, which each "record" copies and its
// assignments then change.
Output Table(const std::string& source) {
    try {
        bool raw = false;
        // 0 means that no "table" line has been read yet, which works because a size of 0 is
        // refused.
        size_t recordSize = 0;
        DWORD mode = 0, seed = 0;
        std::vector<TableField> fields;
        size_t laidOut = 0;
        std::string blank; // a record of defaults
        std::string out;
        // The record being filled. It is added to out only when the next one starts or the source
        // ends, since assignments may go on over several lines.
        std::string record;
        bool inRecord = false;
        auto finish = [&]() {
            if (inRecord) out += record;
        };
        for (const QuotedLine& line : SplitQuoted(source)) {
            if (line.words.empty()) continue;
            const std::string& key = line.words[0];
            // Any unquoted first word with "=" counts as an assignment, even one like field=3, so
            // a field may share its name with a keyword.
            const bool assignment = !line.quoted[0] && key.find('=') != std::string::npos;
            if (!assignment && key == "table") {
                if (recordSize) throw Failure(line.number, "a second \"table\"");
                // Mode and seed come as a pair, so a line of four words is refused.
                if ((line.words.size() != 3 && line.words.size() != 5) ||
                    (line.words[1] != "kdb" && line.words[1] != "raw"))
                    throw Failure(line.number, "\"table\" takes kdb or raw, the record size, and an optional "
                                               "mode and seed");
                raw = line.words[1] == "raw";
                const std::optional<int32_t> size = Number(line.words[2]);
                if (!size || *size < 1 || *size > 65536)
                    throw Failure(line.number, "a record size of 1 or more");
                recordSize = static_cast<size_t>(*size);
                if (line.words.size() == 5) {
                    if (raw) throw Failure(line.number, "records without header are never scrambled");
                    const std::optional<int32_t> m = Number(line.words[3]);
                    const std::optional<int32_t> sd = Number(line.words[4]);
                    if (!m || !sd || *m < 0 || *m > 2)
                        throw Failure(line.number, "a mode of 0, 1 or 2 and a seed");
                    mode = static_cast<DWORD>(*m);
                    seed = static_cast<DWORD>(*sd);
                }
                // Bytes of fields without a default stay zero in each record.
                blank.assign(recordSize, '\0');
                continue;
            }
            if (!recordSize) throw Failure(line.number, "\"" + key + "\" before \"table\"");
            if (!assignment && key == "field") {
                // The first record has already copied the blank, so a later field or default would
                // not reach it.
                if (inRecord || !out.empty()) throw Failure(line.number, "a field after the first record");
                if (line.words.size() != 3 && line.words.size() != 4)
                    throw Failure(line.number, "\"field\" takes a name, a type and an optional default");
                TableField field;
                field.name = line.words[1];
                for (const TableField& f : fields)
                    if (f.name == field.name)
                        throw Failure(line.number, "a second field \"" + field.name + "\"");
                if (!ParseFieldType(line.words[2], field))
                    throw Failure(line.number, "unknown type \"" + line.words[2] + "\"");
                field.offset = laidOut;
                laidOut += field.width * field.count;
                // Checked before the default is written, so PutFieldValue cannot write beyond the
                // blank record.
                if (laidOut > recordSize)
                    throw Failure(line.number,
                                  "the fields pass the record size " + std::to_string(recordSize));
                if (line.words.size() == 4) {
                    field.fallback = line.words[3];
                    // The default is a single value that goes into each element of an array:
                    // "u8[3] 7" gives 7 7 7. A text is written once as a whole. A bad default is
                    // reported at the line of its field.
                    for (size_t i = 0; i < (field.kind == 't' ? 1 : field.count); ++i)
                        PutFieldValue(line.number, field, i, field.fallback, blank);
                }
                fields.push_back(field);
                continue;
            }
            // After "record" the assignments start at word 1. On a continuation line the first
            // word is itself an assignment, so they start at 0.
            size_t first = 0;
            if (!assignment) {
                if (key != "record") throw Failure(line.number, "unknown statement \"" + key + "\"");
                // Tested when a record starts, as more fields may still follow until then. It
                // forces the declared fields to account for each byte of the record.
                if (laidOut != recordSize)
                    throw Failure(line.number, "the fields fill " + std::to_string(laidOut) + " of " +
                                                   std::to_string(recordSize) + " bytes");
                // Saves the previous record before the blank overwrites it.
                finish();
                record = blank;
                inRecord = true;
                first = 1;
            } else if (!inRecord) {
                throw Failure(line.number, "\"" + key + "\" before the first \"record\"");
            }
            for (size_t i = first; i < line.words.size(); ++i) {
                const std::string& word = line.words[i];
                // The first "=" separates name and value, so a value may contain further ones.
                const size_t equals = word.find('=');
                if (line.quoted[i] || equals == std::string::npos)
                    throw Failure(line.number, "not NAME=VALUE: " + word);
                const std::string name = word.substr(0, equals);
                // Field names are compared exactly. A field assigned twice in a record is simply
                // written again and keeps the last value, except that a shorter array list changes
                // only its first elements.
                const auto it = std::find_if(fields.begin(), fields.end(),
                                             [&](const TableField& f) { return f.name == name; });
                if (it == fields.end()) throw Failure(line.number, "no field \"" + name + "\"");
                PutField(line.number, *it, word.substr(equals + 1), record);
            }
        }
        finish();
        if (!recordSize) return {false, {}, "no \"table\""};
        // Repeats the check made at "record" for a source that has fields but no records.
        if (laidOut != recordSize)
            return {false,
                    {},
                    "the fields fill " + std::to_string(laidOut) + " of " + std::to_string(recordSize) +
                        " bytes"};
        std::vector<BYTE> bytes;
        if (raw) {
            bytes = Fixture::RecordBytes(std::vector<BYTE>(out.begin(), out.end()));
            // Just the raw form is refused for lack of records. A kdb table without records goes
            // on to the writer.
            if (bytes.empty()) return {false, {}, "no records"};
        } else {
            // Whole records alone are ever added to out, so its size is a multiple of recordSize.
            bytes = Fixture::KdbImage(out.data(), out.size(), static_cast<DWORD>(recordSize), mode, seed);
        }
        return {true, std::string(bytes.begin(), bytes.end()), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

// Each "entry" opens a list and the commands after it belong to it, one a line. The type of a
// parameter follows from how it is written, as no table of expected types is consulted.
Output Kcc(const std::string& source) {
    static const std::map<std::string, int16_t> codes = {
        {"nop", 0},  {"text", 1},  {"label", 2},      {"jump", 3},      {"begin", 20},
        {"end", 21}, {"wait", 40}, {"waitclock", 41}, {"waitidle", 60}, {"marker", 70}};
    try {
        Fixture::KccWriter w;
        for (const QuotedLine& line : SplitQuoted(source)) {
            if (line.words.empty()) continue;
            const std::string& key = line.words[0];
            if (key == "entry" && !line.quoted[0]) {
                if (line.words.size() != 2) throw Failure(line.number, "\"entry\" takes one name");
                std::string name;
                if (!Fixture::ToGbk(line.words[1], name))
                    throw Failure(line.number, "not in code page 936: " + line.words[1]);
                // Names are compared after conversion, in the form in which the writer stores
                // them, while the message shows the word from the source.
                for (const Fixture::KccEntrySpec& e : w.entries)
                    if (e.name == name)
                        throw Failure(line.number, "a second entry \"" + line.words[1] + "\"");
                w.AddEntry(name);
                continue;
            }
            if (w.entries.empty()) throw Failure(line.number, "a command before the first \"entry\"");
            int16_t code = 0;
            // A name from the table is tried first, then a number, so a command without a name can
            // still be given as "99". A quoted first word is neither and ends as an unknown
            // command.
            if (const auto it = codes.find(key); it != codes.end() && !line.quoted[0]) {
                code = it->second;
            } else if (const std::optional<int32_t> n = line.quoted[0] ? std::nullopt : Number(key)) {
                if (*n < INT16_MIN || *n > INT16_MAX) throw Failure(line.number, "out of range: " + key);
                code = static_cast<int16_t>(*n);
            } else {
                throw Failure(line.number, "unknown command \"" + key + "\"");
            }
            std::vector<Fixture::KccParam> params;
            for (size_t i = 1; i < line.words.size(); ++i) {
                const std::string& word = line.words[i];
                // Quotes force a text: "5" in quotes is stored as a string, while a bare 5 is an
                // integer.
                if (!line.quoted[i]) {
                    // Integers are tried first, so 1 becomes an integer and 1.0 a float. The
                    // spelling matters because the two are stored as different parameter types.
                    if (const std::optional<int32_t> n = Number(word)) {
                        params.push_back(Fixture::KccParam::Int(*n));
                        continue;
                    }
                    // A point, an e or "nan" makes a word a candidate for a float. A word like
                    // body.png gets this far too, but FloatNumber refuses it and it goes on as
                    // text.
                    if (word.find_first_of(".eE") != std::string::npos || word == "nan")
                        if (const std::optional<float> f = FloatNumber(word)) {
                            params.push_back(Fixture::KccParam::Float(*f));
                            continue;
                        }
                }
                std::string text;
                if (!Fixture::ToGbk(word, text)) throw Failure(line.number, "not in code page 936: " + word);
                params.push_back(Fixture::KccParam::String(text));
            }
            w.AddCommand(code, std::move(params));
        }
        if (w.entries.empty()) return {false, {}, "no \"entry\""};
        const std::vector<BYTE> bytes = w.Build();
        return {true, std::string(bytes.begin(), bytes.end()), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

// Reads the whole source first and converts the cells afterwards, because the cell layout depends
// on all columns, including those declared after a grid.
Output Board(const std::string& source) {
    // The order of the type numbers matters below: up to 1 takes one byte, 2 and 3 take two, and
    // the rest take four.
    static const std::map<std::string, DWORD> types = {{"i8", 0},  {"u8", 1},   {"i16", 2}, {"u16", 3},
                                                       {"i32", 4}, {"i32b", 5}, {"f32", 6}};
    try {
        Fixture::BoardFile board;
        // Emptied so that a source without a "model" or "mesh" line is noticed at the end instead
        // of passing with values the structure may start with.
        board.fieldModel.clear();
        board.boardMesh.clear();
        // Cells are kept as words until the end, when the type of their column tells how to read
        // them.
        struct Grid {
            DWORD id;
            std::vector<std::vector<std::string>> rows;
            int line;
        };
        std::vector<Grid> grids;
        // The grid whose rows are being read, or null. It points into the vector, so it must not
        // outlive a push_back.
        Grid* open = nullptr;
        std::vector<int> columnLines;
        auto name = [](const Line& line, std::string& field) {
            if (line.words.size() != 2)
                throw Failure(line.number, "\"" + line.words[0] + "\" takes one name");
            field = Converted(line, line.words[1]);
        };
        for (const Line& line : SplitLines(source)) {
            if (line.words.empty()) continue;
            const std::string& key = line.words[0];
            // A line that starts with a number is a row only while a grid is open. Otherwise it
            // falls through and is refused as an unknown statement.
            if (open && Number(key).has_value()) {
                open->rows.push_back(line.words);
                continue;
            }
            // Any keyword ends the open grid, and this also drops the pointer before another grid
            // can be added.
            open = nullptr;
            if (key == "model") {
                name(line, board.fieldModel);
            } else if (key == "mesh") {
                name(line, board.boardMesh);
            } else if (key == "cellsize") {
                if (line.words.size() != 4) throw Failure(line.number, "\"cellsize\" takes 3 numbers");
                for (int i = 0; i < 3; ++i) {
                    const std::optional<float> f = FloatNumber(line.words[1 + i]);
                    // Written as a negated comparison so that NaN is refused along with zero and
                    // negative sizes.
                    if (!f || !(*f > 0)) throw Failure(line.number, "not a size: " + line.words[1 + i]);
                    board.cellSize[i] = *f;
                }
            } else if (key == "origin") {
                const std::vector<int32_t> n = Numbers(line, 1, 2);
                board.originColumn = n[0];
                board.originRow = n[1];
            } else if (key == "header") {
                board.header = static_cast<DWORD>(Numbers(line, 1, 1)[0]);
            } else if (key == "spare") {
                board.spare = static_cast<DWORD>(Numbers(line, 1, 1)[0]);
            } else if (key == "column") {
                if (line.words.size() != 3 || !types.count(line.words[1]))
                    throw Failure(line.number,
                                  "\"column\" takes a type (i8 u8 i16 u16 i32 i32b f32) and an id");
                const DWORD id = static_cast<DWORD>(Numbers(line, 2, 1)[0]);
                // The id links a grid to its column, so a repeated one would make that link
                // ambiguous.
                for (const Fixture::BoardColumnSpec& c : board.columns)
                    if (c.id == id) throw Failure(line.number, "a second column " + line.words[2]);
                board.columns.push_back({types.at(line.words[1]), id});
                columnLines.push_back(line.number);
            } else if (key == "grid") {
                const DWORD id = static_cast<DWORD>(Numbers(line, 1, 1)[0]);
                // A column has to be declared above its grid. The reverse is allowed: a column may
                // go without a grid.
                if (std::none_of(board.columns.begin(), board.columns.end(),
                                 [&](const Fixture::BoardColumnSpec& c) { return c.id == id; }))
                    throw Failure(line.number, "no column " + line.words[1]);
                for (const Grid& g : grids)
                    if (g.id == id) throw Failure(line.number, "a second grid " + line.words[1]);
                grids.push_back({id, {}, line.number});
                // Taken after the push_back, which may have moved the grids.
                open = &grids.back();
            } else {
                throw Failure(line.number, "unknown statement \"" + key + "\"");
            }
        }
        if (board.fieldModel.empty() || board.boardMesh.empty())
            return {false, {}, "the board needs a \"model\" and a \"mesh\""};
        if (grids.empty()) return {false, {}, "no \"grid\""};
        // The first grid in the source sets the size of the board, and the others have to match
        // it.
        const size_t height = grids[0].rows.size();
        const size_t width = height ? grids[0].rows[0].size() : 0;
        // Covers a "grid" line with no rows after it. A row always has at least the number that
        // made it one.
        if (!width) throw Failure(grids[0].line, "a grid without cells");
        // Once this loop has passed, rows[z][x] is valid for each grid, which the conversion below
        // relies on.
        for (const Grid& g : grids) {
            if (g.rows.size() != height)
                throw Failure(g.line, "the grid has " + std::to_string(g.rows.size()) + " rows, not " +
                                          std::to_string(height));
            for (size_t z = 0; z < height; ++z)
                if (g.rows[z].size() != width)
                    throw Failure(g.line + 1 + static_cast<int>(z),
                                  "a row of " + std::to_string(g.rows[z].size()) + " cells, not " +
                                      std::to_string(width));
        }
        // The sum for one cell: u8, i16 and f32 give 1 + 2 + 4 = 7.
        DWORD bytesPerCell = 0;
        for (const Fixture::BoardColumnSpec& c : board.columns)
            bytesPerCell += c.type <= 1 ? 1 : c.type <= 3 ? 2 : 4;
        board.bytesPerCell = bytesPerCell;
        board.width = static_cast<DWORD>(width);
        board.height = static_cast<DWORD>(height);
        // Cells are written row by row, and within a cell the columns come in the order of their
        // declaration, whatever the order of the grids.
        for (size_t z = 0; z < height; ++z)
            for (size_t x = 0; x < width; ++x)
                for (const Fixture::BoardColumnSpec& c : board.columns) {
                    const auto g =
                        std::find_if(grids.begin(), grids.end(), [&](const Grid& g) { return g.id == c.id; });
                    // A column without a grid is filled with zeros. Leaving it out would make the
                    // cells shorter than bytesPerCell and shift all that follows.
                    if (g == grids.end()) {
                        Fixture::PutBoardValue(board.cells, c.type, 0);
                        continue;
                    }
                    const std::string& word = g->rows[z][x];
                    const int lineNumber = g->line + 1 + static_cast<int>(z);
                    if (c.type == 6) {
                        const std::optional<float> f = FloatNumber(word);
                        if (!f) throw Failure(lineNumber, "not a number: " + word);
                        Fixture::PutBoardFloat(board.cells, *f);
                        continue;
                    }
                    const std::optional<int32_t> n = Number(word);
                    if (!n) throw Failure(lineNumber, "not a number: " + word);
                    // Bits of the column type, not the board's width, which this name hides inside
                    // the loop.
                    const int width = c.type <= 1 ? 8 : c.type <= 3 ? 16 : 32;
                    const bool isSigned = c.type == 0 || c.type == 2;
                    // For u8 the range is 0 to 255, so 256 is refused, and for i16 it is -32768 to
                    // 32767. Both 32-bit types take any value that Number can return.
                    const int64_t low = width == 32 ? INT32_MIN : isSigned ? -(int64_t(1) << (width - 1)) : 0;
                    const int64_t high = width == 32 ? INT32_MAX
                                         : isSigned  ? (int64_t(1) << (width - 1)) - 1
                                                     : (int64_t(1) << width) - 1;
                    if (*n < low || *n > high) throw Failure(lineNumber, "out of range: " + word);
                    Fixture::PutBoardValue(board.cells, c.type, *n);
                }
        const std::vector<BYTE> bytes = Fixture::BoardImage(board);
        return {true, std::string(bytes.begin(), bytes.end()), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

} // namespace DataTool
