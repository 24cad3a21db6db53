/*
 * Checks what tavo does to files that already exist: an input must not be written over, a failed
 * run has to leave the old output and no temporary file, and a successful run replaces the output.
 * One fixture starts with a single WAV file, the other with a story and the files it names. Naming
 * an input as output, or one file for two outputs, is refused with status 2; a file that cannot be
 * read or written gives 1. Listings are compared whole, so a file added to a test's set-up has to
 * be added to its list too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/TestSupport.h"

using tooltest::namesIn;
using tooltest::tavo;

namespace {

// GoogleTest makes a new object for each test, so each has its own folder with a.wav in it. That
// name therefore stands in the listings the tests expect.
class OutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
        wav = dir.file("a.wav");
        tooltest::writeWav(wav, 1000);
        original = testsupport::readFile(wav);
    }

    testsupport::TempDir dir;
    std::string wav;
    std::string original;
};

TEST_F(OutputSafety, AnOutputThatIsAnInputIsRefusedWhateverItsSpelling) {
    // Resolving the path does not lead from a hard link to a.wav; only the file's identity, its
    // device and inode, shows that both are one.
    ASSERT_EQ(link(wav.c_str(), dir.file("hard.wav").c_str()), 0);
    ASSERT_EQ(symlink(wav.c_str(), dir.file("soft.wav").c_str()), 0);
    // A second track, so that the mix has one input that is free and one that is the output; each
    // input has to be compared, not the first alone.
    const std::string other = dir.file("other.wav");
    tooltest::writeWav(other, 500);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // dir.path() ends in a slash, so the second spelling is the folder, then ./sub/../a.wav, which
    // is a.wav again.
    const Case cases[] = {
        {"mp3", {"mp3", wav, wav}},
        {"mp3 through ./ and ..", {"mp3", wav, dir.path() + "./sub/../a.wav"}},
        {"mp3 through a hard link", {"mp3", wav, dir.file("hard.wav")}},
        {"resample through a symbolic link", {"resample", wav, dir.file("soft.wav"), "--rate", "8000", "--channels", "1"}},
        {"resample --mp3", {"resample", wav, dir.file("o.wav"), "--rate", "8000", "--channels", "1", "--mp3", wav}},
        {"mix over a track", {"mix", "--music", other + "@0", "--voice", wav + "@0", "--length", "1000", wav}},
    };
    // sub has to exist before the runs, as the system cannot walk through sub/.. without it.
    std::filesystem::create_directory(dir.file("sub"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("same file"), std::string::npos) << run.err;
        EXPECT_EQ(testsupport::readFile(wav), original);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
}

TEST_F(OutputSafety, AFailedCommandLeavesTheExistingOutputAndNoTemporaryFile) {
    const std::string out = dir.file("out.mp3");
    testsupport::writeFile(out, "keep me");
    const std::string broken = dir.file("broken.wav");
    testsupport::writeFile(broken, "RIFF....WAVEjunk");
    tooltest::writeWavDeclaring(dir.file("zero.wav"), 0);
    // The failures have different causes: a file with a WAV beginning but no usable content, one
    // whose header declares 0 Hz, and one that does not exist.
    const std::vector<std::vector<std::string>> failing = {
        {"mp3", broken, out},
        {"mp3", dir.file("zero.wav"), out},
        {"mp3", dir.file("missing.wav"), out},
        {"resample", broken, out, "--rate", "8000", "--channels", "1"},
        {"mix", "--music", broken + "@0", "--length", "1000", out},
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto run = tavo(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(testsupport::readFile(out), "keep me");
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "broken.wav", "out.mp3", "zero.wav"}));

    // A failed new output leaves nothing at all: no 0-byte or header-only file.
    EXPECT_EQ(tavo({"resample", broken, dir.file("new.wav"), "--rate", "8000", "--channels", "1"}).status, 1);
    EXPECT_EQ(tavo({"mp3", broken, dir.file("new.mp3")}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.mp3")));
}

TEST_F(OutputSafety, AWriteThatFailsMidwayKeepsTheOldOutputsAndSaysWhy) {
    // Every result of six seconds needs more than the 32 KiB a file may grow to here.
    const std::string input = dir.file("long.wav");
    // At 8000 Hz mono six seconds are 48000 samples, so even at one byte each the result passes
    // 32768 bytes.
    tooltest::writeWav(input, 6000);
    const std::string out = dir.file("out.bin");
    testsupport::writeFile(out, "keep me");
    // voice-change is given no output name; long_change.wav is what it makes of long.wav, so this
    // is its existing output.
    testsupport::writeFile(dir.file("long_change.wav"), "keep me");
    const std::vector<std::vector<std::string>> failing = {
        {"mp3", input, out},
        {"resample", input, out, "--rate", "8000", "--channels", "1"},
        {"resample", input, dir.file("new.wav"), "--rate", "8000", "--channels", "1", "--mp3", out},
        {"mix", "--music", input + "@0", "--length", "6000", out},
        {"voice-change", input},
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto run = tavo(args, "", 120, 32 * 1024);
        EXPECT_EQ(run.status, 1);
        // mp3, resample and mix give the system's reason; voice-change learns of the failure from
        // the library, whose reason is in its log (--debug).
        const bool voiceChange = args[0] == "voice-change";
        EXPECT_NE(run.err.find(voiceChange ? "run with --debug for the reason" : "File too large"), std::string::npos)
            << run.err;
        EXPECT_EQ(testsupport::readFile(out), "keep me");
        EXPECT_EQ(testsupport::readFile(dir.file("long_change.wav")), "keep me");
        // Checked after each command: new.wav, the first output of resample --mp3, must not stay
        // when the run fails.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "long.wav", "long_change.wav", "out.bin"}));
    }
}

TEST_F(OutputSafety, ASuccessfulRunReplacesTheOutputAndKeepsItsPermissions) {
    const std::string out = dir.file("out.mp3");
    testsupport::writeFile(out, "old");
    // The new content must not bring the mode of a newly made file with it; 0640 is unlike the
    // 0644 that a usual umask of 022 gives.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    const auto run = tavo({"mp3", wav, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "out.mp3"}));
}

TEST_F(OutputSafety, ADirectoryIsRefusedAndADeviceIsWrittenInPlaceWithItsErrors) {
    const std::string full = testsupport::fullDevice();
    if (full.empty()) GTEST_SKIP() << "/dev/full is not the full device here";
    std::filesystem::create_directory(dir.file("empty"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    };
    // Paths that are no input of the run fail with status 1, not 2. For /proc/version the table
    // expects the name alone and no reason.
    const Case cases[] = {
        {"mix into a directory", {"mix", "--music", wav + "@0", "--length", "1000", dir.file("empty")}, "is a directory"},
        {"mp3 into a directory", {"mp3", wav, dir.file("empty")}, "is a directory"},
        {"mix into /dev/full", {"mix", "--music", wav + "@0", "--length", "1000", full}, "No space left on device"},
        {"mp3 into /dev/full", {"mp3", wav, full}, "No space left on device"},
        {"resample into /dev/full", {"resample", wav, full, "--rate", "8000", "--channels", "1"},
         "No space left on device"},
        {"resample --mp3 /dev/full",
         {"resample", wav, dir.file("r.wav"), "--rate", "8000", "--channels", "1", "--mp3", full},
         "No space left on device"},
        {"mp3 over a file of /proc", {"mp3", wav, "/proc/version"}, "cannot write /proc/version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("empty")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("empty")));
    // A temporary file renamed over the device would have turned it into a regular file; it has to
    // be opened and written in place.
    EXPECT_TRUE(std::filesystem::is_character_file(full));
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.wav")));  // no output of a run that failed
}

TEST_F(OutputSafety, AFileNameTheSystemRefusesIsAFailureNotACrash) {
    // 300 letters and .pcm are 304 bytes, above the 255 that Linux file systems usually allow for
    // one name.
    const std::string longName = dir.file(std::string(300, 'x') + ".pcm");
    // Its results' names are longer than a file name may be.
    const std::string longVoice = dir.file(std::string(246, 'z') + ".wav");
    // 246 letters and .wav are 250 bytes, so the input can be made; the result adds _change and
    // would need 257, above the limit of 255.
    tooltest::writeWav(longVoice, 200);
    // The long name fails in different roles: as an output, as an input, and as a result name the
    // program builds itself. Each has to end as an ordinary failure with status 1.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"mix", "--music", wav + "@0", "--voice", wav + "@100", "--length", "1000", longName},
             {"mix", "--music", dir.file(std::string(300, 'y') + ".wav") + "@0", "--length", "1000", dir.file("o.pcm")},
             {"mp3", wav, longName},
             {"voice-change", longVoice}}) {
        SCOPED_TRACE(args[0]);
        const auto run = tavo(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
    }
}

}  // namespace

namespace {

// A story folder naming one file of every kind the player reads; each holds its own name.
class StoryOutputSafety : public ::testing::Test {
protected:
    void SetUp() override {
        // create_directory makes one level only, so media has to come before media/hop.
        for (const char* folder : {"media", "media/hop", "shots"}) std::filesystem::create_directory(dir.file(folder));
        // Each file holds its own path as text, so a later read shows both an overwrite and a
        // mix-up. None is real media, so the refusals tested here have to come before any
        // decoding.
        for (const auto& input : inputs()) testsupport::writeFile(input.path, input.path);
        // Kept out of inputs(), because it is there for the --frames check: 000001.png is a name
        // that a folder of frames would use.
        testsupport::writeFile(dir.file("shots/000001.png"), "a picture with a frame's name");
        // Sources are relative to the story's folder. Each path here has its entry in inputs(),
        // apart from the one in shots; media/hop is a folder and stands there as its two pictures.
        testsupport::writeFile(story(), R"({"version": "1", "design_width": 960, "design_height": 540, "logo": "media/logo.png",
          "audio": [{"source": "media/music.wav", "start_time": 0, "duration": 1000, "type": 0},
                    {"source": "media/voice.wav", "start_time": 0, "duration": 1000, "type": 1},
                    {"source": "media/fx.wav", "start_time": 0, "duration": 1000, "type": 2}],
          "sprite": [{"type": 2, "start_time": 0, "duration": 1000, "source": "media/harbour.png", "id": 10, "private": {}},
                     {"type": 3, "start_time": 0, "duration": 1000, "source": "media/fish.gif", "id": 11, "private": {}},
                     {"type": 9, "start_time": 0, "duration": 1000, "source": "media/hop", "id": 12, "private": {}},
                     {"type": 10, "start_time": 0, "duration": 1000, "source": "media/clip.mp4", "id": 13},
                     {"type": 2, "start_time": 0, "duration": 1000, "source": "shots/000001.png", "id": 14, "private": {}}]})");
    }

    // role is the word the refusal uses for the file and has to match the program's message; an
    // empty role stands for the story itself.
    struct Input {
        std::string role;
        std::string path;
    };
    std::string story() const { return dir.file("story.json"); }
    // The document itself is written by SetUp.
    std::vector<Input> inputs() const {
        return {{"picture", dir.file("media/harbour.png")}, {"GIF", dir.file("media/fish.gif")},
                {"animation frame", dir.file("media/hop/00.png")}, {"animation frame", dir.file("media/hop/01.png")},
                {"clip", dir.file("media/clip.mp4")}, {"music", dir.file("media/music.wav")},
                {"voice", dir.file("media/voice.wav")}, {"effect", dir.file("media/fx.wav")},
                {"logo", dir.file("media/logo.png")}};
    }

    testsupport::TempDir dir;
};

TEST_F(StoryOutputSafety, NoOutputOfAFilmCommandOverwritesTheStoryOrAFileItNames) {
    struct Output {
        const char* role;
        std::vector<std::string> before;  // the command and options before the output's name
        std::vector<std::string> after;
    };
    // Each list ends with the option that takes the file name, so the test only has to append the
    // path.
    const Output outputs[] = {
        {"the film", {"render", story(), "-o"}, {}},
        {"the still", {"render", story(), "--still", "0", "-o"}, {}},
        {"the PCM", {"render", story(), "--pcm"}, {}},
        {"the YUV", {"render", story(), "--yuv"}, {}},
        {"the film", {"record", story(), "-o"}, {}},
        {"the page", {"preview", story(), "-o"}, {}},
    };
    std::vector<Input> targets = inputs();
    targets.push_back({"", story()});
    for (const Output& output : outputs) {
        for (const Input& input : targets) {
            SCOPED_TRACE(output.before[0] + " " + output.role + " over " + input.path);
            std::vector<std::string> args = output.before;
            args.push_back(input.path);
            const auto run = tavo(args);
            EXPECT_EQ(run.status, 2);
            // For --pcm over the voice this gives: the PCM would overwrite the story's voice, then
            // the path.
            const std::string what = input.role.empty() ? "the story " : "the story's " + input.role + " ";
            EXPECT_NE(run.err.find(std::string(output.role) + " would overwrite " + what + input.path), std::string::npos)
                << run.err;
        }
    }
    // A frames folder would overwrite what has a frame's name in it.
    const auto run = tavo({"render", story(), "--frames", dir.file("shots/")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the frames would overwrite the story's picture " + dir.file("shots/000001.png")),
              std::string::npos)
        << run.err;
    for (const Input& input : inputs()) EXPECT_EQ(testsupport::readFile(input.path), input.path);
    // The story does not hold its own path, so a word from its text is looked for instead.
    EXPECT_NE(testsupport::readFile(story()).find("harbour"), std::string::npos);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"media", "shots", "story.json"}));
}

TEST_F(StoryOutputSafety, TwoOutputsThatAreOneFileAreRefused) {
    const std::string film = dir.file("out/film.mp4");
    std::filesystem::create_directory(dir.file("out"));
    testsupport::writeFile(dir.file("out/raw"), "keep me");
    // raw and hard are one file under two names, which a comparison of paths cannot see.
    ASSERT_EQ(link(dir.file("out/raw").c_str(), dir.file("out/hard").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // film.mp4 and 000003.png do not exist yet, so there is no file identity to compare and the
    // names have to be worked out. In the first case three outputs clash and the message names the
    // film and the YUV, although --pcm comes before --yuv on the command line.
    const Case cases[] = {
        {"one name three times", {"render", story(), "-o", film, "--pcm", film, "--yuv", film},
         "the film and the YUV are the same file"},
        {"x and ./x", {"render", story(), "-o", film, "--pcm", dir.path() + "./out/./film.mp4"},
         "the film and the PCM are the same file"},
        {"a hard link", {"render", story(), "--yuv", dir.file("out/raw"), "--pcm", dir.file("out/hard")},
         "the YUV and the PCM are the same file"},
        {"a frame of the frames", {"render", story(), "--frames", dir.file("out"), "--pcm", dir.file("out/000003.png")},
         "the PCM and the frames are the same file " + dir.file("out/000003.png")},
        {"standard output twice", {"render", story(), "-o", "-", "--pcm", "-"}, "the film and the PCM are the same file"},
        {"one voice twice", {"voice-change", dir.file("media/voice.wav"), dir.path() + "./media/voice.wav"},
         "would both be written to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(namesIn(dir.file("out")), (std::vector<std::string>{"hard", "raw"}));
    EXPECT_EQ(testsupport::readFile(dir.file("out/raw")), "keep me");
}

}  // namespace

TEST_F(OutputSafety, ADanglingLinkIsRefusedAndALinkToAFileIsWrittenThrough) {
    ASSERT_EQ(symlink(dir.file("nowhere.mp3").c_str(), dir.file("dangling.mp3").c_str()), 0);
    testsupport::writeFile(dir.file("target.mp3"), "old");
    ASSERT_EQ(symlink(dir.file("target.mp3").c_str(), dir.file("link.mp3").c_str()), 0);

    const auto refused = tavo({"mp3", wav, dir.file("dangling.mp3")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot write " + dir.file("dangling.mp3") + ": it is a dangling link"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.mp3")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.mp3")));

    const auto written = tavo({"mp3", wav, dir.file("link.mp3")});
    ASSERT_EQ(written.status, 0) << written.err;
    // The link has to stay a link: replacing it by name would leave a regular file here and the
    // old three bytes in target.mp3.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.mp3")));
    EXPECT_GT(std::filesystem::file_size(dir.file("target.mp3")), 1000u);
}

TEST_F(OutputSafety, AFilmThatCannotBeWrittenNamesTheUsersFileAndTheReason) {
    const std::string story = dir.file("story.json");
    testsupport::writeFile(story, R"({"version": "1", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 8, "start_time": 0, "duration": 2000, "source": "", "id": 3}]})");
    struct Case {
        const char* option;
        const char* name;
    };
    // Two seconds of anything need more than the 1 KiB a file may grow to here.
    for (const Case& c : {Case{"-o", "film.mp4"}, Case{"-o", "film.mkv"}, Case{"--pcm", "film.pcm"},
                          Case{"--yuv", "film.yuv"}}) {
        SCOPED_TRACE(c.name);
        // One frame of 160 by 90 has 14400 pixels, so raw video passes the 1024 bytes allowed here
        // in its first frame.
        const auto run = tavo({"render", story, "--no-tail", "--size", "160x90", "--quiet", c.option, dir.file(c.name)},
                              "", 120, 1024);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write " + dir.file(c.name) + ": File too large"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(".tavo-"), std::string::npos) << run.err;  // never the hidden name it was written under
        // Checked after each format: neither a partial film nor a hidden temporary file may stay.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.wav", "story.json"}));
    }
}
