#include "render/FilmRender.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <tuple>

#include "EngineRunner.h"
#include "TavoInterface.h"
#include "android/VideoScale.h"
#include "android/audio/WavFile.h"
#include "core/StagePlayerController.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Clock.h"
#include "engine/render/Image.h"
#include "engine/render/ReadBack.h"
#include "player/NamedThread.h"
#include "player/VideoLayer.h"
#include "render/FilmJoin.h"
#include "render/Mp4Writer.h"
#include "render/FrameClock.h"
#include "render/PrivateDir.h"
#include "render/SceneSignature.h"
#include "render/StoryOutline.h"

namespace {

// Where the offline clock starts: any whole second works; play time 0 is put at
// whatever it reads when the first play step runs.
constexpr long long kClockStartMicros = 1'000'000'000'000LL;
// Core passes that take the stop and the document the player queues before play.
constexpr int kParsePasses = 2;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool saveUprightPng(const unsigned char* upright, int width, int height, const std::string& path) {
    auto* image = new engine::Image();
    const bool ok = image->initWithRawData(upright, size_t(width) * height * 4, width, height, 8) &&
                    image->saveToFile(path, true);
    image->release();
    return ok;
}

std::string frameFileName(const std::string& dir, long long frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "%06lld.png", frame);
    return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
}

// Where a frame is written until the render has succeeded: beside its final name, hidden,
// so a frame of an earlier render under that name stays until it is replaced whole.
std::string pendingFrameName(const std::string& dir, long long frame) {
    char name[40];
    std::snprintf(name, sizeof(name), ".%06lld.png.part", frame);
    return dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
}

// Joins its thread when it goes, on every path out of the scope that started it.
struct JoiningThread {
    std::thread thread;
    void join() {
        if (thread.joinable()) thread.join();
    }
    ~JoiningThread() { join(); }
};

class FilmRenderer {
public:
    FilmRenderer(const RenderOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted)
        : m_options(options), m_progress(progress), m_interrupted(interrupted) {}

    RenderResult run();

private:
    bool prepareOutputs();
    bool startEngine();
    bool renderFrames();
    // `newPixels`: upright holds a newly drawn frame, not the previous one again.
    bool keepFrame(long long frame, const std::shared_ptr<unsigned char>& upright, bool newPixels);
    bool writeSound(const int16_t* samples, size_t count);
    bool writeLiveSound(long long frame);
    bool finishOutputs();
    // "cannot write NAME: the system's reason" for the output at path (named as the user knows it).
    bool failWriting(const std::string& path, const std::string& name = "");
    void removeWrittenFrames();

    const RenderOptions& m_options;
    RenderProgress& m_progress;
    const std::atomic<bool>& m_interrupted;
    RenderResult m_result;

    StoryOutline m_outline;
    long long m_firstFrame = 0;  // first frame kept
    long long m_endFrame = 0;    // one past the last frame rendered
    long long m_stillFrame = -1;
    long long m_startMicros = 0;  // play time of the first kept frame
    long long m_endMicros = 0;    // play time where the kept part ends

    bool m_filmWanted = false;
    Mp4Writer m_writer;
    FilePtr m_yuvFile;
    FilePtr m_pcmFile;
    std::vector<long long> m_framesWritten;  // under their pending names until finishOutputs
    std::vector<std::filesystem::path> m_foldersMade;  // for the frames, deepest first
    std::unique_ptr<VideoScale2YUV420Planar> m_converter;  // the recorder's conversion, used in step
    std::shared_ptr<unsigned char> m_i420;                 // the last frame converted

    std::vector<int16_t> m_mergedPcm;  // merge mode: the whole film's track
    std::vector<int16_t> m_liveBlock;  // live mode: one frame's stereo samples
    int m_channels = 1;

    // The engine's clock while it runs: frame k's play time, set before the frame.
    engine::SteppedClock m_clock{kClockStartMicros};
};

