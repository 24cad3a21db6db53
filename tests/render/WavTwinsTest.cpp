#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "android/audio/WavFile.h"
#include "render/WavTwins.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

long long samplesIn(const std::string& wav) {
    WavInFile reader(wav.c_str());
    return reader.isOpen() ? reader.getNumSamples() : -1;
}

// A twin holds what the film can play and no more; its failures say which side failed.
TEST(WavTwins, TwinsAreBoundedAndTheirFailuresNamed) {
    const testsupport::TempDir dir;
    writeToneWav(dir.file("long.wav"), 5000, 440, 8000);
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    struct Case {
        std::string source, twin;
        long long maxMs;
        bool made, writeFailed;
        long long samples;   // in the twin, when made
        std::string reason;  // when not made
    };
    const std::string full = testsupport::fullDevice();
    std::vector<Case> cases = {
        {dir.file("long.wav"), dir.file("cut.wav"), 1200, true, false, 1200 * 441 / 10, ""},
        {dir.file("long.wav"), dir.file("whole.wav"), -1, true, false, 5 * 44100, ""},
        {dir.file("fifo.wav"), dir.file("fifo-twin.wav"), -1, false, false, 0, "not a regular file"},
        {dir.file("gone.wav"), dir.file("gone-twin.wav"), -1, false, false, 0, "not found"},
        {dir.file("long.wav"), dir.file("no/such/folder/twin.wav"), -1, false, true, 0,
         "cannot write " + dir.file("no/such/folder/twin.wav") + ": No such file or directory"},
    };
    if (!full.empty()) cases.push_back({dir.file("long.wav"), full, -1, false, true, 0, "cannot write " + full + ": No space left on device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.twin);
        std::string error;
        bool writeFailed = !c.writeFailed;
        EXPECT_EQ(makeWavTwin(c.source, c.twin, c.maxMs, &error, &writeFailed), c.made) << error;
        EXPECT_EQ(writeFailed, c.writeFailed);
        if (c.made) EXPECT_EQ(samplesIn(c.twin), c.samples);
        else EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
