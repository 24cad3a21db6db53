/*
 * Builds short WAV files, mostly of constant level, merges them and checks the resulting raw
 * track. Some tests call one pass of Mixer, such as mergeMusic or mixData; others go through
 * TavoMergeAudios or mergeAudios, where music and effects become layers in the output's folder and
 * voices are mixed over them. Constant levels make a sum readable: 5000 of music plus 1000 of
 * voice is 6000. Sizes follow from mono 16-bit 44100 Hz, 88.2 bytes per ms, and blocks of 2048
 * bytes or 1024 samples. Mixed voices are deleted once a merge is complete, so a later merge needs
 * them written again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <list>
#include <thread>

#include "AudioFixtures.h"
#include "TavoInterface.h"
#include "android/audio/Mixer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// 44.1 samples per ms, multiplied before dividing so that 500 ms give exactly 22050; a length that
// is no multiple of 10 ms is cut to whole samples.
std::vector<short> constant(short value, int ms) { return std::vector<short>(static_cast<size_t>(ms) * 441 / 10, value); }

std::vector<short> pcmSamples(const std::string& bytes) {
    std::vector<short> samples(bytes.size() / 2);
    // Copied rather than cast, because a string's bytes need not be aligned for short; a trailing
    // odd byte is dropped by the halving above.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The type is the same for music and effects too: what an entry is used as depends on the list it
// is put in.
AudioFileMsg entry(const std::string& path, int startMs, int durationMs) {
    return AudioFileMsg(path, startMs, durationMs, AUDIO_TYPE_VOICE);
}

}  // namespace

TEST(Mixer, MusicLayerOfTheTenSecondExample) {
    TempDir dir;
    const std::string music = dir.file("music.wav");
    audiotest::writeWav(music, constant(1000, 2000));
    std::list<AudioFileMsg> musics{entry(music, 1000, 2000)}, none;
    std::string out = dir.file("out.pcm");
    // The lists are music, voices and effects in that order, then the film's length in ms.
    Mixer mixer(musics, none, none, 10000, out);
    std::string layerPath = dir.file("layer.pcm");
    ASSERT_TRUE(mixer.mergeMusic(layerPath));

    const std::string layer = testsupport::readFile(layerPath);
    // 617400 bytes are 301.5 blocks, so 302 blocks of silence are written: 618496 bytes.
    const size_t tailBytes = (617400 + 2047) / 2048 * 2048;  // 7000 ms in whole blocks
    ASSERT_EQ(layer.size(), 88200u + 176400u + tailBytes);
    const auto samples = pcmSamples(layer);
    EXPECT_EQ(std::count(samples.begin(), samples.begin() + 44100, 0), 44100);
    EXPECT_EQ(std::count(samples.begin() + 44100, samples.begin() + 132300, 1000), 88200);
    EXPECT_EQ(std::count(samples.begin() + 132300, samples.end(), 0), static_cast<long>(tailBytes / 2));
}

TEST(Mixer, MusicStartingInsideThePreviousOneIsAppended) {
    TempDir dir;
    const std::string first = dir.file("a.wav"), second = dir.file("b.wav");
    audiotest::writeWav(first, constant(1, 1000));
    audiotest::writeWav(second, constant(2, 500));
    // The second entry would start at 500 ms, where the first still plays, so it follows at 1000
    // ms instead. The missing third one adds nothing, and the layer ends up longer than the 1000
    // ms film.
    std::list<AudioFileMsg> musics{entry(first, 0, 1000), entry(second, 500, 500), entry(dir.file("gone.wav"), 0, 0)};
    std::list<AudioFileMsg> none;
    std::string out = dir.file("out.pcm");
    Mixer mixer(musics, none, none, 1000, out);
    std::string layerPath = dir.file("layer.pcm");
    ASSERT_TRUE(mixer.mergeMusic(layerPath));
    const auto samples = pcmSamples(testsupport::readFile(layerPath));
    ASSERT_EQ(samples.size(), 44100u + 22050u);
    EXPECT_EQ(samples[44099], 1);
    EXPECT_EQ(samples[44100], 2);
}

TEST(Mixer, MusicLayerEndsWithTheFilmWhereverItsEntriesWerePlaced) {
    TempDir dir;
    const std::string music = dir.file("music.wav");
    audiotest::writeWav(music, constant(5, 100));
    const struct {
        const char* name;
        int startMs, durationMs;
    } cases[] = {
        {"start before the film", -4000, 1000},
        {"file shorter than it says", 200, 900},
        {"file longer than it says", 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<AudioFileMsg> musics{entry(music, c.startMs, c.durationMs)}, none;
        std::string out = dir.file("out.pcm"), layerPath = dir.file("layer.pcm");
        Mixer mixer(musics, none, none, 1000, out);
        ASSERT_TRUE(mixer.mergeMusic(layerPath));
        // The stated durations play no part: the 100 ms in the file count. Starting at 200 ms
        // gives 300 * 88.2 = 26460 bytes, then 31 blocks for the missing 61740; a start of -4000
        // counts as 0.
        const size_t placedBytes = (std::max(c.startMs, 0) + 100) * 882 / 10;
        // Padded in whole blocks up to the film's 88 200 bytes.
        EXPECT_EQ(testsupport::readFile(layerPath).size(), placedBytes + (88200 - placedBytes + 2047) / 2048 * 2048);
    }
}

TEST(Mixer, EffectLoopsOverItsDuration) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string effect = dir.file("ding.wav");
    std::vector<short> ding = constant(7, 100);
    ding.front() = 99;  // marks each repetition
    audiotest::writeWav(effect, ding);
    // ding.mp3 is not on disk; the entry is read from the WAV of the same name beside it.
    std::list<AudioFileMsg> effects{entry(dir.file("ding.mp3"), 200, 300), entry(effect, 1000, 50)};
    std::list<AudioFileMsg> none;
    std::string out = dir.file("out.pcm");
    Mixer mixer(none, none, effects, 2000, out);
    std::string layerPath = dir.file("layer.pcm");
    ASSERT_TRUE(mixer.mergeAudioEffect(layerPath));
    EXPECT_TRUE(log.contains("merge " + effect + " to effect file. startTime:200 duration:300"));
    EXPECT_TRUE(log.contains("merge " + effect + " to effect file. startTime:1000 duration:50"));

    const auto samples = pcmSamples(testsupport::readFile(layerPath));
    const size_t start = 8820;  // 200 ms
    EXPECT_EQ(std::count(samples.begin(), samples.begin() + start, 0), static_cast<long>(start));
    long repetitions = 0;
    size_t last = start;
    // Stops before 1000 ms, sample 44100, so the second entry's marker is not counted.
    for (size_t i = start; i < 44100; ++i) {
        if (samples[i] == 99) {
            ++repetitions;
            last = i;
        }
    }
    // 300 ms of a 100 ms effect: three whole plays, then an overrun of one read block (1024 samples).
    EXPECT_EQ(repetitions, 4);
    EXPECT_EQ(last, start + 3 * 4410);
    EXPECT_EQ(samples[last + 1023], 7);
    EXPECT_EQ(samples[last + 1024], 0);
    EXPECT_EQ(samples[44100], 99);  // the ".wav" entry at 1000 ms is used as it is
}

TEST(Mixer, MixDataLimiterAndFade) {
    short out[] = {30000, 30000, 30000, 100};
    const short effect[] = {10000, 0, 0, 0};
    // A null voice is accepted and adds nothing, and the sum replaces the contents of the first
    // argument.
    Mixer::mixData(out, nullptr, effect, 4);
    EXPECT_EQ(out[0], 32767);
    // 40000 is over the limit, so the factor drops to 32767 / 40000 = 0.819 for that sample; after
    // it the factor regains 1/32 of its distance to 1 per sample: 0.8248, so 30000 becomes 24744.
    double f = 32767.0 / 40000;
    f += (1.0 - f) / 32;
    EXPECT_EQ(out[1], static_cast<short>(30000 * f));
    f += (1.0 - f) / 32;
    EXPECT_EQ(out[2], static_cast<short>(30000 * f));
    EXPECT_LT(out[3], 100);  // still recovering

    short low[] = {-30000, 5};
    const short voice[] = {-10000, 5};
    const short silence[] = {0, 0};
    Mixer::mixData(low, voice, silence, 2);
    EXPECT_EQ(low[0], -32768);
    // 5 + 5 = 10 is scaled by the same recovery, here from 0.8192: 0.82485 * 10, cut to 8.
    EXPECT_EQ(low[1], static_cast<short>(10 * (32768.0 / 40000 + (1 - 32768.0 / 40000) / 32)));

    short fade[] = {-3, 3, 32767, -32768};
    // Halves are cut toward zero on both sides: -1.5 becomes -1 and 16383.5 becomes 16383.
    Mixer::fadeRawData(fade, 4, 0.5f);
    EXPECT_EQ(fade[0], -1);
    EXPECT_EQ(fade[1], 1);
    EXPECT_EQ(fade[2], 16383);
    EXPECT_EQ(fade[3], -16384);

    EXPECT_EQ(Mixer::rescaleAudioMillsecToLen(1000), 88200);
    // The length is about 189 thousand million bytes, so both the product and the result need 64
    // bits.
    EXPECT_EQ(Mixer::rescaleAudioMillsecToLen(INT_MAX), 2147483647LL * 882 / 10);
    // Also cut toward zero, from -88.2 to -88.
    EXPECT_EQ(Mixer::rescaleAudioMillsecToLen(-1), -88);
    EXPECT_EQ(Mixer::rescaleAudioLenToMillsec(88200), 1000);
}

TEST(Mixer, EffectWavNameComesFromTheFileNameOnly) {
    // In these cases a name ending in ".wav" stays as it is, even with ".mp3" inside. Otherwise
    // the file name is cut at its first ".mp3", or kept whole without one, and ".wav" is added.
    const struct {
        const char* entry;
        const char* wav;
    } cases[] = {
        {"/a/b.mp3", "/a/b.wav"},
        {"/a/b.wav", "/a/b.wav"},
        {"/a/b", "/a/b.wav"},
        {"b.mp3", "b.wav"},
        {"/a/old.mp3s/b.mp3", "/a/old.mp3s/b.wav"},
        {"/a/takes.mp3.d/b", "/a/takes.mp3.d/b.wav"},
        {"/a/takes.wav.d/b", "/a/takes.wav.d/b.wav"},
        {"/a/b.mp3.ogg", "/a/b.wav"},
        {"/a/b.mp3.mp3", "/a/b.wav"},
        {"ding.mp3.bak", "ding.wav"},
        {"/a/b.mp3.wav", "/a/b.mp3.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(Mixer::effectWavPath(c.entry), c.wav) << c.entry;
}

TEST(Mixer, MusicIsDuckedUnderAVoiceAndComesBackInSteps) {
    TempDir dir;
    const std::string music = dir.file("music.wav"), first = dir.file("v1.wav"), second = dir.file("v2.wav");
    audiotest::writeWav(music, constant(10000, 10000));
    audiotest::writeWav(first, constant(1000, 500));
    audiotest::writeWav(second, constant(0, 100));
    const std::string out = dir.file("mix.pcm");
    // The second voice is silent, so the samples during it show the ducked music alone.
    TavoMergeAudios({entry(music, 0, 10000)}, {entry(first, 0, 500), entry(second, 6000, 100)}, {}, out, 10000);

    const auto samples = pcmSamples(testsupport::readFile(out));
    ASSERT_GE(samples.size(), 441000u);
    EXPECT_EQ(samples[0], 6000);      // half the music plus the voice
    EXPECT_EQ(samples[22049], 6000);
    // 22050 samples round up to 22 blocks, 22528, and the recovery starts there.
    const size_t voiceEnd = (22050 + 1023) / 1024 * 1024;  // the voice is mixed in whole blocks
    for (int block = 0; block < 42; ++block) {
        SCOPED_TRACE(block);
        // Each block adds 0.012 to the half level: 5120 in the first, 9920 in the 41st, and the
        // 42nd would be 1.004 and is held at 1. That is about 975 ms in all.
        const int expected = static_cast<int>(10000 * std::min(0.5 + 0.012 * (block + 1), 1.0));
        EXPECT_NEAR(samples[voiceEnd + block * 1024], expected, 1);
        EXPECT_NEAR(samples[voiceEnd + block * 1024 + 1023], expected, 1);
    }
    EXPECT_EQ(samples[voiceEnd + 42 * 1024], 10000);
    // The probes keep 3000 samples before and 2000 after the nominal start, because a voice may
    // begin up to one block away from it.
    EXPECT_EQ(samples[6000 * 441 / 10 - 3000], 10000);  // unscaled before the next voice
    EXPECT_EQ(samples[6000 * 441 / 10 + 2000], 5000);   // under the second (silent) voice
    EXPECT_EQ(samples[9000 * 441 / 10], 10000);          // full level at once after the last voice
    EXPECT_FALSE(fs::exists(first));  // mixed voices are deleted
    EXPECT_FALSE(fs::exists(second));
    // No layer may be left under these fixed names in the folder.
    EXPECT_FALSE(fs::exists(dir.file("music.pcm")));
    EXPECT_FALSE(fs::exists(dir.file("audioEffct.pcm")));
}

TEST(Mixer, EveryVoiceIsInTheTrackAtItsTimeWhateverTheListOrderAndOverlaps) {
    struct Voice {
        short level;
        int startMs;
        int lengthMs;
    };
    struct Probe {
        int atMs;
        short expected;  // the sum of the voices playing there (no music, no effects)
    };
    struct Case {
        const char* name;
        std::vector<Voice> voices;  // in list order
        std::vector<Probe> probes;
        size_t overlaps;  // pairs the log names
    };
    // A voice starting over another one goes in at its exact sample, hence 100 at 499 ms and 300
    // at 501. One that starts alone is placed on a block boundary, up to 23 ms early, so the
    // probes around such starts keep 30 ms or more away.
    const Case cases[] = {
        {"reversed list", {{400, 4000, 500}, {200, 2000, 500}, {100, 0, 500}},
         {{30, 100}, {400, 100}, {1950, 0}, {2030, 200}, {2400, 200}, {3950, 0}, {4030, 400}, {4400, 400}, {4800, 0}},
         0},
        {"500 ms overlap", {{100, 0, 1000}, {200, 500, 1000}},
         {{250, 100}, {499, 100}, {501, 300}, {990, 300}, {1010, 200}, {1450, 200}, {1600, 0}},
         1},
        {"three voices at one time", {{100, 1000, 600}, {200, 1000, 600}, {400, 1000, 600}},
         {{950, 0}, {1030, 700}, {1500, 700}, {1700, 0}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testsupport::LogCapture log;
        std::list<AudioFileMsg> voices;
        std::vector<std::string> files;
        for (const auto& voice : c.voices) {
            files.push_back(dir.file("v" + std::to_string(files.size()) + ".wav"));
            audiotest::writeWav(files.back(), constant(voice.level, voice.lengthMs));
            voices.push_back(entry(files.back(), voice.startMs, voice.lengthMs));
        }
        const std::string out = dir.file("mix.pcm");
        TavoMergeAudios({}, voices, {}, out, 5000);

        const auto samples = pcmSamples(testsupport::readFile(out));
        ASSERT_GE(samples.size(), 5000u * 441 / 10);
        for (const auto& probe : c.probes) EXPECT_EQ(samples[size_t(probe.atMs) * 441 / 10], probe.expected) << probe.atMs;
        EXPECT_EQ(log.count("] WARNING voices overlap: both are mixed"), c.overlaps);
        // Each overlap logs two warnings, so both counts must grow together.
        EXPECT_EQ(log.count("] WARNING startLen:"), c.overlaps);
        for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;  // every voice was mixed
    }
}

TEST(Mixer, OverlappingVoicesGoThroughTheLimiter) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string first = dir.file("v1.wav"), second = dir.file("v2.wav");
    audiotest::writeWav(first, constant(30000, 1000));
    audiotest::writeWav(second, constant(30000, 1000));
    const std::string out = dir.file("mix.pcm");
    TavoMergeAudios({}, {entry(first, 0, 1000), entry(second, 500, 1000)}, {}, out, 2000);

    // Both numbers are bytes: the second voice's start at 500 ms is 44100, and the end of the
    // first at 1000 ms is 88200.
    EXPECT_TRUE(log.contains("startLen:44100 < mergedLen:88200 err"));
    const auto samples = pcmSamples(testsupport::readFile(out));
    ASSERT_GE(samples.size(), 2000u * 441 / 10);
    // The last sample before the second voice's exact start still has the first voice alone.
    EXPECT_EQ(samples[22050 - 1], 30000);
    // The sum of 60000 would not fit a short; the loop covers the whole overlap, from 500 to 1000
    // ms.
    for (size_t i = 22050; i < 44100; ++i) {
        ASSERT_GE(samples[i], 30000) << i;  // limited, never wrapped round
        ASSERT_LE(samples[i], 32767) << i;
    }
    // Well after the first voice ended at sample 44100 the limiter has let go, and the second
    // stands at full level.
    EXPECT_EQ(samples[60000], 30000);
}

TEST(Mixer, VoiceLongerThanTheFilmEndsWithTheLayers) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string voice = dir.file("v.wav");
    audiotest::writeWav(voice, constant(700, 1000));
    const std::string out = dir.file("mix.pcm");
    // 1000 ms of film: each layer is 44 blocks (90 112 bytes); the voice starts 21 blocks in.
    TavoMergeAudios({}, {entry(dir.file("missing.wav"), 0, 100), entry(voice, 500, 1000)}, {}, out, 1000);

    EXPECT_EQ(log.count("] ERROR wav format error"), 1u);
    EXPECT_EQ(log.count("] ERROR fread failed 0"), 1u);
    EXPECT_TRUE(log.contains("mixed mergedLen:90112"));
    // Cut short by the end of the layers, it still counts as mixed and is deleted.
    EXPECT_FALSE(fs::exists(voice));
    const auto samples = pcmSamples(testsupport::readFile(out));
    // The voice is cut where the layers end; the tail adds the one (silent) block that found their end.
    ASSERT_EQ(samples.size(), (90112u + 2048u) / 2);
    EXPECT_EQ(samples[21 * 1024 - 1], 0);
    EXPECT_EQ(samples[21 * 1024], 700);
    EXPECT_EQ(samples[90112 / 2 - 1], 700);
    EXPECT_EQ(samples[90112 / 2], 0);
}

TEST(Mixer, OnlyEffectsStartsNothing) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string effect = dir.file("fx.wav");
    audiotest::writeWav(effect, constant(30, 100));
    // With neither music nor voices the merge stops before it creates an output.
    TavoMergeAudios({}, {}, {entry(effect, 0, 100)}, dir.file("mix.pcm"), 1000);
    EXPECT_TRUE(log.contains("all audio file list are empty"));
    EXPECT_FALSE(fs::exists(dir.file("mix.pcm")));
}

TEST(Mixer, FilesThatCannotBeCreatedStopTheMergeWithoutPartialOutput) {
    TempDir dir;
    const std::string music = dir.file("music.wav");
    audiotest::writeWav(music, constant(10000, 500));
    // A directory at the output path cannot be replaced by the track, so the second case fails on
    // the output itself, the first already on a layer.
    fs::create_directories(dir.file("taken"));
    struct Case {
        const char* name;
        std::string outPath;
        std::string namedInError;
    } cases[] = {
        {"layer directory missing", dir.file("missing/mix.pcm"), dir.file("missing/.tavo-mix-")},
        {"output is a directory", dir.file("taken"), dir.file("taken")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        TavoMergeAudios({entry(music, 0, 500)}, {}, {}, c.outPath, 1000);
        bool named = false;
        // The path has to stand in an ERROR line itself; finding the two in different lines would
        // not count.
        for (const auto& line : log.lines()) named |= line.find("ERROR") != std::string::npos && line.find(c.namedInError) != std::string::npos;
        EXPECT_TRUE(named);
        EXPECT_FALSE(fs::exists(dir.file("music.pcm")));
        EXPECT_FALSE(fs::exists(dir.file("audioEffct.pcm")));
        // Asked this way because the second case's output path does exist, as a directory.
        EXPECT_FALSE(fs::is_regular_file(c.outPath));
    }
}

TEST(Mixer, OutputPathWithoutSlashUsesTheCurrentDirectory) {
    TempDir dir;
    const std::string music = dir.file("music.wav");
    audiotest::writeWav(music, constant(10000, 500));
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The working directory belongs to the whole process, so it is put back before the checks,
    // before other tests run and before dir is removed.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    TavoMergeAudios({entry(music, 0, 500)}, {}, {}, "mix.pcm", 500);
    ASSERT_EQ(chdir(previous), 0);
    const auto samples = pcmSamples(testsupport::readFile(dir.file("mix.pcm")));
    ASSERT_GE(samples.size(), 22050u);
    EXPECT_EQ(samples[100], 10000);
    EXPECT_FALSE(fs::exists(dir.file("music.pcm")));
}

// Files of this process may not grow past limitBytes while alive (writes beyond fail with EFBIG).
class FileSizeLimit {
public:
    // Keeps the hard limit, so the destructor can raise the soft one again without privileges.
    // SIGXFSZ is ignored because its default action would end the test process; with it ignored
    // the write returns EFBIG.
    explicit FileSizeLimit(rlim_t limitBytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{limitBytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, while the signal is still ignored, so no write in between can
    // meet the default action.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    // Both saved values belong to the whole process, which is why an object lives just in a scope
    // around the merge.
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

TEST(Mixer, VoicesAreDeletedOnlyOnceTheOutputIsComplete) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string voice = dir.file("v.wav");
    audiotest::writeWav(voice, constant(700, 20));  // one block: mixed long before the output fails
    const std::string out = dir.file("mix.pcm");
    {
        // The 1000 ms layers (90 112 bytes) fit, the output's closing block (at 92 160) does not: a full disk.
        FileSizeLimit fullDisk(91000);
        TavoMergeAudios({}, {entry(voice, 0, 20)}, {}, out, 1000);
    }
    EXPECT_TRUE(log.contains("ERROR merge cannot write "));
    EXPECT_TRUE(log.contains(": File too large"));
    // The mixing was done, but deletion waits for the finished output, so the voice can be merged
    // again below.
    EXPECT_TRUE(fs::exists(voice));
    EXPECT_FALSE(fs::exists(out));
    size_t entries = 0;
    for (const auto& file : fs::directory_iterator(dir.path())) entries += file.is_regular_file();
    EXPECT_EQ(entries, 1u);  // only the voice: no layer, no partial output

    // A device is written as it is, never replaced or removed.
    const std::string device = dir.file("null.pcm");
    // The path is a link to a device; renaming a finished file onto it would put a plain file in
    // the link's place, and the symlink check would fail.
    fs::create_symlink("/dev/null", device);
    TavoMergeAudios({}, {entry(voice, 0, 20)}, {}, device, 1000);
    EXPECT_TRUE(fs::is_symlink(device));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(voice));  // mixed into a complete output
}

TEST(Mixer, AFailedMergeLeavesNoTrackAtTheOutput) {
    struct Case {
        const char* name;
        bool link;          // the output path links to the earlier track
        bool outputIsVoice;  // the output path is the voice being mixed
    } cases[] = {
        {"earlier track", false, false},
        {"link to an earlier track", true, false},
        {"the voice itself", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testsupport::LogCapture log;
        const std::string voice = dir.file("v.wav");
        audiotest::writeWav(voice, constant(700, 20));
        const std::string voiceBytes = testsupport::readFile(voice);
        const std::string target = dir.file("earlier.pcm");
        std::string out = c.outputIsVoice ? voice : dir.file("mix.pcm");
        // Old contents must not survive a failure, as they could pass for the new track.
        if (!c.outputIsVoice) testsupport::writeFile(c.link ? target : out, "an earlier merge's track");
        if (c.link) fs::create_symlink(target, out);
        {
            FileSizeLimit fullDisk(91000);  // the layers fit, the track does not
            TavoMergeAudios({}, {entry(voice, 0, 20)}, {}, out, 1000);
        }
        EXPECT_TRUE(log.contains("ERROR merge failed: no track written to " + out)) << c.name;
        // When the output path is the voice, it must be neither emptied nor removed, unlike the
        // earlier tracks in the other cases.
        EXPECT_EQ(testsupport::readFile(voice), voiceBytes);  // the input is kept
        // The link itself is kept and its target emptied, so the path exists but holds nothing; a
        // plain earlier file is removed instead.
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(out));
            EXPECT_EQ(fs::file_size(target), 0u);
        } else if (!c.outputIsVoice) {
            EXPECT_FALSE(fs::exists(out));
        }
        size_t entries = 0;
        // Counts what is not a link: the voice, and the emptied target in the link case.
        for (const auto& file : fs::directory_iterator(dir.path())) entries += !file.is_symlink();
        EXPECT_EQ(entries, c.link ? 2u : 1u);  // no layer, no partial track
    }
}

TEST(Mixer, TheTrackGoesThroughLinksKeepsPermissionsAndTakesAnyLegalName) {
    struct Case {
        const char* name;
        // 255 bytes is the longest name common Linux file systems allow, so a working file's name
        // cannot be made by adding to the output's.
        std::string outName;
        // New and DanglingLink mean that no file is there yet to receive the track, so both carry
        // perms::none and skip the permission check.
        enum { New, Regular, Link, DanglingLink } existing;
        fs::perms perms;  // of the file that receives the track
    } cases[] = {
        {"new", "mix.pcm", Case::New, fs::perms::none},
        {"replaced", "mix.pcm", Case::Regular, fs::perms(0640)},
        {"through a link", "mix.pcm", Case::Link, fs::perms(0604)},
        {"through a link naming nothing yet", "mix.pcm", Case::DanglingLink, fs::perms::none},
        {"255-byte name", std::string(251, 'n') + ".pcm", Case::Regular, fs::perms(0600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.file("store"));
        const std::string music = dir.file("music.wav");
        audiotest::writeWav(music, constant(1200, 500));
        const std::string out = dir.file(c.outName);
        const std::string target = c.existing == Case::Link || c.existing == Case::DanglingLink
                                       ? dir.file("store/track.pcm")
                                       : out;
        if (c.existing != Case::New && c.existing != Case::DanglingLink) {
            testsupport::writeFile(target, "");
            fs::permissions(target, c.perms);
        }
        // The relative target is resolved from the link's own folder, so the track has to land in
        // store and not beside the link.
        if (target != out) fs::create_symlink("store/track.pcm", out);
        TavoMergeAudios({entry(music, 0, 500)}, {}, {}, out, 500);

        EXPECT_EQ(fs::is_symlink(out), target != out);
        const auto samples = pcmSamples(testsupport::readFile(target));
        ASSERT_EQ(samples.size(), 22u * 1024);  // 500 ms in whole blocks, plus the closing one
        EXPECT_EQ(samples[100], 1200);
        // The old mode has to be carried over to the new contents; 0640, 0604 and 0600 differ, so
        // one default mode could not match them all.
        if (c.perms != fs::perms::none) {
            EXPECT_EQ(fs::status(target).permissions(), c.perms);
        }
        // Lists both folders in full and compares sorted names, because directory order is
        // unspecified; a leftover of any name fails the test.
        std::vector<std::string> names;
        for (const auto& folder : {dir.path(), dir.file("store")})
            for (const auto& file : fs::directory_iterator(folder)) names.push_back(file.path().filename());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected{"music.wav", c.outName, "store"};
        if (target != out) expected.push_back("track.pcm");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);  // no working file left anywhere
    }
}

TEST(Mixer, MergeLogsItsPassesInOrder) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string music = dir.file("music.wav"), voice = dir.file("v.wav"), effect = dir.file("fx.wav");
    audiotest::writeWav(music, constant(100, 1000));
    audiotest::writeWav(voice, constant(700, 100));
    audiotest::writeWav(effect, constant(30, 100));
    TavoMergeAudios({entry(music, 0, 1000)}, {entry(voice, 300, 100)}, {entry(effect, 100, 100)}, dir.file("m.pcm"),
                    1000);
    std::vector<std::string> passes;
    for (const auto& line : log.lines()) {
        // The space after "DEBUG mix" keeps that text from also matching "DEBUG mixFileRun".
        for (const char* text : {"DEBUG mixFileRun ", "INFO merge music success", "DEBUG mergeALL",
                                 "DEBUG mix " , "DEBUG MergeAll finish", "INFO exit merge thread",
                                 "INFO Merge finish"}) {
            const size_t at = line.find(text);
            if (at == std::string::npos) continue;
            std::string pass = line.substr(at);
            if (!pass.empty() && pass.back() == '\n') pass.pop_back();
            // A layer is named by its private file in the output's folder.
            const std::string layer = "DEBUG mixFileRun " + dir.file(".tavo-mix-" + testsupport::hostName() + "-" +
                                                                     std::to_string(getpid()) + "-");
            // Six characters after the process id are not known beforehand, so prefix and length
            // are checked and the name is replaced by a fixed text.
            if (pass.compare(0, layer.size(), layer) == 0 && pass.size() == layer.size() + 6) pass = "mixFileRun layer";
            if (pass.compare(0, 10, "DEBUG mix ") == 0) pass = "mix voice";
            passes.push_back(pass);
        }
    }
    // The music and effect layers come first because the voices are mixed over both.
    EXPECT_EQ(passes, (std::vector<std::string>{"mixFileRun layer", "INFO merge music success", "mixFileRun layer",
                                                "DEBUG mergeALL", "mix voice", "DEBUG MergeAll finish",
                                                "INFO exit merge thread", "INFO Merge finish"}));
}

TEST(Mixer, InputsThatCannotBeMixedAreLeftOutAndKept) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string stereoMusic = dir.file("music48.wav"), stereoVoice = dir.file("v48.wav"),
                      slowEffect = dir.file("fx22.wav"), voice = dir.file("v.wav");
    // These differ from the mono 44100 Hz of the mix: two in rate and channels, slowEffect in rate
    // alone. Interleaved stereo needs two values per frame, so 96000 are 1000 ms.
    audiotest::writeWav(stereoMusic, std::vector<short>(96000, 9000), 48000, 2);
    audiotest::writeWav(stereoVoice, std::vector<short>(9600, 5000), 48000, 2);
    audiotest::writeWav(slowEffect, std::vector<short>(2205, 3000), 22050);
    audiotest::writeWav(voice, constant(700, 100));
    const std::string out = dir.file("mix.pcm");
    TavoMergeAudios({entry(dir.file("missing.wav"), 0, 1000), entry(stereoMusic, 0, 1000)},
                    {entry(stereoVoice, 0, 100), entry(voice, 500, 100)}, {entry(slowEffect, 0, 100)}, out, 1000);

    EXPECT_EQ(log.count("] ERROR wav format error"), 3u);
    const auto samples = pcmSamples(testsupport::readFile(out));
    // Without music the voices play over silence for the whole film (in whole blocks, plus the closing one).
    ASSERT_EQ(samples.size(), 45u * 1024);
    // Stops a block short of 500 ms, since the voice may start on the block boundary before it.
    EXPECT_EQ(std::count(samples.begin(), samples.begin() + 22050 - 1024, 0), 22050 - 1024);
    EXPECT_EQ(samples[22050], 700);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_TRUE(fs::exists(stereoMusic));
    EXPECT_TRUE(fs::exists(stereoVoice));
    EXPECT_TRUE(fs::exists(slowEffect));
    EXPECT_FALSE(fs::exists(voice));
}

TEST(Mixer, NothingStartingAtOrAfterTheEndGoesIntoTheMix) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string early = dir.file("early.wav"), atEnd = dir.file("end.wav"), late = dir.file("late.wav"),
                      music = dir.file("music.wav"), effect = dir.file("fx.wav");
    audiotest::writeWav(early, constant(700, 100));
    audiotest::writeWav(atEnd, constant(800, 100));
    audiotest::writeWav(late, constant(900, 100));
    audiotest::writeWav(music, constant(50, 100));
    audiotest::writeWav(effect, constant(30, 100));
    const std::string out = dir.file("mix.pcm");
    // INT_MAX as a start or a duration also tests the sums: 900 + INT_MAX does not fit an int. The
    // effect from 900 ms is looped until the film ends.
    TavoMergeAudios({entry(music, INT_MAX, 100)}, {entry(early, 200, 100), entry(atEnd, 1000, 100), entry(late, 3000, 100)},
                    {entry(effect, 900, INT_MAX), entry(effect, INT_MAX, INT_MAX)}, out, 1000);

    EXPECT_TRUE(log.contains(atEnd + " starts at 1000 ms, not before the end of the film (1000 ms): left out"));
    const auto samples = pcmSamples(testsupport::readFile(out));
    ASSERT_EQ(samples.size(), 45u * 1024);  // the film in whole blocks, plus the closing one
    EXPECT_EQ(samples[8820 + 100], 700);
    EXPECT_EQ(samples[39690 + 100], 30);  // the effect from 900 ms runs to the end of the film
    // Last sample of the 44th block, which rounds the film's 88200 bytes up to 90112.
    EXPECT_EQ(samples[44 * 1024 - 1], 30);
    EXPECT_FALSE(fs::exists(early));
    // Voices left out stay on disk; only the one in the mix is deleted.
    EXPECT_TRUE(fs::exists(atEnd));
    EXPECT_TRUE(fs::exists(late));
}

TEST(Mixer, LayersArePrivateToEachMerge) {
    TempDir dir;
    // These two names must not be used by a merge for its layers; their contents are checked at
    // the end.
    testsupport::writeFile(dir.file("music.pcm"), "the user's own");
    testsupport::writeFile(dir.file("audioEffct.pcm"), "files");
    const short levels[] = {1000, 2000, 3000, 4000};
    std::vector<std::thread> merges;
    for (short level : levels) {
        const std::string name = std::to_string(level);
        audiotest::writeWav(dir.file(name + ".wav"), constant(level, 3000));
        // name is copied into the lambda because it ends with this loop pass, while dir outlives
        // the join below.
        merges.emplace_back([&dir, name] {
            TavoMergeAudios({entry(dir.file(name + ".wav"), 0, 3000)}, {}, {}, dir.file(name + ".pcm"), 3000);
        });
    }
    for (auto& merge : merges) merge.join();

    for (short level : levels) {
        SCOPED_TRACE(level);
        const auto samples = pcmSamples(testsupport::readFile(dir.file(std::to_string(level) + ".pcm")));
        ASSERT_EQ(samples.size(), 130u * 1024);  // 3 s in whole blocks
        // Each sample of the 3 s must have the merge's own level; a layer shared between merges
        // would bring in another's.
        EXPECT_EQ(std::count(samples.begin(), samples.begin() + 132300, level), 132300);
    }
    EXPECT_EQ(testsupport::readFile(dir.file("music.pcm")), "the user's own");
    EXPECT_EQ(testsupport::readFile(dir.file("audioEffct.pcm")), "files");
    size_t entries = 0;
    for (const auto& file : fs::directory_iterator(dir.path())) entries += file.is_regular_file();
    // The two files written first, the four inputs and the four tracks; music is not deleted as
    // mixed voices are.
    EXPECT_EQ(entries, 2u + 2 * 4);  // no layer or partial output left behind
}

// A FIFO would hold the merge until something writes into it; a folder is no WAV either.
TEST(Mixer, InputsThatAreNoRegularFilesAreLeftOutWithoutBeingOpened) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string fifo = dir.file("voice-fifo.wav"), folder = dir.file("music.wav"), effectFifo = dir.file("fx.wav");
    const std::string voice = dir.file("v.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(effectFifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    audiotest::writeWav(voice, constant(700, 100));
    // Runs on another thread so that a blocked merge becomes a timeout instead of hanging the
    // test.
    auto merge = std::async(std::launch::async, [&] {
        return mergeAudios({entry(folder, 0, 1000)}, {entry(fifo, 0, 100), entry(voice, 500, 100)},
                           {entry(effectFifo, 0, 100)}, dir.file("mix.pcm"), 1000);
    });
    if (merge.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening the write end frees a blocked reader; without that the future's destructor would
        // go on waiting for the merge. O_NONBLOCK keeps this open from blocking when no reader is
        // there.
        for (const std::string& path : {fifo, effectFifo}) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "the merge waited on a FIFO";
    }
    const MergeResult merged = merge.get();
    EXPECT_TRUE(merged.ok) << merged.reason;
    EXPECT_EQ(merged.mixed, std::vector<std::string>{voice});
    // The order is that of the passes: music, then effects, then voices.
    EXPECT_EQ(merged.leftOut, (std::vector<std::string>{folder, effectFifo, fifo}));
    for (const std::string& path : {fifo, folder, effectFifo})
        EXPECT_TRUE(log.contains("WARNING " + path + " is not a regular file")) << path;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    const auto samples = pcmSamples(testsupport::readFile(dir.file("mix.pcm")));
    ASSERT_EQ(samples.size(), 45u * 1024);
    EXPECT_EQ(samples[22050], 700);
}

// The layers of a merge that was killed are named after their process: the next merge into
// the folder removes them when that process is gone, and no others.
TEST(Mixer, LayersAKilledMergeOfThisMachineLeftGoAtTheNextMerge) {
    TempDir dir;
    const std::string host = testsupport::hostName(), dead = std::to_string(testsupport::deadPid());
    const std::string deadLeft = ".tavo-mix-" + host + "-" + dead + "-Ab3dEf";
    // The parent's id stands for a process that is still running.
    const std::string liveLeft = ".tavo-mix-" + host + "-" + std::to_string(getppid()) + "-Ab3dEf";
    // The process id is dead on this machine, but under another host's name that says nothing
    // about its owner.
    const std::string otherHostLeft = ".tavo-mix-tavo-farm-7-" + dead + "-Ab3dEf";
    const std::string freshLeft = ".tavo-mix-" + host + "-" + dead + "-Fr35h1";
    for (const std::string& name : {deadLeft, liveLeft, otherHostLeft, freshLeft}) {
        testsupport::writeFile(dir.file(name), "a layer");
        // freshLeft names a dead process too but keeps its current time, which shows that a layer
        // must also have some age before it is removed.
        if (name != freshLeft) testsupport::ageBy(dir.file(name), 120);
    }
    audiotest::writeWav(dir.file("music.wav"), constant(100, 1000));
    ASSERT_TRUE(mergeAudios({entry(dir.file("music.wav"), 0, 1000)}, {}, {}, dir.file("mix.pcm"), 1000).ok);
    EXPECT_FALSE(fs::exists(dir.file(deadLeft)));
    for (const std::string& name : {liveLeft, otherHostLeft, freshLeft}) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
}

TEST(Mixer, TheMergeSaysWhatItMixedWhatItLeftOutAndWhyItFailed) {
    TempDir dir;
    testsupport::LogCapture log;
    const std::string music = dir.file("music.wav"), voice = dir.file("v.wav"), overlapping = dir.file("v2.wav"),
                      stereo = dir.file("v48.wav");
    audiotest::writeWav(music, constant(100, 1000));
    audiotest::writeWav(voice, constant(700, 300));
    audiotest::writeWav(overlapping, constant(800, 100));
    audiotest::writeWav(stereo, std::vector<short>(9600, 5000), 48000, 2);
    const std::string out = dir.file("mix.pcm");
    const MergeResult merged = mergeAudios({entry(music, 0, 1000)},
                                           {entry(voice, 0, 300), entry(overlapping, 100, 100), entry(stereo, 500, 100)},
                                           {entry(dir.file("gone.wav"), 0, 100)}, out, 1000);
    EXPECT_TRUE(merged.ok);
    EXPECT_EQ(merged.outPath, out);
    EXPECT_EQ(merged.reason, "");
    // The overlapping voice is mixed with the one it overlaps, and done first (it is shorter).
    EXPECT_EQ(merged.mixed, (std::vector<std::string>{music, overlapping, voice}));
    EXPECT_EQ(merged.leftOut, (std::vector<std::string>{dir.file("gone.wav"), stereo}));
    EXPECT_TRUE(fs::exists(out));

    // A full disk: the failure, its errno and no track; the voice is kept.
    audiotest::writeWav(voice, constant(700, 300));
    const std::string full = dir.file("full.pcm");
    fs::create_symlink("/dev/full", full);
    const MergeResult failed = mergeAudios({}, {entry(voice, 0, 300)}, {}, full, 1000);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.outPath, "");
    EXPECT_EQ(failed.errorNumber, ENOSPC);
    EXPECT_EQ(failed.reason, "cannot write " + full + ": No space left on device");
    // A failed merge claims no inputs as mixed, in line with keeping the voice on disk.
    EXPECT_TRUE(failed.mixed.empty());
    EXPECT_TRUE(fs::exists(voice));
    EXPECT_TRUE(log.contains("ERROR merge cannot write " + full + ": No space left on device"));

    // Nothing to mix is no failure, and writes nothing; no output path is one.
    const MergeResult nothing = mergeAudios({}, {}, {entry(music, 0, 100)}, dir.file("none.pcm"), 1000);
    // ok is true without a track, so a caller has to look at outPath to know whether one was
    // written.
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nothing.outPath, "");
    EXPECT_FALSE(fs::exists(dir.file("none.pcm")));
    const MergeResult noPath = mergeAudios({entry(music, 0, 100)}, {}, {}, "", 1000);
    EXPECT_FALSE(noPath.ok);
    EXPECT_EQ(noPath.reason, "no output path");
}

TEST(Mixer, AnOfflineMergeWritesTheHostsTrackWithoutItsWaits) {
    TempDir dir;
    std::string tracks[2];
    const MergePace paces[] = {MergePace::Host, MergePace::Offline};
    for (int i = 0; i < 2; ++i) {
        // Written anew in both rounds, since the merge deletes the voice.
        const std::string music = dir.file("music.wav"), voice = dir.file("v.wav"), effect = dir.file("fx.wav");
        audiotest::writeWav(music, constant(9000, 3000));
        audiotest::writeWav(voice, constant(20000, 700));
        audiotest::writeWav(effect, constant(15000, 200));
        const std::string out = dir.file("mix" + std::to_string(i) + ".pcm");
        const auto started = std::chrono::steady_clock::now();
        // The inputs bring in ducking, a 200 ms effect looped over 400 ms and the limiter: 4500 +
        // 20000 + 15000 = 39500 is above 32767.
        const MergeResult merged = mergeAudios({entry(music, 100, 3000)}, {entry(voice, 1200, 700)},
                                               {entry(effect, 1500, 400)}, out, 4000, paces[i]);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(merged.ok) << merged.reason;
        if (paces[i] == MergePace::Host) {
            // Just a lower bound for the host pace; the offline time is not checked, as it depends
            // on the machine.
            EXPECT_GE(elapsed, std::chrono::milliseconds(400));  // the host's two waits
        }
        tracks[i] = testsupport::readFile(out);
    }
    ASSERT_GE(tracks[0].size(), size_t(4000 * 88200 / 1000));
    // Compared as a bool so that a mismatch does not print hundreds of kilobytes.
    EXPECT_TRUE(tracks[0] == tracks[1]);  // byte for byte
}
