#include <algorithm>
#include <cstdlib>
#include <utility>

#include <gtest/gtest.h>

#include "TavoProgram.h"
#include "engine/render/Image.h"
#include "support/ConflictingFonts.h"
#include "support/TestSupport.h"

using namespace rendertest;

namespace {

struct Mark {
    const char* corner;
    unsigned char r, g, b;
};
// Top left red, top right green, bottom left blue, bottom right yellow, on white.
const Mark kMarks[] = {{"top left", 255, 0, 0}, {"top right", 0, 255, 0}, {"bottom left", 0, 0, 255},
                       {"bottom right", 255, 255, 0}};

// A picture of the whole design size with a mark a tenth of its size in each corner.
void writeCornerMarks(const std::string& path, int width, int height) {
    std::vector<unsigned char> rgba(size_t(width) * height * 4, 255);
    const int markW = width / 10, markH = height / 10;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < markW, right = x >= width - markW, top = y < markH, bottom = y >= height - markH;
            const Mark* mark = top && left ? &kMarks[0] : top && right ? &kMarks[1] : bottom && left ? &kMarks[2]
                               : bottom && right ? &kMarks[3] : nullptr;
            if (!mark) continue;
            unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = mark->r;
            p[1] = mark->g;
            p[2] = mark->b;
        }
    }
    auto* image = new engine::Image();
    image->initWithRawData(rgba.data(), rgba.size(), width, height, 8);
    image->saveToFile(path, true);
    image->release();
}

// A story of that design size: marks.png over the whole stage, then the other sprites.
std::string storyOfSize(int width, int height, const std::string& moreSprites = "") {
    return R"({"version": "1", "design_width": )" + std::to_string(width) + R"(, "design_height": )" +
           std::to_string(height) + R"(, "sprite": [
      {"type": 2, "start_time": 0, "duration": 2000, "source": "marks.png", "id": 10,
       "private": {"locate": {"pos_x": 0, "pos_y": 0}}})" + moreSprites + "]}";
}

// The still at 500 ms of a story in `dir`, at a film size.
Picture stillOf(const testsupport::TempDir& dir, int width, int height, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"render",     dir.file("story.json"),
                                  "--size",     std::to_string(width) + "x" + std::to_string(height),
                                  "--no-title", "--no-tail",
                                  "--still",    "500",
                                  "-o",         dir.file("still.png")};
    args.insert(args.end(), extra.begin(), extra.end());
    const TavoRun run = runTavo(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readPng(dir.file("still.png"));
}

}  // namespace

// A picture of the document's design size fills the film at any film size.
TEST(StageTest, TheDesignSizeIsTheStage) {
    struct Case {
        int designW, designH, filmW, filmH;
    };
    const Case cases[] = {{1920, 1080, 960, 540}, {1920, 1080, 1920, 1080}, {1280, 720, 960, 540},
                          {1280, 720, 1920, 1080}, {960, 540, 960, 540}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.designW) + "x" + std::to_string(c.designH) + " at " + std::to_string(c.filmW) +
                     "x" + std::to_string(c.filmH));
        testsupport::TempDir dir;
        writeCornerMarks(dir.file("marks.png"), c.designW, c.designH);
        testsupport::writeFile(dir.file("story.json"), storyOfSize(c.designW, c.designH));
        const Picture still = stillOf(dir, c.filmW, c.filmH);
        ASSERT_EQ(still.width, c.filmW);
        ASSERT_EQ(still.height, c.filmH);
        // Each mark fills its corner of the film, and the middle is the picture's white.
        const int w = c.filmW / 20, h = c.filmH / 20;
        const int corners[4][2] = {{0, 0}, {c.filmW - w, 0}, {0, c.filmH - h}, {c.filmW - w, c.filmH - h}};
        for (int i = 0; i < 4; ++i) {
            const int x = corners[i][0], y = corners[i][1];
            EXPECT_EQ(still.countNear(x, y, x + w, y + h, kMarks[i].r, kMarks[i].g, kMarks[i].b), w * h)
                << kMarks[i].corner;
        }
        EXPECT_EQ(still.countNear(c.filmW / 2 - 5, c.filmH / 2 - 5, c.filmW / 2 + 5, c.filmH / 2 + 5, 255, 255, 255),
                  100);
    }
}

