#include <gtest/gtest.h>

#include <filesystem>

#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"
#include "support/TestSupport.h"

namespace {

// One element a line, so every finding's line is known: the audio list starts on
// line 2, the sprite list on line 5.
const char* const kStory = R"({"version":"1","design_width":960,"design_height":540,"logo":"nologo.png",
"audio":[
  {"source":"here.wav","start_time":0,"duration":10,"type":0,"volume":"loud"},
  {"source":"lost.wav","start_time":0,"duration":10,"type":1}],
"sprite":[
  {"type":7,"start_time":0,"duration":1,"source":"","id":1,"private":{}},
  {"type":2,"start_time":0,"duration":9,"source":"gone.png","id":2,"private":{"blur":"x"}},
  {"type":5,"start_time":0,"duration":9,"source":"gone.png","id":23,"private":{}},
  {"type":8,"start_time":0,"duration":9,"source":"","id":1},
  {"type":8,"start_time":"9","duration":1,"source":"","id":25},
  {"type":8,"start_time":9,"duration":1,"source":"","id":26}]})";

TEST(StoryFindings, EachFindingSaysWhatWhereAndOnWhichLine) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("here.wav"), "x");
    testsupport::writeFile(dir.file("story.json"), kStory);
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", false, false);
    ASSERT_TRUE(story->result.accepted);

    struct Expected {
        FindingKind kind;
        FindingSeverity severity;
        std::string itemKind;
        int id;
        size_t place;
        int line;
        std::string text;
    };
    const std::string notHere = " does not exist (looked beside the document and in the working directory)";
    // The document's findings first, then the sound tracks', then the items' in play order.
    const Expected expected[] = {
        {FindingKind::WrongType, FindingSeverity::Warning, "music", 0, 1, 3,
         "audio element 0: \"volume\" has the wrong type, ignored"},
        {FindingKind::WrongType, FindingSeverity::Warning, "picture", 2, 2, 7,
         "sprite element 1: \"blur\" has the wrong type, ignored"},
        {FindingKind::ListCut, FindingSeverity::Error, "", 0, 5, 10,
         "sprite element 4: \"start_time\" has the wrong type; it and the element after it were not read"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "voice", 1, 2, 4, "voice track 1: source lost.wav" + notHere},
        {FindingKind::IdClash, FindingSeverity::Warning, "camera", 1, 1, 6,
         "camera 1: id 1 is also the title card's; lookups by id find whichever comes first"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "picture", 2, 2, 7, "picture 2: source gone.png" + notHere},
        {FindingKind::IdClash, FindingSeverity::Warning, "picture", 2, 2, 7,
         "picture 2: id 2 is also the credits'; lookups by id find whichever comes first"},
        {FindingKind::IdClash, FindingSeverity::Warning, "scene", 1, 4, 9,
         "scene 1: id 1 is also the title card's; lookups by id find whichever comes first"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "credits", 2, 0, 0, "credits: logo nologo.png" + notHere},
    };
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    ASSERT_EQ(findings.size(), std::size(expected));
    for (size_t i = 0; i < findings.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(findings[i].kind, expected[i].kind);
        EXPECT_EQ(findings[i].severity, expected[i].severity);
        EXPECT_EQ(findings[i].itemKind, expected[i].itemKind);
        EXPECT_EQ(findings[i].id, expected[i].id);
        EXPECT_EQ(findings[i].place, expected[i].place);
        EXPECT_EQ(findings[i].line, expected[i].line);
        EXPECT_EQ(findings[i].text(), expected[i].text);
    }
    EXPECT_EQ(findings[5].subject, "gone.png");
    EXPECT_EQ(findingTexts(findings, FindingSeverity::Error), std::vector<std::string>{expected[2].text});
}

TEST(StoryFindings, ARejectedDocumentHasOnlyTheValuesItIgnored) {
    const std::string noSprite = R"({"version":"1","design_width":960,"design_height":540,
        "audio":[{"source":"lost.wav","start_time":0,"duration":10,"type":0,"volume":"x"}]})";
    const auto story = ScenarioDataSource::readStory("", noSprite, true, true);
    ASSERT_FALSE(story->result.accepted);
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::WrongType);
    EXPECT_EQ(findings[0].line, 2);  // lines are counted in a document given as text too

    EXPECT_TRUE(findStoryFindings(*ScenarioDataSource::readStory("", "{", true, true)).empty());
}

