/*
 * Runs the tavo program with good and bad command lines and checks its exit status, standard
 * output and standard error. Status 0 is success, 2 a mistake in the command line, and 1 a failure
 * caused by the files at hand. Tests that need files make them in a temporary folder and look
 * there for outputs that should not exist. The last test compares the README with the program's
 * own help, so a changed usage line or option has to be changed in both.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/TestSupport.h"

using tooltest::tavo;

namespace {

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

TEST(CommandLine, EveryCommandPrintsItsOwnHelp) {
    for (const char* command : {"check", "mp3", "resample", "mix", "voice-change"}) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(command) + " " + flag);
            const auto run = tavo({command, flag});
            EXPECT_EQ(run.status, 0);
            // The space after the name makes it match as a whole word: "Usage: tavo mp3 " is not
            // met by a longer name that begins with mp3.
            EXPECT_TRUE(has(run.out, std::string("Usage: tavo ") + command + " ")) << run.out;
            EXPECT_TRUE(has(run.out, "--verbose"));
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
    }
    EXPECT_TRUE(has(tavo({"mp3", "--help"}).out, "--bitrate K"));
}

TEST(CommandLine, BadOptionsAreUsageErrorsNeverFileNames) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("a.wav");
    tooltest::writeWav(wav, 200);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Some values sit just past a rule: "12x" begins with digits but is not wholly a number, 61 is
    // one above the highest pitch, and a trailing "--bitrate" has no argument left to take.
    const Case cases[] = {
        {{"mp3", wav, dir.file("o.mp3"), "-b", "8"}, "unknown option -b"},
        {{"mp3", wav, dir.file("o.mp3"), "--bitrate"}, "option --bitrate needs a value"},
        {{"mp3", wav, dir.file("o.mp3"), "--bitrate", "12x"}, "--bitrate takes a whole number"},
        {{"resample", wav, dir.file("o.wav"), "--rate", "8000"}, "expected IN.wav OUT.wav --rate HZ --channels N"},
        {{"resample", wav, dir.file("o.wav"), "--rate", "8000", "--channels", "3"}, "--channels takes 1 or 2"},
        {{"check", "--jsn", "x.json"}, "unknown option --jsn"},
        {{"voice-change", "--pitch", "61", wav}, "--pitch takes -60 to 60"},
        {{"voice-change", "--speed", "2", wav}, "unknown option --speed"},
        {{"mix", "--music", wav + "@0", "--length"}, "option --length needs a value"},
        {{"check", "--log"}, "option --log needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = tavo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
        EXPECT_TRUE(has(run.err, "Usage: tavo " + c.args[0])) << run.err;
    }
    // The input alone is left: no refused run created its output, not even an empty one.
    EXPECT_EQ(tooltest::namesIn(dir.path()), std::vector<std::string>{"a.wav"});
}

TEST(CommandLine, UnsupportedRatesAreRefusedWithTheAcceptedValues) {
    testsupport::TempDir dir;
    const std::string wav = dir.file("a.wav");
    tooltest::writeWav(wav, 200);
    tooltest::writeWav(dir.file("hi.wav"), 200, 96000);
    // These files carry the given rate in the header. The accepted range is 1000 to 768000 Hz, so
    // 768001 is the first rate above it.
    tooltest::writeWavDeclaring(dir.file("zero.wav"), 0);
    tooltest::writeWavDeclaring(dir.file("one.wav"), 1);
    tooltest::writeWavDeclaring(dir.file("huge.wav"), 768001);
    tooltest::writeWav(dir.file("low.wav"), 200, 8000);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 means that a typed value is wrong, such as --rate 999; status 1 means that the
    // input file itself has a rate that cannot be used, such as 96000 Hz for MP3. The accepted bit
    // rates depend on the input: 128 is refused at 8000 Hz, where the list ends at 64.
    const Case cases[] = {
        {{"mp3", wav, "o.mp3", "--bitrate", "8"}, 2, "has no bit rate of 8 kbit/s (it has 32, 40, 48,"},
        {{"mp3", wav, "o.mp3", "--bitrate", "999"}, 2, "256, 320)"},
        {{"mp3", dir.file("low.wav"), "o.mp3", "--bitrate", "128"}, 2, "at 8000 Hz has no bit rate of 128 kbit/s (it has 8, 16, 24, 32, 40, 48, 56, 64)\n"},
        {{"mp3", dir.file("hi.wav"), "o.mp3"}, 1, "no sample rate of 96000 Hz (it has 8000, 11025, 12000, 16000, 22050, "
                                                 "24000, 32000, 44100, 48000)"},
        {{"mp3", dir.file("zero.wav"), "o.mp3"}, 1, "a sample rate of 0 Hz is not supported (1000 to 768000 Hz)"},
        {{"resample", dir.file("one.wav"), "o.wav", "--rate", "8000", "--channels", "1"}, 1, "1 Hz is not supported"},
        {{"resample", dir.file("huge.wav"), "o.wav", "--rate", "8000", "--channels", "1"}, 1, "768001 Hz is not supported"},
        {{"resample", wav, "o.wav", "--rate", "999", "--channels", "1"}, 2, "--rate takes 1000 to 768000 Hz"},
        {{"resample", wav, "o.wav", "--rate", "1000", "--channels", "1", "--mp3", "o.mp3"}, 2,
         "MP3 has no sample rate of 1000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Output names in the table are relative, so the run needs this folder as its working
        // directory for the existence checks below to look in the right place.
        const auto run = tavo(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.mp3")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
}

TEST(CommandLine, TheLibraryLogIsShownOnlyWhenAskedFor) {
    testsupport::TempDir dir;
    // A list cut short: the parser logs an ERROR line about it.
    const std::string story = dir.file("story.json");
    testsupport::writeFile(story, R"({"version":"1","design_width":960,"design_height":540,
        "sprite":[{"type":8,"start_time":0,"duration":1,"source":"","id":9},{"type":8,"duration":1,"source":"","id":10}]})");
    const std::string parserLine = "parse start_time failed";

    const auto quiet = tavo({"check", story});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_FALSE(has(quiet.err, parserLine)) << quiet.err;
    // Counting starts at 1 for both: the second entry of the list is sprite 2, and the list stands
    // on the second line of the text written above.
    EXPECT_TRUE(has(quiet.err, "sprite 2 (id 10, line 2): \"start_time\" is missing")) << quiet.err;

    // -v is for the user: what is read and used; the library's own lines need --debug.
    for (const char* flag : {"-v", "--verbose"}) {
        const auto verbose = tavo({"check", flag, story});
        EXPECT_FALSE(has(verbose.err, parserLine)) << verbose.err;
    }
    const auto debug = tavo({"check", "--debug", story});
    EXPECT_TRUE(has(debug.err, parserLine)) << debug.err;
    testsupport::writeFile(dir.file("whole.json"), R"({"version":"1","design_width":960,"design_height":540,
        "audio":[{"source":"voice.wav","start_time":0,"duration":100,"type":1}],
        "sprite":[{"type":8,"start_time":0,"duration":1,"source":"","id":9}]})");
    tooltest::writeWav(dir.file("voice.wav"), 100);
    // -v is given together with --quiet, and the lines about what is read still have to appear.
    const auto told = tavo({"render", dir.file("whole.json"), "-v", "--no-tail", "--quiet", "-o", dir.file("f.mp4")});
    EXPECT_EQ(told.status, 0) << told.err;
    EXPECT_TRUE(has(told.err, "tavo render: reads the story " + dir.file("whole.json") + "\n")) << told.err;
    EXPECT_TRUE(has(told.err, "tavo render: reads the story's voice " + dir.file("voice.wav") + "\n")) << told.err;
    EXPECT_FALSE(has(told.err, "] INFO ")) << told.err;
    const std::string logFile = dir.file("tavo.log");
    const auto logged = tavo({"check", "--log", logFile, story});
    EXPECT_FALSE(has(logged.err, parserLine));
    EXPECT_TRUE(has(testsupport::readFile(logFile), parserLine));
    const auto unwritable = tavo({"check", "--log", dir.file("no/such/folder.log"), story});
    // This story makes check end with 1 in any case, so it is the message below that shows the log
    // could not be opened.
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(has(unwritable.err, "cannot write the log " + dir.file("no/such/folder.log") + ": No such file"))
        << unwritable.err;

    tooltest::writeWav(dir.file("a.wav"), 2000, 48000, 2);
    const auto resampled = tavo({"resample", dir.file("a.wav"), dir.file("o.wav"), "--rate", "44100", "--channels", "1"});
    EXPECT_EQ(resampled.status, 0);
    EXPECT_TRUE(resampled.err.empty()) << resampled.err;
}

}  // namespace

TEST(CommandLine, TheReadmeDescribesEveryCommandAsItsHelpDoes) {
    const std::string readme = testsupport::readFile(std::string(TAVO_SOURCE_DIR) + "/README.md");
    const size_t sectionStart = readme.find("## The `tavo` program");
    ASSERT_NE(sectionStart, std::string::npos);
    // When no heading follows, find gives npos and the length becomes huge; substr cuts it at the
    // end of the text.
    const std::string section = readme.substr(sectionStart, readme.find("\n## ", sectionStart + 1) - sectionStart);
    const auto listing = tavo({"--help"});
    std::vector<std::string> names;
    // A command's line is indented by two spaces, so its name starts at at + 3. For a line "  mp3
    // IN" that is the m, and end - at - 3 gives 3 letters. A space there means a deeper indented
    // line and a dash means an option; both are skipped.
    for (size_t at = listing.out.find("\n  "); at != std::string::npos; at = listing.out.find("\n  ", at + 1)) {
        const size_t end = listing.out.find_first_of(" \n", at + 3);
        if (listing.out[at + 3] != ' ' && listing.out[at + 3] != '-') names.push_back(listing.out.substr(at + 3, end - at - 3));
    }
    // With no names the loop below would pass without checking a thing.
    ASSERT_GE(names.size(), 8u) << listing.out;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string help = tavo({name, "--help"}).out;
        const size_t usageAt = help.find("Usage: tavo " + name + " ");
        ASSERT_NE(usageAt, std::string::npos) << help;
        // The 7 is the length of "Usage: ", which the README's line does not carry.
        const std::string usage = help.substr(usageAt + 7, help.find('\n', usageAt) - usageAt - 7);
        // Its usage line as the help gives it, then its paragraph up to the next command.
        const size_t entry = section.find("\n" + usage + "\n");
        EXPECT_NE(entry, std::string::npos) << usage;
        // The failure is already recorded; substr from npos would throw and end the test before
        // the other commands are looked at.
        if (entry == std::string::npos) continue;
        // entry is the line break before this command's own line, so the search starts one past
        // it; otherwise it would find that same line and the paragraph would be empty.
        const size_t next = section.find("\ntavo ", entry + 1);
        const std::string paragraph = section.substr(entry, next == std::string::npos ? std::string::npos : next - entry);
        // Every option of the command's own help is there too.
        const std::string own = help.substr(0, help.find("Options of every command"));
        for (size_t at = own.find(" --"); at != std::string::npos; at = own.find(" --", at + 1)) {
            // at is the space before the dashes, so the search for the end starts at the first
            // letter: " --rate HZ" gives --rate.
            const std::string option = own.substr(at + 1, own.find_first_of(" =\n|,.)]", at + 3) - at - 1);
            EXPECT_NE(paragraph.find(option), std::string::npos) << option << " of tavo " << name;
        }
    }
}
