/*
 * Runs tavo check on small story documents and compares its findings, as text and as JSON, with
 * the exact wording and positions expected. Most stories come from doc(), which wraps sprite and
 * audio lists in a minimal valid document. Exit status 1 means that the document was rejected or a
 * list was cut short; findings that are only warnings keep it at 0. The last test also holds
 * render and preview to the same warning as check.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/TestSupport.h"

using tooltest::tavo;

namespace {

bool has(const std::string& text, const std::string& fragment) { return text.find(fragment) != std::string::npos; }

// The audio list comes before the sprites, so line breaks in it or in extra push the sprites' line
// numbers down. extra has to end with a comma of its own, and an empty audio argument leaves the
// key out altogether.
std::string doc(const std::string& sprites, const std::string& audio = "", const std::string& extra = "") {
    return R"({"version":"1","design_width":960,"design_height":540,)" + extra +
           (audio.empty() ? "" : R"("audio":[)" + audio + "],") + R"("sprite":[)" + sprites + "]}";
}

TEST(CheckCommand, RejectionsAreExplained) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("syntax.json"), "{\n  \"version\": \"1\",\n  \"design_width\": 960\n  \"x\": 1}");
    testsupport::writeFile(dir.file("array.json"), "[1, 2]");
    testsupport::writeFile(dir.file("empty.json"), "");
    // A folder can be opened by name but not read as a file, so it needs a message of its own.
    std::filesystem::create_directory(dir.file("folder.json"));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"syntax.json", "rejected " + dir.file("syntax.json") + ": line 4, column 3: missing a comma or '}'"},
        {"array.json", ": the root is not an object"},
        {"missing.json", "cannot read " + dir.file("missing.json") + ": No such file or directory"},
        {"empty.json", "is empty or unreadable"},
        {"folder.json", "cannot read " + dir.file("folder.json") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = tavo({"check", dir.file(c.file)});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(has(run.err, c.message)) << run.err;
        // The explanation has to stand without the parser's internal log line next to it.
        EXPECT_FALSE(has(run.err, "parse json")) << run.err;
    }
}

TEST(CheckCommand, AListCutShortIsAnErrorSayingWhereAndHowMuch) {
    testsupport::TempDir dir;
    const std::string story = dir.file("story.json");
    // Four sprites, of which the second has its start_time as a string. Reading stops there, so
    // ids 12 and 13 are lost although they are well formed.
    testsupport::writeFile(story, doc(R"({"type":8,"start_time":0,"duration":1,"source":"","id":10},
        {"type":8,"start_time":"500","duration":1,"source":"","id":11},
        {"type":8,"start_time":900,"duration":1,"source":"","id":12},
        {"type":8,"start_time":950,"duration":1,"source":"","id":13})"));
    const auto run = tavo({"check", story});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, "sprite 2 (id 11, line 2): \"start_time\" has the wrong type, so it and the 2 elements "
                             "after it were not read"))
        << run.err;
    // What came before the bad element is still read and listed.
    EXPECT_TRUE(has(run.out, "scene     id 10 "));
    EXPECT_FALSE(has(run.out, "id 12"));

    // The first sprite alone passes, which shows that the status above came from the cut list and
    // not from that sprite.
    testsupport::writeFile(story, doc(R"({"type":8,"start_time":0,"duration":1,"source":"","id":10})"));
    EXPECT_EQ(tavo({"check", story}).status, 0);
}

// A relative source counts as found beside the story or in the working folder. The story lies in
// docs and the tool runs in work, with one picture in each place, so beside.png and here.png prove
// one lookup each.
TEST(CheckCommand, MissingSourcesAndIdClashesAreWarnings) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("docs"));
    std::filesystem::create_directory(dir.file("work"));
    // Pictures that decode: a file that exists but cannot be read is a finding of its own.
    const std::string png = testsupport::readFile(TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/rgb.png");
    testsupport::writeFile(dir.file("docs/beside.png"), png);
    testsupport::writeFile(dir.file("work/here.png"), png);
    testsupport::writeFile(dir.file("docs/music.wav"), "x");
    const std::string story = dir.file("docs/story.json");
    testsupport::writeFile(
        story, doc(R"({"type":7,"start_time":0,"duration":1,"source":"","id":1,"private":{}},
            {"type":2,"start_time":0,"duration":9,"source":"beside.png","id":20,"private":{}},
            {"type":2,"start_time":0,"duration":9,"source":"here.png","id":21,"private":{}},
            {"type":2,"start_time":0,"duration":9,"source":"gone.png","id":2,"private":{}},
            {"type":5,"start_time":0,"duration":9,"source":"just words","id":23,"private":{}})",
                   R"({"source":"music.wav","start_time":0,"duration":10,"type":0},
                      {"source":"lost.wav","start_time":0,"duration":10,"type":1})",
                   R"("logo":"nologo.png",)"));
    const auto run = tavo({"check", story}, dir.file("work"));
    // All of these findings together still leave the status at 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "warning: picture 4 (id 2, line 5): source gone.png does not exist")) << run.err;
    EXPECT_TRUE(has(run.err, "warning: voice 2 (line 2): source lost.wav does not exist")) << run.err;
    EXPECT_TRUE(has(run.err, "warning: credits: logo nologo.png does not exist")) << run.err;
    // The names of pictures that were found must not appear in any message.
    EXPECT_FALSE(has(run.err, "beside.png"));
    EXPECT_FALSE(has(run.err, "here.png"));
    // The source of a type 5 sprite is the text to show, so it must not be looked up as a file.
    EXPECT_FALSE(has(run.err, "just words"));
    // The title card and the credits use ids 1 and 2 themselves, so a sprite with one of these ids
    // clashes even though no other sprite has it.
    EXPECT_TRUE(has(run.err, "warning: camera 1 (id 1, line 2): id 1 is also the title card's")) << run.err;
    EXPECT_TRUE(has(run.err, "warning: picture 4 (id 2, line 5): id 2 is also the credits'")) << run.err;
}

// A negative number has the right type, so the element is reported and kept, unlike the string in
// the test of cut lists. The text after the negative duration must therefore still be listed.
TEST(CheckCommand, NegativeTimesAreWarningsAndCutNothing) {
    testsupport::TempDir dir;
    const std::string story = dir.file("story.json");
    testsupport::writeFile(story, doc(R"({"type":5,"start_time":0,"duration":1,"source":"a","id":30,"private":{}},
            {"type":5,"start_time":100,"duration":-3000,"source":"b","id":31,"private":{}},
            {"type":5,"start_time":200,"duration":1,"source":"c","id":32,"private":{}})",
                                      R"({"source":"a.wav","start_time":-40,"duration":10,"type":2})"));
    const auto run = tavo({"check", story});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.err, "warning: text 2 (id 31, line 2): duration -3000 is negative")) << run.err;
    EXPECT_TRUE(has(run.err, "warning: effect 1 (line 1): start_time -40 is negative")) << run.err;
    EXPECT_FALSE(has(run.err, "not read")) << run.err;
    EXPECT_TRUE(has(run.out, "id 32")) << run.out;
}

// The story mixes three outcomes: a good scene, a picture with two warnings, and a scene without
// start_time that cuts the list.
TEST(CheckCommand, JsonGivesTheSameFindingsToTools) {
    testsupport::TempDir dir;
    const std::string story = dir.file("story.json");
    testsupport::writeFile(story, doc(R"({"type":8,"start_time":0,"duration":1,"source":"","id":10},
        {"type":2,"start_time":5,"duration":1,"source":"gone.png","id":11,"private":{"blur":"x"}},
        {"type":8,"duration":1,"source":"","id":12})"));
    const auto run = tavo({"check", "--json", story});
    // The status is 1 because of the cut list, while accepted stays true: the document as a whole
    // was readable.
    EXPECT_EQ(run.status, 1);
    rapidjson::Document json;
    ASSERT_FALSE(json.Parse(run.out.c_str()).HasParseError()) << run.out;
    EXPECT_TRUE(json["accepted"].GetBool());
    ASSERT_EQ(json["timeline_items"].Size(), 3u);  // the two read and the credits
    EXPECT_STREQ(json["timeline_items"][1]["kind"].GetString(), "picture");
    EXPECT_EQ(json["timeline_items"][1]["start"].GetInt64(), 5);
    EXPECT_EQ(json["duration"].GetInt64(), 4005);
    ASSERT_EQ(json["lists_cut_short"].Size(), 1u);
    // The index counts from 0 here, whereas the text messages count from 1. not_read includes the
    // faulty element itself, so the last of three gives index 2 and not_read 1.
    EXPECT_EQ(json["lists_cut_short"][0]["index"].GetUint64(), 2u);
    EXPECT_EQ(json["lists_cut_short"][0]["not_read"].GetUint64(), 1u);
    EXPECT_STREQ(json["lists_cut_short"][0]["problem"].GetString(), "missing");
    // The cut list is reported in its own array and is not repeated among the warnings.
    ASSERT_EQ(json["warnings"].Size(), 2u);
    EXPECT_STREQ(json["warnings"][0].GetString(), "picture 2 (id 11, line 2): \"blur\" has the wrong type, ignored");
    EXPECT_TRUE(has(json["warnings"][1].GetString(), "gone.png does not exist"));

    // The colon is missing after "version". The parser stops at the 1, the twelfth character of
    // the line.
    testsupport::writeFile(story, "{\"version\" 1}");
    const auto rejected = tavo({"check", "--json", story});
    EXPECT_EQ(rejected.status, 1);
    // A rejected document must still produce valid JSON on standard output, so that a calling
    // program can read the position. Parsing into the same Document replaces the earlier result.
    ASSERT_FALSE(json.Parse(rejected.out.c_str()).HasParseError()) << rejected.out;
    EXPECT_FALSE(json["accepted"].GetBool());
    EXPECT_EQ(json["syntax_error"]["line"].GetInt(), 1);
    EXPECT_EQ(json["syntax_error"]["column"].GetInt(), 12);
}

}  // namespace

TEST(CheckCommand, TheLabelsInUseAreListed) {
    testsupport::TempDir dir;
    const std::string defaults = dir.file("defaults.json"), english = dir.file("english.json");
    testsupport::writeFile(defaults, doc(""));
    // Only two labels are given; the others have to keep their defaults one by one, not be dropped
    // as a set.
    testsupport::writeFile(english, doc("", "", R"("labels":{"director":"Directed by ","no_voice":"no voice"},)"));
    const auto plain = tavo({"check", defaults});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(has(plain.out, "labels (the defaults): director \"导演：\" writer \"编剧：\" publisher \"发布：\" actor "
                               "\"角色：\" voice \"音：\" no_voice \"音：无\"\n"))
        << plain.out;
    const auto given = tavo({"check", english});
    // The heading changes to "from the document" even though the writer label is still a default.
    EXPECT_TRUE(has(given.out, "labels (from the document): director \"Directed by \" writer \"编剧：\""))
        << given.out;
    EXPECT_TRUE(has(given.out, "no_voice \"no voice\"\n")) << given.out;

    const auto json = tavo({"check", "--json", english});
    rapidjson::Document parsed;
    parsed.Parse(json.out.c_str());
    ASSERT_TRUE(parsed.IsObject()) << json.out;
    EXPECT_STREQ(parsed["labels"]["director"].GetString(), "Directed by ");
    EXPECT_STREQ(parsed["labels"]["actor"].GetString(), "角色：");
    // labels holds the labels in use with the defaults filled in, while labels_given names only
    // those set by the document.
    ASSERT_EQ(parsed["labels_given"].Size(), 2u);
    EXPECT_STREQ(parsed["labels_given"][1].GetString(), "no_voice");
}

TEST(CheckCommand, ControlCharactersOfTheDocumentReachTheTerminalEscaped) {
    testsupport::TempDir dir;
    const std::string story = dir.file("story.json");
    // An escape sequence (ESC, CSI in UTF-8, DEL) in a version, a text and a missing picture's name.
    testsupport::writeFile(story, R"({"version": "1\u001b[2J", "design_width": 960, "design_height": 540,
      "sprite": [{"type": 5, "start_time": 0, "duration": 100, "source": "red\u001b[31m line\u00c2\u009b2J\u007f", "id": 5,
                  "private": {}},
                 {"type": 2, "start_time": 0, "duration": 100, "source": "\u001b]0;title\u0007.png", "id": 6,
                  "private": {}}]})");
    const auto run = tavo({"check", story});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both streams are searched, since the version and the text go to standard output and the
    // missing picture's name to the error output.
    for (const std::string* text : {&run.out, &run.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x7f'), std::string::npos) << *text;
        // U+009B is the byte pair c2 9b in UTF-8. The pair is searched as a whole, because 9b
        // alone can also be part of a printable character.
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
    }
    EXPECT_TRUE(has(run.out, "version: 1\\x1b[2J")) << run.out;
    EXPECT_TRUE(has(run.out, "source red\\x1b[31m line\u00c2\\u009b2J\\x7f")) << run.out;
    EXPECT_TRUE(has(run.err, "\\x1b]0;title\\x07.png does not exist")) << run.err;
}

// The three commands must give the same text for the same picture, so one expected string serves
// them all. It names the full path, although the story says only pic.xyz.
TEST(StoryWarnings, AnUndecodablePictureIsNamedByCheckRenderAndPreview) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("pic.xyz"), "not a picture at all");
    const std::string story = dir.file("story.json");
    testsupport::writeFile(story, doc(R"({"type":2,"start_time":0,"duration":500,"source":"pic.xyz","id":31,"private":{}})"));
    const std::string warning =
        "picture 1 (id 31, line 1): cannot decode " + dir.file("pic.xyz") + " (read: PNG, JPEG, WebP, BMP, TIFF, GIF)";
    const std::vector<std::vector<std::string>> commands = {
        {"check", story},
        {"render", story, "--size", "160x90", "--quiet", "-o", dir.file("film.mp4")},
        {"preview", story, "-o", dir.file("page.html")},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        const auto run = tavo(command);
        // An undecodable picture does not stop the render or the preview; both finish with status
        // 0.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.err, warning)) << run.err;
    }
}
