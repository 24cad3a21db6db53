#include "VideoLayer.h"
#include "engine/base/RefMap.h"
// LOCAL PLACEHOLDER (jni worktree) - never committed; the real one is the video branch's
VideoLayer* VideoLayer::create() { auto* l = new VideoLayer(); return engine::autoreleaseIfInitialized(l, l->init()); }
VideoLayer::~VideoLayer() = default;
void VideoLayer::visit(engine::Renderer* r, const engine::Mat4& t, uint32_t f) { engine::Layer::visit(r, t, f); }
void VideoLayer::resume() { engine::Layer::resume(); }
void VideoLayer::pause() { engine::Layer::pause(); }
bool VideoLayer::init() { return engine::Layer::init(); }
void VideoLayer::setParams(int, int, std::weak_ptr<MediaReader>) {}
void VideoLayer::beginDrawFrame() {}
void VideoLayer::endDrawFrame() {}
void VideoLayer::setRenderMode(bool, int) {}
bool VideoLayer::isRenderMode() const { return false; }
void VideoLayer::setClipStart(long long) {}
bool VideoLayer::prepareFrame(long long) { return true; }
bool VideoLayer::hasStalled() const { return false; }
