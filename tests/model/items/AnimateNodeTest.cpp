/*
 * Drives AnimateNode directly on the fixture's picture layer and checks what it draws, logs and
 * asks of the scene. The folders it plays hold one solid colour per numbered picture, so a single
 * pixel read after each stepped frame tells which picture is on screen. Those readings are
 * collapsed into runs and compared with an expected timeline. The remaining tests cover folders
 * with missing or undecodable pictures and the screenshot request of emoji-only animations.
 */
#include <sys/stat.h>

#include <cstdio>

#include "ItemsFixture.h"
#include "engine/scene/Sprite.h"
#include "model/items/AnimateNode.h"

namespace itemstest {
namespace {

const Pixel kPurple = {128, 0, 128, 255};
// The picture of 00.png, then the frames 01 to 05.
const Pixel kFolderColors[] = {kWhite, kRed, kGreen, kBlue, kYellow, kPurple};

class AnimateNodeTest : public ItemsTest {
protected:
    // A folder holding the numbered pictures, 20 x 20 each in its own colour.
    std::string folder(const std::string& name, const std::vector<int>& numbers) {
        const std::string path = dir.file(name);
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        // The colour follows from the picture's number: 2 becomes "/02.png" filled with
        // kFolderColors[2], green. The remainder keeps the index inside the six colours, so
        // numbers from 6 up would repeat earlier colours and could not be told apart.
        for (int number : numbers) {
            char file[24];
            std::snprintf(file, sizeof(file), "/%02d.png", number);
            writeSolidPng(dir.file(name + file), 20, 20, kFolderColors[number % 6]);
        }
        return path;
    }
    // The 5 passed here comes back in the screenshot name "0_0_5.png" that the emoji test expects.
    // setParams must run before startPlay, since it carries the position (200, 150) that the pixel
    // checks rely on.
    std::unique_ptr<AnimateNode> animation(const std::string& path, int emojiOnly = 0, float scale = 1.0f) {
        auto node = std::make_unique<AnimateNode>(scene->pictureLayer(), 9, 0, 60000, 5, 0, 0, path);
        node->setParams(200, 150, emojiOnly, scale);
        return node;
    }
    // Index in kFolderColors of the colour at (x, y) on each of the next `count` frames; -1 for others.
    std::vector<int> shownOverFrames(int x, int y, int count) {
        std::vector<int> shown;
        for (int i = 0; i < count; ++i) {
            // The frame is stepped before the pixel is read, so the first entry belongs to the
            // first frame drawn after the call.
            frames(1);
            const Pixel pixel = framePixel(x, y);
            int index = -1;
            for (int c = 0; c < 6; ++c)
                if (pixel == kFolderColors[c]) index = c;
            shown.push_back(index);
        }
        return shown;
    }
};

// Consecutive equal values as (value, run length).
std::vector<std::pair<int, int>> runs(const std::vector<int>& values) {
    // For example {1, 1, 1, 2} gives {(1, 3), (2, 1)}; an empty input gives an empty list. A value
    // that returns later opens a new run, which keeps separate loops apart.
    std::vector<std::pair<int, int>> out;
    for (int value : values) {
        if (!out.empty() && out.back().first == value) ++out.back().second;
        else out.emplace_back(value, 1);
    }
    return out;
}

TEST_F(AnimateNodeTest, FramesPlayInOrderAtATenthOfASecondWithThePictureBetweenLoops) {
    auto node = animation(folder("anim", {0, 1, 2, 3, 4, 5}), 0, 2.0f);
    node->startPlay();
    ASSERT_TRUE(node->isPlaying());
    // Above a picture added later at the same place.
    engine::Sprite* picture = engine::Sprite::create(writeSolidPng(dir.file("under.png"), 100, 100, kBlack));
    // Black is not among kFolderColors, so if this picture covered the animation every reading
    // would be -1 and the timeline would not match.
    picture->setPosition(200, 150);
    scene->pictureLayer()->addChild(picture);

    // 30 frames a second: each animation frame stays 3 frames, 00.png one frame between loops.
    const auto shown = runs(shownOverFrames(200, 150, 2 * 16 + 3));
    // One loop is 5 frames x 3 + 1 = 16 steps. Two loops and 3 more steps make 35 readings, which
    // end just as 01.png of the third loop has had its full time.
    const std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {0, 1},
                                                       {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {0, 1},
                                                       {1, 3}};
    EXPECT_EQ(shown, expected);
    // Centred on the position at twice its size.
    EXPECT_NE(framePixel(181, 131), kBlack);
    // 20 pixels at scale 2 make 40, so the sprite covers 180 to 219 across and 130 to 169 up.
    // (181, 131) lies just inside its corner and (178, 128) just outside.
    EXPECT_EQ(framePixel(178, 128), kBlack);
    EXPECT_EQ(node->getSprite()->getLocalZOrder(), AnimateNode::kDrawOrder);

    // With the animation gone, the black picture beneath it is what the pixel shows.
    node->stopPlay();
    frames(1);
    EXPECT_EQ(framePixel(200, 150), kBlack);
    EXPECT_TRUE(log.contains("source:" + dir.file("anim")));
}

TEST_F(AnimateNodeTest, FoldersWithoutFramesOrWithoutTheirPicture) {
    // In each case `shown` says whether 00.png is expected on screen. The second case has a later
    // frame but no 01.png, and is expected to behave like a folder with 00.png alone.
    struct Case {
        const char* name;
        std::vector<int> numbers;
        bool shown;
    };
    const Case cases[] = {
        {"00 only", {0}, true},
        {"00 and 02 without 01", {0, 2}, true},
        {"frames without 00", {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = animation(folder(c.name, c.numbers));
        // Cleared after the node is built, so the empty-log check further down covers startPlay
        // and the frames that follow it.
        log.clear();
        node->startPlay();
        EXPECT_EQ(node->isPlaying(), c.shown);
        if (c.shown) {
            // The picture stands still: no action runs on the sprite that could change it.
            EXPECT_EQ(node->getSprite()->getNumberOfRunningActions(), 0u);
        }
        // Nine frames would be enough for three animation frames, so a wrongly started animation
        // would show up as another index. A black screen reads as -1.
        const auto shown = shownOverFrames(200, 150, 9);
        EXPECT_EQ(shown, std::vector<int>(9, c.shown ? 0 : -1));
        if (!c.shown) {
            EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 0u);
            EXPECT_TRUE(log.lines().empty());
        }
        // The layer is shared by all cases, so the sprite must be gone before a later case expects
        // no children on it.
        node->stopPlay();
    }
}

TEST_F(AnimateNodeTest, UndecodablePictureShowsNothing) {
    const std::string path = folder("broken", {1});
    // Here 00.png exists but cannot be decoded, which is expected to log a warning, whereas a
    // folder with no 00.png stays silent.
    testsupport::writeFile(path + "/00.png", "not a picture");
    {
        // The inner scope destroys the node, so that its destructor's log line can be checked
        // afterwards.
        auto node = animation(path);
        node->startPlay();
        EXPECT_TRUE(log.contains("WARNING AnimateNode::create failed"));
        EXPECT_FALSE(node->isPlaying());
        EXPECT_EQ(scene->pictureLayer()->getChildrenCount(), 0u);
    }
    EXPECT_TRUE(log.contains("DEBUG destruct AnimateNode:" + path));
}

TEST_F(AnimateNodeTest, EmojiOnlyAnimationAsksForAScreenshot) {
    const std::string path = folder("emoji", {0, 1});
    // The plain animation runs first, while the list of captures is still empty; the single
    // capture found later must therefore come from the emoji one.
    auto plain = animation(path);
    plain->startPlay();
    EXPECT_TRUE(scene->captures().empty());
    plain->stopPlay();

    auto emoji = animation(path, 1);
    emoji->startPlay();
    ASSERT_EQ(scene->captures().size(), 1u);
    EXPECT_FLOAT_EQ(scene->captures()[0].delay, 0.1f);
    EXPECT_EQ(scene->captures()[0].name, "0_0_5.png");
}

}  // namespace
}  // namespace itemstest
