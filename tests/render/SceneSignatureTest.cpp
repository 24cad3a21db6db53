/*
 * Plays small scenes headlessly at 30 frames a second and checks the signature's verdict on each
 * frame against the pixels read back. play() steps the director by hand and records both;
 * changedFrames() fails the test where a frame called unchanged differs from the one before and
 * counts the others, while pictureChanges() counts from the pixels alone. The tests compare the
 * two counts, so calling too many frames changed fails as surely as missing a change. The scene
 * and the signature last for a whole test, so a test with several cases resets both between them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/ReadBack.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "gif/InstantGif.h"
#include "render/SceneSignature.h"
#include "support/TestSupport.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Every frame of a scene is drawn and read back, as if nothing were ever skipped, and
// the signature is asked first: a frame it calls unchanged must read back exactly
// like the frame before, so keeping the last picture loses nothing.
class SceneSignatureTest : public ::testing::Test {
protected:
    struct Frame {
        bool changed;
        std::vector<unsigned char> rgba;
    };

    // The design size equals the view size, so a scene unit is one pixel. If the view cannot be
    // made, the fatal failure also keeps googletest from running the test body, which would find
    // no scene.
    void SetUp() override {
        engine::Director* director = engine::Director::getInstance();
        engine::HeadlessGLView* view = engine::HeadlessGLView::create("SceneSignatureTest", engine::Size(kWidth, kHeight));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
        director->setAnimationInterval(1.0 / 30);
        director->setClearColor(engine::Color4F(0, 0, 0, 1));
        scene = engine::Scene::create();
        director->runWithScene(scene);
    }
    // The director is one instance shared by the tests of this process, so each test clears it
    // before the next SetUp().
    void TearDown() override { engine::Director::getInstance()->purge(); }

    // `count` frames of 1/30 s; `beforeFrame` (if any) changes the scene before frame i.
    std::vector<Frame> play(int count, const std::function<void(int)>& beforeFrame = nullptr) {
        engine::Director* director = engine::Director::getInstance();
        std::vector<Frame> frames;
        for (int i = 0; i < count; ++i) {
            if (beforeFrame) beforeFrame(i);
            // The order matters: the signature must judge the state about to be drawn, so it is
            // asked after the scene has advanced and before that state is rendered.
            director->advanceScene(1.0f / 30);
            Frame frame;
            frame.changed = signature.changed(scene);
            director->renderScene();
            director->endFrame();
            frame.rgba.resize(size_t(kWidth) * kHeight * 4);
            engine::readFramePixels(frame.rgba.data(), kWidth, kHeight, true);
            frames.push_back(std::move(frame));
        }
        return frames;
    }

    // The frames called unchanged are the frames before them, pixel for pixel; the count of changed ones.
    static int changedFrames(const std::vector<Frame>& frames) {
        // Comparing neighbours is enough: along a run of unchanged frames each equals the one
        // before, so they all equal the last frame called changed.
        int changed = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].changed) {
                ++changed;
                continue;
            }
            EXPECT_GT(i, 0u) << "the first frame is always drawn";
            // EXPECT_GT does not stop the loop, so this guard keeps i - 1 from wrapping round at
            // 0.
            if (i > 0) {
                EXPECT_TRUE(frames[i].rgba == frames[i - 1].rgba) << "frame " << i << " was called unchanged";
            }
        }
        return changed;
    }
    // Ignores the verdicts. The first frame has no predecessor and is not counted, so a scene
    // showing n pictures in turn gives n - 1; callers add one to compare with changedFrames().
    static int pictureChanges(const std::vector<Frame>& frames) {
        int changes = 0;
        for (size_t i = 1; i < frames.size(); ++i) changes += frames[i].rgba != frames[i - 1].rgba;
        return changes;
    }

    // The fill of 255 leaves alpha opaque, as the loop writes only the three colours. The texture
    // comes back autoreleased, so a caller that needs it beyond the current pool must retain it.
    static engine::Texture2D* solidTexture(unsigned char r, unsigned char g, unsigned char b) {
        std::vector<unsigned char> rgba(16 * 16 * 4, 255);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = r;
            rgba[i + 1] = g;
            rgba[i + 2] = b;
        }
        auto* texture = new engine::Texture2D();
        EXPECT_TRUE(texture->initWithData(rgba.data(), rgba.size(), engine::Texture2D::PixelFormat::RGBA8888, 16, 16));
        texture->autorelease();
        return texture;
    }

    engine::Scene* scene = nullptr;  // owned by the director
    SceneSignature signature;
    testsupport::TempDir dir;
};

// A GIF of two 100 ms pictures played at 30 fps shows each picture for three frames:
// only the frames where its picture changes are drawn, and its texture is uploaded
// only then.
TEST_F(SceneSignatureTest, AGifIsDrawnAndUploadedOnlyWhenItsPictureChanges) {
    const std::string gifPath = dir.file("flip.gif");
    // -delay counts hundredths of a second, so 10 is 100 ms.
    ASSERT_EQ(std::system(("/usr/bin/convert -size 40x40 -delay 10 xc:red xc:blue -loop 0 '" + gifPath + "'").c_str()),
              0);
    InstantGif* gif = InstantGif::create(gifPath.c_str());
    ASSERT_NE(gif, nullptr);
    gif->setPosition(100, 90);
    scene->addChild(gif);
    std::vector<uint64_t> uploads;
    // The hook runs before the frame advances, so uploads[i] is the version left by frame i - 1.
    // An upload in the last frame goes unseen, and the count below may then fall one short of the
    // picture changes.
    const std::vector<Frame> frames = play(30, [&](int) { uploads.push_back(gif->getTexture()->getContentVersion()); });
    const int changes = pictureChanges(frames);
    // Thirty frames last 1 s, which is ten pictures of 100 ms and so about nine changes; 8
    // tolerates one falling outside the run.
    EXPECT_GE(changes, 8);  // about one change every three frames
    // The extra one is the first frame, drawn with nothing before it. Equality also catches a
    // signature that reports a change while the picture stays the same.
    EXPECT_EQ(changedFrames(frames), changes + 1);
    int textureChanges = 0;
    for (size_t i = 1; i < uploads.size(); ++i) textureChanges += uploads[i] != uploads[i - 1];
    EXPECT_LE(textureChanges, changes);
}

// What moves or changes anything drawn is drawn; what only runs without changing
// what shows is not.
TEST_F(SceneSignatureTest, EveryDrawnChangeIsDrawnAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(engine::Scene*, int)> beforeFrame;  // frame index
        // Counts the first frame, so a scene that never changes has 1.
        int changedFrames;  // of 12
    };
    engine::Texture2D* red = solidTexture(255, 0, 0);
    red->retain();  // for every case, beyond the first frame's release pool
    engine::Sprite* sprite = nullptr;  // the scene's, set by a case's first frame
    engine::Label* label = nullptr;
    engine::DrawNode* shapes = nullptr;
    const Case cases[] = {
        {"a still sprite", [&](engine::Scene* s, int i) {
             if (i == 0) s->addChild(engine::Sprite::createWithTexture(red));
         }, 1},
        {"a move to where the sprite is", [&](engine::Scene* s, int i) {
             if (i != 0) return;
             sprite = engine::Sprite::createWithTexture(red);
             sprite->setPosition(50, 50);
             s->addChild(sprite);
             // The action lasts 30 frames, longer than the case, so it is still running in the
             // last one and keeps setting the same position.
             sprite->runAction(engine::MoveTo::create(1.0f, engine::Vec2(50, 50)));
         }, 1},
        {"a sprite moving for 5 frames", [&](engine::Scene* s, int i) {
             if (i != 0) return;
             sprite = engine::Sprite::createWithTexture(red);
             sprite->setPosition(50, 50);
             s->addChild(sprite);
             // Five steps of 10 units take x from 50 to 100; with the first frame that makes 6,
             // and the remaining frames are still.
             sprite->runAction(engine::MoveTo::create(5.0f / 30, engine::Vec2(100, 50)));
         }, 6},
        {"a texture uploaded again in place with other pixels at frame 6", [&](engine::Scene* s, int i) {
             if (i == 0) {
                 sprite = engine::Sprite::createWithTexture(solidTexture(0, 255, 0));
                 sprite->setPosition(50, 50);
                 s->addChild(sprite);
             }
             if (i == 6) {
                 std::vector<unsigned char> blue(16 * 16 * 4, 0);
                 // Starting at byte 2 of each pixel, this sets blue and the alpha after it; red
                 // and green stay 0.
                 for (size_t p = 2; p < blue.size(); p += 4) blue[p] = blue[p + 1] = 255;
                 // The sprite keeps the same texture object at the same size, so only the
                 // texture's content tells frame 6 from frame 5.
                 sprite->getTexture()->updateWithData(blue.data(), 16, 16);
             }
         }, 2},
        {"a label given the same text every frame, then another at frame 8", [&](engine::Scene* s, int i) {
             if (i == 0) {
                 label = engine::Label::createWithSystemFont("same", "Helvetica", 20);
                 label->setPosition(160, 90);
                 s->addChild(label);
             }
             label->setString(i < 8 ? "same" : "other");
         }, 2},
        {"a label's colour changed at frame 4", [&](engine::Scene* s, int i) {
             if (i == 0) {
                 label = engine::Label::createWithSystemFont("colour", "Helvetica", 20);
                 label->setPosition(160, 90);
                 s->addChild(label);
             }
             if (i == 4) label->setTextColor(engine::Color4B(255, 0, 0, 255));
         }, 2},
        {"shapes cleared and drawn in another colour at frame 3", [&](engine::Scene* s, int i) {
             if (i == 0) {
                 shapes = engine::DrawNode::create();
                 s->addChild(shapes);
             }
             if (i == 0 || i == 3) {
                 shapes->clear();
                 // Yellow at frame 0 and red at frame 3 over the same rectangle, so the geometry
                 // stays equal and only the colour differs.
                 const float green = i == 0 ? 1.0f : 0.0f;
                 shapes->drawSolidRect(engine::Vec2(10, 10), engine::Vec2(60, 60), engine::Color4F(1, green, 0, 1));
             }
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This leaves sprite, label and shapes pointing at nodes the scene no longer holds; a case
        // that uses one must set it in frame 0 first.
        scene->removeAllChildren();
        // Without this the first frame would be judged against the last frame of the previous case
        // instead of counting as new.
        signature.forget();
        const std::vector<Frame> frames = play(12, [&](int i) { c.beforeFrame(scene, i); });
        EXPECT_EQ(changedFrames(frames), c.changedFrames);
        // Checks the table itself against the pixels, without the signature.
        EXPECT_EQ(pictureChanges(frames) + 1, c.changedFrames) << "a case whose drawn changes are not what it says";
    }
    red->release();
}

}  // namespace
