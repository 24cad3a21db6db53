#include "render/FrameSinks.h"
#include "render/Mp4Writer.h"

namespace {

class Mp4Sink : public FrameSink {
public:
    Mp4Sink(const std::string& path, const Mp4Settings& settings) : m_path(path), m_settings(settings) {}

    bool open(const FrameFormat& format, std::string& error) override {
        m_endPts = format.frames;
        return m_writer.open(m_path, m_settings, &error);
    }

    bool writeVideo(FramePicture& picture, std::string& error) override {
        // The last frame is encoded too: every container then knows where the film ends.
        const bool lengthensPrevious = !m_settings.everyFrame && picture.repeatsPrevious && m_lastEncoded >= 0 &&
                                       picture.keptIndex - m_lastEncoded < m_settings.fps &&
                                       picture.keptIndex + 1 < m_endPts;
        if (lengthensPrevious) return true;
        // Every frame since the last one encoded shows its picture: the writer still holds it.
        const bool repeatsEncoded = picture.repeatsPrevious && m_lastEncoded >= 0;
        m_lastEncoded = picture.keptIndex;
        const bool written = repeatsEncoded ? m_writer.repeatVideo(picture.keptIndex)
                                            : m_writer.writeVideo(picture.i420(), picture.keptIndex);
        return written || failed(error);
    }

    bool wantsSound() const override { return m_settings.audioChannels > 0; }

    bool writeSound(const int16_t* samples, size_t frames, std::string& error) override {
        return m_writer.writeAudio(samples, frames) || failed(error);
    }

    // A film not finished is no film: the caller removes the file.
    bool finish(bool failedBefore, std::string& error) override {
        return failedBefore || m_writer.finish(&error, m_endPts);
    }

private:
    bool failed(std::string& error) const {
        error = m_writer.lastError();
        return false;
    }

    std::string m_path;
    Mp4Settings m_settings;
    Mp4Writer m_writer;
    long long m_endPts = 0;  // where the last picture ends: the number of frames kept
    long long m_lastEncoded = -1;  // kept index of the last picture encoded
};

}  // namespace

std::unique_ptr<FrameSink> makeMp4Sink(const std::string& path, const Mp4Settings& settings) {
    return std::make_unique<Mp4Sink>(path, settings);
}
