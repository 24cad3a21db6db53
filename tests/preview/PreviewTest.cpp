// tavo preview: the page's thumbnails and waveform against the render's own
// frames and sound, the story model it is drawn from, and its errors.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "engine/base/FfmpegPtr.h"
#include "render/Preview.h"
#include "render/TavoProgram.h"
#include "support/ClipFixture.h"
#include "support/TestSupport.h"

using rendertest::readPng;
using rendertest::runTavo;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The example story with its media made beside it, in a folder of its own.
void makeExampleStory(const TempDir& dir) {
    for (const char* name : {"scenario.json", "make-media.sh"})
        writeFile(dir.file(name), readFile(std::string(TAVO_SOURCE_DIR) + "/examples/rabbit/" + name));
    // The script is run from its copy in dir, not from the source tree. ASSERT_EQ leaves only this
    // helper, so after a failed script SetUpTestSuite still goes on to run the preview.
    ASSERT_EQ(std::system(("bash " + dir.file("make-media.sh")).c_str()), 0);
}

// Each character adds six bits to chunk, and a byte is taken off as soon as eight are waiting:
// "TWFu" gives 0x4D, 0x61, 0x6E. Bits already used are never masked out; the cast to uint8_t drops
// them. Decoding ends at the first '=' or character outside the alphabet, and leftover bits are
// discarded.
std::vector<uint8_t> decodeBase64(const std::string& text) {
    std::vector<uint8_t> bytes;
    unsigned chunk = 0;
    int bits = 0;
    for (char c : text) {
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, c);
        // strchr also finds the string's terminator, so a NUL character would get a non-null
        // result and needs its own test.
        if (c == '=' || !at || c == '\0') break;
        chunk = (chunk << 6) | unsigned(at - alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(uint8_t(chunk >> bits));
        }
    }
    return bytes;
}

// RGB scaled to the thumbnail size with the area filter, by swscale directly.
std::vector<uint8_t> areaScaled(const rendertest::Picture& picture) {
    // The result has the thumbnail's size and layout, three bytes a pixel with no row padding, so
    // meanDifference can compare the two index by index.
    const engine::SwsContextPtr scaler(sws_getContext(picture.width, picture.height, AV_PIX_FMT_RGB24, kThumbnailWidth,
                                                      kThumbnailHeight, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr,
                                                      nullptr));
    std::vector<uint8_t> rgb(size_t(kThumbnailWidth) * kThumbnailHeight * 3);
    const uint8_t* source[1] = {picture.rgb.data()};
    const int sourceStride[1] = {picture.width * 3};
    uint8_t* target[1] = {rgb.data()};
    const int targetStride[1] = {kThumbnailWidth * 3};
    sws_scale(scaler.get(), source, sourceStride, 0, picture.height, target, targetStride);
    return rgb;
}

// Mean absolute difference per channel byte, from 0 to 255. b must be at least as long as a. An
// empty a gives 0 / 0, a NaN, which fails both the less-than and the greater-than checks made on
// it.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// One preview run serves all the tests of this suite: its result and the page's text are kept in
// statics. SetUp checks the exit status before each test, so a failed run shows up there with its
// error output and not as a puzzling mismatch in the page. The tests also write their own files
// into the shared story folder.
class PreviewPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sStory = std::make_unique<TempDir>();
        makeExampleStory(*sStory);
        sRun = runTavo({"preview", sStory->file("scenario.json"), "-o", sStory->file("page.html"), "--quiet"});
        sPage = readFile(sStory->file("page.html"));
    }
    static void TearDownTestSuite() { sStory.reset(); }
    void SetUp() override { ASSERT_EQ(sRun.status, 0) << sRun.err; }

    static std::unique_ptr<TempDir> sStory;
    static rendertest::TavoRun sRun;
    static std::string sPage;
};
std::unique_ptr<TempDir> PreviewPageTest::sStory;
rendertest::TavoRun PreviewPageTest::sRun;
std::string PreviewPageTest::sPage;

