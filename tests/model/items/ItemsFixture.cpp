/*
 * Supplies the scene, clock, sound and files that the item tests run on. ItemsTest sets up a
 * headless view with three layers and steps fixed frames; AudioItemsTest adds an offline sound
 * engine; FilmTest instead starts the full engine in lockstep with a manual clock. Film tests call
 * load, then play, then playUntil, and each of these runs the core and the frame drawing in turn
 * on the calling thread. The free functions write the test pictures, GIFs and tones and measure
 * pixels and tone levels in the result.
 */
#include "ItemsFixture.h"

#include <GLES2/gl2.h>
#include <gif_lib.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "EngineRunner.h"
#include "HelloWorldScene.h"
#include "android/audio/WavFile.h"
#include "core/StagePlayerController.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/Image.h"
#include "model/BaseNode.h"

namespace itemstest {

namespace {
// The same size serves as view, design resolution and base size, and scenarioJson writes it into
// the document. Coordinates in a document are therefore pixels on screen; changing one of these
// alone would shift the expected positions.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kRate = 44100;

// Amplitude (0..1 of full scale) of the sine at `frequency` in the left channel of
// interleaved stereo PCM; exact when the block holds whole cycles of it.
double toneAmplitude(const std::vector<int16_t>& stereo, double frequency, int sampleRate) {
    const size_t frames = stereo.size() / 2;
    if (frames == 0) return 0;
    // The samples are correlated with a cosine and a sine, and hypot joins both sums, so the
    // tone's phase does not matter. A sine of amplitude 0.5 over whole cycles sums to 0.5 x frames
    // / 2, and the factor 2 / frames brings it back to 0.5.
    double inPhase = 0;
    double quadrature = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / sampleRate;
        const double sample = stereo[i * 2] / 32768.0;
        inPhase += sample * std::cos(phase);
        quadrature += sample * std::sin(phase);
    }
    return 2 * std::hypot(inPhase, quadrature) / static_cast<double>(frames);
}
}  // namespace

