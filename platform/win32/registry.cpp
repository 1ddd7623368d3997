#include "platform/win32/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/win32/folders.h"

namespace {

constexpr const char* kHeader = "Quorin Registry Settings 1.00";
constexpr const char* kFileName = "settings.reg";
// Beside the settings file: the one temporary file every write reuses, and the
// copy of a file that could not be read whole, kept before a write replaces it.
constexpr const char* kTempSuffix = ".~tmp";
constexpr const char* kBadSuffix = ".bad";
// A real settings file is a few kilobytes; anything this large is not ours.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct Value {
    std::string name; // as first written
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;          // full path under HKEY_CURRENT_USER, as first written; "" for the root
    std::vector<Value> values; // in the order first written, as the file keeps them
    // Folded name -> place in values: a file of many names reads in time
    // that grows with its size.
    std::unordered_map<std::string, size_t> index;

    Value* Find(const std::string& folded) {
        auto it = index.find(folded);
        return it == index.end() ? nullptr : &values[it->second];
    }
    void Add(std::string folded, Value value) {
        index.emplace(std::move(folded), values.size());
        values.push_back(std::move(value));
    }
};

using Keys = std::map<std::string, Key>; // by folded path; "" is the root

struct Store {
    std::string overridePath;
    bool loaded = false;
    std::string file;
    bool readOnly = false; // the file exists but could not be read: never overwrite it
    std::string problem;
    Keys keys;
    // The file as this copy last read or wrote it (none: there was no file).
    // Another copy's write shows as a difference, taken in before ours.
    std::optional<std::string> disk;
    std::map<ULONG_PTR, std::string> handles;
    ULONG_PTR nextHandle = 0x10000;
};

std::mutex g_lock;

Store& S() {
    static Store s;
    return s;
}

// Upper-cases ASCII letters only; the second byte of a double-byte character
// (code page 936) is kept as it is, so distinct characters never fold together.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool HasControlBytes(std::string_view s) {
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Splits a key path into its names. A trailing backslash is allowed; empty
// names, control bytes and over-long names are not.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty()) return true;
    if (path.back() == '\\') path.remove_suffix(1);
    size_t i = 0;
    while (true) {
        size_t j = path.find('\\', i);
        std::string_view part = path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        if (part.empty() || part.size() > kMaxKeyNameLength || HasControlBytes(part)) return false;
        parts.emplace_back(part);
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return true;
}

std::string JoinPath(const std::string& base, const std::string& name) {
    return base.empty() ? name : base + "\\" + name;
}

// Creates the key, from the root, and every missing parent; 'created' tells
// whether any was new.
Key& MakeKey(Keys& keys, const std::vector<std::string>& parts, bool* created) {
    Key* key = &keys[""];
    std::string folded;
    for (const std::string& part : parts) {
        std::string display = JoinPath(key->path, part);
        folded = JoinPath(folded, Fold(part));
        auto it = keys.find(folded);
        if (it == keys.end()) {
            it = keys.emplace(folded, Key{display, {}, {}}).first;
            if (created) *created = true;
        }
        key = &it->second;
    }
    return *key;
}

void SetValue(Key& key, std::string_view name, DWORD type, std::vector<BYTE> data) {
    std::string folded = Fold(name);
    if (Value* v = key.Find(folded)) {
        v->type = type;
        v->data = std::move(data);
        return;
    }
    key.Add(std::move(folded), Value{std::string(name), type, std::move(data)});
}

// ---- The file: reading --------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads a quoted text with the escapes \\ and \" starting at s[pos] == '"';
// pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            if (pos >= s.size()) return false;
            char e = s[pos++];
            if (e != '\\' && e != '"') return false;
            out += e;
        } else {
            out += c;
        }
    }
    return false;
}

bool ParseHexBytes(std::string_view s, std::vector<BYTE>& out) {
    out.clear();
    if (s.empty()) return true;
    size_t pos = 0;
    while (true) {
        if (pos + 2 > s.size()) return false;
        int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
        pos += 2;
        if (pos == s.size()) return true;
        if (s[pos] != ',') return false;
        ++pos;
    }
}

class Parser {
  public:
    explicit Parser(Keys& k) : keys(k) {}

