/*
 * Holds one RGBA picture and makes its I420 form when i420() is first asked for it; both ways of
 * supplying new pixels drop the cached planes, so the next call converts again.
 */
#include <chrono>

#include "android/VideoScale.h"
#include "render/FrameSink.h"

namespace {

constexpr int kPlanarI420 = 19;

}  // namespace

FramePicture::FramePicture(int width, int height)
    : m_width(width),
      m_height(height),
      m_rgba(new unsigned char[size_t(width) * height * 4], std::default_delete<unsigned char[]>()),
      m_converter(std::make_unique<VideoScale2YUV420Planar>(width, height, width, height, kPlanarI420)) {}

FramePicture::~FramePicture() = default;

unsigned char* FramePicture::drawInto() {
    m_i420.reset();
    return m_rgba.get();
}

void FramePicture::takeDrawn(std::shared_ptr<unsigned char> rgba) {
    m_i420.reset();
    m_rgba = std::move(rgba);
}

const unsigned char* FramePicture::i420() {
    // A repeated call for the same picture returns the cached planes and adds nothing to the
    // measured time.
    if (!m_i420) {
        const auto started = std::chrono::steady_clock::now();
        m_i420 = m_converter->changeRawDataFormat(m_rgba);
        m_conversionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return m_i420.get();
}