TEST(StoryFindings, NegativeTimesAndSizesAreWarnings) {
    const auto story = ScenarioDataSource::readStory("", R"({"version":"1","design_width":-960,"design_height":-1,
        "audio":[{"source":"m.mp3","start_time":-500,"duration":-20,"type":0}],
        "sprite":[
          {"type":5,"start_time":-200,"duration":1000,"source":"a","id":30,"private":{}},
          {"type":5,"start_time":100,"duration":-3000,"source":"b","id":31,"private":{}},
          {"type":7,"start_time":0,"duration":-5,"source":"","id":32,"private":{}},
          {"type":5,"start_time":-40,"duration":10,"source":"c","id":33,"private":{}}]})",
                                                 true, false);
    ASSERT_TRUE(story->result.accepted);
    std::vector<std::string> texts;
    for (const StoryFinding& finding : findStoryFindings(*story)) {
        if (finding.kind != FindingKind::NegativeValue) continue;
        EXPECT_EQ(finding.severity, FindingSeverity::Warning);
        texts.push_back(finding.text());
    }
    // A camera's length is its own whatever the document says; the credits follow the last element.
    EXPECT_EQ(texts, (std::vector<std::string>{"design_width -960 is negative", "design_height -1 is negative",
                                               "music track 0: start_time -500 is negative",
                                               "music track 0: duration -20 is negative",
                                               "text 30: start_time -200 is negative",
                                               "text 31: duration -3000 is negative",
                                               "text 33: start_time -40 is negative"}));
}

TEST(StoryFindings, EveryFindingIsAWarningLineOfTheLibrarysLog) {
    const testsupport::LogCapture log;
    const auto story = ScenarioDataSource::readStory("", kStory, true, true);
    logStoryFindings(findStoryFindings(*story));
    EXPECT_TRUE(log.contains("WARNING story: picture 2: source gone.png does not exist"));
    EXPECT_TRUE(log.contains("WARNING story: sprite element 4: \"start_time\" has the wrong type"));
}

}  // namespace

TEST(StoryFindings, PicturesFramesAndTheLogoThatCannotBeDecodedAreNamed) {
    testsupport::TempDir dir;
    const std::string pictures = TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/";
    const std::string png = testsupport::readFile(pictures + "rgb.png");
    std::filesystem::create_directories(dir.file("media/hop"));
    testsupport::writeFile(dir.file("media/pic.xyz"), "not a picture at all");
    testsupport::writeFile(dir.file("media/cut.png"), png.substr(0, 60));
    testsupport::writeFile(dir.file("media/fine.webp"), testsupport::readFile(pictures + "lossless.webp"));
    testsupport::writeFile(dir.file("media/hop/00.png"), png);
    testsupport::writeFile(dir.file("media/hop/01.png"), "garbage");
    testsupport::writeFile(dir.file("media/hop/02.png"), png);
    testsupport::writeFile(dir.file("media/logo.png"), "garbage");
    testsupport::writeFile(dir.file("story.json"), R"({"version":"1","design_width":960,"design_height":540,
      "logo":"media/logo.png","sprite":[
      {"type":2,"start_time":0,"duration":9,"source":"media/pic.xyz","id":31,"private":{}},
      {"type":2,"start_time":0,"duration":9,"source":"media/cut.png","id":32,"private":{}},
      {"type":2,"start_time":0,"duration":9,"source":"media/fine.webp","id":33,"private":{}},
      {"type":9,"start_time":0,"duration":9,"source":"media/hop","id":34,"private":{}},
      {"type":3,"start_time":0,"duration":9,"source":"media/fine.webp","id":35,"private":{}}]})");
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", true, false);
    ASSERT_TRUE(story->result.accepted);
    const std::string formats = " (read: PNG, JPEG, WebP, BMP, TIFF, GIF)";
    const std::vector<std::string> expected = {
        "picture 31: cannot decode " + dir.file("media/pic.xyz") + formats,
        "picture 32: cannot decode " + dir.file("media/cut.png") + formats,
        "animation 34: cannot decode " + dir.file("media/hop") + "/01.png" + formats,
        "credits: cannot decode logo " + dir.file("media/logo.png") + formats,
    };
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    EXPECT_EQ(findingTexts(findings, FindingSeverity::Warning), expected);
    for (const StoryFinding& finding : findings) EXPECT_EQ(finding.kind, FindingKind::UndecodablePicture);
}
