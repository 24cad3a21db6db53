#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "engine/platform/GLView.h"

namespace engine {

// A view with no window: an OpenGL ES 2.0 context on Mesa's surfaceless EGL
// platform, drawing into a frame-buffer object of the frame size. Reading the
// frame buffer (glReadPixels) reads the last drawn frame.
class HeadlessGLView : public GLView {
public:
    // Autoreleased; null (and a log line) when EGL or the frame buffer can't be made.
    // The context is current on the calling thread afterwards.
    static HeadlessGLView* create(const std::string& name, const Size& frameSize = getDefaultFrameSize());

    void bindFrameBuffer() override;
    void makeCurrent() override;
    void present() override;
    bool isReady() const override { return m_context != EGL_NO_CONTEXT && m_frameBuffer != 0; }

private:
    HeadlessGLView(const std::string& name, const Size& frameSize) : GLView(name, frameSize) {}
    ~HeadlessGLView() override;
    bool initContext();
    bool initFrameBuffer();

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_frameBuffer = 0;
    GLuint m_colorBuffer = 0;
    GLuint m_depthStencilBuffer = 0;
};

}  // namespace engine