bool FilmRenderer::failWriting(const std::string& path, const std::string& name) {
    const int reason = errno;
    const std::string shown = name.empty() ? shownName(m_options.shownNames, path) : name;
    return m_result.fail("cannot write " + shown + (reason ? std::string(": ") + std::strerror(reason) : ""));
}

bool FilmRenderer::prepareOutputs() {
    m_filmWanted = !m_options.filmPath.empty() || !m_options.soundPath.empty();
    if (!m_options.framesDir.empty()) {
        std::error_code error;
        // The folders made here go again when the render fails, deepest first.
        std::filesystem::path missing = std::filesystem::absolute(m_options.framesDir, error).lexically_normal();
        if (missing.filename().empty()) missing = missing.parent_path();  // "frames/"
        for (; !error && missing.has_relative_path() && !std::filesystem::exists(missing, error);
             missing = missing.parent_path()) {
            m_foldersMade.push_back(missing);
        }
        std::filesystem::create_directories(m_options.framesDir, error);
        // A probe under a name of its own: the folder may hold frames of an earlier render.
        std::string probePath = pendingFrameName(m_options.framesDir, 0) + "-XXXXXX";
        const int probe = error ? -1 : ::mkstemp(probePath.data());
        if (probe < 0) return m_result.fail("cannot write frames into " + m_options.framesDir);
        ::close(probe);
        std::remove(probePath.c_str());
    }
    if (m_filmWanted) {
        Mp4Settings settings;
        settings.container = m_options.container;
        settings.width = m_options.width;
        settings.height = m_options.height;
        settings.fps = m_options.fps;
        settings.crf = m_options.crf;
        settings.preset = m_options.preset;
        settings.threads = m_options.threads;
        settings.audioChannels = m_channels;
        settings.sampleRate = kFilmSampleRate;
        if (!m_options.soundPath.empty()) {
            settings.video = false;
            settings.container = FilmContainer::SoundOnly;
        }
        if (m_options.rangeFirst >= 0) {
            // Pictures alone: the sound of a film in ranges is rendered once, for the whole film.
            settings.audioChannels = 0;
            FilmRangeNote note;
            note.first = m_firstFrame;
            note.end = m_endFrame;
            note.frames = filmFrameCount(m_result.durationMs, m_options.fps);
            note.fps = m_options.fps;
            note.settings = std::to_string(settings.width) + "x" + std::to_string(settings.height) + " crf " +
                            std::to_string(settings.crf) + " preset " + settings.preset + " threads " +
                            std::to_string(settings.threads);
            settings.comment = formatRangeNote(note);
        }
        std::string error;
        const std::string& path = m_options.soundPath.empty() ? m_options.filmPath : m_options.soundPath;
        settings.shownName = shownName(m_options.shownNames, path);
        if (!m_writer.open(path, settings, &error)) return m_result.fail(error);
    }
    if (!m_options.yuvPath.empty()) m_yuvFile.reset(std::fopen(m_options.yuvPath.c_str(), "wb"));
    if (!m_options.yuvPath.empty() && !m_yuvFile) return failWriting(m_options.yuvPath);
    if (!m_options.pcmPath.empty()) m_pcmFile.reset(std::fopen(m_options.pcmPath.c_str(), "wb"));
    if (!m_options.pcmPath.empty() && !m_pcmFile) return failWriting(m_options.pcmPath);
    return true;
}

bool FilmRenderer::startEngine() {
    EngineStartOptions start;
    start.width = m_options.width;
    start.height = m_options.height;
    start.framesPerSecond = m_options.fps;
    start.pacing = EngineStartOptions::Pacing::Lockstep;
    start.clock = &m_clock;
    start.audio = engine::AudioOutput::offline(kFilmSampleRate);
    start.videoWaitsForPictures = true;
    // The render's user gets its own report; FFmpeg's warnings are not theirs.
    start.quietDecoders = true;
    if (EngineRunner::getInstance().start(start) != 0) return m_result.fail("cannot start the engine headless");
    return true;
}

