// A host's floating-point settings are its own: loading the library and changing a voice
// (which loads SoundTouch, whose start-up code turns on flush-to-zero) leave the calling
// thread's MXCSR as it was. Each case runs in a fresh process, where nothing is loaded yet
// (x86 only, where the probe is built).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "android/audio/VoiceChangeProcessor.h"

#ifdef TAVO_MXCSR_PROBE
#include <xmmintrin.h>

namespace {

// Every exception masked, round to nearest, no flush-to-zero or denormals-are-zero.
constexpr unsigned kHostMxcsr = 0x1f80;
// The exception flags (inexact, ...) are raised by any arithmetic; the rest is the host's choice.
constexpr unsigned kControlBits = ~0x3fu;

class FloatEnvironment : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when the thread's MXCSR controls are still the host's, with their high bits otherwise.
[[noreturn]] void exitWithMxcsrCheck() {
    const unsigned controls = _mm_getcsr() & kControlBits;
    std::exit(controls == kHostMxcsr ? 0 : int(controls >> 8) | 1);
}

TEST_F(FloatEnvironment, LoadingTheLibraryKeepsTheHostsMxcsr) {
    // A process of its own: the test program may hold libraries the library would load.
    FILE* probe = popen(TAVO_MXCSR_PROBE " " TAVO_LIBRARY, "r");
    ASSERT_TRUE(probe);
    unsigned before = 0, after = 0;
    const int read = std::fscanf(probe, "%x %x", &before, &after);
    ASSERT_EQ(pclose(probe), 0);
    ASSERT_EQ(read, 2);
    EXPECT_EQ(before, kHostMxcsr);
    EXPECT_EQ(after & kControlBits, kHostMxcsr) << std::hex << after;
}

TEST_F(FloatEnvironment, AVoiceChangeKeepsTheHostsMxcsr) {
    EXPECT_EXIT(
        {
            _mm_setcsr(kHostMxcsr);
            VoiceChangeHandle handle = createSoundTouch(44100, 1);
            if (!handle) std::exit(100);
            setPitchSemiTones(handle, 3);
            setTempoChange(handle, 20);
            std::vector<short> samples(4096);
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = short((i * 37) % 2000 - 1000);
            for (int pass = 0; pass < 8; ++pass) processSamples(handle, samples.data(), 2048);
            flushSamples(handle, samples.data(), 2048);
            deleteSoundTouch(handle);
            exitWithMxcsrCheck();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
#endif
