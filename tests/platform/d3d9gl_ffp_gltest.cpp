// Every shape of generated fixed-function program compiles and links under
// the real driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/d3d9/gl/ffp_shader.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"

using namespace d3dgl;

namespace {

// Builds programs from hand-set fixed-function keys in a live GL context and expects a non-null
// program for each. The fixture makes a window, then a context on it, then a cache wired to the
// platform compile and release functions, and takes them down in reverse. The tests start from a
// common key, change the fields under test and pass it through that cache. Nothing is drawn, so a
// pass says that a program was built, not that its output is right. Without a display the tests
// skip.
class FfpCompileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset. The skip returns from SetUp at once and the test body
        // does not run, but TearDown still does, so it has to cope with a null window and an empty
        // root_.
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        // The process id keeps test processes running side by side out of each other's folders.
        root_ = std::filesystem::temp_directory_path() / ("quorin_ffp_gl_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
        Plat_UseSdlWindowBackend();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ffp";
        RegisterClassExA(&wc);
        window_ =
            CreateWindowExA(0, "ffp", "ffp", WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        gl_ = GlContext::Create(window_);
        ASSERT_NE(gl_, nullptr);
        cache_ = std::make_unique<FfpCache>(Plat_FfpCompile, Plat_FfpRelease);
    }
    void TearDown() override {
        // The order matters: the cache holds Plat_FfpRelease, so it goes while the context still
        // exists, and the context goes before the window it was created on.
        cache_.reset();
        gl_.reset();
        if (window_) DestroyWindow(window_);
        Plat_UseTestWindowBackend();
        std::error_code ec;
        // With the error_code overload a failed removal does not throw out of TearDown. The empty
        // check covers a skipped SetUp, which never set the path.
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    void ExpectCompiles(const FfpKey& key, const std::string& what) {
        FfpProgram* p = cache_->Get(key);
        // EXPECT rather than ASSERT lets the loops run on after a failure, so one run names every
        // combination that fails.
        EXPECT_NE(p, nullptr) << what;
    }

    std::filesystem::path root_;
    HWND window_ = nullptr;
    std::unique_ptr<GlContext> gl_;
    std::unique_ptr<FfpCache> cache_;
};

// A pretransformed key gets no normal, any other key gets one. Two coordinate sets are declared,
// of sizes 2 and 3, so that later stages can select set 1.
FfpKey Base(bool pretransformed) {
    FfpKey k;
    k.pretransformed = pretransformed;
    k.hasNormal = !pretransformed;
    k.hasDiffuse = 1;
    k.hasSpecular = 1;
    k.texCoordCount = 2;
    k.texCoordSize[0] = 2;
    k.texCoordSize[1] = 3;
    k.stage[0].colorOp = 4;
    k.stage[0].colorArg[1] = 2;
    k.stage[0].colorArg[2] = 1;
    k.stage[0].alphaOp = 4;
    k.stage[0].alphaArg[1] = 2;
    k.stage[0].alphaArg[2] = 1;
    k.stage[0].sampled = 1;
    return k;
}

TEST_F(FfpCompileTest, EveryStageOperationAndArgumentCompiles) {
    // Values 0 to 6 are plain arguments; the last three add the bits 0x10, 0x20 and both together
    // to a low digit of 2 or 3.
    const uint8_t args[] = {0, 1, 2, 3, 4, 5, 6, 0x12, 0x22, 0x33};
    // 25 operations times 10 arguments gives 250 keys. Operation 1 is DISABLE, so the loop starts
    // at 2.
    for (uint8_t op = 2; op <= 26; ++op) {
        for (uint8_t arg : args) {
            FfpKey k = Base(true);
            k.stage[1].colorOp = op;
            k.stage[1].colorArg[0] = arg;
            k.stage[1].colorArg[1] = arg;
            k.stage[1].colorArg[2] = 2;
            k.stage[1].alphaOp = op;
            k.stage[1].alphaArg[0] = 1;
            k.stage[1].alphaArg[1] = arg;
            k.stage[1].alphaArg[2] = 3;
            // Odd arguments set the flag and even ones clear it, so each operation meets both
            // values without another loop.
            k.stage[1].resultTemp = arg & 1;
            k.stage[1].sampled = 1;
            k.stage[1].texCoordIndex = 1;
            // Stage 2 stays on behind the stage under test and reads argument 5 for both colour
            // and alpha, whichever way resultTemp went.
            k.stage[2].colorOp = 4;
            k.stage[2].colorArg[1] = 2;
            k.stage[2].colorArg[2] = 5;
            k.stage[2].alphaOp = 2;
            k.stage[2].alphaArg[1] = 5;
            k.stage[2].sampled = 1;
            // The argument prints in decimal, so 0x12 shows up as "arg 18".
            ExpectCompiles(k, "op " + std::to_string(op) + " arg " + std::to_string(arg));
        }
    }
}

TEST_F(FfpCompileTest, LightingFogTexGenTransformsBlendingAndClipPlanesCompile) {
    for (uint8_t type = 1; type <= 3; ++type)
        for (uint8_t src = 0; src <= 2; ++src)
            for (int spec = 0; spec < 2; ++spec) {
                FfpKey k = Base(false);
                k.lighting = 1;
                k.normalize = 1;
                k.localViewer = static_cast<uint8_t>(spec);
                k.specularEnable = static_cast<uint8_t>(spec);
                k.lightType[0] = type;
                // Slot 7 is filled as well as slot 0 while the slots between keep their defaults,
                // so the lights in use are not contiguous.
                k.lightType[7] = 3;
                k.diffuseSource = src;
                k.ambientSource = src;
                // Runs against the other sources: 0 gives 2, 1 gives 1 and 2 gives 0, so specular
                // differs from diffuse except in the middle case.
                k.specularSource = static_cast<uint8_t>(2 - src);
                k.emissiveSource = src;
                ExpectCompiles(k, "light " + std::to_string(type) + " source " + std::to_string(src));
            }
    for (uint8_t source = 1; source <= 3; ++source)
        for (uint8_t mode = 1; mode <= 3; ++mode)
            for (uint8_t range = 0; range < 2; ++range) {
                // Only source 3 is tried on pretransformed vertices; sources 1 and 2 use the key
                // with a normal.
                FfpKey k = Base(source == 3);
                k.fogSource = source;
                k.fogMode = mode;
                k.rangeFog = range;
                ExpectCompiles(k, "fog " + std::to_string(source) + "/" + std::to_string(mode));
            }
    for (uint8_t gen = 0; gen <= 3; ++gen)
        for (uint8_t count = 0; count <= 4; ++count)
            for (uint8_t proj = 0; proj < 2; ++proj) {
                FfpKey k = Base(false);
                k.stage[0].texGen = gen;
                // Set 0 has two components, so counts of 3 and 4 go beyond what the vertex
                // supplies.
                k.stage[0].transformCount = count;
                k.stage[0].projected = proj;
                ExpectCompiles(k, "texgen " + std::to_string(gen) + " count " + std::to_string(count));
            }
    for (uint8_t weights = 1; weights <= 3; ++weights) {
        FfpKey k = Base(false);
        k.blendWeights = weights;
        k.lighting = 1;
        k.lightType[0] = 3;
        // 0x21 sets bits 0 and 5, which leaves a gap between the enabled planes.
        k.clipPlanes = 0x21;
        k.flatShade = 1;
        ExpectCompiles(k, "blend " + std::to_string(weights));
    }
    // Stops at 7 because 8 is ALWAYS, which normalises to no alpha test at all.
    for (uint8_t func = 1; func <= 7; ++func) {
        FfpKey k = Base(true);
        k.alphaFunc = func;
        ExpectCompiles(k, "alpha " + std::to_string(func));
    }
    FfpKey bump = Base(false);
    bump.stage[1].colorOp = 23; // BUMPENVMAPLUMINANCE
    bump.stage[1].sampled = 1;
    // In Direct3D a bump stage offsets the coordinates of the stage after it, so stage 2 has to
    // sample a texture for the offset to be used.
    bump.stage[2].colorOp = 7;
    bump.stage[2].colorArg[1] = 2;
    bump.stage[2].colorArg[2] = 1;
    bump.stage[2].alphaOp = 2;
    bump.stage[2].alphaArg[1] = 1;
    bump.stage[2].sampled = 1;
    bump.stage[2].texCoordIndex = 1;
    ExpectCompiles(bump, "bump");
}

} // namespace
