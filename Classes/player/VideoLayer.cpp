#include "player/VideoLayer.h"

#include <algorithm>

#include "common/TavoLog.h"
#include "engine/base/Interrupt.h"
#include "engine/base/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"
#include "player/MediaReader.h"

std::atomic<bool> g_bVideoLayerDraw{false};

namespace {

const char* const kProgramKey = "VideoShader";

const char* const kVertexShader =
    "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 vTexCoord; void main() { "
    "vTexCoord=a_texCoord.xy; gl_Position = a_position; }";
const char* const kFragmentShader =
    "precision mediump float; varying vec2 vTexCoord; void main() { gl_FragColor = texture2D(u_texture, vTexCoord); }";

// A triangle strip over the whole viewport; t = 0 is the first uploaded row (the picture's top).
const GLfloat kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
const GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
// The colour array is enabled with the others; it points at real data so nothing stale is read.
const GLubyte kColours[] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

constexpr int kPictureWaitStepMs = 20;

// Whether a picture stamped pts (ms, rounded) is due at clipTimeMs (whole ms of the play
// clock, which truncates). A picture due at the very instant of a frame may carry a stamp
// one above that frame's clip time: picture 2 of a 30 fps clip is at 66.67 ms, stamped 67,
// and so is frame 2 of a 30 fps film, clip time 66. Without the millisecond's allowance such
// a clip in a film of its own rate shows every third picture twice and skips the next.
bool isDue(long long pts, long long clipTimeMs) { return pts <= clipTimeMs + 1; }

void checkGlError(int line) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) engine::log("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, "drawFrame", line);
}

}  // namespace

VideoLayer* VideoLayer::create() { return create(Options()); }

VideoLayer* VideoLayer::create(Options options) {
    auto* layer = new VideoLayer(std::move(options));
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

VideoLayer::~VideoLayer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_texture) m_retiredTextures.push_back(m_texture);
    if (onGlThread()) deleteRetiredTextures();
}

bool VideoLayer::init() {
    if (!Layer::init()) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_glThread = std::this_thread::get_id();
    m_lastPicture.reset();
    resetMem();
    return true;
}

void VideoLayer::resetMem() {
    m_nWidth = m_nHeight = 0;
    m_bDrawing = false;
    m_bPaused = false;
    m_firstPicture.reset();
    m_nFirstPts = INT64_MIN;
    m_bClipShown = false;
    m_duePicture.reset();
    m_aheadPicture.reset();
    m_uPictureGeneration++;
}

void VideoLayer::setParams(int width, int height, std::weak_ptr<MediaReader> reader) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nWidth = width;
    m_nHeight = height;
    m_reader = std::move(reader);
    LOGD("setParams width:%d height:%d", width, height);
}

void VideoLayer::beginDrawFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bDrawing) {
        LOGI("is drawing, can't create texture again");
        return;
    }
    deleteRetiredTextures();
    if (engine::GLProgram* program = engine::GLProgram::createWithByteArrays(kVertexShader, kFragmentShader))
        engine::GLProgramCache::getInstance()->addGLProgram(program, kProgramKey);
    glGenTextures(1, &m_texture);
    m_textureWidth = m_textureHeight = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    LOGI("reInit GL program");
    g_bVideoLayerDraw = true;
    m_bDrawing = true;
}

void VideoLayer::endDrawFrame() {
    std::lock_guard<std::mutex> lock(m_mutex);
    LOGI("endDrawFrame");
    if (m_texture) m_retiredTextures.push_back(m_texture);
    m_texture = 0;
    if (onGlThread()) deleteRetiredTextures();
    resetMem();
}

void VideoLayer::deleteRetiredTextures() {
    if (!onGlThread() || m_retiredTextures.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(m_retiredTextures.size()), m_retiredTextures.data());
    m_retiredTextures.clear();
}

void VideoLayer::pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = true;
}

void VideoLayer::resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bPaused = false;
}

void VideoLayer::setClipStart(long long playTimeMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nClipStartMs = playTimeMs;
}

bool VideoLayer::hasStalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bStalled;
}

uint64_t VideoLayer::nextPictureStamp() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same conditions as the draw's.
    if (!m_bDrawing || m_reader.expired() || !g_bVideoLayerDraw) return 0;
    if (!m_options.waitForPictures) return engine::nextContentVersion();
    const WrapRgba* picture = m_duePicture.get();
    const bool shown = picture && picture->data && picture->width > 0 && picture->height > 0;
    return shown ? picture->stamp : 0;
}

void VideoLayer::onClipSeek() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_duePicture.reset();
    m_aheadPicture.reset();
    m_uPictureGeneration++;
}

bool VideoLayer::skipsPicturesAt(long long playTimeMs) {
    // Pictures up to this long before the clip time are decoded after the seek, so the
    // picture due is among them however sparse the clip's pictures are.
    constexpr long long kSeekLeadMs = 1000;
    std::shared_ptr<MediaReader> unseen;
    long long clipTimeMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bDrawing) return false;
        if (playTimeMs < m_options.picturesFromMs) {
            m_unseenReader = m_reader;
            return true;
        }
        unseen = m_unseenReader.lock();
        m_unseenReader.reset();
        if (!unseen || unseen != m_reader.lock()) return false;
        clipTimeMs = playTimeMs - m_nClipStartMs;
    }
    unseen->seek(std::max(0LL, clipTimeMs - kSeekLeadMs));
    onClipSeek();
    return false;
}

