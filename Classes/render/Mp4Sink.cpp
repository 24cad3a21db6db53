#include "render/FrameSinks.h"
#include "render/Mp4Writer.h"

namespace {

class Mp4Sink : public FrameSink {
public:
    Mp4Sink(const std::string& path, int crf, const std::string& preset, int threads)
        : m_path(path), m_crf(crf), m_preset(preset), m_threads(threads) {}

    bool open(const FrameFormat& format, std::string& error) override {
        Mp4Settings settings;
        settings.width = format.width;
        settings.height = format.height;
        settings.fps = format.fps;
        settings.crf = m_crf;
        settings.preset = m_preset;
        settings.threads = m_threads;
        settings.audioChannels = format.audioChannels;
        settings.sampleRate = format.sampleRate;
        return m_writer.open(m_path, settings, &error);
    }

    bool writeVideo(FramePicture& picture, std::string& error) override {
        if (m_writer.writeVideo(picture.i420(), picture.keptIndex)) return true;
        error = "cannot encode the film";
        return false;
    }

    bool wantsSound() const override { return true; }

    bool writeSound(const int16_t* samples, size_t frames, std::string& error) override {
        if (m_writer.writeAudio(samples, frames)) return true;
        error = "cannot write the film's sound";
        return false;
    }

    // A film not finished is no film: the caller removes the file.
    bool finish(bool failed, std::string& error) override { return failed || m_writer.finish(&error); }

private:
    std::string m_path;
    int m_crf;
    std::string m_preset;
    int m_threads;
    Mp4Writer m_writer;
};

}  // namespace

std::unique_ptr<FrameSink> makeMp4Sink(const std::string& path, int crf, const std::string& preset, int threads) {
    return std::make_unique<Mp4Sink>(path, crf, preset, threads);
}
