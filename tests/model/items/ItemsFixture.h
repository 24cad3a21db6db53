#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "model/ScenarioDataSource.h"
#include "model/SceneServices.h"
#include "support/TestSupport.h"

// A real engine scene for timeline items: a headless 960 x 540 view stepped in
// fixed 1/30 s frames, a scene with the video, picture and text layers, and files
// the items read (pictures, GIFs, tones).
namespace itemstest {

using Pixel = std::array<int, 4>;
constexpr Pixel kBlack = {0, 0, 0, 255};
constexpr Pixel kRed = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kBlue = {0, 0, 255, 255};
constexpr Pixel kYellow = {255, 255, 0, 255};
constexpr Pixel kWhite = {255, 255, 255, 255};

// The scene's side of the items, for tests of one item at a time: layers in the
// scene's order, the picture layer as the camera's, and a record of what the items
// asked for (FilmTest runs the real scene).
class ItemsScene : public engine::Scene, public SceneServices {
public:
    struct Capture {
        float delay = 0;
        std::string dir;
        std::string name;
    };

    static ItemsScene* create();
    bool init() override;

    void delayImageCapture(float delay, std::string dir, std::string name) override;
    void scheduleVoiceFade() override { ++m_nVoiceFades; }
    engine::Layer* getScaleLayer() override { return m_pictureLayer; }

    engine::Layer* videoLayer() const { return m_videoLayer; }
    engine::Layer* pictureLayer() const { return m_pictureLayer; }
    engine::Layer* textLayer() const { return m_textLayer; }
    const std::vector<Capture>& captures() const { return m_captures; }
    int voiceFades() const { return m_nVoiceFades; }

private:
    ItemsScene() = default;
    engine::Layer* m_videoLayer = nullptr;    // children of the scene
    engine::Layer* m_pictureLayer = nullptr;
    engine::Layer* m_textLayer = nullptr;
    std::vector<Capture> m_captures;
    int m_nVoiceFades = 0;
};

// A pixel of the last frame drawn, in design pixels from the bottom left.
Pixel framePixel(int x, int y);
std::vector<unsigned char> frameRgba();  // the whole view, bottom row first
Pixel rgbaPixel(const std::vector<unsigned char>& rgba, int x, int y);  // of frameRgba()

class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the frame loop `count` times.
    void frames(int count);

    // Parses a 960 x 540 scenario of these "sprite" and "audio" elements (JSON
    // array contents) onto the scene's layers, with neither title card nor credits.
    void parseScenario(const std::string& sprites, const std::string& audio = "");
    // Starts the items whose span holds ms and stops the others, as the core
    // thread's play steps and the scene do, then draws one frame.
    void playAt(long long ms);

    testsupport::TempDir dir;
    testsupport::LogCapture log;
    ItemsScene* scene = nullptr;  // owned by the director
    std::unique_ptr<ScenarioDataSource> source;
};

// Items heard through the engine's offline loopback device (44 100 Hz stereo), so
// every level is measured on the exact mix.
class AudioItemsTest : public ItemsTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The real scene as the engine runner starts it: frames stepped by the test, the
// core loop run by the test with its waits stepping a fake clock, sound mixed
// offline. Screenshots go to `dir`.
class FilmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sets the document, without title card and credits, and waits until it is parsed.
    void load(const std::string& json);
    void play();
    // Play steps about 30 ms apart, each followed by a frame, until the play time reaches ms.
    void playUntil(long long ms);

    testsupport::FakeClock clock;
    testsupport::TempDir dir;
    testsupport::LogCapture log;
};

// Mixes the next ms milliseconds of the offline audio engine.
std::vector<int16_t> renderMs(int ms);
// Amplitudes of tones over 100 ms of the mix, after 60 ms in which the mixer ramps a changed gain.
std::vector<double> levelsOf(const std::vector<double>& frequencies);
double levelOf(double frequency);

// A 960 x 540 scenario document of these "sprite" and "audio" elements (JSON array contents).
std::string scenarioJson(const std::string& sprites, const std::string& audio = "");

// Writes a PNG and returns its path. Without alpha it decodes as 24-bit data.
// pixel(x, y) counts rows from the top.
std::string writePng(const std::string& path, int width, int height, const std::function<Pixel(int, int)>& pixel,
                     bool withAlpha = false);
std::string writeSolidPng(const std::string& path, int width, int height, Pixel color);

// A GIF of width x height, one solid colour per frame, each shown delayCs hundredths of a second.
void writeSolidGif(const std::string& path, int width, int height, const std::vector<Pixel>& frameColors, int delayCs);
// A mono 16-bit 44 100 Hz WAV of a sine at `frequency` Hz and `peak` (0..1) lasting ms.
void writeToneWav(const std::string& path, double frequency, int ms, double peak = 0.5);

}  // namespace itemstest
