#pragma once

#include <atomic>
#include <memory>
#include <string>

// Reads back what the engine has drawn: whole frames for the recorder and
// screenshots of the scene. One instance, created when the library loads and
// never freed. Everything but initCapture and the size getters runs on the GL
// thread with the engine's context current.
class PixelsCapture {
public:
    static PixelsCapture* getCaptureInstance();

    // Takes the size of the engine's GL view. Main thread, or a host thread
    // before recording starts (it only reads the view's frame size).
    void initCapture();
    int getWidth() const { return m_nWidth.load(); }
    int getHeight() const { return m_nHeight.load(); }

    // The current frame buffer as RGBA, width * height * 4 bytes, bottom row first.
    std::shared_ptr<unsigned char> capturePixels();
    // Saves the current frame buffer upright to `path`; always returns -1.
    int stageViewCapture(const std::string& path);
    // Renders the running scene into 760 x 428 and saves it as the PNG dir + name.
    // The file appears complete or not at all (written under a temporary name first);
    // false when it was not written.
    bool stageImageCapture(const std::string& dir, const std::string& name);

private:
    PixelsCapture() = default;

    // Written by initCapture on either thread, read on the GL thread.
    std::atomic<int> m_nSize{0};
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};

    static PixelsCapture* m_pPixelCapture;
};
