/*
 * Writes a render's raw pictures or raw sound to a file, with no header. The base class opens,
 * writes and closes the file and words the errors; the two sinks only decide which data goes in
 * and how large a block is.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "android/audio/WavFile.h"
#include "render/FrameSinks.h"

namespace {

// The bytes of one kind of data, one block after the other, in a file.
class RawFileSink : public FrameSink {
public:
    RawFileSink(const std::string& path, const std::string& shownName) : m_path(path), m_shownName(shownName) {}

    bool open(const FrameFormat& format, std::string& error) override {
        m_format = format;
        m_file.reset(std::fopen(m_path.c_str(), "wb"));
        return m_file || failed(error);
    }

    bool finish(bool failedBefore, std::string& error) override {
        // After an earlier failure the file is only let go, so that no second error replaces the
        // first.
        if (failedBefore) {
            m_file.reset();
            return true;
        }
        // Closed here, not by the owner, so that a failed write-back is seen.
        return std::fclose(m_file.release()) == 0 || failed(error);
    }

protected:
    bool write(const void* data, size_t size, size_t count, std::string& error) {
        return std::fwrite(data, size, count, m_file.get()) == count || failed(error);
    }
    // Returns false so that callers can chain it after `||`.
    bool failed(std::string& error) const {
        error = cannotWrite(m_shownName);
        return false;
    }

    FrameFormat m_format;

private:
    std::string m_path;
    std::string m_shownName;
    FilePtr m_file;
};

class YuvSink : public RawFileSink {
public:
    using RawFileSink::RawFileSink;

    bool writeVideo(FramePicture& picture, std::string& error) override {
        // I420 has one full-size brightness plane and two quarter-size colour planes, 1.5 bytes
        // per pixel: 960 x 540 gives 777600.
        return write(picture.i420(), 1, size_t(picture.width()) * picture.height() * 3 / 2, error);
    }
};

class PcmSink : public RawFileSink {
public:
    using RawFileSink::RawFileSink;

    bool writeVideo(FramePicture&, std::string&) override { return true; }
    bool wantsSound() const override { return true; }
    bool writeSound(const int16_t* samples, size_t frames, std::string& error) override {
        // One element is a sample for every channel, 4 bytes for stereo, so the count is in
        // frames.
        return write(samples, sizeof(int16_t) * size_t(m_format.audioChannels), frames, error);
    }
};

}  // namespace

std::string cannotWrite(const std::string& name) {
    // Saved first, since building the string could change errno; 0 adds no reason.
    const int reason = errno;
    return "cannot write " + name + (reason ? std::string(": ") + std::strerror(reason) : "");
}

std::unique_ptr<FrameSink> makeYuvSink(const std::string& path, const std::string& shownName) {
    return std::make_unique<YuvSink>(path, shownName);
}

std::unique_ptr<FrameSink> makePcmSink(const std::string& path, const std::string& shownName) {
    return std::make_unique<PcmSink>(path, shownName);
}

