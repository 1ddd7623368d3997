// The RIFF WAVE walker: samples are found by chunk name wherever they are.
#include <gtest/gtest.h>

#include <string>

#include "engine/media/WaveFile.h"
#include "tests/fixtures/WaveWriter.h"

namespace {

using Fixture::MakeWave;
using Fixture::Pcm16;
using Fixture::WaveSpec;

// Tests that check just the result code can leave out info; the parsed fields then go to a local
// that is dropped.
WaveResult Parse(const std::string& image, WaveInfo* info = nullptr) {
    WaveInfo local{};
    return Wave_Parse(image.data(), image.size(), info ? info : &local);
}

TEST(WaveFileTest, FindsFormatAndSamplesAmongOtherChunks) {
    const std::string samples = Pcm16({1, 2, 3, 4});
    // The plain offset 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header.
    // A LIST chunk in front adds 8 + 26 = 34. The five-byte fact chunk adds 8 + 5 + 1 = 14,
    // because chunks are padded to an even length.
    struct Case {
        const char* name;
        std::string image;
        DWORD offset;
    } cases[] = {
        {"canonical", MakeWave({}, samples), 44},
        {"list first", MakeWave({}, samples, {{"LIST", std::string(26, 'x')}}), 44 + 34},
        {"odd chunk padded", MakeWave({}, samples, {}, {{"fact", std::string(5, 'f')}}), 44 + 14},
        {"cue after", MakeWave({}, samples, {}, {}, {{"cue ", std::string(24, 'c')}}), 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveInfo w{};
        ASSERT_EQ(Parse(c.image, &w), WAVE_OK);
        EXPECT_EQ(w.dataOffset, c.offset);
        // Four samples of two bytes each.
        EXPECT_EQ(w.dataSize, 8u);
        EXPECT_EQ(w.dataInImage, 8u);
        EXPECT_EQ(c.image.substr(w.dataOffset, 8), samples);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.samplesPerSec, 22050u);
        EXPECT_EQ(w.blockAlign, 2);
        EXPECT_EQ(w.bitsPerSample, 16);
    }
}

TEST(WaveFileTest, AFormatAfterTheSamplesNeedsTheWholeImage) {
    // Built by hand: data first, then fmt.
    std::string fmt = MakeWave({}, "").substr(12, 24);
    // The data chunk header is at 12, its four sample bytes at 20 and the fmt chunk at 24. The
    // RIFF size is left at 0, so the walker must not depend on it. The explicit length 8 keeps the
    // zero bytes of the size field in the string.
    std::string image =
        "RIFF" + std::string(4, '\0') + "WAVE" + std::string("data\4\0\0\0", 8) + "abcd" + fmt;
    WaveInfo w{};
    ASSERT_EQ(Parse(image, &w), WAVE_OK);
    EXPECT_EQ(w.dataOffset, 20u);
    // Cut after two of the four sample bytes: the data chunk is found, but the fmt chunk behind it
    // is gone.
    EXPECT_EQ(Parse(image.substr(0, 22)), WAVE_NO_FORMAT);
}

TEST(WaveFileTest, TheHeadOfAFileGivesTheDeclaredSize) {
    // The LIST chunk takes 8 + 4 = 12 bytes, which moves the samples from 44 to 56. Of the first
    // 100 bytes, 100 - 56 = 44 are samples, while the declared size stays 2000 * 2 = 4000.
    std::string image = MakeWave({1, 2, 44100, 16}, Pcm16(std::vector<int16_t>(2000)), {{"LIST", "abcd"}});
    WaveInfo w{};
    ASSERT_EQ(Parse(image.substr(0, 100), &w), WAVE_OK);
    EXPECT_EQ(w.dataOffset, 56u);
    EXPECT_EQ(w.dataSize, 4000u);
    EXPECT_EQ(w.dataInImage, 44u);
    EXPECT_EQ(w.avgBytesPerSec, 176400u);
}

TEST(WaveFileTest, RefusesWhatIsNotPlayablePcm) {
    const std::string s = Pcm16({0, 0});
    std::string extensible = MakeWave({0xFFFE, 1, 22050, 16}, s);
    // An extensible fmt body is the usual 16 bytes, then 8 more fields' bytes, then a 16-byte
    // sub-format id: 40 in all, the 0x28 declared below. The id starts with the real format tag, 1
    // for PCM.
    std::string extFmt = extensible.substr(20, 16) + std::string("\x16\0\x10\0\x04\0\0\0", 8) +
                         std::string("\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);
    std::string extPcm = "RIFF" + std::string(4, '\0') + "WAVE" + "fmt " + std::string("\x28\0\0\0", 4) +
                         extFmt + "data" + std::string("\4\0\0\0", 4) + s;
    std::string extFloat = extPcm;
    // Byte 12 + 8 + 24 = 44 is the first of the sub-format id. Setting it to 3 makes the format
    // float and changes nothing else.
    extFloat[12 + 8 + 24] = 3;
    struct Case {
        const char* name;
        std::string image;
        WaveResult result;
    } cases[] = {
        {"empty", "", WAVE_NOT_RIFF},
        {"short", "RIFF\0\0\0\0WAV", WAVE_NOT_RIFF},
        {"big-endian RIFX", "RIFX" + MakeWave({}, s).substr(4), WAVE_NOT_RIFF},
        {"AVI", "RIFF" + std::string(4, '\0') + "AVI LIST", WAVE_NOT_RIFF},
        {"short fmt",
         "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x0E\0\0\0", 4) + std::string(14, '\1'),
         WAVE_NO_FORMAT},
        {"no data", MakeWave({}, s).substr(0, 36), WAVE_NO_DATA},
        {"ADPCM", MakeWave({2, 1, 22050, 4}, s), WAVE_NOT_PCM},
        {"float", MakeWave({3, 1, 22050, 32}, s), WAVE_NOT_PCM},
        {"extensible PCM", extPcm, WAVE_OK},
        {"extensible float", extFloat, WAVE_NOT_PCM},
        {"three channels", MakeWave({1, 3, 22050, 16}, s), WAVE_BAD_FORMAT},
        {"24-bit", MakeWave({1, 1, 22050, 24}, s), WAVE_BAD_FORMAT},
        {"no rate", MakeWave({1, 1, 0, 16}, s), WAVE_BAD_FORMAT},
        {"chunk past the end", MakeWave({}, s, {{"LIST", "ab"}}).replace(16, 4, "\xF0\xFF\xFF\xFF"),
         WAVE_NO_FORMAT},
    };
    // A wrong format tag gives WAVE_NOT_PCM; a PCM tag with an unsupported channel count, rate or
    // sample width gives WAVE_BAD_FORMAT. The last case overwrites the fmt chunk's size at byte 16
    // with a huge value, so no usable format is found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.image), c.result);
    }
    EXPECT_STREQ(Wave_ResultText(WAVE_NOT_PCM), "not PCM data");
}

TEST(WaveFileTest, DeclaredSamplesBeyondTheFileAreCountedAsMissing) {
    // The last argument replaces the declared data size. Parsing still succeeds, and dataInImage
    // is limited to the 2 * 2 = 4 bytes that are there.
    std::string image = MakeWave({}, Pcm16({1, 2}), {}, {}, {}, 0x7FFFFFF0);
    WaveInfo w{};
    ASSERT_EQ(Parse(image, &w), WAVE_OK);
    EXPECT_EQ(w.dataSize, 0x7FFFFFF0u);
    EXPECT_EQ(w.dataInImage, 4u);
}

} // namespace
