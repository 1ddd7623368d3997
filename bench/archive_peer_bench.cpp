// The archive beside PhysicsFS: a 4 KB file read from a pack, and the
// existence check of a packed file, against PhysicsFS reading and checking the
// same file in a stored ZIP of the same files; and a 4 KB loose file read
// through the archive beside the plain open, size, read and close of the
// same file. Ours and the peer run in turns in one process after a warm-up;
// "ratio" is the median of ours / peer over the rounds (below 1: ours is
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <physfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/folders.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/PackWriter.h"

namespace {

namespace fs = std::filesystem;

// A ZIP archive of stored (uncompressed) entries.
class StoredZip {
  public:
    // Each entry goes to two places in the same order: its local header and bytes to body_, its
    // directory record to central_. Build later joins the two.
    void Add(const std::string& name, const std::string& data) {
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before Header grows body_, because the directory must point at the start of the
        // local header. With a 26-character name and 64 bytes of data, the first entry takes 30 +
        // 26 + 64 = 120 bytes, so the second has offset 120.
        const auto offset = static_cast<std::uint32_t>(body_.size());
        Header(body_, 0x04034b50, name, crc, static_cast<std::uint32_t>(data.size()), 0, false);
        body_ += data;
        Header(central_, 0x02014b50, name, crc, static_cast<std::uint32_t>(data.size()), offset, true);
        ++count_;
    }
    // Writes the entries, then the directory, then the closing record that readers look for at the
    // end of a ZIP. The directory follows the entries directly, so its offset is the size of
    // body_.
    std::string Build() const {
        std::string out = body_ + central_;
        U32(out, 0x06054b50);
        U16(out, 0);
        U16(out, 0);
        // Once for this disk and once for the whole archive. The field has 16 bits, so this plain
        // format counts to 65,535; the 10,001 files here fit.
        U16(out, static_cast<std::uint16_t>(count_));
        U16(out, static_cast<std::uint16_t>(count_));
        U32(out, static_cast<std::uint32_t>(central_.size()));
        U32(out, static_cast<std::uint32_t>(body_.size()));
        U16(out, 0);
        return out;
    }

  private:
    // Low byte first, as ZIP requires. U32 builds on it low half first, so 0x04034b50 comes out as
    // the bytes 50 4b 03 04.
    static void U16(std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void U32(std::string& s, std::uint32_t v) {
        U16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        U16(s, static_cast<std::uint16_t>(v >> 16));
    }
    // One layout serves both kinds of header: 30 bytes before the name for a local one, 46 for a
    // directory record, which adds the fields under `central`. The order of the writes is the
    // format itself.
    static void Header(std::string& s, std::uint32_t magic, const std::string& name, std::uint32_t crc,
                       std::uint32_t size, std::uint32_t offset, bool central) {
        U32(s, magic);
        if (central) U16(s, 20); // made by
        U16(s, 20);              // needed to extract
        U16(s, 0);               // flags
        U16(s, 0);               // stored
        U16(s, 0);               // time
        // The low five bits are the day and the next four the month, both counted from 1, so 0
        // would name no real day.
        U16(s, 0x21);            // date
        U32(s, crc);
        // Compressed and uncompressed size, equal because the entry is stored.
        U32(s, size);
        U32(s, size);
        U16(s, static_cast<std::uint16_t>(name.size()));
        U16(s, 0); // extra
        if (central) {
            U16(s, 0); // comment
            U16(s, 0); // disk
            U16(s, 0); // internal attributes
            U32(s, 0); // external attributes
            U32(s, offset);
        }
        s += name;
    }
    std::string body_, central_;
    std::size_t count_ = 0;
};

struct Setup {
    fs::path root;
    std::string prog;

    Setup() {
        root = fs::temp_directory_path() / ("quorin_archive_peer_" + std::to_string(::getpid()));
        fs::create_directories(root / "prog" / "loose");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        File_SetSecondRoot("");
        prog = (root / "prog").string() + "/";

        // The pack and the ZIP hold the same 10,001 files.
        PackWriter pack;
        StoredZip zip;
        char name[64];
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 100; ++c) {
                    // The same name goes to both writers, so both sides search the same set.
                    // PhysicsFS separates folders with forward slashes; the lookups through the
                    // archive below spell the same files with backslashes.
                    std::snprintf(name, sizeof name, "folder%02d/sub%02d/file%03d.bin", a, b, c);
                    pack.Add(name, std::string(64, 'x'));
                    zip.Add(name, std::string(64, 'x'));
                }
        std::string small(4096, 's');
        pack.Add("folder05/sub05/small.bin", small);
        zip.Add("folder05/sub05/small.bin", small);
        pack.Write((root / "prog" / "game00.dat").string());
        std::ofstream((root / "prog" / "loose" / "small.bin"), std::ios::binary) << small;
        // The temporary stream closes at the end of this statement, so the ZIP is complete on disk
        // before it is mounted below.
        std::ofstream((root / "peer.zip"), std::ios::binary) << zip.Build();

