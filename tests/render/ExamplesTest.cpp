/*
 * Reads the texts (sprites of type 5) out of the two example stories and checks them twice. The
 * first test breaks them with SplitString itself, without rendering, and looks at both sides of
 * each line end. The second puts each text of kind 1 in a small story of its own, renders one
 * still with tavo and measures where the light pixels fall. Both start from readExample, so a
 * change to the example scenarios changes what is tested here.
 */
#include <algorithm>
#include <cctype>
#include <climits>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "TavoProgram.h"
#include "model/SplitString.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

const char* const kExamples[] = {"rabbit", "lighthouse"};

struct TextItem {
    int kind = 0;
    std::string source;
};

struct Example {
    int designWidth = 0, designHeight = 0;
    std::vector<TextItem> texts;
};

// Gives an empty Example when the scenario is not a JSON object, a missing file included; the
// first test's check for texts then fails by name. Past that check the keys are taken to be there,
// as rapidjson asserts on a missing one.
Example readExample(const std::string& name) {
    rapidjson::Document document;
    document.Parse(
        testsupport::readFile(std::string(TAVO_SOURCE_DIR) + "/examples/" + name + "/scenario.json").c_str());
    Example example;
    if (!document.IsObject()) return example;
    example.designWidth = document["design_width"].GetInt();
    example.designHeight = document["design_height"].GetInt();
    for (const auto& sprite : document["sprite"].GetArray()) {
        if (sprite["type"].GetInt() != 5) continue;
        const auto& details = sprite["private"];
        // A text without a "type" counts as kind 0.
        const int kind = details.HasMember("type") ? details["type"].GetInt() : 0;
        example.texts.push_back({kind, sprite["source"].GetString()});
    }
    return example;
}

// Kind 1 has the narrowest lines; kinds other than 1 and 2 share 28, and so does a text without a
// type.
int charsPerLine(int kind) { return kind == 1 ? 13 : kind == 2 ? 24 : 28; }

// The cast matters: the bytes of a UTF-8 character are negative where char is signed, and
// std::isalpha is undefined for those.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

TEST(ExamplesTest, NoEnglishWordIsBrokenAcrossLines) {
    for (const char* name : kExamples) {
        const Example example = readExample(name);
        ASSERT_FALSE(example.texts.empty()) << name;
        for (const TextItem& text : example.texts) {
            SplitString splitter(0);
            std::vector<std::string> paragraphs;
            splitter.split(text.source, '\n', paragraphs);
            for (const std::string& paragraph : paragraphs) {
                std::vector<std::string> lines;
                splitter.serailStringByLfAndSize(paragraph, lines, charsPerLine(text.kind));
                // Where each line ends in the paragraph: a letter must not follow a letter there.
                size_t at = 0;
                for (const std::string& line : lines) {
                    // The search starts at the end of the line before, so a repeated word is not
                    // found too early and blanks dropped at a break are stepped over.
                    at = paragraph.find(line, at);
                    ASSERT_NE(at, std::string::npos) << line;
                    at += line.size();
                    // "the rabbit" cut as "the rab" leaves at = 7, with a letter on both sides,
                    // and fails; cut after "the" it leaves a blank at 3 and passes. The size check
                    // comes first because the last line has nothing after it.
                    EXPECT_FALSE(at < paragraph.size() && isLetter(line.back()) && isLetter(paragraph[at]))
                        << name << ": \"" << line << "\" ends inside a word";
                }
            }
        }
    }
}

// Each example summary alone over a grey picture: every light pixel of its text lies in its box.
TEST(ExamplesTest, SummariesStayInsideTheirBoxes) {
    for (const char* name : kExamples) {
        const Example example = readExample(name);
        for (const TextItem& text : example.texts) {
            if (text.kind != 1) continue;
            SCOPED_TRACE(std::string(name) + ": " + text.source);
            testsupport::TempDir dir;
            writeSolidPng(dir.file("grey.png"), example.designWidth, example.designHeight, 200, 200, 200);
            rapidjson::Document story;
            story.Parse(R"({"version": "1", "sprite": [
              {"type": 2, "start_time": 0, "duration": 1000, "source": "grey.png", "id": 3,
               "private": {"locate": {"pos_x": 0, "pos_y": 0}}},
              {"type": 5, "start_time": 0, "duration": 1000, "source": "", "id": 4, "private": {"type": 1}}]})");
            // Design size and text are added to the parsed document rather than pasted into the
            // JSON, so the writer escapes any quote or line break in the text.
            story.AddMember("design_width", example.designWidth, story.GetAllocator());
            story.AddMember("design_height", example.designHeight, story.GetAllocator());
            story["sprite"][1]["source"].SetString(text.source.c_str(), story.GetAllocator());
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            story.Accept(writer);
            testsupport::writeFile(dir.file("story.json"), buffer.GetString());
            const TavoRun run = runTavo({"render", dir.file("story.json"), "--no-title", "--no-tail", "--still", "500",
                                         "-o", dir.file("still.png")});
            ASSERT_EQ(run.status, 0) << run.err;
            const Picture still = readPng(dir.file("still.png"));
            // The box's fill: 40 % black over the grey.
            int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
            // The fill is found by its colour: 200 x 0.6 = 120 in each channel, give or take 4.
            // Its outermost pixels give the box.
            for (int y = 0; y < still.height; ++y) {
                for (int x = 0; x < still.width; ++x) {
                    if (still.countNear(x, y, x + 1, y + 1, 120, 120, 120, 4) == 0) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
            // Without one pixel of the fill, left stays INT_MAX and right INT_MIN, and the test
            // stops here.
            ASSERT_LT(left, right);
            int light = 0, outside = 0;
            for (int y = 0; y < still.height; ++y) {
                for (int x = 0; x < still.width; ++x) {
                    const unsigned char* p = still.at(x, y);
                    if (p[0] < 230) continue;  // white and gold text, not the grey
                    ++light;
                    // The gold edge is drawn over the box's left side.
                    if (x < left - 3 || x > right || y < top || y > bottom) ++outside;
                }
            }
            // A still without text would have nothing outside the box either, so some light pixels
            // are required.
            EXPECT_GT(light, 0);
            EXPECT_EQ(outside, 0);
        }
    }
}