bool FilmRenderer::keepFrame(long long frame, const std::shared_ptr<unsigned char>& upright, bool newPixels) {
    const int width = m_options.width;
    const int height = m_options.height;
    if (m_options.frameObserver) m_options.frameObserver(frame, upright.get());
    if (frame == m_stillFrame) {
        errno = 0;
        if (!saveUprightPng(upright.get(), width, height, m_options.stillPath)) return failWriting(m_options.stillPath);
        return true;
    }
    if (!m_options.framesDir.empty()) {
        const std::string path = pendingFrameName(m_options.framesDir, frame);
        m_framesWritten.push_back(frame);
        errno = 0;
        if (!saveUprightPng(upright.get(), width, height, path))
            return failWriting(path, frameFileName(m_options.framesDir, frame));
    }
    if (!m_yuvFile && !m_filmWanted) return true;

    auto started = Clock::now();
    if (newPixels || !m_i420) m_i420 = m_converter->changeRawDataFormat(upright);
    m_result.timings.convert += secondsSince(started);

    const size_t i420Bytes = size_t(width) * height * 3 / 2;
    if (m_yuvFile && std::fwrite(m_i420.get(), 1, i420Bytes, m_yuvFile.get()) != i420Bytes)
        return failWriting(m_options.yuvPath);
    if (m_filmWanted) {
        started = Clock::now();
        if (!m_writer.writeVideo(m_i420.get(), frame - m_firstFrame)) return m_result.fail(m_writer.lastError());
        m_result.timings.encode += secondsSince(started);
    }
    return true;
}

bool FilmRenderer::writeSound(const int16_t* samples, size_t count) {
    const auto started = Clock::now();
    if (m_pcmFile && std::fwrite(samples, sizeof(int16_t) * m_channels, count, m_pcmFile.get()) != count)
        return failWriting(m_options.pcmPath);
    const bool ok = !m_filmWanted || m_writer.writeAudio(samples, count);
    m_result.timings.audio += secondsSince(started);
    return ok || m_result.fail(m_writer.lastError());
}

bool FilmRenderer::writeLiveSound(long long frame) {
    // The block covers the whole frame; the kept part may start or end inside it.
    const long long frameStart = sampleAt(frameTimeMicros(frame, m_options.fps));
    const long long from = std::max(frameStart, sampleAt(m_startMicros));
    const long long to = std::min(sampleAt(frameTimeMicros(frame + 1, m_options.fps)), sampleAt(m_endMicros));
    if (to <= from) return true;
    return writeSound(m_liveBlock.data() + (from - frameStart) * m_channels, size_t(to - from));
}

bool FilmRenderer::renderFrames() {
    const int fps = m_options.fps;
    const int width = m_options.width;
    const int height = m_options.height;
    EngineRunner& runner = EngineRunner::getInstance();
    HelloWorld* scene = runner.getScene();
    VideoLayer* videoLayer = scene->getVideoLayer();
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();

    PrivateDir shots("shots");
    if (!shots.isValid()) return m_result.fail("cannot make a temporary folder");
    StagePlayerController::getInstance()->setDataSource(m_outline.story, shots.path());
    for (int i = 0; i < kParsePasses; ++i) runner.runCorePass();
    TavoPlay(false);

    m_progress.start(m_endFrame - m_firstFrame);
    const size_t rgbaBytes = size_t(width) * height * 4;
    std::shared_ptr<unsigned char> upright(new unsigned char[rgbaBytes], std::default_delete<unsigned char[]>());
    m_converter = std::make_unique<VideoScale2YUV420Planar>(width, height, width, height, 19);
    SceneSignature signature;

    for (long long frame = 0; frame < m_endFrame; ++frame) {
        if (m_interrupted.load()) return m_result.fail("interrupted", 130);
        const long long playMicros = frameTimeMicros(frame, fps);
        m_clock.setMicros(kClockStartMicros + playMicros);
        const bool kept = frame >= m_firstFrame;

        auto started = Clock::now();
        runner.runCorePass();
        runner.advanceFrame();
        // Frames before the kept span are never seen: their state advances, nothing is drawn.
        const bool draw = kept && signature.changed(scene);
        if (!kept) signature.forget();
        if (draw) {
            runner.drawFrame();
            glFinish();
            ++m_result.framesDrawn;
        }
        runner.endFrame();
        m_result.timings.draw += secondsSince(started);
        if (videoLayer->hasStalled()) return m_result.fail("a video clip made no progress for 10 s");

        if (m_options.audio == FilmAudio::Live) {
            const long long samples = sampleAt(frameTimeMicros(frame + 1, fps)) - sampleAt(playMicros);
            m_liveBlock.assign(size_t(samples) * m_channels, 0);
            if (samples > 0) audio->render(m_liveBlock.data(), int(samples));
        }
        if (!kept) continue;

        if (draw) {
            started = Clock::now();
            engine::readFramePixels(upright.get(), width, height, true);
            m_result.timings.readBack += secondsSince(started);
        }
        if (!keepFrame(frame, upright, draw)) return false;
        if (m_options.audio == FilmAudio::Live && m_stillFrame < 0 && !writeLiveSound(frame)) return false;
        ++m_result.frames;
        m_progress.update(frame + 1 - m_firstFrame);
    }
    return true;
}

