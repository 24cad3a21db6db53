#include "HelloWorldScene.h"

#include "PixelsCapture.h"
#include "TavoInterface.h"
#include "common/TavoLog.h"
#include "core/StagePlayerController.h"
#include "engine/actions/Actions.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/RefMap.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Layer.h"
#include "player/MediaReader.h"
#include "player/VideoLayer.h"

namespace {
constexpr float kVoiceFadeIntervalS = 0.2f;
constexpr unsigned int kVoiceFadeRepeats = 10;
// Larger design sizes are not followed: the layouts scale their fonts with the stage.
constexpr int kLargestDesignSide = 16384;
}  // namespace

engine::Scene* HelloWorld::createScene() { return create(); }

HelloWorld* HelloWorld::create(SceneOptions options) {
    auto* scene = new HelloWorld(std::move(options));
    return engine::autoreleaseIfInitialized(scene, scene->init());
}

HelloWorld::~HelloWorld() {
    // The core thread and the items go while the layers they borrow still exist.
    m_TavoCore.reset();
}

bool HelloWorld::init() {
    if (!engine::Scene::init()) return false;
    MediaReader::initFfmpeg(m_options.quietDecoders);
    LOGI("libversion:%s", TavoGetVersion());

    m_textLayer = engine::Layer::create();
    m_pictureLayer = engine::Layer::create();
    VideoLayer::Options video;
    video.waitForPictures = m_options.videoWaitsForPictures;
    video.picturesFromMs = m_options.videoPicturesFromMs;
    // Drawn on the GL thread, where the core is also made and released.
    video.playTimeMs = [this] { return m_TavoCore ? m_TavoCore->getPlayTime() : 0; };
    m_videoLayer = VideoLayer::create(std::move(video));
    if (!m_textLayer || !m_pictureLayer || !m_videoLayer) return false;
    addChild(m_videoLayer);
    addChild(m_pictureLayer);
    addChild(m_textLayer);

    m_TavoCore = std::make_shared<TavoCore>(m_options.sleeper);
    if (m_options.coreDrivenByCaller) m_TavoCore->prepare(m_pictureLayer, m_textLayer, m_videoLayer);
    else m_TavoCore->start(m_pictureLayer, m_textLayer, m_videoLayer);

    schedule(&HelloWorld::updateCustom);
    TavoLog::getInstance()->setLogLevel(TavoLog::LOG_DEBUG);
    PixelsCapture::getCaptureInstance()->initCapture();
    return true;
}

void HelloWorld::updateCustom(float) {
    followDesignSize();
    if (m_TavoCore && m_TavoCore->isUseCameraAsBackgound()) {
        // Left transparent for good: the host's camera picture shows through.
        engine::Director::getInstance()->setClearColor(engine::Color4F(0, 0, 0, 0));
    }
    while (true) {
        m_TavoCore->setCurrentPlayTime();
        std::shared_ptr<ActionMsg> action = m_TavoCore->getAction();
        if (!action) break;
        applyAction(*action);
    }
    // Once the frame's actions have started their clips, and before it is drawn.
    if (m_videoLayer->waitsForPictures()) m_videoLayer->prepareFrame(m_TavoCore->getPlayTime());
}

void HelloWorld::followDesignSize() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    const int width = BaseNode::sBaseWidth.load(), height = BaseNode::sBaseHeight.load();
    if (!view || width <= 0 || height <= 0 || width > kLargestDesignSide || height > kLargestDesignSide) return;
    const engine::Size design(static_cast<float>(width), static_cast<float>(height));
    if (view->getDesignResolutionSize() == design) return;
    LOGI("design size %d x %d", width, height);
    view->setDesignResolutionSize(design.width, design.height, engine::ResolutionPolicy::NO_BORDER);
    setContentSize(design);
    for (engine::Node* layer : {static_cast<engine::Node*>(m_videoLayer), static_cast<engine::Node*>(m_pictureLayer),
                                static_cast<engine::Node*>(m_textLayer)})
        layer->setContentSize(design);
}

void HelloWorld::applyAction(const ActionMsg& action) {
    switch (action.m_eAction) {
        case SPRITE_PLAY:
            m_TavoCore->setSpritesStoped(false);
            if (action.m_pNode) action.m_pNode->startPlay();
            break;
        case SPRITE_PAUSE:
            pauseSprites();
            break;
        case SPRITE_RESUME:
            resumeSprites();
            break;
        case SPRITE_STOP:
            if (action.m_pNode) {
                action.m_pNode->stopPlay();
                break;
            }
            LOGD("before m_TavoCore->isSpriteStoped():%d", m_TavoCore->isSpriteStoped() ? 1 : 0);
            if (!m_TavoCore->isSpriteStoped()) {
                LOGD("stopSprites");
                stopSprites();
                stopBgm();
                m_TavoCore->setSpritesStoped(true);
            }
            break;
        default:  // seeks and camera steps are the core's and the items' business
            break;
    }
}

std::shared_ptr<BaseNode> HelloWorld::findNodeById(int id) {
    for (const auto& item : m_TavoCore->getNodeArray()) {
        if (item->getId() == id) return item;
    }
    return nullptr;
}

void HelloWorld::pauseSprites() {
    for (const auto& item : m_TavoCore->getNodeArray()) item->pause();
    for (const auto& entry : m_TavoCore->getAudioMap()) entry.second->pause();
}

void HelloWorld::resumeSprites() {
    for (const auto& item : m_TavoCore->getNodeArray()) item->resume();
    for (const auto& entry : m_TavoCore->getAudioMap()) entry.second->resume();
}

void HelloWorld::stopSprites() {
    for (const auto& item : m_TavoCore->getNodeArray()) item->stopPlay();
}

void HelloWorld::stopBgm() {
    for (const auto& entry : m_TavoCore->getAudioMap()) entry.second->stopPlay();
}

void HelloWorld::captureView(const std::string& dir, const std::string& name) {
    LOGD("captureView");
    // The host reads the file it is told about: a shot that was not written is not reported.
    if (!PixelsCapture::getCaptureInstance()->stageImageCapture(dir, name)) return;
    StagePlayerController::getInstance()->notifyScreenshotSuccess(dir + name);
}

void HelloWorld::delayImageCapture(float delay, std::string dir, std::string name) {
    if (!m_options.screenshots) return;
    LOGI("delay time:%f", delay);
    // A credits background shorter than a second asks for a negative delay: shoot at once.
    const float wait = delay > 0 ? delay : 0;
    runAction(engine::Sequence::create(engine::DelayTime::create(wait), engine::CallFunc::create([this, dir, name] {
                                           captureView(dir, name);
                                       })));
}

void HelloWorld::scheduleVoiceFade() {
    schedule(&HelloWorld::fadeVoice, kVoiceFadeIntervalS, kVoiceFadeRepeats, 0);
}

// Read back once the frame is drawn, so a recorded frame shows the play time it is
// stamped with (the time the frame driver reported for this frame).
void HelloWorld::onFrameDrawn() { captureForRecord(); }

void HelloWorld::captureForRecord() { StagePlayerController::getInstance()->captureScreenDataForRecord(); }

void HelloWorld::fadeVoice(float) {
    auto* audio = engine::SimpleAudioEngine::getInstance();
    float volume = audio->getBackgroundMusicVolume();
    if (volume < 0.5f) volume = 0.5f;
    volume += 0.05f;
    if (volume > 1.0f) volume = 1.0f;
    if (!audio->isBackgroundMusicPlaying()) return;
    LOGI("set BGM volume:%f", volume);
    audio->setBackgroundMusicVolume(volume);
}
