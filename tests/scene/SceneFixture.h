#pragma once

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "EngineRunner.h"
#include "core/HostCallbacks.h"
#include "core/StagePlayerController.h"
#include "core/TavoCore.h"
#include "engine/base/Director.h"
#include "engine/scene/Layer.h"
#include "model/NodeFactory.h"
#include "support/TestSupport.h"

namespace scenetest {

using Pixel = std::array<int, 4>;

// What the swatches did, in order: "play:ID", "stop:ID", "pause:ID", "resume:ID".
class ItemJournal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_entries);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A picture item that draws a 100 x 100 square of one colour (red, green, blue
// by id % 3) with its bottom-left corner at the document's position.
class Swatch : public BaseNode {
public:
    Swatch(const NodeArgs& a, const NodeParams& p, ItemJournal& journal)
        : BaseNode(a.layer, a.type, a.startTime, a.duration, a.id, a.sceneId, a.cameraId, a.source),
          m_x(p.posX),
          m_y(p.posY),
          m_journal(journal) {}

    static engine::Color4B colorOf(int id) {
        static const engine::Color4B kColors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        return kColors[id % 3];
    }

    void startPlay() override {
        BaseNode::startPlay();
        auto* square = engine::LayerColor::create(colorOf(m_nId), 100, 100);
        square->setPosition(engine::Vec2(static_cast<float>(m_x), static_cast<float>(m_y)));
        m_stageLayer->addChild(square);
        m_stageSprite = square;
        m_journal.add("play:" + std::to_string(m_nId));
    }
    void stopPlay() override {
        BaseNode::stopPlay();
        m_journal.add("stop:" + std::to_string(m_nId));
    }
    void pause() override { m_journal.add("pause:" + std::to_string(m_nId)); }
    void resume() override { m_journal.add("resume:" + std::to_string(m_nId)); }
    // Asks for the item screenshot, as text items do when they start.
    void shoot(float delay) { stageViewShot(delay); }

private:
    int m_x;
    int m_y;
    ItemJournal& m_journal;
};

inline std::string swatch(int id, int start, int duration, int x = 0, int y = 0) {
    std::ostringstream s;
    s << R"({"type":2,"start_time":)" << start << R"(,"duration":)" << duration << R"(,"source":"p.png","id":)" << id
      << R"(,"private":{"locate":{"pos_x":)" << x << R"(,"pos_y":)" << y << "}}}";
    return s.str();
}

inline std::string sceneMarker(int id, int start) {
    return R"({"type":8,"start_time":)" + std::to_string(start) + R"(,"duration":0,"source":"","id":)" +
           std::to_string(id) + "}";
}

inline std::string document(const std::string& sprites) {
    return R"({"version":"1","design_width":960,"design_height":540,"audio":[],"sprite":[)" + sprites + "]}";
}

struct HostRecord : HostCallbacks::HostListener {
    void onPlayState(int state) override {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
    }
    void onScreenPngFilePath(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex);
        screenshots.push_back(path);
    }
    std::vector<std::string> takeScreenshots() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(screenshots);
    }
    std::mutex mutex;
    std::vector<int> states;
    std::vector<std::string> screenshots;
};

// The engine on a headless surface, frames stepped by the test, the scene's core
// without its thread: the test runs the core loop, whose waits step a fake clock.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The camera background is never reset by the player; each test starts opaque.
        engine::Director::getInstance()->setClearColor(engine::Color4F(0, 0, 0, 1));
        startEngine(960, 540);
    }
    void TearDown() override {
        EngineRunner::getInstance().stop();
        HostCallbacks::setNativeListener(nullptr);
        controller().resetForTest();
    }

    void startEngine(int width, int height, bool screenshots = true) {
        controller().resetForTest();
        HostCallbacks::setNativeListener(&host);
        EngineStartOptions options;
        options.width = width;
        options.height = height;
        options.pacing = EngineStartOptions::Pacing::Lockstep;
        options.screenshots = screenshots;
        options.clock = &clock.clock();
        options.coreSleeper = [this](int ms) {
            clock.advanceMs(ms);
            if (onCoreSleep) onCoreSleep();
        };
        ASSERT_EQ(EngineRunner::getInstance().start(options), 0);
        ASSERT_NE(scene(), nullptr);
    }

    static StagePlayerController& controller() { return *StagePlayerController::getInstance(); }
    static HelloWorld* scene() { return EngineRunner::getInstance().getScene(); }
    static TavoCore& core() { return *scene()->getCore(); }

    static void frames(int count = 1) {
        for (int i = 0; i < count; ++i) EngineRunner::getInstance().stepFrame();
    }

    // One pass of the core loop, then a frame.
    static void step() {
        core().runLoopIteration();
        frames();
    }

    // Sets the document: the core takes the stop, the scene's frame confirms it,
    // the core parses.
    void load(const std::string& json, const std::string& capPath = "") {
        ASSERT_EQ(controller().setDataSource("", json, capPath, true, true), 0);
        core().runLoopIteration();
        frames();
        core().runLoopIteration();
        ASSERT_EQ(controller().getPlayerState(), _INITED);
    }

    void play(bool useCamera = false) {
        ASSERT_EQ(controller().play(useCamera), 0);
        core().runLoopIteration();
        frames();
    }

    // Play steps 30 ms apart, each followed by a frame, until the play time reaches t.
    void playUntil(long long t) {
        while (core().getPlayTime() < t && core().getState() == _PLAY) {
            core().runLoopIteration();
            frames();
        }
    }

    // Binds pictures to swatches while the fixture lives.
    NodeBinding swatchBinding() {
        NodeBinding binding;
        binding.create = [this](const NodeArgs& args, const NodeParams& params) {
            return std::make_shared<Swatch>(args, params, journal);
        };
        return binding;
    }

    std::shared_ptr<Swatch> swatchById(int id) {
        return std::dynamic_pointer_cast<Swatch>(scene()->findNodeById(id));
    }

    // A pixel of the frame buffer, in device pixels from the bottom left.
    static Pixel framePixel(int x, int y) {
        unsigned char rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    testsupport::FakeClock clock;
    // Runs after every wait of the core (which has stepped the clock).
    std::function<void()> onCoreSleep;
    testsupport::LogCapture log;
    HostRecord host;
    ItemJournal journal;
    NodeKindRegistration swatches{NodeKind::Picture, swatchBinding()};
};

inline const Pixel kRed = {255, 0, 0, 255};
inline const Pixel kGreen = {0, 255, 0, 255};
inline const Pixel kBlue = {0, 0, 255, 255};
inline const Pixel kOpaqueBlack = {0, 0, 0, 255};

}  // namespace scenetest
