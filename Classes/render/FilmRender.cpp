#include "render/FilmRender.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "EngineRunner.h"
#include "TavoInterface.h"
#include "core/StagePlayerController.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Clock.h"
#include "engine/base/NamedThread.h"
#include "engine/platform/GLView.h"
#include "engine/render/ReadBack.h"
#include "player/VideoLayer.h"
#include "player/VideoSafeQueue.h"
#include "render/FilmJoin.h"
#include "render/FrameClock.h"
#include "render/FrameSinks.h"
#include "render/Mp4Writer.h"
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

// Frames drawn ahead of the one being written: enough to ride out an encoder's slow frame.
constexpr int kKeptFramesQueued = 3;
// How long tavo-output waits for a frame before it looks whether the loop has finished, and for
// the merge before it looks whether the render was interrupted.
constexpr int kKeptFrameWaitMs = 20;

// A kept frame on its way to the sinks: tavo-output owns it once queued.
struct KeptFrame {
    long long frame = 0;
    long long playMicros = 0;
    std::shared_ptr<unsigned char> drawn;  // RGBA, rows top first; null: the picture before again
    std::vector<int16_t> liveSound;        // live mode: the frame's stereo samples
};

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
    // The frame loop on this thread; its failure goes to `failure`, not to m_result.
    bool drawFrames(RenderResult& failure);
    // tavo-output: hands the kept frames to the sinks in order until the loop has queued the last.
    bool outputFrames();
    bool keepFrame(FramePicture& picture);
    bool writeSound(const int16_t* samples, size_t count);
    bool writeLiveSound(const KeptFrame& kept);
    // tavo-merge: makes the film's track and says when it is there.
    void mergeSound(const std::string& twinDir);
    // The merged track up to sample `until` (waiting for the merge while it runs): tavo-output up
    // to each frame's end as it writes that frame, then the render's thread for the rest.
    bool writeTrackUntil(long long until);
    // Every sink ends: completed when `ok`, taken back otherwise or when one fails.
    bool finishOutputs(bool ok);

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

    // Every output in the order they are handed each frame and finished: the built-in
    // ones (owned here), the caller's, and the PNG frames last, as they replace their
    // namesakes when they finish.
    std::vector<std::unique_ptr<FrameSink>> m_builtInSinks;
    std::vector<FrameSink*> m_sinks;
    bool m_soundWanted = false;

    // From the drawing loop to tavo-output, which converts, encodes and writes frame N while
    // frame N+1 is drawn; the loop waits when it is full.
    VideoSafeQueue<KeptFrame> m_keptFrames{kKeptFramesQueued};
    std::atomic<bool> m_allFramesKept{false};

    // Merge mode: the film's track is made on tavo-merge while the frames are drawn and read from
    // disk into the sinks with the frames, so that the film's sound and pictures lie side by side.
    bool m_mergeWanted = false;
    std::mutex m_mergeLock;
    std::condition_variable m_mergeEnded;
    bool m_mergeDone = false;  // under m_mergeLock, with the four below written before it is set
    bool m_merged = false;
    std::string m_mergeError;
    std::vector<std::string> m_mergeWarnings;
    double m_mergeSeconds = 0;
    MergedTrack m_track;         // read by whoever writes the sound once the merge is done
    long long m_soundAt = 0;     // the next sample of the track written
    long long m_soundEnd = 0;    // one past the last one
    std::vector<int16_t> m_soundBlock;
    int m_channels = 1;

    // The engine's clock while it runs: frame k's play time, set before the frame.
    engine::SteppedClock m_clock{kClockStartMicros};
};

