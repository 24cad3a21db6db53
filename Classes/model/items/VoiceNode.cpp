/*
 * Plays one sound through the shared audio engine and turns the background music down under a
 * voice line. The constructor preloads the source and the destructor unloads it; in between, the
 * sound id from the latest start is what stop, pause and resume act on. A stop can ask the scene
 * to bring the music back up.
 */
#include "VoiceNode.h"

#include <algorithm>

#include "common/TavoLog.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/scene/Layer.h"
#include "model/NodeFactory.h"
#include "model/SceneServices.h"

namespace {

const NodeKindRegistration kVoiceRegistration(
    NodeKind::Voice,
    NodeBinding{[](const NodeArgs& args, const NodeParams& params) -> std::shared_ptr<BaseNode> {
                    auto node = std::make_shared<VoiceNode>(args.layer, args.type, args.startTime, args.duration,
                                                            args.id, args.sceneId, args.cameraId, args.source,
                                                            static_cast<AUDIO_TYPE>(params.audioType), params.filmMs);
                    node->setParams(params.volume);
                    return node;
                },
                nullptr, [](BaseNode& node) { static_cast<VoiceNode&>(node).setFadeOut(true); }});

}  // namespace

VoiceNode::VoiceNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                     const std::string& source, AUDIO_TYPE audioType, long long filmMs)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source), m_eAudioType(audioType) {
    engine::SimpleAudioEngine::getInstance()->preloadEffect(m_strSource, preloadBoundMs(startTime, duration, filmMs));
}

long long VoiceNode::preloadBoundMs(long long startMs, long long durationMs, long long filmMs) {
    // Added as 64-bit values, so a late start with a long span does not overflow an int. Start
    // 58000, duration 5000 and film 60000 give an end of 60000, hence 2000 plus the margin, 3000.
    // Start -2000 with the same duration gives 3000 plus the margin, 4000. An item starting after
    // the film's end gets the margin alone.
    long long endMs = startMs + durationMs;
    if (filmMs >= 0) endMs = std::min(endMs, filmMs);
    return std::max(0LL, endMs - std::max(0LL, startMs)) + kPreloadMarginMs;
}

VoiceNode::~VoiceNode() {
    LOGD("~VoiceNode");
    engine::SimpleAudioEngine::getInstance()->unloadEffect(m_strSource);
}

void VoiceNode::startPlay() {
    if (m_bPlaying) return;
    auto* audio = engine::SimpleAudioEngine::getInstance();
    const unsigned int soundId = audio->playEffect(m_strSource, m_eAudioType != AUDIO_TYPE_VOICE, 1.0f, 0.0f, 1.0f);
    // Stored before the check for zero, so a failed start also replaces an older id and leaves
    // pause and resume nothing to act on.
    m_uSoundId = soundId;
    LOGI("startPlay m_uSoundId:%u source:%s", soundId, m_strSource.c_str());
    // Nothing plays: the item stays not playing (its will-play flag keeps the core
    // from starting it again in its span) and the music keeps its volume.
    if (soundId == 0) return;
    audio->setEffectsVolume(m_fEffectVolume);
    // Tested once, at the start: music that begins later is not turned down by this item.
    if (audio->isBackgroundMusicPlaying() && m_eAudioType == AUDIO_TYPE_VOICE) {
        LOGI("BGM volume set 0.4");
        audio->setBackgroundMusicVolume(kDuckedMusicVolume);
    }
    m_bPlaying = true;
}

void VoiceNode::stopPlay() {
    const unsigned int soundId = m_uSoundId;
    if (soundId == 0 || !m_bPlaying) return;
    LOGI("stopPlay m_uSoundId:%u", soundId);
    auto* audio = engine::SimpleAudioEngine::getInstance();
    audio->stopEffect(soundId);
    if (m_bFadeOut && audio->isBackgroundMusicPlaying()) {
        LOGI("BGM fade out");
        // The scene is found as the parent of the stage layer. Without a layer, or with a parent
        // that does not offer SceneServices, no fade is scheduled.
        if (auto* scene = m_stageLayer ? dynamic_cast<SceneServices*>(m_stageLayer->getParent()) : nullptr) {
            scene->scheduleVoiceFade();
        }
    }
    BaseNode::stopPlay();
}

void VoiceNode::pause() {
    if (m_uSoundId) engine::SimpleAudioEngine::getInstance()->pauseEffect(m_uSoundId);
}

void VoiceNode::resume() {
    if (m_uSoundId) engine::SimpleAudioEngine::getInstance()->resumeEffect(m_uSoundId);
}