    void Run(std::string_view text) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 1;
        }
        size_t i = 0;
        if (!lines.empty()) {
            if (Trim(lines[0]) == kHeader)
                i = 1;
            else if (!Trim(lines[0]).empty())
                missingHeader = true;
        }
        while (i < lines.size())
            i = Line(i);
    }

    std::string Problem(const std::string& file) const {
        std::string text;
        if (missingHeader) text = file + ": the first line is not \"" + kHeader + "\"";
        if (badLines > 0) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%d unreadable line%s skipped (the first is line %zu)", badLines,
                          badLines == 1 ? "" : "s", firstBad);
            text += text.empty() ? file + ": " : "; ";
            text += buf;
        }
        return text;
    }

  private:
    void Bad(size_t index) {
        if (badLines++ == 0) firstBad = index + 1;
    }

    // Handles the line at 'index' (and its continuation lines); returns the next line's index.
    size_t Line(size_t index) {
        std::string_view line = Trim(lines[index]);
        size_t next = index + 1;
        if (line.empty() || line[0] == ';') return next;
        if (line[0] == '[') {
            current = nullptr;
            std::vector<std::string> parts;
            if (line.size() < 3 || line.back() != ']' || line[1] == '-' ||
                !SplitKeyPath(line.substr(1, line.size() - 2), parts) || parts.empty()) {
                Bad(index);
                return next;
            }
            current = &MakeKey(keys, parts, nullptr);
            return next;
        }
        // A value; hex lists may go on over lines that end with a backslash.
        std::string joined(line);
        size_t dataAt = DataStart(line);
        if (dataAt != std::string_view::npos && line.substr(dataAt, 3) == "hex") {
            while (!joined.empty() && joined.back() == '\\') {
                joined.pop_back();
                if (next >= lines.size()) {
                    Bad(index);
                    return next;
                }
                joined += Trim(lines[next++]);
            }
        }
        if (!current || !ParseValue(joined)) Bad(index);
        return next;
    }

    // Where the data of a value line begins (after "name"= or @=), or npos.
    static size_t DataStart(std::string_view s) {
        size_t pos = 0;
        std::string name;
        if (s[0] == '@')
            pos = 1;
        else if (!ParseQuoted(s, pos, name))
            return std::string_view::npos;
        if (pos >= s.size() || s[pos] != '=') return std::string_view::npos;
        return pos + 1;
    }

    bool ParseValue(std::string_view s) {
        std::string name;
        size_t pos = 0;
        if (s[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(s, pos, name) || name.size() > kMaxValueNameLength || HasControlBytes(name)) {
            return false;
        }
        if (pos >= s.size() || s[pos] != '=') return false;
        std::string_view data = s.substr(pos + 1);
        std::vector<BYTE> bytes;
        DWORD type = REG_NONE;
        if (!data.empty() && data[0] == '"') {
            std::string text;
            size_t p = 0;
            if (!ParseQuoted(data, p, text) || p != data.size()) return false;
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
            type = REG_SZ;
        } else if (data.substr(0, 6) == "dword:") {
            std::string_view digits = data.substr(6);
            if (digits.size() != 8) return false;
            DWORD v = 0;
            for (char c : digits) {
                int d = HexDigit(c);
                if (d < 0) return false;
                v = v * 16 + static_cast<DWORD>(d);
            }
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<BYTE>(v >> (8 * b)));
            type = REG_DWORD;
        } else if (data.substr(0, 4) == "hex:") {
            if (!ParseHexBytes(data.substr(4), bytes)) return false;
            type = REG_BINARY;
        } else if (data.substr(0, 4) == "hex(") {
            size_t close = data.find("):");
            if (close == std::string_view::npos || close < 5 || close > 12) return false;
            DWORD t = 0;
            for (char c : data.substr(4, close - 4)) {
                int d = HexDigit(c);
                if (d < 0) return false;
                t = t * 16 + static_cast<DWORD>(d);
            }
            if (!ParseHexBytes(data.substr(close + 2), bytes)) return false;
            type = t;
        } else {
            return false;
        }
        SetValue(*current, name, type, std::move(bytes));
        return true;
    }

    Keys& keys;
    std::vector<std::string_view> lines;
    Key* current = nullptr;
    bool missingHeader = false;
    int badLines = 0;
    size_t firstBad = 0;
};

std::string DefaultFile() {
    return Plat_UserConfigFolder() + kFileName;
}

std::string FolderOf(const std::string& file) {
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
}

// Writes bytes to a file, replacing it, and with 'flush' makes them durable;
// 0 or the errno.
int WriteWhole(const std::string& path, std::string_view bytes, bool flush) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = 0;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!err && flush && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    return err;
}

// Copies of the program that write at once share the one temporary name, so
// they take turns under an exclusive lock on the settings folder: unlike the
// files in it, the folder is never renamed, and whoever waits for it waits
// for the lock every other writer takes. Returns the folder's descriptor
// (closing it unlocks), or -1 with errno.
int LockFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}

// A write cut short by a kill leaves the temporary file behind. Writers use
// it only under the folder's lock, so under the lock it is a leftover.
void TidyTemporary(const std::string& file) {
    const std::string temp = file + kTempSuffix;
    struct stat st;
    if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int lock = LockFolder(FolderOf(file));
    if (lock < 0) return;
    unlink(temp.c_str());
    close(lock);
}