bool FilmRenderer::prepareOutputs() {
    auto& builtIn = m_builtInSinks;
    auto shown = [&](const std::string& path) { return shownName(m_options.shownNames, path); };
    if (!m_options.filmPath.empty() || !m_options.soundPath.empty()) {
        Mp4Settings settings;
        settings.container = m_options.container;
        settings.width = m_options.width;
        settings.height = m_options.height;
        settings.fps = m_options.fps;
        settings.crf = m_options.crf;
        settings.preset = m_options.preset;
        settings.threads = m_options.threads;
        settings.everyFrame = m_options.everyFrame;
        settings.audioChannels = m_channels;
        settings.sampleRate = kFilmSampleRate;
        settings.soundAlongPictures = true;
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
        const std::string& path = m_options.soundPath.empty() ? m_options.filmPath : m_options.soundPath;
        settings.shownName = shown(path);
        builtIn.push_back(makeMp4Sink(path, settings));
    }
    if (!m_options.stillPath.empty()) builtIn.push_back(makeStillSink(m_options.stillPath, shown(m_options.stillPath)));
    if (!m_options.yuvPath.empty()) builtIn.push_back(makeYuvSink(m_options.yuvPath, shown(m_options.yuvPath)));
    if (!m_options.pcmPath.empty()) builtIn.push_back(makePcmSink(m_options.pcmPath, shown(m_options.pcmPath)));
    for (const auto& sink : builtIn) m_sinks.push_back(sink.get());
    m_sinks.insert(m_sinks.end(), m_options.sinks.begin(), m_options.sinks.end());
    if (!m_options.framesDir.empty()) {
        builtIn.push_back(makePngFramesSink(m_options.framesDir));
        m_sinks.push_back(builtIn.back().get());
    }
    const FrameFormat format{m_options.width, m_options.height, m_options.fps, m_channels, kFilmSampleRate,
                             m_endFrame - m_firstFrame};
    std::string error;
    // After a failure every sink is taken back, the one that failed to open included.
    for (FrameSink* sink : m_sinks) {
        if (!sink->open(format, error)) return m_result.fail(error);
    }
    for (FrameSink* sink : m_sinks) m_soundWanted = m_soundWanted || sink->wantsSound();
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
    start.videoPicturesFromMs = frameTimeMicros(m_firstFrame, m_options.fps) / 1000;
    // The render's user gets its own report; FFmpeg's warnings are not theirs.
    start.quietDecoders = true;
    // The shots would go to a scratch folder no one reads.
    start.screenshots = false;
    if (EngineRunner::getInstance().start(start) != 0) return m_result.fail("cannot start the engine headless");
    return true;
}

bool FilmRenderer::keepFrame(FramePicture& picture) {
    const auto started = Clock::now();
    const double convertedBefore = picture.conversionSeconds();
    std::string error;
    bool ok = true;
    for (FrameSink* sink : m_sinks) {
        ok = sink->writeVideo(picture, error);
        if (!ok) break;
    }
    const double converting = picture.conversionSeconds() - convertedBefore;
    m_result.timings.convert += converting;
    m_result.timings.encode += secondsSince(started) - converting;
    return ok || m_result.fail(error);
}

bool FilmRenderer::writeSound(const int16_t* samples, size_t count) {
    const auto started = Clock::now();
    std::string error;
    bool ok = true;
    for (FrameSink* sink : m_sinks) {
        ok = sink->writeSound(samples, count, error);
        if (!ok) break;
    }
    m_result.timings.audio += secondsSince(started);
    return ok || m_result.fail(error);
}

bool FilmRenderer::writeLiveSound(const KeptFrame& kept) {
    const long long frame = kept.frame;
    // The block covers the whole frame; the kept part may start or end inside it.
    const long long frameStart = sampleAt(frameTimeMicros(frame, m_options.fps));
    const long long from = std::max(frameStart, sampleAt(m_startMicros));
    const long long to = std::min(sampleAt(frameTimeMicros(frame + 1, m_options.fps)), sampleAt(m_endMicros));
    if (to <= from) return true;
    return writeSound(kept.liveSound.data() + (from - frameStart) * m_channels, size_t(to - from));
}

