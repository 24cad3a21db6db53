#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/EngineFixture.h"
#include "player/VideoLayer.h"
#include "support/ClipFixture.h"

constexpr int kBlankFrame = -1;

// The number of the picture on screen, read as if it were width x height stretched
// over the 960 x 540 frame; kBlankFrame when the frame is all black.
inline int shownClipNumber(int width, int height) {
    std::vector<unsigned char> frame(960 * 540 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 960, 540, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    bool blank = true;
    for (size_t i = 0; i < frame.size() && blank; i += 4) blank = frame[i] + frame[i + 1] + frame[i + 2] == 0;
    if (blank) return kBlankFrame;
    // Back to picture pixels, top row first, by nearest sampling.
    std::vector<unsigned char> picture(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const int frameY = 539 - (y * 540 + 270) / height;
        for (int x = 0; x < width; ++x) {
            const int frameX = (x * 960 + 480) / width;
            for (int c = 0; c < 4; ++c)
                picture[(static_cast<size_t>(y) * width + x) * 4 + c] = frame[(frameY * 960 + frameX) * 4 + c];
        }
    }
    return clipfixture::readFrameNumber(picture.data(), width);
}

// An engine scene whose only child is a video layer, the suite's clips (Clips: made
// once per suite, with a bool ok), and the number of the clip picture (see
// ClipFixture) the frame shows. Used by the layer's and the video item's tests.
template <class Clips>
class VideoLayerSceneTest : public EngineTest {
public:
    static constexpr int kBlank = kBlankFrame;

protected:
    static void SetUpTestSuite() { sClips = new Clips(); }
    static void TearDownTestSuite() {
        delete sClips;
        sClips = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(sClips->ok) << "fixture clips could not be made";
        startEngine();
        useLayer(VideoLayer::Options());
    }

    // Replaces the scene's video layer with one made with `options`; a live layer
    // reads the fixture's play clock.
    void useLayer(VideoLayer::Options options) {
        if (m_layer) m_layer->removeFromParent();
        if (!options.waitForPictures) options.playTimeMs = [this] { return m_playTimeMs.load(); };
        m_layer = VideoLayer::create(std::move(options));
        ASSERT_NE(m_layer, nullptr);
        m_scene->addChild(m_layer);
    }
    void useWaitingLayer(int stallLimitMs = VideoLayer::kDefaultStallLimitMs) {
        VideoLayer::Options options;
        options.waitForPictures = true;
        options.stallLimitMs = stallLimitMs;
        useLayer(std::move(options));
    }
    void setPlayTime(long long ms) { m_playTimeMs = ms; }

    void TearDown() override {
        g_bVideoLayerDraw = false;
        EngineTest::TearDown();
    }

    static int shownNumber(int width, int height) { return shownClipNumber(width, height); }

    // Steps one frame after giving the pipeline time to queue its pictures; the play
    // clock moves on by m_playClockStepMs first.
    int stepAndRead(int width, int height, int settleMs = 60) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        m_playTimeMs += m_playClockStepMs;
        frames(1);
        return shownNumber(width, height);
    }

    // Steps frames (as stepAndRead) until the shown number satisfies done, at most
    // maxFrames; returns the last number shown. The pipeline's threads set the pace,
    // which on a loaded machine is slower than a frame's settle time.
    template <class Done>
    int stepUntil(int width, int height, Done done, int maxFrames = 200) {
        int shown = kBlank;
        for (int i = 0; i < maxFrames; ++i)
            if (done(shown = stepAndRead(width, height))) break;
        return shown;
    }

    static inline Clips* sClips = nullptr;
    VideoLayer* m_layer = nullptr;  // owned by the scene
    // The live layer's play clock, in ms; it moves only with stepAndRead (or when set).
    std::atomic<long long> m_playTimeMs{0};
    int m_playClockStepMs = 60;  // as far as stepAndRead's default wait
};
