#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class VideoScale2YUV420Planar;

// What every output of the film export is: the render hands each kept frame and
// the film's sound to its list of sinks, so a new output format is one more sink.
// One thread at a time calls a sink, in order: the render's thread opens it, its
// output thread (tavo-output) hands it the frames, the render's thread finishes it.

struct FrameFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
    int audioChannels = 1;  // interleaved in every sound block
    int sampleRate = 0;
    long long frames = 0;  // how many frames the render keeps (none when it draws nothing)
};

// The frame being kept: its upright RGBA pixels and, converted on first use and
// once per drawn picture, the same as I420 (the host's planar layout).
class FramePicture {
public:
    FramePicture(int width, int height);
    ~FramePicture();
    FramePicture(const FramePicture&) = delete;
    FramePicture& operator=(const FramePicture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The render: where a newly drawn picture goes (width x height x 4 bytes, top row
    // first). The I420 of the picture before is dropped.
    unsigned char* drawInto();
    // The same for a picture drawn elsewhere into a buffer of the same size, taken over whole.
    void takeDrawn(std::shared_ptr<unsigned char> rgba);

    const unsigned char* rgba() const { return m_rgba.get(); }
    // Y, U and V planes packed, width x height.
    const unsigned char* i420();
    // Real time spent converting, summed over the render.
    double conversionSeconds() const { return m_conversionSeconds; }

    long long frame = 0;        // the frame's number in the film
    long long keptIndex = 0;    // 0 for the first frame kept
    long long stampMicros = 0;  // the play time it shows
    // Nothing on the scene changed since the frame before: the pixels are that frame's.
    bool repeatsPrevious = false;

private:
    int m_width;
    int m_height;
    std::shared_ptr<unsigned char> m_rgba;
    std::shared_ptr<unsigned char> m_i420;  // null while not converted
    std::unique_ptr<VideoScale2YUV420Planar> m_converter;
    double m_conversionSeconds = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // Before the first frame; false with the reason in `error`.
    virtual bool open(const FrameFormat& format, std::string& error) = 0;
    // Each kept frame in order.
    virtual bool writeVideo(FramePicture& picture, std::string& error) = 0;
    // Whether the sink takes the film's sound: when none does, no sound is made.
    virtual bool wantsSound() const { return false; }
    // The film's sound in order: `frames` samples per channel, interleaved.
    virtual bool writeSound(const int16_t* /*samples*/, size_t /*frames*/, std::string& /*error*/) { return true; }
    // Ends the output, once. `failed` (the render failed or was interrupted): the sink
    // takes back what it put in place and returns true. Otherwise it completes its
    // output; false with the reason when that fails.
    virtual bool finish(bool failed, std::string& error) = 0;
};