void FilmRenderer::mergeSound(const std::string& twinDir) {
    const auto started = Clock::now();
    std::vector<std::string> warnings;
    std::string error;
    const TrackSpan span{m_startMicros / 1000, m_endMicros / 1000};
    const bool merged = mergedTrack(m_outline, twinDir, m_options.threads, span, m_track, warnings, error) &&
                        m_track.seek(m_soundAt, error);
    std::lock_guard<std::mutex> lock(m_mergeLock);
    m_merged = merged;
    m_mergeError = error;
    m_mergeWarnings = std::move(warnings);
    m_mergeSeconds = secondsSince(started);
    m_mergeDone = true;
    m_mergeEnded.notify_all();
}

bool FilmRenderer::writeTrackUntil(long long until) {
    if (m_soundAt >= until) return true;
    {
        std::unique_lock<std::mutex> lock(m_mergeLock);
        while (!m_mergeDone) {
            if (m_interrupted.load()) return m_result.fail("interrupted", 130);
            m_mergeEnded.wait_for(lock, std::chrono::milliseconds(kKeptFrameWaitMs));
        }
        // The film's sound is lost: no film without it.
        if (!m_merged) return m_interrupted.load() ? m_result.fail("interrupted", 130) : m_result.fail(m_mergeError);
    }
    // A second at most at a time, so that Ctrl-C stops the encoding of a long film's track at once.
    m_soundBlock.resize(kFilmSampleRate);
    while (m_soundAt < until) {
        if (m_interrupted.load()) return m_result.fail("interrupted", 130);
        const size_t count = size_t(std::min<long long>(kFilmSampleRate, until - m_soundAt));
        std::string error;
        if (!m_track.read(m_soundBlock.data(), count, error)) return m_result.fail(error);
        if (!writeSound(m_soundBlock.data(), count)) return false;
        m_soundAt += (long long)count;
    }
    return true;
}

bool FilmRenderer::renderFrames() {
    EngineRunner& runner = EngineRunner::getInstance();
    // No screenshot folder: the items' screenshots are for a host, and no film shows them.
    StagePlayerController::getInstance()->setDataSource(m_outline.story, "");
    for (int i = 0; i < kParsePasses; ++i) runner.runCorePass();
    TavoPlay(false);
    m_progress.start(m_endFrame - m_firstFrame);

    bool outputOk = true;
    JoiningThread output;
    output.thread = engine::startNamedThread("output", [&] { outputOk = outputFrames(); });
    // The drawing loop's own failure waits until tavo-output has stopped writing m_result.
    RenderResult drawing;
    const bool drawn = drawFrames(drawing);
    if (!drawn) {
        m_keptFrames.close();
        m_keptFrames.clean();
    }
    m_allFramesKept.store(true);
    output.join();
    if (drawing.status != 0) m_result.fail(drawing.error, drawing.status);
    return drawn && outputOk;
}

bool FilmRenderer::drawFrames(RenderResult& failure) {
    const int fps = m_options.fps;
    const int width = m_options.width;
    const int height = m_options.height;
    EngineRunner& runner = EngineRunner::getInstance();
    HelloWorld* scene = runner.getScene();
    VideoLayer* videoLayer = scene->getVideoLayer();
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    const size_t rgbaBytes = size_t(width) * height * 4;
    SceneSignature signature;

    for (long long frame = 0; frame < m_endFrame; ++frame) {
        if (m_interrupted.load()) return failure.fail("interrupted", 130);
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
        if (videoLayer->hasStalled()) return failure.fail("a video clip made no progress for 10 s");

        KeptFrame keptFrame;
        keptFrame.frame = frame;
        keptFrame.playMicros = playMicros;
        if (m_options.audio == FilmAudio::Live) {
            const long long samples = sampleAt(frameTimeMicros(frame + 1, fps)) - sampleAt(playMicros);
            keptFrame.liveSound.assign(size_t(samples) * m_channels, 0);
            if (samples > 0) audio->render(keptFrame.liveSound.data(), int(samples));
        }
        if (!kept) continue;

        if (draw) {
            started = Clock::now();
            // A buffer of its own: tavo-output may still be writing the picture before.
            keptFrame.drawn.reset(new unsigned char[rgbaBytes], std::default_delete<unsigned char[]>());
            engine::readFramePixels(keptFrame.drawn.get(), width, height, true);
            m_result.timings.readBack += secondsSince(started);
        }
        // Refused once tavo-output has failed; its reason is in m_result.
        if (!m_keptFrames.insertElemWhenRoom(std::move(keptFrame))) return false;
        ++m_result.frames;
        m_progress.update(frame + 1 - m_firstFrame);
    }
    return true;
}