enum class ReadResult { Read, Absent, Failed };

// Reads the settings file whole; on failure, 'failure' says why.
ReadResult ReadSettingsFile(const std::string& file, std::string& text, std::string& failure) {
    text.clear();
    failure.clear();
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Absent;
        failure = std::strerror(errno);
        return ReadResult::Failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        failure = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        failure = "not a file";
    else if (st.st_size > kMaxFileSize)
        failure = "too large";
    if (failure.empty()) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure = std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got); // a file that shrank while read: keep what arrived
    }
    close(fd);
    return failure.empty() ? ReadResult::Read : ReadResult::Failed;
}

// Fills keys from the file's text; returns what was wrong with it, or "".
// The next write keeps only what could be read, so a file with unreadable
// lines is kept as it was beside the settings.
std::string ParseFile(const std::string& file, const std::string& text, Keys& keys) {
    keys.clear();
    keys.emplace("", Key{});
    Parser parser(keys);
    parser.Run(text);
    std::string problem = parser.Problem(file);
    if (!problem.empty()) {
        const std::string bad = file + kBadSuffix;
        const int err = WriteWhole(bad, text, false);
        if (err == 0)
            problem += "; the file as it was is kept as " + bad;
        else
            problem += "; it could not be kept as " + bad + " (" + std::strerror(err) + ")";
    }
    return problem;
}

void EnsureLoaded(Store& s) {
    if (s.loaded) return;
    s.loaded = true;
    s.file = s.overridePath.empty() ? DefaultFile() : s.overridePath;
    s.keys.clear();
    s.keys.emplace("", Key{});
    s.readOnly = false;
    s.disk.reset();
    TidyTemporary(s.file);

    std::string text, failure;
    switch (ReadSettingsFile(s.file, text, failure)) {
    case ReadResult::Absent:
        return; // no settings yet
    case ReadResult::Failed:
        s.problem = s.file + ": cannot be read (" + failure + "); settings will not be saved";
        s.readOnly = true;
        return;
    case ReadResult::Read:
        break;
    }
    s.problem = ParseFile(s.file, text, s.keys);
    s.disk = std::move(text);
}

// ---- The file: writing --------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i) out += ',';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

// A text keeps its quoted form only when it reads back byte for byte.
bool IsPlainText(const Value& v) {
    if (v.data.empty() || v.data.back() != 0) return false;
    for (size_t i = 0; i + 1 < v.data.size(); ++i)
        if (v.data[i] < 0x20 || v.data[i] == 0x7F) return false;
    return true;
}

std::string Serialize(const Keys& keys) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [folded, key] : keys) {
        if (folded.empty()) continue;
        out += "\n[" + key.path + "]\n";
        for (const Value& v : key.values) {
            if (v.name.empty())
                out += '@';
            else
                AppendQuoted(out, v.name);
            out += '=';
            if (v.type == REG_SZ && IsPlainText(v)) {
                AppendQuoted(
                    out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                char buf[16];
                DWORD d = static_cast<DWORD>(v.data[0]) | static_cast<DWORD>(v.data[1]) << 8 |
                          static_cast<DWORD>(v.data[2]) << 16 | static_cast<DWORD>(v.data[3]) << 24;
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                out += buf;
            } else {
                if (v.type == REG_BINARY) {
                    out += "hex:";
                } else {
                    char buf[24];
                    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                    out += buf;
                }
                AppendHex(out, v.data);
            }
            out += '\n';
        }
    }
    return out;
}

LONG ErrorFromErrno(int e) {
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    default:
        return ERROR_WRITE_FAULT;
    }
}

// Changes the settings as one write. Under the folder's lock, what another
// copy of the program wrote since this one last read or wrote the file is
// taken in first, so a write changes only what it sets and keeps every
// other copy's values. 'change' edits the keys and says whether it changed
// anything; when it did not, nothing is written. The file is written whole
// to the temporary file, flushed and renamed over the old one. On failure
// the store is as it was.
LONG Write(Store& s, const std::function<bool(Keys&)>& change) {
    if (s.readOnly) return ERROR_ACCESS_DENIED;
    const std::string folder = FolderOf(s.file);
    if (s.file.find('/') != std::string::npos) Plat_MakeFolders(folder);
    const int lock = LockFolder(folder);
    if (lock < 0) return ErrorFromErrno(errno);

    std::string onDisk, failure;
    const ReadResult read = ReadSettingsFile(s.file, onDisk, failure);
    if (read == ReadResult::Failed) {
        close(lock);
        s.problem = s.file + ": cannot be read (" + failure + "); a change was not saved";
        return ERROR_ACCESS_DENIED;
    }
    Keys keys;
    std::optional<std::string> disk = s.disk;
    // A file that is gone keeps this copy's settings: it writes them anew.
    if (read == ReadResult::Read && (!s.disk || onDisk != *s.disk)) {
        const std::string problem = ParseFile(s.file, onDisk, keys);
        if (!problem.empty()) s.problem = problem;
        disk = std::move(onDisk);
    } else {
        keys = s.keys;
    }

    int err = 0;
    if (change(keys)) {
        std::string text = Serialize(keys);
        const std::string temp = s.file + kTempSuffix;
        err = WriteWhole(temp, text, true);
        if (!err && rename(temp.c_str(), s.file.c_str()) != 0) err = errno;
        if (err)
            unlink(temp.c_str());
        else
            fsync(lock); // makes the rename itself durable
        disk = std::move(text);
    }
    close(lock);
    if (err) return ErrorFromErrno(err);
    s.keys = std::move(keys);
    s.disk = std::move(disk);
    return ERROR_SUCCESS;
}

