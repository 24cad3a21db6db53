/*
 * Turns what the engine draws into raw pixel buffers and image files. Whole-frame reads use the
 * size noted by initCapture, which therefore has to run before them. Screenshots don't depend on
 * it: they draw the running scene again into an off-screen target of fixed size and put the
 * scene's scale and anchor back afterwards.
 */
#include "PixelsCapture.h"

#include <cstdio>
#include <vector>

#include "common/TavoLog.h"
#include "common/TempName.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/render/Image.h"
#include "engine/render/ReadBack.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"

namespace {
constexpr int kShotWidth = 760;
constexpr int kShotHeight = 428;
// Follows a screenshot's name in the name it is written under until complete.
const char* const kPendingMarker = ".part-";
}  // namespace

PixelsCapture* PixelsCapture::m_pPixelCapture = new PixelsCapture();

PixelsCapture* PixelsCapture::getCaptureInstance() { return m_pPixelCapture; }

// Without a view the size becomes 0 x 0. It is not followed later, so a view of another size needs
// a new call.
void PixelsCapture::initCapture() {
    LOGD("PixelsCapture::initCapture");
    float width = 0;
    float height = 0;
    if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) {
        const engine::Size frame = view->getFrameSize();
        width = frame.width;
        height = frame.height;
    }
    m_nWidth = static_cast<int>(width);
    m_nHeight = static_cast<int>(height);
    m_nSize = m_nWidth * m_nHeight * 4;
}

std::shared_ptr<unsigned char> PixelsCapture::capturePixels() {
    // One consistent size even when initCapture runs on a host thread meanwhile.
    const int width = m_nWidth;
    const int height = m_nHeight;
    const size_t size = static_cast<size_t>(width) * height * 4;
    // Each call allocates a new buffer, so a receiver can keep one while the next frame is read.
    // The array deleter is needed because the pointer's type is a single byte and would otherwise
    // be freed with plain delete. A 960 x 540 frame takes 2,073,600 bytes.
    std::shared_ptr<unsigned char> pixels(new unsigned char[size], std::default_delete<unsigned char[]>());
    engine::readFramePixels(pixels.get(), width, height, false);
    return pixels;
}

int PixelsCapture::stageViewCapture(const std::string& path) {
    LOGD("PixelsCapture::getPixelBuffer");
    const int width = m_nWidth;
    const int height = m_nHeight;
    std::vector<unsigned char> upright(static_cast<size_t>(width) * height * 4);
    // Passing true gives the rows top first for the image; capturePixels passes false and keeps
    // them bottom first.
    engine::readFramePixels(upright.data(), width, height, true);
    LOGD("after flipbuffer");

    auto* image = new (std::nothrow) engine::Image();
    if (!image) return -1;
    const bool saved = image->initWithRawData(upright.data(), upright.size(), width, height, 8, false) &&
                       image->saveToFile(path, true);
    image->release();
    engine::log("save image %d", saved ? 1 : 0);
    return -1;
}

bool PixelsCapture::stageImageCapture(const std::string& dir, const std::string& name) {
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = director->getRunningScene();
    engine::RenderTexture* target =
        engine::RenderTexture::create(kShotWidth, kShotHeight, engine::Texture2D::PixelFormat::RGBA8888);
    if (!scene || !target) {
        LOGE("no scene or render target for %s", name.c_str());
        return false;
    }
    const engine::Vec2 anchor = scene->getAnchorPoint();
    const engine::Size visible = director->getVisibleSize();

    target->begin();
    // With a visible size of 960 x 540 the factors are about 0.792 and 0.793, so the whole picture
    // fills the target. The anchor moves to the corner so that scaling starts from there and not
    // from the scene's own anchor.
    scene->setScaleX(kShotWidth / visible.width);
    scene->setScaleY(kShotHeight / visible.height);
    scene->setAnchorPoint(engine::Vec2(0, 0));
    scene->visit(director->getRenderer(), engine::Mat4::identity(), 0);
    target->end();

    // The save below gets a bare file name, while the rename looks for it in dir, so the writable
    // path has to be dir by then. It stays set afterwards. Paths are joined as they stand: dir
    // must end with a slash.
    engine::FileUtils::getInstance()->setWritablePath(dir);
    // Written under a temporary name and renamed once complete, so the host never reads half a picture.
    // The name says which process writes it: what a killed one left goes here first.
    removeStaleMarkedTemps(dir, kPendingMarker);
    const std::string partName = randomTempName(name + kPendingMarker);
    if (!target->saveToFile(partName, engine::RenderTexture::ImageFormat::PNG, true)) {
        engine::log("saveToFile failed");
    }
    director->getRenderer()->render();
    // The rename alone decides the result: if the save left no file under the temporary name, it
    // fails and the caller gets false.
    const bool written = std::rename((dir + partName).c_str(), (dir + name).c_str()) == 0;
    if (!written) LOGE("screenshot %s%s not written", dir.c_str(), name.c_str());

    scene->setScale(1.0f);
    scene->setAnchorPoint(anchor);
    return written;
}
