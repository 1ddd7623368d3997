// datatool: the sample game's build tool. Sub-commands:
//   datatool pack FOLDER OUTPUT [FILE...]
//                                    every file under FOLDER (or only the FILEs,
//                                    which lie in it) into one PAK0 pack
//   datatool layout SOURCE OUTPUT    title layout text -> 244-byte records
//   datatool records SOURCE OUTPUT   one text a line -> 64-byte records
//   datatool kga SOURCE OUTPUT       animation description -> KGA file
//   datatool bytes SOURCE OUTPUT     byte list -> raw bytes
//   datatool table SOURCE OUTPUT     record table text -> KDB2 table or bare records
//   datatool kcc SOURCE OUTPUT       anime file text -> KCC command container
//   datatool board SOURCE OUTPUT     board text -> board data (BMD)
// tools/SourceTexts.h describes the text forms. Outputs are written through a
// temporary file and a rename, so a failed run never leaves half a file.
// Exit status 0 on success, 1 with a message on standard error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/PackWriter.h"
#include "tools/SourceTexts.h"

namespace {

namespace fs = std::filesystem;

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".~tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::fprintf(stderr, "datatool: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "datatool: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Files in name order, so that the same files always give the same pack.
int Pack(const std::string& folder, const std::string& output, std::vector<fs::path> files) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "datatool: no folder %s\n", folder.c_str());
        return 1;
    }
    if (files.empty()) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
        if (ec) {
            std::fprintf(stderr, "datatool: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    PackWriter writer;
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, folder, ec).generic_string();
        if (ec || relative.empty() || relative.starts_with("..")) {
            std::fprintf(stderr, "datatool: %s is not in %s\n", file.c_str(), folder.c_str());
            return 1;
        }
        std::string bytes;
        if (!ReadFile(file.string(), bytes)) {
            std::fprintf(stderr, "datatool: cannot read %s\n", file.c_str());
            return 1;
        }
        writer.Add(relative, bytes);
    }
    return WriteFile(output, writer.Build()) ? 0 : 1;
}

int Convert(const std::string& command, const std::string& source, const std::string& output) {
    std::string text;
    if (!ReadFile(source, text)) {
        std::fprintf(stderr, "datatool: cannot read %s\n", source.c_str());
        return 1;
    }
    DataTool::Output out;
    if (command == "layout")
        out = DataTool::Layout(text);
    else if (command == "records")
        out = DataTool::Records(text);
    else if (command == "kga")
        out = DataTool::Kga(text);
    else if (command == "table")
        out = DataTool::Table(text);
    else if (command == "kcc")
        out = DataTool::Kcc(text);
    else if (command == "board")
        out = DataTool::Board(text);
    else
        out = DataTool::Bytes(text);
    if (!out.ok) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), out.error.c_str());
        return 1;
    }
    return WriteFile(output, out.bytes) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const bool pack = command == "pack" && argc >= 4;
    const bool known = command == "layout" || command == "records" || command == "kga" ||
                       command == "bytes" || command == "table" || command == "kcc" || command == "board";
    if (!pack && (argc != 4 || !known)) {
        std::fprintf(stderr, "usage: datatool pack FOLDER OUTPUT [FILE...]\n"
                             "       datatool layout|records|kga|bytes|table|kcc|board SOURCE OUTPUT\n");
        return 1;
    }
    if (pack) return Pack(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
    return Convert(command, argv[2], argv[3]);
}
