/*
 * Maps the design space, in which the program places things, onto the surface's pixels.
 * setDesignResolutionSize() derives the two scales, and the visible area and the viewport are
 * computed from them on demand. The default frame size and context attributes are shared by all
 * views and must be set before a view is created.
 */
#include "engine/platform/GLView.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
GLContextAttrs g_contextAttrs;
Size g_defaultFrameSize(960, 540);
}  // namespace

GLView* GLView::create(const std::string& name) { return create(name, g_defaultFrameSize); }

void GLView::setDefaultFrameSize(const Size& frameSize) { g_defaultFrameSize = frameSize; }

Size GLView::getDefaultFrameSize() { return g_defaultFrameSize; }

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) { g_contextAttrs = attrs; }

GLContextAttrs GLView::getGLContextAttrs() { return g_contextAttrs; }

// Until a design size is set it equals the frame, at scale 1.
GLView::GLView(const std::string& name, const Size& frameSize)
    : m_viewName(name), m_frameSize(frameSize), m_designSize(frameSize) {}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // Ignoring such sizes keeps the divisions below valid and the previous setting in force.
    if (width <= 0 || height <= 0) return;
    m_designSize = Size(width, height);
    m_policy = policy;
    m_scaleX = m_frameSize.width / width;
    m_scaleY = m_frameSize.height / height;
    // The larger scale covers both axes: design 480 x 320 on a 960 x 540 frame gives 2 and 1.6875,
    // so 2 is used and the height is cropped.
    if (policy == ResolutionPolicy::NO_BORDER) m_scaleX = m_scaleY = std::max(m_scaleX, m_scaleY);
}

Size GLView::getVisibleSize() const {
    if (m_policy != ResolutionPolicy::NO_BORDER) return m_designSize;
    // In that example 480 x 270 design units are visible, starting at (0, 25).
    return Size(m_frameSize.width / m_scaleX, m_frameSize.height / m_scaleY);
}

Vec2 GLView::getVisibleOrigin() const {
    const Size visible = getVisibleSize();
    return Vec2((m_designSize.width - visible.width) / 2, (m_designSize.height - visible.height) / 2);
}

Rect GLView::getViewportRect() const {
    const float width = m_designSize.width * m_scaleX;
    const float height = m_designSize.height * m_scaleY;
    // Centred, so a cropped axis starts below zero: there, y is (540 - 640) / 2 = -50.
    return Rect((m_frameSize.width - width) / 2, (m_frameSize.height - height) / 2, width, height);
}

void GLView::applyViewport() const {
    const Rect vp = getViewportRect();
    glViewport(static_cast<GLint>(std::lround(vp.origin.x)), static_cast<GLint>(std::lround(vp.origin.y)),
               static_cast<GLsizei>(std::lround(vp.size.width)), static_cast<GLsizei>(std::lround(vp.size.height)));
}

}  // namespace engine