bool VideoLayer::prepareFrame(long long playTimeMs) {
    if (m_options.waitForPictures && skipsPicturesAt(playTimeMs)) return true;
    std::shared_ptr<MediaReader> reader;
    std::shared_ptr<WrapRgba> due;
    std::shared_ptr<WrapRgba> ahead;
    long long clipTimeMs;
    std::chrono::milliseconds stallLimit;
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_options.waitForPictures || !m_bDrawing) return true;
        if (m_bStalled) return false;
        reader = m_reader.lock();
        if (!reader) return true;
        due = m_duePicture;
        ahead = m_aheadPicture;
        clipTimeMs = playTimeMs - m_nClipStartMs;
        stallLimit = std::chrono::milliseconds(m_options.stallLimitMs);
        generation = m_uPictureGeneration;
    }
    auto lastProgress = std::chrono::steady_clock::now();
    bool stalled = false;
    for (;;) {
        if (ahead) {
            // The clip's first picture stands in until a picture is due.
            if (isDue(ahead->pts, clipTimeMs) || !due) due = ahead;
            if (!isDue(ahead->pts, clipTimeMs)) break;
            ahead.reset();
            continue;
        }
        // Read before looking for a picture: a picture queued before the end is still found.
        const bool ended = reader->isEndOfStream();
        if (reader->waitConvertedFrame(ahead, kPictureWaitStepMs)) {
            // Pictures from before the latest seek are taken only to make room for the seek's.
            if (ahead->seekEpoch != reader->seekEpoch()) ahead.reset();
            else lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (ended || engine::interruptRequested()) break;
        if (std::chrono::steady_clock::now() - lastProgress >= stallLimit) {
            stalled = true;
            break;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The clip may have ended, another begun or a seek come while this thread waited.
    if (m_uPictureGeneration == generation) {
        m_duePicture = std::move(due);
        m_aheadPicture = std::move(ahead);
    }
    if (stalled) {
        m_bStalled = true;
        LOGE("video clip made no progress for %lld ms at clip time %lld", static_cast<long long>(stallLimit.count()),
             clipTimeMs);
    }
    return !stalled;
}

void VideoLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    Layer::visit(renderer, parentTransform, parentFlags);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No clip to show: no drawing callback either, which the renderer could not compare with
        // the frame before's, so the still pictures above are drawn once and then reused.
        if (!m_bDrawing || m_reader.expired() || !g_bVideoLayerDraw) {
            deleteRetiredTextures();
            return;
        }
    }
    const engine::Mat4 transform = parentTransform * getNodeToParentTransform();
    m_command.init(getGlobalZOrder());
    m_command.func = [this, renderer, transform, parentFlags] { onDraw(renderer, transform, parentFlags); };
    renderer->addCommand(m_command);
}

void VideoLayer::onDraw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t /*flags*/) {
    std::lock_guard<std::mutex> lock(m_mutex);
    deleteRetiredTextures();
    const std::shared_ptr<MediaReader> reader = m_reader.lock();
    if (!m_bDrawing || !reader || !g_bVideoLayerDraw) return;
    if (m_options.waitForPictures) {
        drawFrame(renderer, transform, m_duePicture);
        return;
    }
    if (m_bPaused && !m_lastPicture) return;
    if (!m_firstPicture && reader->getConvertedFrame(m_firstPicture)) m_nFirstPts = m_firstPicture->pts;
    if (m_firstPicture) {
        const long long playTimeMs = m_options.playTimeMs ? m_options.playTimeMs() : 0;
        takeDuePictures(*reader, playTimeMs - m_nClipStartMs);
    }
    // Paused before the gate opened: the last picture stays on screen.
    if (m_firstPicture || m_bPaused) drawFrame(renderer, transform, m_lastPicture);
}

void VideoLayer::takeDuePictures(MediaReader& reader, long long clipTimeMs) {
    for (;;) {
        if (!m_aheadPicture) {
            if (!reader.getConvertedFrame(m_aheadPicture)) return;
            // Pictures from before the latest seek only make room for the seek's.
            if (m_aheadPicture->seekEpoch != reader.seekEpoch()) {
                m_aheadPicture.reset();
                continue;
            }
        }
        // Until the clip has shown a picture, its next one stands in for the one due
        // (the gate held back the first).
        const bool due = isDue(m_aheadPicture->pts, clipTimeMs);
        if (!due && m_bClipShown) return;
        m_lastPicture = std::move(m_aheadPicture);
        m_aheadPicture.reset();
        m_bClipShown = true;
        if (!due) return;
    }
}

void VideoLayer::drawFrame(engine::Renderer* renderer, const engine::Mat4& transform,
                           const std::shared_ptr<WrapRgba>& picture) {
    if (!picture || !picture->data || picture->width <= 0 || picture->height <= 0) return;
    engine::GLProgram* program = engine::GLProgramCache::getInstance()->getGLProgram(kProgramKey);
    checkGlError(__LINE__);
    if (!program) return;
    program->use();
    checkGlError(__LINE__);
    program->setUniformsForBuiltins(transform);
    checkGlError(__LINE__);
    engine::GL::enableVertexAttribs(engine::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    checkGlError(__LINE__);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 8, kPositions);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, kColours);
    glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 8, kTexCoords);
    checkGlError(__LINE__);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    if (picture->width == m_textureWidth && picture->height == m_textureHeight) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture->width, picture->height, GL_RGBA, GL_UNSIGNED_BYTE,
                        picture->data.get());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture->width, picture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture->data.get());
        m_textureWidth = picture->width;
        m_textureHeight = picture->height;
    }
    checkGlError(__LINE__);
    // Blending an opaque picture gives the picture: llvmpipe then need not read what lies under it.
    if (picture->opaque) glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (picture->opaque) glEnable(GL_BLEND);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
}
