#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

// Bit depths the application asks of the GL surface, before it is made.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

enum class ResolutionPolicy {
    // Fills the whole surface keeping the aspect ratio; what does not fit is cropped (no borders).
    NO_BORDER,
    // Stretches the design size over the surface.
    EXACT_FIT,
};

// Loads the backend's GL driver on its own thread (tavo-gl-load) for an owner with start-up
// work of its own to do first; a view made meanwhile waits for it instead of loading the
// driver itself. The driver is loaded once per process: later loads find it there. The
// destructor waits for the load, so the thread never outlives its owner's scope.
class GLDriverLoad {
public:
    GLDriverLoad();   // any thread
    ~GLDriverLoad();
    GLDriverLoad(const GLDriverLoad&) = delete;
    GLDriverLoad& operator=(const GLDriverLoad&) = delete;
};

// The surface the engine draws into. A backend (headless EGL, a window, Android)
// makes the GL context and the frame buffer; the design-resolution arithmetic
// is shared here. Main (GL) thread only.
class GLView : public Ref {
public:
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // A view of this platform's backend (autoreleased; null when it can't be made),
    // of the default frame size unless one is given.
    static GLView* create(const std::string& name);
    static GLView* create(const std::string& name, const Size& frameSize);
    // The frame size the host asks for; 960 x 540 until set.
    static void setDefaultFrameSize(const Size& frameSize);
    static Size getDefaultFrameSize();

    const std::string& getViewName() const { return m_viewName; }

    // Size of the surface in device pixels.
    const Size& getFrameSize() const { return m_frameSize; }
    Size getFrameBufferSize() const { return m_frameSize; }

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return m_designSize; }
    ResolutionPolicy getResolutionPolicy() const { return m_policy; }
    // The part of the design space that is on the surface.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Where the design space lands on the surface, in device pixels (may extend past it).
    Rect getViewportRect() const;
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }

    // Binds the view's frame buffer and sets the viewport for the design space.
    virtual void bindFrameBuffer() = 0;
    virtual void makeCurrent() = 0;
    // Hands the finished frame over (swap or flush); the frame buffer keeps the pixels.
    virtual void present() = 0;
    virtual bool isReady() const = 0;

protected:
    GLView(const std::string& name, const Size& frameSize);
    void applyViewport() const;

    std::string m_viewName;
    Size m_frameSize;
    Size m_designSize;
    ResolutionPolicy m_policy = ResolutionPolicy::NO_BORDER;
    float m_scaleX = 1;
    float m_scaleY = 1;
};

}  // namespace engine