// Thumbnails are collected from the page by their time. All the expected times must be there, but
// only three are compared pixel by pixel, each against a separate render run with --still.
TEST_F(PreviewPageTest, EachThumbnailIsTheRendersStillAtItsTimeScaledByArea) {
    std::map<long long, std::vector<uint8_t>> thumbnails;
    const std::string timeKey = "class=\"thumbnail\" data-ms=\"", dataKey = "src=\"data:image/png;base64,";
    for (size_t at = sPage.find(timeKey); at != std::string::npos; at = sPage.find(timeKey, at + 1)) {
        const size_t data = sPage.find(dataKey, at) + dataKey.size();
        // stoll stops at the quote that closes the attribute, so data-ms="1500" gives the key
        // 1500. The PNG's base64 runs from the end of dataKey to the next quote. Two thumbnails
        // with the same time would share one map entry, so the size check below counts distinct
        // times.
        thumbnails[std::stoll(sPage.substr(at + timeKey.size()))] = decodeBase64(sPage.substr(data, sPage.find('"', data) - data));
    }
    // Every item's start: the title card, texts, the GIF, scenes, the animation, the clip, the credits.
    const std::vector<long long> starts{0, 1500, 2000, 5000, 5500, 6000, 9000, 12000};
    ASSERT_EQ(thumbnails.size(), starts.size());
    for (long long ms : starts) ASSERT_EQ(thumbnails.count(ms), 1u) << ms;

    // A moving GIF, the animation's first hop and a frame of the clip: stills of those times, replayed.
    for (long long ms : {1500LL, 5500LL, 9000LL}) {
        SCOPED_TRACE(ms);
        writeFile(sStory->file("thumbnail.png"), std::string(thumbnails[ms].begin(), thumbnails[ms].end()));
        const rendertest::Picture thumbnail = readPng(sStory->file("thumbnail.png"));
        ASSERT_EQ(thumbnail.width, kThumbnailWidth);
        ASSERT_EQ(thumbnail.height, kThumbnailHeight);
        const std::string still = sStory->file("still.png");
        const auto run = runTavo({"render", sStory->file("scenario.json"), "--still", std::to_string(ms), "-o", still, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The limit is on a 0 to 255 scale and averaged over the whole picture, so it leaves room
        // for rounding differences between the two ways of scaling.
        EXPECT_LT(meanDifference(thumbnail.rgb, areaScaled(readPng(still))), 2.0);
    }
    // The frames differ from one another: each is its own time, not one picture repeated.
    EXPECT_GT(meanDifference(thumbnails[0], thumbnails[9000]), 0.0);
}

// The expected columns come from waveformColumns, run on the sound of a separate render, so this
// test compares the page's drawing with the film's audio. The function's own arithmetic is checked
// in PreviewPixelsTest.
TEST_F(PreviewPageTest, WaveformIsTheMergedTracksLowestAndHighestSamplePerColumn) {
    const auto run = runTavo({"render", sStory->file("scenario.json"), "--pcm", sStory->file("film.pcm"), "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto expected = waveformColumns(rendertest::readPcm(sStory->file("film.pcm")), PreviewModel::kWaveformColumns);

    const std::string pathKey = "<path class=\"wave\" d=\"";
    const size_t path = sPage.find(pathKey);
    ASSERT_NE(path, std::string::npos);
    // "M x top V bottom" for each column.
    std::vector<std::array<double, 3>> columns;
    const char* cursor = sPage.c_str() + path + pathKey.size();
    std::array<double, 3> column;
    int used = 0;
    // %n stores how many characters were read and does not count towards the result, so 3 means a
    // complete column. "M12 40.5V43.25" gives 12, 40.5 and 43.25 and moves the cursor on by 14.
    // The loop ends where the text no longer matches, at the latest at the attribute's closing
    // quote.
    while (std::sscanf(cursor, "M%lf %lfV%lf%n", &column[0], &column[1], &column[2], &used) == 3) {
        columns.push_back(column);
        cursor += used;
    }
    ASSERT_EQ(columns.size(), expected.size());
    // The lane's half height is 41 units about its middle.
    const double halfHeight = 41;
    // The middle is worked out from column 0, so the test does not depend on where the lane sits
    // on the page: top = middle - high / 32768 x 41, solved for middle. Column 0's own top
    // therefore matches by construction, and the other columns carry the check.
    const double middle = columns[0][1] + expected[0].second / 32768.0 * halfHeight;
    int loud = 0;
    for (size_t c = 0; c < columns.size(); c += 7) {
        const auto [low, high] = expected[c];
        EXPECT_NEAR(columns[c][1], middle - high / 32768.0 * halfHeight, 0.02) << c;
        // SVG's y grows downwards, so the lowest sample gives the larger y. A column is at least
        // 0.5 units tall: in silence low and high are both 0, the top lies on the middle and the
        // bottom 0.5 below it.
        EXPECT_NEAR(columns[c][2], std::max(middle - low / 32768.0 * halfHeight, columns[c][1] + 0.5), 0.02) << c;
        // Counts the sampled columns that peak above 3000 of 32768, so a silent film with a flat
        // waveform cannot pass.
        loud += high > 3000;
    }
    EXPECT_GT(loud, 20);
}

// A small document for the model: what the page is drawn from, before any render.
const char* const kModelStory = R"({
  "version": "1.0", "design_width": 960, "design_height": 540, "playTitle": "T", "logo": "no-logo.png",
  "audio": [{"source": "tone.wav", "start_time": 500, "duration": 1000, "type": 1, "volume": 80}],
  "sprite": [
    {"type": 8, "start_time": 0, "duration": 100, "source": "", "id": 10},
    {"type": 7, "start_time": 1000, "duration": 500, "source": "", "id": 11,
     "private": {"scale": 1.5, "moveTo_x": -10, "moveTo_y": 4}},
    {"type": 2, "start_time": 0, "duration": 2000, "source": "here.png", "id": 1, "private": {"blur": 1}},
    {"type": 2, "start_time": 500, "duration": 1000, "source": "gone.png", "id": 21, "private": {}},
    {"type": 10, "start_time": 2000, "duration": 1000, "source": "clip.mp4", "id": 22},
    {"type": 5, "start_time": 0, "duration": 3000, "source": "hello", "id": 23, "private": {"align_type": "left"}},
    {"type": 2, "source": "no-start.png", "id": 24},
    {"type": 2, "start_time": 100, "duration": 100, "source": "never.png", "id": 25}
  ]})";

// The story is read into a model without rendering anything. Its elements are chosen so that each
// shows a lane, a time rule or a finding. The player's own title card and credits appear among the
// items too.
TEST(PreviewStoryTest, ItemsGoToTheirLanesWithTheFindingsThatNameThem) {
    const TempDir dir;
    writeFile(dir.file("story.json"), kModelStory);
    // One byte is enough: the voice is expected to have no findings although this is not playable
    // sound. gone.png, never.png and the logo are deliberately not written.
    writeFile(dir.file("tone.wav"), "x");
    // A clip and a picture that decode: one that cannot be read is a finding of its own.
    ASSERT_TRUE(clipfixture::makeClip(dir.file("clip.mp4"), clipfixture::ClipPlan{}));
    writeFile(dir.file("here.png"), readFile(std::string(TAVO_SOURCE_DIR) + "/tests/engine/fixtures/pictures/rgb.png"));
    PreviewOptions options;
    options.storyPath = dir.file("story.json");
    PreviewModel model;
    std::string rejection;
    ASSERT_TRUE(readPreviewStory(options, model, rejection)) << rejection;

    // The kind is needed as well as the id, because the title card and a picture of the story both
    // have id 1. The pointer leads into model.items and holds only while that vector is unchanged.
    auto find = [&](const std::string& kind, int id) -> const PreviewItem* {
        for (const PreviewItem& item : model.items)
            if (item.kind == kind && item.id == id) return &item;
        return nullptr;
    };
    struct Case {
        const char* kind;
        int id;
        PreviewLane lane;
        // An endMs of -1 stands for an end the test does not check.
        long long startMs, endMs;
        size_t findings;
    };
    // The end is start_time plus duration, 500 + 1000 = 1500 for picture 21. The camera is the
    // exception: its 500 in the document does not count, and it runs from 1000 to 2000.
    const Case cases[] = {
        {"scene", 10, PreviewLane::Scene, 0, 100, 0},
        {"camera", 11, PreviewLane::Scene, 1000, 2000, 0},  // a camera move always takes 1 s
        {"title", 1, PreviewLane::Text, 0, -1, 0},  // its length is the player's
        {"picture", 1, PreviewLane::Pictures, 0, 2000, 1},   // the title card's id
        {"picture", 21, PreviewLane::Pictures, 500, 1500, 1},  // its file is missing
        // The credits start with the last element read (the text, at 0): both are under them.
        {"video", 22, PreviewLane::Video, 2000, 3000, 1},
        {"text", 23, PreviewLane::Text, 0, 3000, 1},
        {"voice", 0, PreviewLane::Sounds, 500, 1500, 0},
        {"credits", 2, PreviewLane::Text, 0, -1, 1},  // its logo is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.id));
        const PreviewItem* item = find(c.kind, c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->lane, c.lane);
        EXPECT_EQ(item->startMs, c.startMs);
        if (c.endMs >= 0) {
            EXPECT_EQ(item->endMs, c.endMs);
        }
        EXPECT_EQ(item->findings.size(), c.findings);
    }
    // Following these pointers without a check relies on the ASSERT_NE in the loop above, which
    // has already found each of these items.
    EXPECT_TRUE(find("title", 1)->addedByPlayer);
    EXPECT_EQ(find("picture", 1)->findings[0].brief, "id 1 taken");
    EXPECT_NE(find("picture", 21)->findings[0].detail.find("gone.png does not exist"), std::string::npos);
    EXPECT_EQ(find("credits", 2)->findings[0].brief, "logo missing");
    // The list stops at the element without a start: the ones after it are not items.
    EXPECT_EQ(find("picture", 24), nullptr);
    EXPECT_EQ(find("picture", 25), nullptr);
    std::string warnings;
    for (const std::string& warning : model.storyWarnings) warnings += warning + "\n";
    // Both numbers count from one: id 24 is the seventh element of the sprite list and stands on
    // the twelfth line of kModelStory, whose first line is the opening brace. Adding or joining
    // lines above it in that string changes the expected text.
    EXPECT_NE(warnings.find("sprite 7 (id 24, line 12)"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("align_type"), std::string::npos) << warnings;

    // What hovering shows: the values as read, the kind's own included.
    const auto& camera = find("camera", 11)->values;
    // Values are pairs of label and display text. moveTo_x and moveTo_y are joined into one entry,
    // and the voice's volume of 80 below gets its unit.
    EXPECT_NE(std::find(camera.begin(), camera.end(), std::make_pair(std::string("move to"), std::string("-10, 4"))),
              camera.end());
    const auto& voice = find("voice", 0)->values;
    EXPECT_NE(std::find(voice.begin(), voice.end(), std::make_pair(std::string("volume"), std::string("80 %"))),
              voice.end());

    // Only the scene at 0 and the camera move at 1000 leave a marker; the other elements add none.
    ASSERT_EQ(model.markers.size(), 2u);
    EXPECT_EQ(model.markers[0].kind, PreviewMarker::Scene);
    EXPECT_EQ(model.markers[1].kind, PreviewMarker::CameraCut);
    EXPECT_EQ(model.markers[1].atMs, 1000);
}

// The model is filled in by hand, so previewHtml is tested without reading a story or rendering.
TEST(PreviewStoryTest, TextFromTheDocumentCannotBreakOutOfThePage) {
    PreviewModel model;
    model.storyPath = "story.json";
    model.durationMs = 1000;
    PreviewItem item;
    item.kind = "text";
    item.id = 5;
    item.endMs = 1000;
    item.lane = PreviewLane::Text;
    // The text tries to close the elements around it and open a script. It ends in three bytes
    // that cannot stay as they are: a control character, 0xFF, which never occurs in UTF-8, and
    // 0xC3, a lead byte with nothing after it.
    item.source = "</title></g><script>alert(1)</script>&\x01\xff\xc3";
    item.values = {{"source", item.source}};
    item.findings.push_back({"a<b", "\"quoted\" & <tagged>", "text 1: \"quoted\" & <tagged>"});
    model.items.push_back(item);
    model.filmReference = "my films/#1 \"cut\".mp4";
    const std::string page = previewHtml(model);

    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("&lt;/title&gt;&lt;/g&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;"), std::string::npos);
    EXPECT_NE(page.find("&quot;quoted&quot; &amp; &lt;tagged&gt;"), std::string::npos);
    // Control bytes and broken UTF-8 become U+FFFD, so the page stays well-formed text.
    EXPECT_EQ(page.find('\x01'), std::string::npos);
    EXPECT_EQ(page.find('\xff'), std::string::npos);
    // One replacement character, EF BF BD in UTF-8, is expected for each of the three bad bytes,
    // right after the escaped ampersand.
    EXPECT_NE(page.find("&amp;\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
    // The film's path is used as a URL, so it is percent-encoded: a bare # would start a fragment
    // and a bare quote would end the attribute. The slash stays, as it separates folders.
    EXPECT_NE(page.find("src=\"my%20films/%231%20%22cut%22.mp4\""), std::string::npos);
}

TEST(PreviewPixelsTest, ThumbnailsAverageEachFourByFourBlockAndWaveformsKeepExtremes) {
    // 960 x 540 in 4 x 4 blocks: left half red, right half a one-pixel black and white check.
    std::vector<unsigned char> rgba(960 * 540 * 4);
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 960; ++x) {
            unsigned char* p = &rgba[(size_t(y) * 960 + x) * 4];
            const unsigned char check = ((x + y) % 2) ? 255 : 0;
            p[0] = x < 480 ? 200 : check;
            p[1] = x < 480 ? 10 : check;
            p[2] = x < 480 ? 10 : check;
            p[3] = 255;
        }
    }
    const std::vector<uint8_t> rgb = thumbnailPixels(rgba.data(), 960, 540);
    ASSERT_EQ(rgb.size(), size_t(kThumbnailWidth) * kThumbnailHeight * 3);
    // Thumbnail pixels have three bytes, without the source's alpha. The int conversion keeps the
    // values numeric in failure messages.
    auto at = [&](int x, int y, int channel) { return int(rgb[(size_t(y) * kThumbnailWidth + x) * 3 + channel]); };
    EXPECT_NEAR(at(10, 70, 0), 200, 1);
    EXPECT_NEAR(at(10, 70, 1), 10, 1);
    // Thumbnail column 200 covers source columns 800 to 803, inside the check. Its block holds
    // eight pixels of 255 and eight of 0, an average of 127.5, whereas a single sampled pixel
    // would give 0 or 255.
    EXPECT_NEAR(at(200, 70, 0), 128, 2);  // an average, not a sample of one pixel
    EXPECT_NEAR(at(200, 70, 2), 128, 2);

    struct Case {
        const char* name;
        std::vector<int16_t> pcm;
        int columns;
        std::vector<std::pair<int16_t, int16_t>> expected;
    };
    // Six samples in two columns make groups of three: 1, -5, 7 gives (-5, 7) and 3, -2, 9 gives
    // (-2, 9). With fewer samples than columns, neighbouring columns repeat a sample. No samples
    // at all still give the requested number of columns, filled with zeros. -32768 must come
    // through unchanged, although it has no positive counterpart in int16_t.
    const Case cases[] = {
        {"silence", {}, 2, {{0, 0}, {0, 0}}},
        {"two columns", {1, -5, 7, 3, -2, 9}, 2, {{-5, 7}, {-2, 9}}},
        {"more columns than samples", {4, -4}, 4, {{4, 4}, {4, 4}, {-4, -4}, {-4, -4}}},
        {"extremes", {-32768, 32767, 0}, 1, {{-32768, 32767}}},
    };
    for (const Case& c : cases) EXPECT_EQ(waveformColumns(c.pcm, c.columns), c.expected) << c.name;
}

// Status 1 means the story could not be used and 2 that the arguments were wrong. The cases with
// status 2 also name the broken story, so they show that the arguments are judged before the
// story's content.
TEST(PreviewCommandTest, RejectedStoriesAndBadArgumentsWriteNoPage) {
    const TempDir dir;
    writeFile(dir.file("broken.json"), "{\"sprite\": [");
    writeFile(dir.file("old.html"), "kept");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"rejected", {"preview", dir.file("broken.json"), "-o", dir.file("old.html")}, 1, "rejected"},
        {"missing story", {"preview", dir.file("none.json"), "-o", dir.file("old.html")}, 1, "none.json"},
        {"no page", {"preview", dir.file("broken.json")}, 2, "-o PAGE.html"},
        {"page over the story", {"preview", dir.file("broken.json"), "-o", dir.file("broken.json")}, 2, "overwrite"},
        {"unknown option", {"preview", dir.file("broken.json"), "-o", dir.file("p.html"), "--bogus"}, 2, "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runTavo(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The message must name the cause, such as the missing file or the unknown option, so the
        // exit status alone is not enough.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // old.html was the target of the first two cases, so a failed preview must leave an existing
    // page as it was. p.html is named only with the unknown option and must not have been created.
    EXPECT_EQ(readFile(dir.file("old.html")), "kept");
    EXPECT_FALSE(rendertest::fileExists(dir.file("p.html")));
}

}  // namespace