// The project's fonts draw every film: a CJK font the system prefers changes no byte of
// it; a folder given with --fonts comes first.
TEST(StageTest, FontsAreTheProjectsUnlessTheUserAddsAFolder) {
    testsupport::ConflictingFonts conflict;
    ASSERT_FALSE(conflict.configFile().empty());
    testsupport::TempDir dir;
    writeSolidPng(dir.file("marks.png"), 960, 540, 200, 200, 200);
    testsupport::writeFile(dir.file("story.json"), storyOfSize(960, 540, R"(,
        {"type": 5, "start_time": 0, "duration": 2000, "source": "春天的早晨 One spring morning", "id": 11,
         "private": {"type": 2}},
        {"type": 5, "start_time": 0, "duration": 2000, "source": "小兔子 The rabbit 🐰", "id": 12,
         "private": {"type": 1}})"));
    auto stillBytes = [&](std::vector<std::string> extra) {
        stillOf(dir, 960, 540, std::move(extra));
        return testsupport::readFile(dir.file("still.png"));
    };
    const std::string plain = stillBytes({});
    ASSERT_FALSE(plain.empty());
    setenv("FONTCONFIG_FILE", conflict.configFile().c_str(), 1);
    const std::string underConflict = stillBytes({});
    unsetenv("FONTCONFIG_FILE");
    EXPECT_TRUE(plain == underConflict);

    const TavoRun added = runTavo({"render", dir.file("story.json"), "--fonts", conflict.fontDir(), "--no-title",
                                   "--no-tail", "--still", "500", "-o", dir.file("still.png"), "--debug"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.err.find("fonts added from " + conflict.fontDir() + ": " + conflict.fontDir() + "conflicting"),
              std::string::npos)
        << added.err;
    EXPECT_FALSE(testsupport::readFile(dir.file("still.png")) == plain);

    const TavoRun missing = runTavo({"render", dir.file("story.json"), "--fonts", dir.file("no-such-folder"),
                                     "--still", "500", "-o", dir.file("other.png")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the font folder"), std::string::npos) << missing.err;
}

// The layouts scale with the design height: at any design size the texts take the same
// share of the film.
TEST(StageTest, TextsKeepTheirShareOfTheFrameAtAnyDesignSize) {
    struct Ink {
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, count = 0;
    };
    auto inkOf = [](int designW, int designH) {
        testsupport::TempDir dir;
        writeSolidPng(dir.file("marks.png"), designW, designH, 200, 200, 200);
        testsupport::writeFile(dir.file("story.json"), storyOfSize(designW, designH, R"(,
          {"type": 5, "start_time": 0, "duration": 2000, "source": "小兔子在草地上散步 The rabbit walks",
           "id": 11, "private": {"type": 2}},
          {"type": 5, "start_time": 0, "duration": 2000, "source": "春天的早晨\nOne spring morning", "id": 12,
           "private": {"type": 1}})"));
        const Picture still = stillOf(dir, 960, 540);
        Ink ink;
        for (int y = 0; y < still.height; ++y) {
            for (int x = 0; x < still.width; ++x) {
                const unsigned char* p = still.at(x, y);
                if (std::abs(p[0] - 200) < 8 && std::abs(p[1] - 200) < 8 && std::abs(p[2] - 200) < 8) continue;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
        }
        return ink;
    };
    const Ink base = inkOf(960, 540);
    ASSERT_GT(base.count, 1000);
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Ink scaled = inkOf(w, h);
        EXPECT_NEAR(scaled.left, base.left, 3);
        EXPECT_NEAR(scaled.right, base.right, 4);
        EXPECT_NEAR(scaled.top, base.top, 4);
        EXPECT_NEAR(scaled.bottom, base.bottom, 3);
        EXPECT_NEAR(scaled.count, base.count, base.count / 10);
    }
}

// A picture of each format shows in the film: its top half red, its bottom half blue.
TEST(StageTest, PicturesOfEveryCommonFormatShowInTheFilm) {
    const std::string pictures = TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/";
    const char* const files[] = {"rgb.png", "deep.png", "rgb.jpg", "cmyk.jpg", "lossless.webp",
                                 "picture.bmp", "picture.tiff", "picture.gif"};
    testsupport::TempDir dir;
    std::string sprites;
    int id = 20;
    for (size_t i = 0; i < std::size(files); ++i) {
        testsupport::writeFile(dir.file(files[i]), testsupport::readFile(pictures + files[i]));
        // Left to right along the bottom of the stage, 100 design pixels apart.
        sprites += R"(, {"type": 2, "start_time": 0, "duration": 2000, "source": ")" + std::string(files[i]) +
                   R"(", "id": )" + std::to_string(id++) + R"(, "private": {"locate": {"pos_x": )" +
                   std::to_string(100 * i) + R"(, "pos_y": 0}}})";
    }
    writeSolidPng(dir.file("marks.png"), 960, 540, 0, 0, 0);
    testsupport::writeFile(dir.file("story.json"), storyOfSize(960, 540, sprites));
    const Picture still = stillOf(dir, 960, 540);
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i]);
        const int x = static_cast<int>(100 * i) + 32;
        // The picture's top half lies 18 to 36 pixels above the film's bottom edge.
        EXPECT_EQ(still.countNear(x - 5, 540 - 30, x + 5, 540 - 25, 200, 40, 60, 12), 50);
        EXPECT_EQ(still.countNear(x - 5, 540 - 12, x + 5, 540 - 6, 30, 90, 220, 12), 60);
    }
}