bool FilmRenderer::finishOutputs() {
    std::string error;
    if (m_filmWanted && !m_writer.finish(&error, m_endFrame - m_firstFrame)) return m_result.fail(error);
    // Closed here, not by their owners, so that a failed write-back is seen.
    if (m_yuvFile && std::fclose(m_yuvFile.release()) != 0) return failWriting(m_options.yuvPath);
    if (m_pcmFile && std::fclose(m_pcmFile.release()) != 0) return failWriting(m_options.pcmPath);
    while (!m_framesWritten.empty()) {
        const long long frame = m_framesWritten.back();
        const std::string path = frameFileName(m_options.framesDir, frame);
        if (std::rename(pendingFrameName(m_options.framesDir, frame).c_str(), path.c_str()) != 0)
            return m_result.fail("cannot write " + path + ": " + std::strerror(errno));
        m_framesWritten.pop_back();
    }
    return true;
}

void FilmRenderer::removeWrittenFrames() {
    for (const long long frame : m_framesWritten) std::remove(pendingFrameName(m_options.framesDir, frame).c_str());
    m_framesWritten.clear();
    // Only folders left empty: anything another program put there meanwhile stays.
    std::error_code ignored;
    for (const std::filesystem::path& folder : m_foldersMade) std::filesystem::remove(folder, ignored);
}

