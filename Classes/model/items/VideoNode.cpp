/*
 * Runs a clip's reader and the layer that draws its pictures as a pair. On a start the reader
 * reports the picture size, setVideoWH hands that size and the reader to the layer, and drawing
 * begins after that; a stop ends the reader first and the drawing second. When the stage layer is
 * not a VideoLayer, the drawing steps are left out.
 */
#include "model/items/VideoNode.h"

#include "common/TavoLog.h"
#include "model/NodeFactory.h"
#include "player/MediaReader.h"
#include "player/VideoLayer.h"

namespace {

const NodeKindRegistration sVideoRegistration(NodeKind::Video, NodeBinding{
    [](const NodeArgs& a, const NodeParams&) -> std::shared_ptr<BaseNode> {
        return std::make_shared<VideoNode>(a.layer, a.type, a.startTime, a.duration, a.id, a.sceneId, a.cameraId,
                                           a.source);
    },
    nullptr, nullptr});

}  // namespace

VideoNode::VideoNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
                     const std::string& source)
    : BaseNode(layer, type, startTime, duration, id, sceneId, cameraId, source) {
    // A layer that waits for its pictures shows every one of them: the reader loses none.
    const auto* videoLayer = dynamic_cast<VideoLayer*>(layer);
    m_reader = std::make_shared<MediaReader>(source, videoLayer && videoLayer->waitsForPictures());
}

VideoNode::~VideoNode() {
    LOGD("destruct VideoNode");
    m_reader.reset();
}

VideoLayer* VideoNode::videoLayer() const { return dynamic_cast<VideoLayer*>(m_stageLayer); }

void VideoNode::setVideoWH(int width, int height) {
    if (VideoLayer* layer = videoLayer())
        layer->setParams(width, height, m_reader);
    else
        LOGW("videoLayer is null");
}

void VideoNode::startPlay() {
    std::lock_guard<std::mutex> lock(m_playMutex);
    if (m_bPlaying || !m_stageLayer) {
        LOGE("m_bPlaying:%d m_stageLayer:%p. some data is err", m_bPlaying.load() ? 1 : 0,
             static_cast<void*>(m_stageLayer));
        return;
    }
    LOGD("start play video:%s", m_strSource.c_str());
    VideoLayer* layer = videoLayer();
    if (layer) layer->setClipStart(m_nStartTime);
    // The size callback runs inside this call, on this thread and with m_playMutex held, so
    // setVideoWH must not lock that mutex. A source that cannot be opened brings no callback.
    m_reader->start([this](int width, int height) { setVideoWH(width, height); });
    if (layer) {
        layer->beginDrawFrame();
        // The frame that starts the clip shows its first picture (waiting mode only; live returns at once).
        layer->prepareFrame(m_nStartTime);
    }
    BaseNode::startPlay();
}

void VideoNode::stopPlay() {
    std::lock_guard<std::mutex> lock(m_playMutex);
    if (!m_stageLayer || !m_reader || !m_bPlaying) return;
    // Joins the reader's threads with the mutex still held, so a start or seek from the other
    // thread waits until decoding has ended.
    m_reader->stop();
    if (VideoLayer* layer = videoLayer()) layer->endDrawFrame();
    BaseNode::stopPlay();
}

void VideoNode::pause() {
    if (!m_reader || !m_stageLayer) return;
    m_reader->puase();
    m_stageLayer->pause();
}

void VideoNode::resume() {
    if (!m_reader || !m_stageLayer) return;
    m_reader->resume();
    m_stageLayer->resume();
}

void VideoNode::seek(long long ms) {
    std::lock_guard<std::mutex> lock(m_playMutex);
    if (!m_bPlaying || !m_reader) return;
    // Turns play-clock time into clip time: for an item starting at 5000, a seek to 7500 sends the
    // reader to 2500.
    m_reader->seek(ms - m_nStartTime);
    if (VideoLayer* layer = videoLayer()) layer->onClipSeek();
}