        // The mount is not tried when the init fails. A failure is only printed here; the
        // PhysicsFS benchmarks then report it through their `failed` flags.
        if (!PHYSFS_init(nullptr) || !PHYSFS_mount((root / "peer.zip").c_str(), nullptr, 1))
            std::fprintf(stderr, "PhysicsFS: %s\n", PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    }
    ~Setup() {
        // Both readers let go of their archives before the folder that holds them is deleted.
        PHYSFS_deinit();
        File_ReleasePacks();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Setup& Folders() {
    static Setup setup;
    return setup;
}

// Returns the time of the whole batch, not of one call. The clock is read only at its two ends, so
// its cost is spread over `calls` calls.
template <class F> double Seconds(int calls, F& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rounds of `calls` calls each, ours and the peer in turns (which goes first
// alternates too).
template <class Ours, class Peer> void Compare(benchmark::State& state, Ours ours, Peer peer) {
    constexpr int kCalls = 100;
    // 300 untimed calls of each side, so that first-use work does not fall into the first round.
    for (int i = 0; i < 3 * kCalls; ++i) {
        ours();
        peer();
    }
    std::vector<double> ratios;
    double oursTotal = 0, peerTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        // The order flips every round, so neither side always gains from running second.
        if (oursFirst) {
            a = Seconds(kCalls, ours);
            b = Seconds(kCalls, peer);
        } else {
            b = Seconds(kCalls, peer);
            a = Seconds(kCalls, ours);
        }
        oursFirst = !oursFirst;
        oursTotal += a;
        peerTotal += b;
        // A ratio for each round, because a slow spell of the machine then tends to touch both of
        // its halves.
        ratios.push_back(a / b);
    }
    if (ratios.empty()) return;
    // Puts the median in place without a full sort. With an even count it is the upper of the two
    // middle values: index 2 of 4 rounds.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    const double calls = static_cast<double>(ratios.size()) * kCalls;
    // A mean over all calls: 50 rounds make 5,000 calls, and 0.02 s in total gives 4 us. It can
    // therefore disagree with the median in "ratio".
    state.counters["ours_us"] = oursTotal / calls * 1e6;
    state.counters["peer_us"] = peerTotal / calls * 1e6;
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Our read of a 4 KB file through the archive; false when it failed.
bool Load4K(const std::string& path) {
    DWORD size = 0;
    void* data = File_Load(path.c_str(), &size, 0);
    benchmark::DoNotOptimize(data);
    LocalFree(data);
    return data && size == 4096;
}

void BM_Read4KFromPack_vs_PhysFS(benchmark::State& state) {
    const std::string path = Folders().prog + "folder05\\sub05\\small.bin";
    // Compare takes the lambdas by value, but they capture this flag by reference, so a failure in
    // the warm-up or in any round is still seen here.
    bool failed = false;
    auto ours = [&] { failed |= !Load4K(path); };
    auto peer = [&] {
        PHYSFS_File* file = PHYSFS_openRead("folder05/sub05/small.bin");
        if (!file) {
            failed = true;
            return;
        }
        const PHYSFS_sint64 length = PHYSFS_fileLength(file);
        // One byte more than the file, for the zero written after the data.
        char* data = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        failed |= PHYSFS_readBytes(file, data, static_cast<PHYSFS_uint64>(length)) != length;
        data[length] = 0;
        benchmark::DoNotOptimize(data);
        std::free(data);
        PHYSFS_close(file);
    };
    Compare(state, ours, peer);
    if (failed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_Read4KFromPack_vs_PhysFS)->Unit(benchmark::kMicrosecond);

void BM_ExistsPacked_vs_PhysFS(benchmark::State& state) {
    const std::string path = Folders().prog + "folder07\\sub03\\file042.bin";
    bool failed = false;
    auto ours = [&] { failed |= !File_Exists(path.c_str()); };
    auto peer = [&] { failed |= !PHYSFS_exists("folder07/sub03/file042.bin"); };
    Compare(state, ours, peer);
    if (failed) state.SkipWithError("a check failed");
}
BENCHMARK(BM_ExistsPacked_vs_PhysFS)->Unit(benchmark::kMicrosecond);

void BM_Read4KLoose_vs_PlainRead(benchmark::State& state) {
    const std::string path = Folders().prog + "loose\\small.bin";
    // The same file in the spelling open() needs: to POSIX a backslash is an ordinary character of
    // a name.
    const std::string native = Folders().prog + "loose/small.bin";
    bool failed = false;
    auto ours = [&] { failed |= !Load4K(path); };
    // What a loader does that knows the file's own name: open, size, read, close.
    auto peer = [&] {
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            failed = true;
            // fstat can fail on an open descriptor, which the early return would otherwise leak.
            if (fd >= 0) ::close(fd);
            return;
        }
        char* data = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size) + 1));
        // A short read counts as a failure and is not continued.
        failed |= ::read(fd, data, static_cast<size_t>(st.st_size)) != st.st_size;
        data[st.st_size] = 0;
        benchmark::DoNotOptimize(data);
        std::free(data);
        ::close(fd);
    };
    Compare(state, ours, peer);
    if (failed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_Read4KLoose_vs_PlainRead)->Unit(benchmark::kMicrosecond);

} // namespace