// ---- Handles ------------------------------------------------------------------

const std::string* KeyOfHandle(Store& s, HKEY key) {
    static const std::string root;
    if (key == HKEY_CURRENT_USER) return &root;
    auto it = s.handles.find(reinterpret_cast<ULONG_PTR>(key));
    return it == s.handles.end() ? nullptr : &it->second;
}

HKEY NewHandle(Store& s, const std::string& folded) {
    ULONG_PTR id = s.nextHandle++;
    s.handles.emplace(id, folded);
    return reinterpret_cast<HKEY>(id);
}

std::string FoldedPath(const std::string& base, const std::vector<std::string>& parts) {
    std::string folded = base;
    for (const std::string& p : parts)
        folded = JoinPath(folded, Fold(p));
    return folded;
}

// The names of a key from the root, as first written.
bool FullPath(const Store& s, const std::string& folded, std::vector<std::string>& parts) {
    auto it = s.keys.find(folded);
    return it != s.keys.end() && SplitKeyPath(it->second.path, parts);
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    EnsureLoaded(s);
    const std::string* base = KeyOfHandle(s, key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey ? subKey : "", parts)) return ERROR_FILE_NOT_FOUND;
    std::string folded = FoldedPath(*base, parts);
    if (!s.keys.count(folded)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(s, folded);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     HKEY* result, LPDWORD disposition) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    EnsureLoaded(s);
    const std::string* base = KeyOfHandle(s, key);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey ? subKey : "", parts)) return ERROR_INVALID_PARAMETER;
    const std::string folded = FoldedPath(*base, parts);
    bool created = false;
    if (!s.keys.count(folded)) {
        std::vector<std::string> full;
        if (!FullPath(s, *base, full)) return ERROR_FILE_NOT_FOUND;
        full.insert(full.end(), parts.begin(), parts.end());
        // Another copy may have made it since: then nothing is written.
        const LONG rc = Write(s, [&](Keys& keys) {
            MakeKey(keys, full, &created);
            return created;
        });
        if (rc != ERROR_SUCCESS) return rc;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(s, folded);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded(s);
    const std::string* path = KeyOfHandle(s, key);
    if (!path) return ERROR_INVALID_HANDLE;
    auto it = s.keys.find(*path);
    if (it == s.keys.end()) return ERROR_FILE_NOT_FOUND;
    const Value* v = it->second.Find(Fold(valueName ? valueName : ""));
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    DWORD stored = static_cast<DWORD>(v->data.size());
    if (data) {
        if (*size < stored) {
            *size = stored;
            return ERROR_MORE_DATA;
        }
        if (stored) std::memcpy(data, v->data.data(), stored);
    }
    if (size) *size = stored;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    if (reserved != 0 || (!data && size != 0)) return ERROR_INVALID_PARAMETER;
    std::string_view name = valueName ? valueName : "";
    if (name.size() > kMaxValueNameLength || HasControlBytes(name)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded(s);
    const std::string* path = KeyOfHandle(s, key);
    if (!path) return ERROR_INVALID_HANDLE;
    std::vector<std::string> full;
    if (!FullPath(s, *path, full)) return ERROR_FILE_NOT_FOUND;
    const std::vector<BYTE> bytes(data, data + size);
    return Write(s, [&](Keys& keys) {
        SetValue(MakeKey(keys, full, nullptr), name, type, bytes);
        return true;
    });
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return S().handles.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void Plat_RegistryUseFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    ULONG_PTR nextHandle = s.nextHandle; // stale handles must never match new ones
    s = Store{};
    s.overridePath = path;
    s.nextHandle = nextHandle;
}

std::string Plat_RegistryFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    EnsureLoaded(s);
    return s.file;
}

std::string Plat_RegistryTakeLoadProblem() {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& s = S();
    EnsureLoaded(s);
    std::string problem;
    problem.swap(s.problem);
    return problem;
}
