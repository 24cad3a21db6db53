/*
 * Checks how makeWavTwin and makeWavTwins turn sound files into WAV copies, using real files in a
 * temporary folder that each test fills first. The first test runs one source and one target at a
 * time through a table of successes and failures, comparing sample counts or error texts. The
 * second hands over whole music, voice and effect lists, then checks the returned lists against
 * the originals and counts the files left in the twin folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <list>

#include "TavoProgram.h"
#include "android/audio/WavFile.h"
#include "render/WavTwins.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

// Gives -1 for a file that does not open, so a missing twin can't pass for an empty one.
long long samplesIn(const std::string& wav) {
    WavInFile reader(wav.c_str());
    return reader.isOpen() ? reader.getNumSamples() : -1;
}

// A twin holds what the film can play and no more; its failures say which side failed.
TEST(WavTwins, TwinsAreBoundedAndTheirFailuresNamed) {
    const testsupport::TempDir dir;
    writeToneWav(dir.file("long.wav"), 5000, 440, 8000);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test;
    // the source has to be refused before that.
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    struct Case {
        std::string source, twin;
        long long maxMs;
        bool made, writeFailed;
        long long samples;   // in the twin, when made
        std::string reason;  // when not made
    };
    const std::string full = testsupport::fullDevice();
    // At 44.1 samples a millisecond, 1200 ms gives 1200 * 441 / 10 = 52920; multiplying first
    // keeps the integer division exact. A limit of -1 keeps all 5 s, 220500 samples.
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
        // Starts as the opposite of the expected value, so the check passes only if the call sets
        // the flag, on success too.
        bool writeFailed = !c.writeFailed;
        EXPECT_EQ(makeWavTwin(c.source, c.twin, c.maxMs, &error, &writeFailed), c.made) << error;
        EXPECT_EQ(writeFailed, c.writeFailed);
        if (c.made) EXPECT_EQ(samplesIn(c.twin), c.samples);
        else EXPECT_EQ(error, c.reason);
    }
}

// A file played by many entries is decoded once, whichever thread of the pool gets it; the lists
// keep their order, and each entry of a file that can't be decoded is named.
TEST(WavTwins, EachFileIsDecodedOnceAndTheListsKeepTheirOrder) {
    const testsupport::TempDir dir;
    writeToneWav(dir.file("a.wav"), 300, 440, 8000);
    writeToneWav(dir.file("b.wav"), 500, 660, 8000);
    testsupport::writeFile(dir.file("noise.wav"), "not a sound");
    std::list<AudioFileMsg> musics{{dir.file("b.wav"), 0, 500, AUDIO_TYPE_MUSIC}};
    std::list<AudioFileMsg> voices, effects;
    // Even voices play b.wav, as the music does. Effects 0, 3, ... 39 are noise: 14 of 40, leaving
    // 26.
    for (int i = 0; i < 40; ++i) {
        voices.emplace_back(dir.file(i % 2 ? "a.wav" : "b.wav"), i * 1000, 300, AUDIO_TYPE_VOICE);
        effects.emplace_back(dir.file(i % 3 ? "a.wav" : "noise.wav"), i * 1000 + 500, 300, AUDIO_TYPE_EFFECT);
    }
    // Each worker count gets its own folder, so twins of the first run can't add to the count of
    // the second.
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        const std::string twinDir = dir.file("twins-" + std::to_string(workers) + "/");
        ASSERT_EQ(mkdir(twinDir.c_str(), 0700), 0);
        const MergeInputs inputs = makeWavTwins(musics, voices, effects, twinDir, -1, workers);
        EXPECT_EQ(inputs.writeError, "");
        EXPECT_EQ(listDir(twinDir).size(), 2u);  // a.wav and b.wav, once each
        ASSERT_EQ(inputs.voices.size(), voices.size());
        ASSERT_EQ(inputs.effects.size(), 26u);  // the 14 noise entries are left out
        EXPECT_EQ(inputs.musics.front().m_strPath, inputs.voices.front().m_strPath);
        auto voice = voices.begin();
        for (const AudioFileMsg& twin : inputs.voices) {
            EXPECT_EQ(twin.m_nStartTime, voice->m_nStartTime);
            // The length follows the file, not the entry's 300 ms: b.wav's twin has 22050 samples,
            // a.wav's 13230.
            EXPECT_EQ(samplesIn(twin.m_strPath), (voice->m_strPath == dir.file("a.wav") ? 300 : 500) * 441 / 10);
            ++voice;
        }
        // The first effect kept is number 1, at 1500 ms; strictly rising starts show the order
        // survives the gaps.
        long long start = -1;
        for (const AudioFileMsg& twin : inputs.effects) {
            EXPECT_GT(twin.m_nStartTime, start);
            start = twin.m_nStartTime;
            EXPECT_EQ(samplesIn(twin.m_strPath), 300 * 441 / 10);
        }
        ASSERT_EQ(inputs.missing.size(), 14u);
        for (const MergeInputs::Missing& missing : inputs.missing) {
            EXPECT_EQ(missing.source, dir.file("noise.wav"));
            EXPECT_TRUE(missing.found);
        }
    }
}

}  // namespace
