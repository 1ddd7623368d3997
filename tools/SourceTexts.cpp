#include "tools/SourceTexts.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <sstream>

#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"

namespace DataTool {

namespace {

struct Line {
    int number;
    std::string text;               // the whole line, without its end
    std::vector<std::string> words; // split at blanks, comment removed
    std::vector<size_t> starts;     // where each word starts in text
};

std::vector<Line> SplitLines(const std::string& source) {
    std::vector<Line> lines;
    std::istringstream in(source);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        Line line{number, text, {}, {}};
        const size_t comment = text.find('#');
        const size_t end = comment == std::string::npos ? text.size() : comment;
        size_t i = 0;
        while (i < end) {
            while (i < end && (text[i] == ' ' || text[i] == '\t'))
                ++i;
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

std::optional<int32_t> Number(const std::string& word) {
    int base = 10;
    size_t skip = 0;
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        skip = 1;
    }
    if (word.compare(skip, 2, "0x") == 0) {
        base = 16;
        skip += 2;
    }
    int64_t value = 0;
    const char* first = word.data() + skip;
    const char* last = word.data() + word.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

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

std::string Converted(const Line& line, const std::string& utf8) {
    std::string out;
    if (!Fixture::ToGbk(utf8, out)) throw Failure(line.number, "not in code page 936: " + utf8);
    return out;
}

// A text of a fixed field: converted, and short enough to keep its terminator.
std::string FieldText(const Line& line, const std::string& utf8, size_t field) {
    std::string out = Converted(line, utf8);
    if (out.size() >= field)
        throw Failure(line.number, "longer than " + std::to_string(field - 1) + " bytes: " + utf8);
    return out;
}

int16_t Short(const Line& line, int32_t value) {
    if (value < INT16_MIN || value > INT16_MAX)
        throw Failure(line.number, "out of range: " + std::to_string(value));
    return static_cast<int16_t>(value);
}

} // namespace

Output Layout(const std::string& source) {
    try {
        std::vector<Fixture::TitleLayoutRecord> records;
        bool maximumGiven = false;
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
            Fixture::TitleLayoutRecord& r = records.back();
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
        finish();
        if (records.empty()) return {false, {}, "no \"item\" in the layout"};
        return {true, Fixture::TitleLayout(records), {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

Output Records(const std::string& source, size_t recordSize) {
    try {
        std::string out;
        for (const Line& line : SplitLines(source)) {
            if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
            std::string record = FieldText(line, line.text, recordSize);
            record.resize(recordSize, '\0');
            out += record;
        }
        if (out.empty()) return {false, {}, "no records"};
        return {true, out, {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

Output Kga(const std::string& source) {
    try {
        Fixture::KgaWriter w("KGA4");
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
                Fixture::KgaImage image{FieldText(line, line.words[1], 252), 0};
                if (line.words.size() == 3) image.blend = Numbers(line, 2, 1)[0];
                w.images.push_back(image);
            } else if (key == "pages") {
                pages = Numbers(line, 1, 1)[0];
                if (pages < 1 || pages > 0xFFFF) throw Failure(line.number, "a page count of 1 or more");
            } else if (key == "piece") {
                if (line.words.size() != 9) throw Failure(line.number, "\"piece\" takes 8 values");
                int image = -1;
                if (const std::optional<int32_t> n = Number(line.words[2])) {
                    image = *n;
                } else {
                    const std::string name = Converted(line, line.words[2]);
                    for (size_t i = 0; i < w.images.size(); ++i)
                        if (w.images[i].name == name) image = static_cast<int>(i);
                }
                if (image < 0 || static_cast<size_t>(image) >= w.images.size())
                    throw Failure(line.number, "no image " + line.words[2]);
                std::vector<int32_t> n;
                for (size_t i : {1, 3, 4, 5, 6, 7, 8}) {
                    const std::optional<int32_t> v = Number(line.words[i]);
                    if (!v) throw Failure(line.number, "not a number: " + line.words[i]);
                    n.push_back(*v);
                }
                if (n[0] < 0 || n[0] > 0xFFFF) throw Failure(line.number, "no page " + line.words[1]);
                lastPage = std::max(lastPage, n[0]);
                w.pieces.push_back({static_cast<uint16_t>(image), static_cast<uint16_t>(n[0]),
                                    Short(line, n[1]), Short(line, n[2]), Short(line, n[3]),
                                    Short(line, n[4]), Short(line, n[5]), Short(line, n[6])});
            } else if (key == "point") {
                const std::vector<int32_t> n = Numbers(line, 1, 3);
                if (n[0] < 0 || n[0] > 0xFFFF) throw Failure(line.number, "no page " + line.words[1]);
                if (w.points.size() <= static_cast<size_t>(n[0])) w.points.resize(n[0] + 1);
                w.points[n[0]].push_back({Short(line, n[1]), Short(line, n[2])});
                lastPage = std::max(lastPage, n[0]);
            } else if (key == "anime") {
                if (line.words.size() < 2) throw Failure(line.number, "\"anime\" takes a name and a script");
                const std::string name = FieldText(line, line.words[1], 32);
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
        if (pages < 0) pages = lastPage + 1;
        if (pages < 1) return {false, {}, "no page: give \"pages\" or pieces"};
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
                if (!n || *n < 0 || *n > 255) throw Failure(line.number, "not a byte: " + word);
                out += static_cast<char>(*n);
            }
        if (out.empty()) return {false, {}, "no bytes"};
        return {true, out, {}};
    } catch (const Failure& f) {
        return f.ToOutput();
    }
}

} // namespace DataTool