bool FilmRenderer::outputFrames() {
    FramePicture picture(m_options.width, m_options.height);
    KeptFrame kept;
    for (;;) {
        if (!m_keptFrames.waitElem(kept, kKeptFrameWaitMs)) {
            if (!m_allFramesKept.load()) continue;
            // Every frame is queued by now: what is left is written, then the thread ends.
            if (!m_keptFrames.getElem(kept)) return true;
        }
        picture.repeatsPrevious = !kept.drawn;
        if (kept.drawn) picture.takeDrawn(std::move(kept.drawn));
        picture.frame = kept.frame;
        picture.keptIndex = kept.frame - m_firstFrame;
        picture.stampMicros = kept.playMicros;
        const long long frameEndSample = sampleAt(frameTimeMicros(kept.frame + 1, m_options.fps));
        const bool ok = keepFrame(picture) &&
                        (m_options.audio != FilmAudio::Live || !m_soundWanted || writeLiveSound(kept)) &&
                        (!m_mergeWanted || writeTrackUntil(std::min(frameEndSample, m_soundEnd)));
        if (!ok) {
            m_keptFrames.close();
            m_keptFrames.clean();
            return false;
        }
    }
}

bool FilmRenderer::finishOutputs(bool ok) {
    std::string error;
    for (FrameSink* sink : m_sinks) {
        if (!sink->finish(!ok, error)) ok = m_result.fail(error);
    }
    m_sinks.clear();
    m_builtInSinks.clear();
    return ok;
}

RenderResult FilmRenderer::run() {
    const auto started = Clock::now();
    // The GL driver loads while the story is outlined and the outputs open.
    std::optional<engine::GLDriverLoad> driverLoad;
    if (m_options.soundPath.empty()) driverLoad.emplace();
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
    // A film in ranges gets its sound once, for the whole film.
    m_mergeWanted = ok && m_options.audio == FilmAudio::Merge && m_soundWanted && m_options.rangeFirst < 0;
    if (m_mergeWanted && !twins.isValid()) ok = m_result.fail("cannot make a temporary folder");
    m_soundAt = sampleAt(m_startMicros);
    m_soundEnd = sampleAt(m_endMicros);
    {
        // The merge needs nothing of the pictures: it runs while the frames are drawn.
        JoiningThread mergeJob;
        if (ok && m_mergeWanted) mergeJob.thread = engine::startNamedThread("merge", [&] { mergeSound(twins.path()); });
        if (ok && !soundOnly) ok = startEngine();
        if (ok && !soundOnly) {
            ok = renderFrames();
            EngineRunner::getInstance().stop();
        }
        mergeJob.join();
        m_result.timings.audio += m_mergeSeconds;
        m_result.warnings.insert(m_result.warnings.end(), m_mergeWarnings.begin(), m_mergeWarnings.end());
        if (ok && m_interrupted.load()) ok = m_result.fail("interrupted", 130);
    }
    // What no frame took: all of it for the sound alone, the end of the span after the last frame.
    if (ok && m_mergeWanted) ok = writeTrackUntil(m_soundEnd);
    ok = finishOutputs(ok);
    m_progress.finish();
    m_result.fonts = fontsOf(m_outline);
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
