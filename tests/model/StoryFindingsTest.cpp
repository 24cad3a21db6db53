/*
 * Feeds small JSON stories through ScenarioDataSource::readStory and compares what
 * findStoryFindings makes of the result, often down to the exact wording. A story comes either
 * from a file in a TempDir, so that its sources can be found beside it, or as text with an empty
 * path. Line numbers are part of the expected texts, so the line breaks inside the raw strings
 * matter as much as the keys. Some tests compare the whole list in order, while others filter by
 * kind or look for single texts. The last two arguments of readStory leave out the title card and
 * the credits.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "android/audio/WavFile.h"
#include "model/ScenarioDataSource.h"
#include "model/StoryFindings.h"
#include "model/items/TextNode.h"
#include "support/ClipFixture.h"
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

// One story that goes wrong in many ways at once. Comparing the whole list by position checks the
// order of the findings along with their content.
TEST(StoryFindings, EachFindingSaysWhatWhereAndOnWhichLine) {
    testsupport::TempDir dir;
    // The file only has to exist: one byte is no sound, yet the list below holds nothing about its
    // content. lost.wav is not written, so it is the one reported as missing.
    testsupport::writeFile(dir.file("here.wav"), "x");
    testsupport::writeFile(dir.file("story.json"), kStory);
    // Title card and credits are both kept, because several findings depend on them: the title
    // card has id 1 and the credits id 2, which two sprites and the camera also use, and the
    // missing logo is reported on the credits.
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
         "music 1 (line 3): \"volume\" has the wrong type, ignored"},
        {FindingKind::WrongType, FindingSeverity::Warning, "picture", 2, 2, 7,
         "picture 2 (id 2, line 7): \"blur\" has the wrong type, ignored"},
        {FindingKind::ListCut, FindingSeverity::Error, "", 0, 5, 10,
         "sprite 5 (id 25, line 10): \"start_time\" has the wrong type, so it and the element after it were not read"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "voice", 1, 2, 4, "voice 2 (line 4): source lost.wav" + notHere},
        {FindingKind::IdClash, FindingSeverity::Warning, "camera", 1, 1, 6,
         "camera 1 (id 1, line 6): id 1 is also the title card's; lookups by id find whichever comes first"},
        {FindingKind::NeverShown, FindingSeverity::Warning, "camera", 1, 1, 6,
         "camera 1 (id 1, line 6): its scale is 0 (\"scale\" is missing or 0): the picture layer shrinks to nothing "
         "and every picture disappears"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "picture", 2, 2, 7,
         "picture 2 (id 2, line 7): source gone.png" + notHere},
        {FindingKind::IdClash, FindingSeverity::Warning, "picture", 2, 2, 7,
         "picture 2 (id 2, line 7): id 2 is also the credits'; lookups by id find whichever comes first"},
        {FindingKind::NeverShown, FindingSeverity::Warning, "text", 23, 3, 8,
         "text 3 (id 23, line 8): under the credits, which start at 0 ms with the last element and cover the film "
         "from there"},
        {FindingKind::IdClash, FindingSeverity::Warning, "scene", 1, 4, 9,
         "scene 4 (id 1, line 9): id 1 is also the title card's; lookups by id find whichever comes first"},
        {FindingKind::MissingSource, FindingSeverity::Warning, "credits", 2, 0, 0, "credits: logo nologo.png" + notHere},
    };
    // Sprite 5 has a string as its start_time, so reading stops there and sprite 6 is lost too.
    // The last element read is then the scene at 0 ms, which is why the credits start at 0 ms and
    // cover the text with id 23.
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    // The loop indexes expected by the number of findings, so a list of another length has to end
    // the test here.
    ASSERT_EQ(findings.size(), std::size(expected));
    for (size_t i = 0; i < findings.size(); ++i) {
        // Names the expected text in every failure below, since an index alone would not say which
        // finding differs.
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(findings[i].kind, expected[i].kind);
        EXPECT_EQ(findings[i].severity, expected[i].severity);
        EXPECT_EQ(findings[i].itemKind, expected[i].itemKind);
        EXPECT_EQ(findings[i].id, expected[i].id);
        EXPECT_EQ(findings[i].place, expected[i].place);
        EXPECT_EQ(findings[i].line, expected[i].line);
        EXPECT_EQ(findings[i].text(), expected[i].text);
    }
    // When no file is found, the subject is the source as the document writes it. For a file that
    // exists but cannot be shown, the last test of this file expects the full path instead.
    EXPECT_EQ(findings[6].subject, "gone.png");
    // Of the eleven findings the cut list is the one error, since it loses elements; filtering by
    // severity has to leave exactly that text.
    EXPECT_EQ(findingTexts(findings, FindingSeverity::Error), std::vector<std::string>{expected[2].text});
}

// Without a sprite list the document is rejected, and the checks on its contents are left out:
// lost.wav draws no finding here, while the wrongly typed volume, noticed during reading, is still
// reported.
TEST(StoryFindings, ARejectedDocumentHasOnlyTheValuesItIgnored) {
    const std::string noSprite = R"({"version":"1","design_width":960,"design_height":540,
        "audio":[{"source":"lost.wav","start_time":0,"duration":10,"type":0,"volume":"x"}]})";
    const auto story = ScenarioDataSource::readStory("", noSprite, true, true);
    ASSERT_FALSE(story->result.accepted);
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::WrongType);
    EXPECT_EQ(findings[0].line, 2);  // lines are counted in a document given as text too

    // Text that is not even JSON gives an empty list. readStory still has to return something that
    // can be dereferenced, because it is not checked for null here.
    EXPECT_TRUE(findStoryFindings(*ScenarioDataSource::readStory("", "{", true, true)).empty());
}

// Each negative value is a finding of its own, so the music track, negative in both start and
// duration, is named twice. The design sizes belong to the document as a whole, and their texts
// carry neither place nor line.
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
        // The story raises other kinds too, for instance for the camera, which has no scale; they
        // would upset the exact comparison below.
        if (finding.kind != FindingKind::NegativeValue) continue;
        EXPECT_EQ(finding.severity, FindingSeverity::Warning);
        texts.push_back(finding.text());
    }
    // A camera's length is its own whatever the document says; the credits follow the last element.
    EXPECT_EQ(texts, (std::vector<std::string>{"design_width -960 is negative", "design_height -1 is negative",
                                               "music 1 (line 2): start_time -500 is negative",
                                               "music 1 (line 2): duration -20 is negative",
                                               "text 1 (id 30, line 4): start_time -200 is negative",
                                               "text 2 (id 31, line 5): duration -3000 is negative",
                                               "text 4 (id 33, line 7): start_time -40 is negative"}));
}

TEST(StoryFindings, EveryFindingIsAWarningLineOfTheLibrarysLog) {
    // The capture has to exist before the story is read and its findings are logged, or their
    // lines would be missed.
    const testsupport::LogCapture log;
    const auto story = ScenarioDataSource::readStory("", kStory, true, true);
    logStoryFindings(findStoryFindings(*story));
    // The match stops at "does not exist" and leaves open where the file was looked for, since
    // this story is given as text and has no folder of its own.
    EXPECT_TRUE(log.contains("WARNING story: picture 2 (id 2, line 7): source gone.png does not exist"));
    // The cut list has severity Error, as the first test shows, yet its line in the log begins
    // with WARNING just like the picture's.
    EXPECT_TRUE(log.contains("WARNING story: sprite 5 (id 25, line 10): \"start_time\" has the wrong type"));
}

}  // namespace

namespace {

// Texts of the findings of a story given as text.
std::vector<std::string> findingsOf(const std::string& json, bool noTitle = false) {
    // Credits are left on for every story read here, so they count towards the film's length in
    // the tests that use this helper.
    std::vector<std::string> texts;
    // The story is a temporary that need not outlive the range expression, so this loop relies on
    // the findings holding their own texts rather than pointing into the story.
    for (const StoryFinding& finding : findStoryFindings(*ScenarioDataSource::readStory("", json, noTitle, false)))
        texts.push_back(finding.text());
    return texts;
}

// Compares whole texts. A finding that begins as expected but ends differently, say with an added
// suggestion, does not count.
bool hasText(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(StoryFindings, UnknownKeysAreNamedWithTheKeyTheyWereProbablyMeantToBe) {
    // One slip can cause two findings: "start_tme" is an unknown key, and because start_time is
    // then missing, the list is cut at that element and the one with id 105 is not read. The text
    // calls it a sprite rather than a scene, as no item came of it.
    const auto texts = findingsOf(R"({"version":"1","design_width":960,"design_height":540,"playTitel":"x",
"labels":{"directer":"By "},
"audio":[{"source":"a.wav","start_time":0,"duration":10,"type":1,"volum":80}],
"sprite":[
  {"type":2,"start_time":0,"duration":900,"source":"a.png","id":10,"private":{"blurr":1,"locate":{"pos_x":0,"posy":0}}},
  {"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1,"zoom":2}},
  {"type":8,"start_tme":0,"duration":100,"source":"","id":104},
  {"type":8,"start_time":0,"duration":100,"source":"","id":105}]})");
    // Each text is looked up by itself, so neither the order nor further findings matter. "zoom"
    // is close to no key of a camera's private, and the exact match proves that nothing is
    // suggested for it.
    for (const std::string& expected : {
             std::string("\"playTitel\" is not a key of the document; did you mean \"playTitle\"?"),
             std::string("\"directer\" is not a key of the labels; did you mean \"director\"?"),
             std::string("voice 1 (line 3): \"volum\" is not a key of a sound track; did you mean \"volume\"?"),
             std::string("picture 1 (id 10, line 5): \"blurr\" is not a key of a picture's private; did you mean \"blur\"?"),
             std::string("picture 1 (id 10, line 5): \"posy\" is not a key of a locate; did you mean \"pos_y\"?"),
             std::string("camera 2 (id 3, line 6): \"zoom\" is not a key of a camera's private"),
             std::string("sprite 3 (id 104, line 7): \"start_tme\" is not a key of a sprite; did you mean \"start_time\"?"),
             std::string("sprite 3 (id 104, line 7): \"start_time\" is missing, so it and the element after it were not read"),
         }) {
        EXPECT_TRUE(hasText(texts, expected)) << expected;
    }
}

TEST(StoryFindings, WhatAViewerNeverSeesOrHearsIsNamed) {
    const std::string head = R"({"version":"1","design_width":960,"design_height":540,"playTitle":"T",)";
    struct Case {
        const char* name;
        std::string json;
        std::string expected;  // "" : no finding of this sort
    };
    // The credits run for 4 000 ms from the start of the last element. With that at 19 000 ms the
    // film ends at 23 000 ms, so a voice at 40 000 ms is not heard; with it at 2 000 ms the film
    // ends at 6 000 ms, which cuts a picture lasting until 9 000 ms. The text under the credits
    // runs from 1 000 to 4 000 ms: it begins before them, but overlapping their start at 2 000 ms
    // is enough for a finding.
    const Case cases[] = {
        {"a voice after the end",
         head + R"("audio":[{"source":"a.wav","start_time":40000,"duration":10,"type":1}],
"sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":8,"start_time":19000,"duration":100,"source":"","id":9}]})",
         "voice 1 (line 1): starts at 40 000 ms, after the film ends at 23 000 ms"},
        {"a sprite type without an item",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":4,"start_time":0,"duration":10,"source":"x","id":31}]})",
         "sprite 2 (id 31, line 2): type 4 shows nothing"},
        {"a picture without private",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":2,"start_time":0,"duration":10,"source":"x.png","id":32}]})",
         "sprite 2 (id 32, line 2): type 2 without \"private\" shows nothing"},
        {"a text kind that shows nothing",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":5,"start_time":0,"duration":10,"source":"hi","id":33,"private":{"type":4}},
  {"type":8,"start_time":5000,"duration":100,"source":"","id":9}]})",
         "text 2 (id 33, line 2): text kind 4 shows nothing (0 title card, 1 summary, 2 voice-over)"},
        {"a camera without scale",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{}}]})",
         "camera 1 (id 3, line 1): its scale is 0 (\"scale\" is missing or 0): the picture layer shrinks to nothing "
         "and every picture disappears"},
        {"no camera: no title card",
         head + R"("sprite":[{"type":8,"start_time":0,"duration":100,"source":"","id":9}]})",
         "the title card is not shown: it comes with the first camera item, and the document has none"},
        {"a text under the credits",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":5,"start_time":1000,"duration":3000,"source":"hi","id":34,"private":{"type":2}},
  {"type":8,"start_time":2000,"duration":100,"source":"","id":9}]})",
         "text 2 (id 34, line 2): under the credits, which start at 2 000 ms with the last element and cover the film "
         "from there"},
        {"an item past the end",
         head + R"("sprite":[{"type":7,"start_time":0,"duration":1,"source":"","id":3,"private":{"scale":1}},
  {"type":2,"start_time":0,"duration":9000,"source":"a.png","id":35,"private":{}},
  {"type":8,"start_time":2000,"duration":100,"source":"","id":9}]})",
         "picture 2 (id 35, line 2): ends at 9 000 ms, after the film ends at 6 000 ms: it is cut there"},
    };
    // Only the presence of the expected text is asked for, because a case may raise more, for
    // example about sources that were not written to disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = findingsOf(c.json);
        EXPECT_TRUE(hasText(texts, c.expected)) << ::testing::PrintToString(texts);
    }
    // Without the title card asked for, its absence is no finding.
    EXPECT_FALSE(hasText(findingsOf(cases[5].json, true), cases[5].expected));
}

}  // namespace

TEST(StoryFindings, MusicShorterThanTheFilmOrItsDurationIsNamedWithBothLengths) {
    testsupport::TempDir dir;
    {
        // The writer lives in a block of its own, so that it is destroyed, and the file complete,
        // before a story asks for the length of the music.
        WavOutFile music(dir.file("music.wav").c_str(), 44100, 16, 1);
        // One channel at 44100 samples a second, so twice that many samples make 2 s.
        const std::vector<short> silence(44100 * 2, 0);  // 2 s
        music.write(silence.data(), static_cast<int>(silence.size()));
    }
    // A film of 5 s (a picture, no credits) with the music track given.
    auto findingsFor = [&](const std::string& track) {
        // Every call overwrites the same story.json. The picture borrows music.wav as its source
        // so that the file exists; whatever is said about it as a picture is dropped by the filter
        // on the kind. Its duration of 5000 ms sets the length of the film.
        testsupport::writeFile(dir.file("story.json"), R"({"version":"1","design_width":960,"design_height":540,
"audio":[)" + track + R"(],
"sprite":[{"type":2,"start_time":0,"duration":5000,"source":"music.wav","id":9,"private":{}}]})");
        std::vector<std::string> texts;
        for (const StoryFinding& finding :
             findStoryFindings(*ScenarioDataSource::readStory(dir.file("story.json"), "", true, true))) {
            if (finding.kind == FindingKind::ShortMusic) texts.push_back(finding.text());
        }
        return texts;
    };
    struct Case {
        const char* track;
        std::vector<std::string> expected;
    };
    // The gap is the film's end less the music's end. Starting at 0, the file ends at 2.0 s and
    // leaves 5.0 - 2.0 = 3.0 s; starting at 1.0 s, it ends at 3.0 s and leaves 2.0 s; starting at
    // 3.0 s, it ends exactly with the film and nothing is said. A "duration" of 6.0 s is longer
    // than the file itself, which adds a finding of its own, 6.0 - 2.0 = 4.0 s, ahead of the one
    // about the film.
    const Case cases[] = {
        {R"({"source":"music.wav","start_time":0,"duration":2000,"type":0})",
         {"music 1 (line 2): music.wav lasts 2.0 s, the film 5.0 s: the last 3.0 s have no music"}},
        {R"({"source":"music.wav","start_time":0,"duration":6000,"type":0})",
         {"music 1 (line 2): music.wav lasts 2.0 s, its \"duration\" says 6.0 s: the last 4.0 s have no music",
          "music 1 (line 2): music.wav lasts 2.0 s, the film 5.0 s: the last 3.0 s have no music"}},
        {R"({"source":"music.wav","start_time":1000,"duration":2000,"type":0})",
         {"music 1 (line 2): music.wav lasts 2.0 s from 1.0 s, the film 5.0 s: the last 2.0 s have no music"}},
        {R"({"source":"music.wav","start_time":3000,"duration":2000,"type":0})", {}},
        {R"({"source":"music.wav","start_time":0,"duration":2000,"type":1})", {}},  // a voice is not music
    };
    for (const Case& c : cases) {
        // Sources are named as the player finds them: beside the document.
        std::vector<std::string> expected;
        // The cases use the bare name because the folder is known only at run time. The first
        // "music.wav" in each text, 9 characters long, is replaced by the full path.
        for (const std::string& text : c.expected) {
            const size_t name = text.find("music.wav");
            expected.push_back(text.substr(0, name) + dir.file("music.wav") + text.substr(name + 9));
        }
        EXPECT_EQ(findingsFor(c.track), expected) << c.track;
    }
}

TEST(StoryFindings, PicturesFramesAndTheLogoThatCannotBeDecodedAreNamed) {
    testsupport::TempDir dir;
    const std::string pictures = TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/";
    const std::string png = testsupport::readFile(pictures + "rgb.png");
    std::filesystem::create_directories(dir.file("media/hop"));
    testsupport::writeFile(dir.file("media/pic.xyz"), "not a picture at all");
    // The first 60 bytes still hold the PNG signature and the whole header chunk (8 + 25 = 33
    // bytes), so a check that read no further than the picture's size would let this file pass.
    testsupport::writeFile(dir.file("media/cut.png"), png.substr(0, 60));
    testsupport::writeFile(dir.file("media/fine.webp"), testsupport::readFile(pictures + "lossless.webp"));
    testsupport::writeFile(dir.file("media/hop/00.png"), png);
    // A bad frame between two good ones: the finding has to name this frame's file and not just
    // the folder, and the good frames must not be named.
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
    // No title card is asked for, so the lack of a camera is no finding. The credits stay, because
    // the logo is reported as theirs.
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", true, false);
    ASSERT_TRUE(story->result.accepted);
    const std::string formats = " (read: PNG, JPEG, WebP, BMP, TIFF, GIF)";
    const std::vector<std::string> expected = {
        "picture 1 (id 31, line 3): cannot decode " + dir.file("media/pic.xyz") + formats,
        "picture 2 (id 32, line 4): cannot decode " + dir.file("media/cut.png") + formats,
        "animation 4 (id 34, line 6): cannot decode " + dir.file("media/hop") + "/01.png" + formats,
        // A GIF item plays GIFs only: a WebP shows nothing there.
        "gif 5 (id 35, line 7): cannot decode " + dir.file("media/fine.webp") + " (read: GIF)",
        "credits: cannot decode logo " + dir.file("media/logo.png") + formats,
    };
    const std::vector<StoryFinding> findings = findStoryFindings(*story);
    // The whole list is compared, which also proves that fine.webp, shown by a picture item, is
    // not named.
    EXPECT_EQ(findingTexts(findings, FindingSeverity::Warning), expected);
    for (const StoryFinding& finding : findings) EXPECT_EQ(finding.kind, FindingKind::UndecodablePicture);
}

// A long story shows its media again and again: every item showing a file that cannot be
// shown is named, however many came before it, and as the item's kind reads the file.
TEST(StoryFindings, EachItemShowingAFileThatCannotBeShownIsNamed) {
    testsupport::TempDir dir;
    const std::string pictures = TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/";
    testsupport::writeFile(dir.file("cut.png"), testsupport::readFile(pictures + "rgb.png").substr(0, 60));
    testsupport::writeFile(dir.file("fine.webp"), testsupport::readFile(pictures + "lossless.webp"));
    // The same two files take turns between pictures and GIF items. fine.webp is good as a picture
    // (42), bad as a GIF (44), good again (45) and bad again (46), so a verdict remembered by file
    // name alone, without the item's kind, would give wrong findings here.
    testsupport::writeFile(dir.file("story.json"), R"({"version":"1","design_width":960,"design_height":540,"sprite":[
      {"type":2,"start_time":0,"duration":9,"source":"cut.png","id":41,"private":{}},
      {"type":2,"start_time":0,"duration":9,"source":"fine.webp","id":42,"private":{}},
      {"type":2,"start_time":9,"duration":9,"source":"cut.png","id":43,"private":{}},
      {"type":3,"start_time":9,"duration":9,"source":"fine.webp","id":44,"private":{}},
      {"type":2,"start_time":18,"duration":9,"source":"fine.webp","id":45,"private":{}},
      {"type":3,"start_time":18,"duration":9,"source":"fine.webp","id":46,"private":{}}]})");
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", true, true);
    ASSERT_TRUE(story->result.accepted);
    const std::string formats = " (read: PNG, JPEG, WebP, BMP, TIFF, GIF)";
    const std::vector<std::string> expected = {
        "picture 1 (id 41, line 2): cannot decode " + dir.file("cut.png") + formats,
        "picture 3 (id 43, line 4): cannot decode " + dir.file("cut.png") + formats,
        "gif 4 (id 44, line 5): cannot decode " + dir.file("fine.webp") + " (read: GIF)",
        "gif 6 (id 46, line 7): cannot decode " + dir.file("fine.webp") + " (read: GIF)",
    };
    // Items 42 and 45 are absent from the expected list, and 43 and 46 are named although 41 and
    // 44 already reported the same files.
    EXPECT_EQ(findingTexts(findStoryFindings(*story), FindingSeverity::Warning), expected);
}

TEST(StoryFindings, ATextLongerThanAnItemLaysOutIsNamed) {
    // One character over the cap and exactly at the cap: the limit itself is still allowed, so
    // just the first of the two texts may be reported.
    const std::string longText(TextNode::kMaxCharacters + 1, 'x');
    const std::string atTheCap(TextNode::kMaxCharacters, 'y');
    const std::string story = R"({"version":"1","design_width":960,"design_height":540,"sprite":[
      {"type":5,"start_time":0,"duration":9,"source":")" + longText + R"(","id":41,"private":{"type":1}},
      {"type":5,"start_time":0,"duration":9,"source":")" + atTheCap + R"(","id":42,"private":{"type":1}}]})";
    const auto parsed = ScenarioDataSource::readStory("", story, true, true);
    ASSERT_TRUE(parsed->result.accepted);
    std::vector<std::string> texts;
    for (const StoryFinding& finding : findStoryFindings(*parsed)) {
        if (finding.kind == FindingKind::TextTooLong) texts.push_back(finding.text());
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("id 41"), std::string::npos) << texts[0];
    // The numbers are written out, so a change of kMaxCharacters has to be followed here as well.
    EXPECT_NE(texts[0].find(": 2001 characters, more than the 2000 a text item lays out; the rest is left out"),
              std::string::npos)
        << texts[0];
}

// GIFs, clips and frames that are empty, cut short or garbage, and a picture over the size
// cap, are named with the item, the file and the reason; what plays is not.
TEST(StoryFindings, VisualItemsThatCannotBeShownAreNamedWithTheReason) {
    const testsupport::TempDir dir;
    const std::string gif = testsupport::readFile(TAVO_SOURCE_DIR "/tests/fuzz/corpus/gif_fuzz/single_frame.gif");
    // Guards the fixture: with no bytes read, the GIF that should play would be an empty file and
    // its case would fail for a misleading reason.
    ASSERT_FALSE(gif.empty());
    clipfixture::ClipPlan plan;
    plan.frames = 10;
    ASSERT_TRUE(clipfixture::makeClip(dir.file("clip.mkv"), plan));
    const std::string clip = testsupport::readFile(dir.file("clip.mkv"));
    // Headers claiming 16000 x 16000 pixels: a gigabyte decoded.
    auto huge = [](const char* format) { return testsupport::pictureHeaderDeclaring(format, 16000, 16000); };
    const std::string overCap = ": 16000 x 16000 pixels, more than the 67108864 a picture may have";
    // The reason is what must follow the file's path, not the full message. A bare ": " therefore
    // accepts any explanation for the broken clips, whose wording is left open.
    struct Case {
        int type;
        std::string file, bytes, reason;  // reason empty: shows, nothing said
    };
    const Case cases[] = {
        {3, "fine.gif", gif, ""},
        {3, "empty.gif", "", ": the file is empty"},
        {3, "cut.gif", gif.substr(0, 20), " (read: GIF)"},
        {3, "garbage.gif", "GIF89a garbage", " (read: GIF)"},
        {10, "fine.mkv", clip, ""},
        {10, "empty.mkv", "", ": the file is empty"},
        {10, "garbage.mp4", std::string(4096, 'g'), ": "},
        {10, "cut.mkv", clip.substr(0, 200), ": "},
        {2, "empty.png", "", ": the file is empty"},
        {2, "huge.png", huge("png"), overCap},
        {2, "huge.jpg", huge("jpeg"), overCap},
        {2, "huge.webp", huge("webp"), overCap},
        {2, "huge-extended.webp", huge("webp-vp8x"), overCap},
    };
    // All cases go into one story. Ids count up from 50 in the order of the cases, and that order
    // is what later pairs findings with cases. The file names must differ, since the files share
    // one folder.
    std::string sprites;
    int id = 50;
    for (const Case& c : cases) {
        testsupport::writeFile(dir.file(c.file), c.bytes);
        sprites += std::string(sprites.empty() ? "" : ",") + R"({"type":)" + std::to_string(c.type) +
                   R"(,"start_time":0,"duration":9,"source":")" + c.file + R"(","id":)" + std::to_string(id++) +
                   R"(,"private":{}})";
    }
    testsupport::writeFile(dir.file("story.json"),
                           R"({"version":"1","design_width":960,"design_height":540,"sprite":[)" + sprites + "]}");
    const auto story = ScenarioDataSource::readStory(dir.file("story.json"), "", true, true);
    ASSERT_TRUE(story->result.accepted);
    std::vector<StoryFinding> named;
    // Other kinds of findings are of no interest here and would break the pairing below.
    for (const StoryFinding& finding : findStoryFindings(*story)) {
        if (finding.kind == FindingKind::UndecodablePicture) named.push_back(finding);
    }
    size_t next = 0;
    id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The id is counted before the skip below, because items that show properly took an id in
        // the story too.
        const int itemId = id++;
        if (c.reason.empty()) continue;
        ASSERT_LT(next, named.size());
        // next moves on only for cases that expect a reason. Should a file that plays be named by
        // mistake, the following id no longer matches, or a finding is left over at the end.
        const StoryFinding& finding = named[next++];
        EXPECT_EQ(finding.id, itemId);
        EXPECT_EQ(finding.subject, dir.file(c.file));
        // A picture over the size cap is one that "cannot show"; everything else that fails here
        // is one that "cannot decode".
        const std::string verb = c.reason == overCap ? "cannot show " : "cannot decode ";
        // rfind with position 0 can match nowhere but at the start, so this asks whether the
        // message begins with the expected words.
        EXPECT_EQ(finding.message.rfind(verb + dir.file(c.file) + c.reason, 0), 0u) << finding.message;
    }
    // Every finding has to be used up: 13 cases, of which the good GIF and the good clip expect
    // none, leave 11.
    EXPECT_EQ(next, named.size());
}