RenderResult FilmRenderer::run() {
    const auto started = Clock::now();
    m_channels = m_options.audio == FilmAudio::Live ? 2 : 1;
    m_outline = outlineStory(m_options.story, m_options.storyPath, m_options.noTitle, m_options.noTail);
    m_result.warnings = m_outline.notes;
    if (!acceptOutline(m_outline, m_options.allowPartial, m_result)) return m_result;
    if (m_outline.durationMs <= 0) {
        m_result.fail("nothing to render: " + m_options.storyPath + " lasts 0 ms");
        return m_result;
    }
    const long long durationMs = m_outline.durationMs;
    // A span or a still past the end would be an empty film: the user meant another time.
    for (const auto& [option, ms, pastEnd] : {std::tuple{"--from", m_options.fromMs, m_options.fromMs >= durationMs},
                                              std::tuple{"--to", m_options.toMs, m_options.toMs > durationMs},
                                              std::tuple{"--still", m_options.stillMs, m_options.stillMs >= durationMs}}) {
        if (!pastEnd) continue;
        char length[32];
        std::snprintf(length, sizeof length, "%.1f s", double(durationMs) / 1000);
        m_result.fail(std::string(option) + " " + std::to_string(ms) + " is past the end of the film: it lasts " +
                          std::to_string(durationMs) + " ms (" + length + ")",
                      2);
        return m_result;
    }
    const int fps = m_options.fps;
    m_result.durationMs = m_outline.durationMs;
    const long long frames = filmFrameCount(m_outline.durationMs, fps);
    const long long toMs = m_options.toMs < 0 ? m_outline.durationMs : std::min(m_options.toMs, m_outline.durationMs);
    m_firstFrame = std::min(filmFrameCount(m_options.fromMs, fps), frames);
    m_endFrame = std::min(filmFrameCount(toMs, fps), frames);
    if (m_options.stillMs >= 0) {
        m_stillFrame = std::min(frameShownAt(m_options.stillMs, fps), std::max(frames - 1, 0LL));
        m_firstFrame = m_stillFrame;
        m_endFrame = m_stillFrame + 1;
    }
    if (m_options.rangeFirst >= 0) {
        if (m_options.rangeEnd > frames) {
            m_result.fail("--frame-range " + std::to_string(m_options.rangeFirst) + ":" +
                              std::to_string(m_options.rangeEnd) + " goes past the film's end: it has " +
                              std::to_string(frames) + " frames (0:" + std::to_string(frames) + ")",
                          2);
            return m_result;
        }
        m_firstFrame = m_options.rangeFirst;
        m_endFrame = m_options.rangeEnd;
    }
    // The sound starts with the first frame kept, which may lie just after FROM.
    m_startMicros = frameTimeMicros(m_firstFrame, fps);
    m_endMicros = toMs * 1000;

    const bool soundOnly = !m_options.soundPath.empty();
    bool ok = prepareOutputs();
    PrivateDir twins("wav");
    const bool merge = ok && m_options.audio == FilmAudio::Merge && m_stillFrame < 0 && m_options.rangeFirst < 0;
    if (merge && !twins.isValid()) ok = m_result.fail("cannot make a temporary folder");
    {
        // The merge needs nothing of the pictures: it runs while the frames are drawn.
        std::vector<std::string> mergeWarnings;
        std::string mergeError;
        bool merged = false;
        double mergeSeconds = 0;
        JoiningThread mergeJob;
        if (ok && merge) {
            mergeJob.thread = startNamedThread("tavo-merge", [&] {
                const auto mergeStarted = Clock::now();
                merged = mergedTrack(m_outline, twins.path(), m_mergedPcm, mergeWarnings, mergeError);
                mergeSeconds = secondsSince(mergeStarted);
            });
        }
        if (ok && !soundOnly) ok = startEngine();
        if (ok && !soundOnly) {
            ok = renderFrames();
            EngineRunner::getInstance().stop();
        }
        mergeJob.join();
        m_result.timings.audio += mergeSeconds;
        m_result.warnings.insert(m_result.warnings.end(), mergeWarnings.begin(), mergeWarnings.end());
        // The film's sound is lost: no film without it (unless the render failed first).
        if (ok && m_interrupted.load()) ok = m_result.fail("interrupted", 130);
        if (ok && merge && !merged) ok = m_result.fail(mergeError);
    }
    if (ok && merge) {
        const long long from = sampleAt(m_startMicros);
        const long long to = std::min<long long>(sampleAt(m_endMicros), (long long)m_mergedPcm.size());
        // A second at a time, so that Ctrl-C stops the encoding of a long film's track at once.
        for (long long at = from; ok && at < to; at += kFilmSampleRate) {
            if (m_interrupted.load()) ok = m_result.fail("interrupted", 130);
            else ok = writeSound(m_mergedPcm.data() + at, size_t(std::min<long long>(kFilmSampleRate, to - at)));
        }
    }
    if (ok) ok = finishOutputs();
    if (!ok) {
        m_yuvFile.reset();
        m_pcmFile.reset();
        removeWrittenFrames();
    }
    m_progress.finish();
    m_result.timings.total = secondsSince(started);
    return m_result;
}

}  // namespace

std::string shownName(const std::map<std::string, std::string>& shownNames, const std::string& path) {
    const auto known = shownNames.find(path);
    return known == shownNames.end() ? path : known->second;
}

RenderResult renderFilm(const RenderOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted) {
    // Encoder banners and decoder notes are not the user's business; errors still show.
    av_log_set_level(AV_LOG_ERROR);
    return FilmRenderer(options, progress, interrupted).run();
}