ItemsScene* ItemsScene::create() {
    auto* scene = new ItemsScene();
    if (!scene->init()) {
        // Not yet autoreleased at this point, so a scene that failed to initialise has to be
        // deleted by hand.
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool ItemsScene::init() {
    if (!engine::Scene::init()) return false;
    m_videoLayer = engine::Layer::create();
    m_pictureLayer = engine::Layer::create();
    m_textLayer = engine::Layer::create();
    // No draw order is given, so the order of adding decides: video, then pictures, then text.
    addChild(m_videoLayer);
    addChild(m_pictureLayer);
    addChild(m_textLayer);
    return true;
}

void ItemsScene::delayImageCapture(float delay, std::string dir, std::string name) {
    // The request is only recorded for the tests to inspect; no image is taken.
    m_captures.push_back(Capture{delay, std::move(dir), std::move(name)});
}

void ItemsTest::SetUp() {
    engine::Director* director = engine::Director::getInstance();
    engine::HeadlessGLView* view = engine::HeadlessGLView::create("ItemsTest", engine::Size(kWidth, kHeight));
    // A failed ASSERT leaves this function, so the steps below can rely on the view and, further
    // down, on the scene.
    ASSERT_NE(view, nullptr);
    director->setOpenGLView(view);
    view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
    // This interval is what makes 3 frames equal a tenth of a second in the timing checks.
    director->setAnimationInterval(1.0 / 30);
    director->setClearColor(engine::Color4F(0, 0, 0, 1));
    scene = ItemsScene::create();
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    // These are static and shared by all nodes, so they are set for every test; the capture path
    // is cleared again in TearDown.
    BaseNode::sBaseWidth = kWidth;
    BaseNode::sBaseHeight = kHeight;
    BaseNode::setCapPath(dir.path());
}

void ItemsTest::TearDown() {
    // The items were built with the scene's layers, so they are released before the Director is
    // purged.
    source.reset();
    BaseNode::setCapPath("");
    engine::Director::getInstance()->purge();
}

void ItemsTest::frames(int count) {
    for (int i = 0; i < count; ++i) engine::Director::getInstance()->stepFixedFrame();
}

void ItemsTest::parseScenario(const std::string& sprites, const std::string& audio) {
    source = std::make_unique<ScenarioDataSource>(scene->pictureLayer(), scene->textLayer(), scene->videoLayer());
    ASSERT_EQ(source->parseJsonData("", scenarioJson(sprites, audio), true, true), 0);
}

void ItemsTest::playAt(long long ms) {
    for (const auto& item : source->getSpriteData()) {
        // The end is exclusive: an item from 1000 to 1500 is in its span at 1499 and out of it at
        // 1500. An item whose whole span lies between two calls is not started at all.
        const bool inSpan = item->getStartTime() <= ms && ms < item->getEndTime();
        // The flag remembers that an item was started, so repeated calls within the span do not
        // start it again, and an item that was not started is not stopped.
        if (inSpan && !item->isWillPlay()) {
            item->setWillPlay(true);
            item->startPlay();
        } else if (!inSpan && item->isWillPlay()) {
            item->stopPlay();
        }
    }
    frames(1);
}

Pixel framePixel(int x, int y) {
    unsigned char rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the frame drawn last, with y counted from the bottom; a change to the scene is not
    // visible here until another frame is stepped.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::vector<unsigned char> frameRgba() {
    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

Pixel rgbaPixel(const std::vector<unsigned char>& rgba, int x, int y) {
    // Expects a full frame from frameRgba, where rows follow each other from the bottom without
    // padding. (120, 120) starts at (120 x 960 + 120) x 4 = 461280.
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::string writePng(const std::string& path, int width, int height, const std::function<Pixel(int, int)>& pixel,
                     bool withAlpha) {
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Called row by row from y = 0, four channels a pixel, which is the layout
            // initWithRawData is given below.
            for (int channel : pixel(x, y)) bytes.push_back(static_cast<unsigned char>(channel));
        }
    }
    engine::Image image;
    if (!image.initWithRawData(bytes.data(), bytes.size(), width, height, 8)) throw std::runtime_error("raw image");
    if (!image.saveToFile(path, !withAlpha)) throw std::runtime_error("cannot write " + path);
    // Returning the path lets a call stand directly where a document or a sprite needs a file
    // name.
    return path;
}

std::string writeSolidPng(const std::string& path, int width, int height, Pixel color) {
    return writePng(path, width, height, [color](int, int) { return color; });
}

std::string scenarioJson(const std::string& sprites, const std::string& audio) {
    // Both arguments are comma-separated objects without the surrounding brackets; an empty string
    // gives an empty list.
    return R"({"version":"1","design_width":960,"design_height":540,"audio":[)" + audio + R"(],"sprite":[)" +
           sprites + "]}";
}

void AudioItemsTest::SetUp() {
    ItemsTest::SetUp();
    // Offline output produces sound only when render() is called, so the tests decide how much
    // time passes for it.
    engine::SimpleAudioEngine::open(engine::AudioOutput::offline(kRate));
    ASSERT_TRUE(engine::SimpleAudioEngine::getInstance()->isOffline());
}

void AudioItemsTest::TearDown() {
    // The items go first, while the sound engine still exists, and the engine is closed after
    // them.
    ItemsTest::TearDown();
    engine::SimpleAudioEngine::end();
}

void FilmTest::SetUp() {
    engine::Director::getInstance()->setClearColor(engine::Color4F(0, 0, 0, 1));
    // The controller is a singleton, so state from an earlier test is dropped before the engine
    // starts and again after it stops.
    StagePlayerController::getInstance()->resetForTest();
    EngineStartOptions options;
    options.pacing = EngineStartOptions::Pacing::Lockstep;
    options.clock = &clock.clock();
    options.audio = engine::AudioOutput::offline(kRate);
    // When the core sleeps, the manual clock moves ahead by that time instead of the thread
    // waiting. This is what makes film time pass, and a long film plays as fast as it can be
    // drawn.
    options.coreSleeper = [this](int ms) { clock.advanceMs(ms); };
    ASSERT_EQ(EngineRunner::getInstance().start(options), 0);
    ASSERT_NE(EngineRunner::getInstance().getScene(), nullptr);
}

void FilmTest::TearDown() {
    EngineRunner::getInstance().stop();
    StagePlayerController::getInstance()->resetForTest();
}

void FilmTest::load(const std::string& json) {
    ASSERT_EQ(StagePlayerController::getInstance()->setDataSource("", json, dir.path(), true, true), 0);
    TavoCore* core = EngineRunner::getInstance().getScene()->getCore();
    // Setting the data source first stops what is playing, and the core needs a frame from the
    // scene to confirm that. Only the second iteration reads the document, so the frame has to
    // come between the two.
    core->runLoopIteration();  // the stop, confirmed by the next frame
    EngineRunner::getInstance().stepFrame();
    core->runLoopIteration();  // the document
    ASSERT_EQ(StagePlayerController::getInstance()->getPlayerState(), _INITED);
}

void FilmTest::play() {
    ASSERT_EQ(StagePlayerController::getInstance()->play(false), 0);
    EngineRunner::getInstance().getScene()->getCore()->runLoopIteration();
    EngineRunner::getInstance().stepFrame();
}

void FilmTest::playUntil(long long ms) {
    TavoCore* core = EngineRunner::getInstance().getScene()->getCore();
    // Ends at the first step whose play time has reached `ms`, which may lie a little past it, or
    // when the film is no longer playing. A time already passed returns at once, without drawing.
    while (core->getPlayTime() < ms && core->getState() == _PLAY) {
        core->runLoopIteration();
        EngineRunner::getInstance().stepFrame();
    }
}

std::vector<int16_t> renderMs(int ms) {
    // Sized in whole stereo frames: 100 ms is 4410 frames and 8820 samples. Dividing before
    // doubling keeps the count even.
    std::vector<int16_t> out(static_cast<size_t>(kRate) * ms / 1000 * 2);
    const int frames = static_cast<int>(out.size() / 2);
    EXPECT_EQ(engine::SimpleAudioEngine::getInstance()->render(out.data(), frames), frames);
    return out;
}

// Each call renders a further 160 ms, so two calls measure different moments; levelsOf compares
// several tones within one block.
double levelOf(double frequency) { return levelsOf({frequency})[0]; }

std::vector<double> levelsOf(const std::vector<double>& frequencies) {
    // The first 60 ms are thrown away, so that sound from just after a change is not measured. The
    // 100 ms block after it holds whole cycles of the tones in use: 44 at 440 Hz, 66 at 660 Hz and
    // 100 at 1000 Hz.
    renderMs(60);
    const auto block = renderMs(100);
    std::vector<double> levels;
    for (double frequency : frequencies) levels.push_back(toneAmplitude(block, frequency, kRate));
    return levels;
}

void writeSolidGif(const std::string& path, int width, int height, const std::vector<Pixel>& frameColors,
                   int delayCs) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) throw std::runtime_error("cannot write " + path);
    // A GIF colour table needs a power of two entries, here 8, with unused ones black. The frame's
    // number is used as its colour index, so at most 8 frames can be given.
    std::vector<GifColorType> colors(8, GifColorType{0, 0, 0});
    for (size_t i = 0; i < frameColors.size() && i < colors.size(); ++i) {
        colors[i] = GifColorType{static_cast<GifByteType>(frameColors[i][0]),
                                 static_cast<GifByteType>(frameColors[i][1]),
                                 static_cast<GifByteType>(frameColors[i][2])};
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    // Graphics control extensions, which carry the delay, belong to GIF89a, so that version is
    // requested before anything is written.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (size_t frame = 0; ok && frame < frameColors.size(); ++frame) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delayCs, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The extension applies to the image after it and must therefore be written first. The
        // delay is in hundredths of a second. Once a call fails, `ok` skips the rest.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        std::fill(row.begin(), row.end(), static_cast<GifPixelType>(frame));
        for (int y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The map is freed and the file closed before a failure is thrown, so an encoding error leaks
    // neither.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("cannot encode " + path);
}

void writeToneWav(const std::string& path, double frequency, int ms, double peak) {
    auto wav = WavOutFile::open(path, kRate, 16, 1);
    if (!wav) throw std::runtime_error("cannot write " + path);
    // 4000 ms give 176400 samples. The product is an int, so it stays in range up to 48695 ms.
    const int count = kRate * ms / 1000;
    std::vector<short> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[static_cast<size_t>(i)] =
            static_cast<short>(std::lround(peak * 32767.0 * std::sin(2 * M_PI * frequency * i / kRate)));
    }
    wav->write(samples.data(), count);
}


}  // namespace itemstest
