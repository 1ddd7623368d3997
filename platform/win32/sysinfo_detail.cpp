/*
 * Turns system text into answers: a locale name into a readable language, an os-release text into
 * a distribution name, and mountinfo text into drives. The functions open no files and keep no
 * state, so a result depends on the arguments alone. Mount data goes first through
 * Plat_ParseMountInfo, whose entries Plat_DriveMounts then filters. Plat_ClassifyMount judges one
 * mount at a time and needs the device's removable flag from its caller.
 */
#include "platform/win32/sysinfo_detail.h"

#include <cstring>
#include <set>

#include "platform/win32/sysinfo.h"

namespace {

struct NamePair {
    const char* code;
    const char* name;
};

// Codes match exactly and in lower case. Norwegian has three codes, so nb, nn and no give the same
// name.
const NamePair kLanguages[] = {
    {"ar", "Arabic"},     {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"cs", "Czech"},     {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},     {"en", "English"},    {"es", "Spanish"},   {"et", "Estonian"},
    {"fa", "Persian"},    {"fi", "Finnish"},   {"fr", "French"},     {"he", "Hebrew"},    {"hi", "Hindi"},
    {"hr", "Croatian"},   {"hu", "Hungarian"}, {"id", "Indonesian"}, {"is", "Icelandic"}, {"it", "Italian"},
    {"ja", "Japanese"},   {"ko", "Korean"},    {"lt", "Lithuanian"}, {"lv", "Latvian"},   {"ms", "Malay"},
    {"nb", "Norwegian"},  {"nl", "Dutch"},     {"nn", "Norwegian"},  {"no", "Norwegian"}, {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sk", "Slovak"},    {"sl", "Slovenian"},
    {"sr", "Serbian"},    {"sv", "Swedish"},   {"th", "Thai"},       {"tr", "Turkish"},   {"uk", "Ukrainian"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

// A territory without a row here still shows, as its bare code.
const NamePair kTerritories[] = {
    {"AE", "U.A.E."},
    {"AR", "Argentina"},
    {"AT", "Austria"},
    {"AU", "Australia"},
    {"BE", "Belgium"},
    {"BG", "Bulgaria"},
    {"BR", "Brazil"},
    {"CA", "Canada"},
    {"CH", "Switzerland"},
    {"CL", "Chile"},
    {"CN", "PRC"},
    {"CO", "Colombia"},
    {"CZ", "Czech Republic"},
    {"DE", "Germany"},
    {"DK", "Denmark"},
    {"EE", "Estonia"},
    {"EG", "Egypt"},
    {"ES", "Spain"},
    {"FI", "Finland"},
    {"FR", "France"},
    {"GB", "United Kingdom"},
    {"GR", "Greece"},
    {"HK", "Hong Kong S.A.R."},
    {"HR", "Croatia"},
    {"HU", "Hungary"},
    {"ID", "Indonesia"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IN", "India"},
    {"IR", "Iran"},
    {"IS", "Iceland"},
    {"IT", "Italy"},
    {"JP", "Japan"},
    {"KR", "Korea"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"LV", "Latvia"},
    {"MO", "Macao S.A.R."},
    {"MX", "Mexico"},
    {"MY", "Malaysia"},
    {"NL", "Netherlands"},
    {"NO", "Norway"},
    {"NZ", "New Zealand"},
    {"PH", "Philippines"},
    {"PL", "Poland"},
    {"PT", "Portugal"},
    {"RO", "Romania"},
    {"RS", "Serbia"},
    {"RU", "Russia"},
    {"SA", "Saudi Arabia"},
    {"SE", "Sweden"},
    {"SG", "Singapore"},
    {"SI", "Slovenia"},
    {"SK", "Slovakia"},
    {"TH", "Thailand"},
    {"TR", "Turkey"},
    {"TW", "Taiwan"},
    {"UA", "Ukraine"},
    {"US", "United States"},
    {"VN", "Vietnam"},
    {"ZA", "South Africa"},
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// update. A miss gives null, which must be tested before a std::string is built from it.
template <size_t N> const char* Lookup(const NamePair (&table)[N], const std::string& code) {
    for (const auto& p : table)
        if (code == p.code) return p.name;
    return nullptr;
}

// Filesystems served over a network.
const char* const kRemote[] = {"nfs", "nfs4", "cifs",      "smb3",  "smbfs", "9p",
                               "afs", "ceph", "glusterfs", "ncpfs", "davfs", "fuse.sshfs"};

// Kernel interfaces and read-only package images: never drives.
const char* const kPseudo[] = {
    "proc",        "sysfs",       "devtmpfs",        "devpts",   "tmpfs",     "ramfs",
    "cgroup",      "cgroup2",     "securityfs",      "debugfs",  "tracefs",   "pstore",
    "bpf",         "mqueue",      "hugetlbfs",       "configfs", "fusectl",   "autofs",
    "binfmt_misc", "efivarfs",    "rpc_pipefs",      "nsfs",     "selinuxfs", "overlay",
    "squashfs",    "fuse.portal", "fuse.gvfsd-fuse", "nfsd"};

// Whole names only: "fuse.sshfs" matches its entry, while plain "fuse" does not.
template <size_t N> bool InList(const char* const (&list)[N], const std::string& s) {
    for (const char* e : list)
        if (s == e) return true;
    return false;
}

// With position 0, rfind can match only at the very start, so the rest of the string is not
// searched.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// mountinfo writes blanks, tabs, new lines and backslashes as three octal digits.
std::string UnescapeOctal(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Three more characters must follow the backslash; a shorter tail is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char* d = s.c_str() + i + 1;
            // A first digit of at most 3 keeps the value within one byte: \377 is 255.
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' && d[2] <= '7') {
                // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
                out += static_cast<char>((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A run of blanks counts as one separator, so no field is ever empty.
std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks end the line with i equal to start, which must not add a field.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// An os-release value: bare, or in double quotes with backslash escapes, or in single quotes.
std::string OsReleaseValue(const std::string& raw) {
    std::string v = raw;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.pop_back();
    // Also guards the read of v[0] below.
    if (v.empty()) return v;
    char quote = v[0];
    if (quote != '"' && quote != '\'') return v;
    std::string out;
    for (size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        // Text after the closing quote is dropped. If the closing quote is absent, the value runs
        // to the end.
        if (c == quote) break;
        // The escaped character is fetched after the quote test, so \" adds a quote instead of
        // ending the value. In single quotes a backslash is an ordinary character.
        if (quote == '"' && c == '\\' && i + 1 < v.size()) c = v[++i];
        out += c;
    }
    return out;
}

} // namespace

std::string Plat_LanguageNameFromLocale(const std::string& locale) {
    // language[_territory][.codeset][@modifier]
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    // The code set is already cut off, so "C.UTF-8" arrives here as "C".
    if (name.empty() || name == "C" || name == "POSIX") return "Language Neutral";
    size_t bar = name.find('_');
    std::string language = name.substr(0, bar);
    // Without the npos test, bar + 1 would wrap to 0 and "de" would become its own territory,
    // giving "German (de)".
    std::string territory = bar == std::string::npos ? std::string() : name.substr(bar + 1);
    const char* languageName = Lookup(kLanguages, language);
    if (!languageName) return name;
    if (territory.empty()) return languageName;
    const char* territoryName = Lookup(kTerritories, territory);
    // An unlisted territory keeps its code: "en_ZW" gives "English (ZW)".
    return std::string(languageName) + " (" + (territoryName ? territoryName : territory) + ")";
}

std::string Plat_OsNameFromOsRelease(const std::string& text) {
    std::string pretty, name, version;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a new line.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Splits at the first '=', so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // Keys must match whole, which keeps VERSION_ID out of version. If a key repeats, its last
        // line wins.
        if (key == "PRETTY_NAME")
            pretty = OsReleaseValue(line.substr(eq + 1));
        else if (key == "NAME")
            name = OsReleaseValue(line.substr(eq + 1));
        else if (key == "VERSION")
            version = OsReleaseValue(line.substr(eq + 1));
    }
    if (!pretty.empty()) return pretty;
    if (!name.empty() && !version.empty()) return name + " " + version;
    // NAME alone is enough; VERSION alone gives an empty result.
    return name;
}

std::vector<Plat_MountEntry> Plat_ParseMountInfo(const std::string& text) {
    std::vector<Plat_MountEntry> mounts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Fields are split before unescaping, so a mount point containing \040 stays one field.
        std::vector<std::string> f = SplitBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        size_t dash = 6;
        // The number of optional fields varies, so the separator is searched for from index 6. In
        // "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" it is at 7, the type at 8 and the source
        // at 9.
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        // Without a separator dash stops at f.size(), so this test rejects that line too, along
        // with blank ones.
        if (f.size() < 6 || dash + 2 >= f.size()) continue;
        Plat_MountEntry m;
        m.device = f[2];
        m.root = UnescapeOctal(f[3]);
        m.mountPoint = UnescapeOctal(f[4]);
        m.fsType = f[dash + 1];
        m.source = UnescapeOctal(f[dash + 2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// Exact names only: fuseblk is not listed, so a block device mounted through it can still count as
// a drive.
bool Plat_IsPseudoFilesystem(const std::string& fsType) {
    return InList(kPseudo, fsType);
}

// The first matching test wins, so their order matters. An iso9660 image on /dev/loop0 is a
// CD-ROM, not a fixed disk.
UINT Plat_ClassifyMount(const std::string& fsType, const std::string& source, bool removable, bool* floppy) {
    if (floppy) *floppy = false;
    if (InList(kRemote, fsType)) return DRIVE_REMOTE;
    // Must precede the pseudo test, whose list also holds tmpfs and ramfs and would give
    // DRIVE_UNKNOWN.
    if (fsType == "tmpfs" || fsType == "ramfs") return DRIVE_RAMDISK;
    if (fsType == "iso9660" || fsType == "udf") return DRIVE_CDROM;
    if (StartsWith(source, "/dev/sr") || StartsWith(source, "/dev/scd") || StartsWith(source, "/dev/cdrom"))
        return DRIVE_CDROM;
    if (StartsWith(source, "/dev/fd")) {
        if (floppy) *floppy = true;
        return DRIVE_REMOVABLE;
    }
    if (StartsWith(source, "/dev/ram") || StartsWith(source, "/dev/zram")) return DRIVE_RAMDISK;
    // Must precede the general /dev/ test, or a squashfs package image on a loop device would
    // count as a disk.
    if (Plat_IsPseudoFilesystem(fsType)) return DRIVE_UNKNOWN;
    if (StartsWith(source, "/dev/")) return removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

std::vector<Plat_MountEntry> Plat_DriveMounts(const std::vector<Plat_MountEntry>& mounts, size_t maxCount) {
    std::vector<Plat_MountEntry> drives;
    std::set<std::string> seen;
    for (const auto& m : mounts) {
        // Checked before adding, so a maxCount of 0 gives an empty list.
        if (drives.size() >= maxCount) break;
        if (!StartsWith(m.source, "/dev/") || Plat_IsPseudoFilesystem(m.fsType)) continue;
        // A bound sub-folder (or file) of a filesystem already listed, or listed later.
        if (m.root != "/") continue;
        // The key is major:minor, so one device under two source names counts once and its first
        // mount point is kept. Partial mounts were skipped above, so they cannot claim the device
        // before its whole mount.
        if (!seen.insert(m.device).second) continue;
        drives.push_back(m);
    }
    return drives;
}
