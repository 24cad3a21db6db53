/*
 * Draws into an off-screen frame buffer object through an EGL context that has no surface. A
 * process-wide loader can initialise the display on a worker thread ahead of time; creating a view
 * first joins that thread, then makes the context current, then builds the frame buffer in it. The
 * display is shared by all views, while each view owns its context and GL objects and frees them
 * in its destructor.
 */
#include "engine/platform/HeadlessGLView.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/base/NamedThread.h"
#include "engine/base/RefMap.h"

namespace engine {

namespace {

// Mesa's surfaceless display, shared by every view of the process (EGL_NO_DISPLAY when it can't be had).
EGLDisplay surfacelessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                              : EGL_NO_DISPLAY;
}

// Initialising the display loads the driver (llvmpipe and LLVM: tens of milliseconds of
// dynamic linking). Done ahead, it overlaps the caller's own start-up; the view's own
// eglInitialize then finds the display initialised.
class DriverLoad {
public:
    // One loader for the process, so several GLDriverLoad owners share a single thread and a
    // single load.
    static DriverLoad& instance() {
        static DriverLoad load;
        return load;
    }
    void start() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_started stays true after the join, so a later start() doesn't launch a second thread.
        if (m_started) return;
        m_started = true;
        m_thread = startNamedThread("gl-load", [] {
            const EGLDisplay display = surfacelessDisplay();
            if (display != EGL_NO_DISPLAY) eglInitialize(display, nullptr, nullptr);
        });
    }
    void wait() {
        // The join runs under the mutex, so a second waiter blocks until the load is done and then
        // finds nothing to join. The worker never takes this mutex, so it can't deadlock. Without
        // an earlier start() this returns at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable()) m_thread.join();
    }

private:
    DriverLoad() = default;
    std::mutex m_mutex;
    bool m_started = false;
    std::thread m_thread;
};

}  // namespace

// The headless view is this build's platform backend.
GLView* GLView::create(const std::string& name, const Size& frameSize) { return HeadlessGLView::create(name, frameSize); }

GLDriverLoad::GLDriverLoad() { DriverLoad::instance().start(); }

GLDriverLoad::~GLDriverLoad() { DriverLoad::instance().wait(); }

HeadlessGLView* HeadlessGLView::create(const std::string& name, const Size& frameSize) {
    // Sizes are later truncated to whole pixels; requiring at least 1 keeps 0.5 from becoming a
    // buffer of width 0.
    if (frameSize.width < 1 || frameSize.height < 1) return nullptr;
    auto* view = new HeadlessGLView(name, frameSize);
    // The order matters: initFrameBuffer issues GL calls and needs the context that initContext
    // leaves current. If either fails, the view is released and its destructor frees whatever had
    // been made by then.
    return autoreleaseIfInitialized(view, view->initContext() && view->initFrameBuffer());
}

bool HeadlessGLView::initContext() {
    DriverLoad::instance().wait();
    // Checked apart from the display so the log tells a missing extension from a display that
    // can't be had; surfacelessDisplay returns EGL_NO_DISPLAY for both.
    if (!eglGetProcAddress("eglGetPlatformDisplayEXT")) {
        log("HeadlessGLView: eglGetPlatformDisplayEXT is missing");
        return false;
    }
    m_display = surfacelessDisplay();
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) {
        log("HeadlessGLView: no surfaceless EGL display (0x%04x)", eglGetError());
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    const GLContextAttrs attrs = getGLContextAttrs();
    // EGL_SURFACE_TYPE defaults to window support, which would rule out configs that can't back a
    // window, so it is set to "don't care". Depth and stencil bits aren't requested here, since
    // initFrameBuffer supplies them as a renderbuffer.
    const EGLint configAttribs[] = {EGL_RED_SIZE, attrs.redBits, EGL_GREEN_SIZE, attrs.greenBits,
                                    EGL_BLUE_SIZE, attrs.blueBits, EGL_ALPHA_SIZE, attrs.alphaBits,
                                    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(m_display, configAttribs, &config, 1, &configCount) ||
        configCount < 1) {
        log("HeadlessGLView: no GLES2 config (0x%04x)", eglGetError());
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (m_context == EGL_NO_CONTEXT) {
        log("HeadlessGLView: eglCreateContext failed (0x%04x)", eglGetError());
        return false;
    }
    // No draw or read surface is bound, so rendering needs a frame buffer object.
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
        log("HeadlessGLView: eglMakeCurrent failed (0x%04x)", eglGetError());
        return false;
    }
    return true;
}

bool HeadlessGLView::initFrameBuffer() {
    const GLContextAttrs attrs = getGLContextAttrs();
    const auto width = static_cast<GLsizei>(m_frameSize.width);
    const auto height = static_cast<GLsizei>(m_frameSize.height);
    glGenFramebuffers(1, &m_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    // Asking for either one allocates both, in a fixed 24/8 format: depthBits 16 with stencilBits
    // 0 still gets 24 depth and 8 stencil bits. With both at 0 there is no such buffer and its
    // name isn't generated.
    if (attrs.depthBits > 0 || attrs.stencilBits > 0) {
        glGenRenderbuffers(1, &m_depthStencilBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
        // The same packed renderbuffer goes on both attachment points, as core GLES2 has no
        // combined depth-stencil one.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("HeadlessGLView: frame buffer incomplete (0x%04x)", status);
        return false;
    }
    // The buffer is already bound; this call adds the viewport.
    bindFrameBuffer();
    return true;
}

HeadlessGLView::~HeadlessGLView() {
    if (m_context != EGL_NO_CONTEXT) {
        // GL names belong to a context, so this view's must be current before deleting; otherwise
        // the calls could hit another view's objects with the same numbers.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        if (m_depthStencilBuffer) glDeleteRenderbuffers(1, &m_depthStencilBuffer);
        if (m_colorBuffer) glDeleteRenderbuffers(1, &m_colorBuffer);
        if (m_frameBuffer) glDeleteFramebuffers(1, &m_frameBuffer);
        // EGL puts off destroying a context while it is current, so it is unbound first.
        // Afterwards no context is current on this thread, and another view has to call
        // makeCurrent() before drawing.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    // The display is shared by every view of the process; eglTerminate would pull it from under the others.
}

// The viewport is context state, not part of the frame buffer object, so it is set again with each
// bind. The view's context must be current.
void HeadlessGLView::bindFrameBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    applyViewport();
}

void HeadlessGLView::makeCurrent() { eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context); }

// Without a surface there is nothing to swap; glFlush submits the queued commands without waiting
// for them to finish.
void HeadlessGLView::present() { glFlush(); }

}  // namespace engine
