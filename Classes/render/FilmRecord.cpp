/*
 * Records a story in real time: the player runs on a headless engine, and the frames it hands over
 * go to the film encoder with their own time stamps. The length worked out from the outline ties
 * the steps together, since it tells when the document is loaded, scales the progress and closes
 * the film. Pictures come first; the sound is merged and encoded once the engine has stopped. A
 * failure or an interruption is put in the shared result and turns a flag false, which skips the
 * remaining stages.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include "EngineRunner.h"
#include "TavoInterface.h"
#include "core/PlayMsg.h"
#include "core/StagePlayerController.h"
#include "render/FilmRender.h"
#include "render/Mp4Writer.h"
#include "render/PrivateDir.h"
#include "render/StoryOutline.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Frames go from the player to the writer unconverted, so this format must be the layout that
// writeVideo() reads.
constexpr int kPlanarI420 = 19;
// Parsing runs on the core thread; a document that takes longer than this is not coming.
constexpr auto kParseTimeout = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// Good for one run: the result and the writer build up state that is never reset. The options,
// progress and interrupt flag are held by reference and must outlive the recorder.
class FilmRecorder {
public:
    FilmRecorder(const RecordOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted)
        : m_options(options), m_progress(progress), m_interrupted(interrupted) {}

    RenderResult run();

private:
    bool record();
    bool waitForDocument();

    const RecordOptions& m_options;
    RenderProgress& m_progress;
    const std::atomic<bool>& m_interrupted;
    RenderResult m_result;
    StoryOutline m_outline;
    Mp4Writer m_writer;
};

// Polls every 10 ms until the player reports the outlined length, the only sign used that the
// document is loaded. If the two lengths differ by even 1 ms, this ends in the timeout.
bool FilmRecorder::waitForDocument() {
    const auto deadline = Clock::now() + kParseTimeout;
    while (TavoGetDuration() != m_outline.durationMs) {
        if (m_interrupted.load()) return m_result.fail("interrupted", 130);
        if (Clock::now() > deadline) return m_result.fail("the player did not take the document");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Once the engine has started, nothing may return early: every path has to reach the two stop
// calls at the bottom. `shots` is declared first, so it is destroyed only after the engine has
// stopped.
bool FilmRecorder::record() {
    PrivateDir shots("shots");
    if (!shots.isValid()) return m_result.fail("cannot make a temporary folder");
    // The host's driver in real time, with the sound mixed offline: nothing may play on
    // the machine's speakers, and the film's sound comes from the merge.
    EngineStartOptions start;
    start.width = m_options.width;
    start.height = m_options.height;
    start.audio = engine::AudioOutput::offline(kFilmSampleRate);
    start.quietDecoders = true;
    if (EngineRunner::getInstance().start(start) != 0) return m_result.fail("cannot start the engine headless");
    StagePlayerController::getInstance()->setDataSource(m_outline.story, shots.path());
    bool ok = waitForDocument();
    if (ok) {
        TavoStartRecord(m_options.width, m_options.height, kPlanarI420);
        TavoPlay(false);
        m_progress.start(m_outline.durationMs);
    }
    // Below any real stamp, so that a first frame stamped 0 passes the check for rising stamps.
    long long lastPts = -1;
    while (ok) {
        if (m_interrupted.load()) {
            ok = m_result.fail("interrupted", 130);
            break;
        }
        // Made anew on each turn, so null means that this call brought no frame.
        std::shared_ptr<unsigned char> frame;
        long long pts = 0;
        TavoGetFrameRawData(frame, pts);  // waits up to 1 s
        if (!frame) {
            // Nothing came for a second: the film is over once the player says so.
            if (TavoGetPlayerState() == _FINISH) break;
            continue;
        }
        // With stamps 0, 40, 40, 80, the second 40 is dropped and three frames are written.
        if (pts <= lastPts) continue;  // the muxer needs rising stamps
        lastPts = pts;
        if (!m_writer.writeVideo(frame.get(), pts)) ok = m_result.fail(m_writer.lastError());
        ++m_result.frames;
        m_progress.update(std::min(pts, m_outline.durationMs));
    }
    // The last frame comes up to 54 ms before the end; the film is complete all the same.
    if (ok) m_progress.update(m_outline.durationMs);
    TavoStopRecord();
    EngineRunner::getInstance().stop();
    return ok;
}

RenderResult FilmRecorder::run() {
    const auto started = Clock::now();
    m_outline = outlineStory(m_options.story, m_options.storyPath, m_options.noTitle, m_options.noTail);
    m_result.warnings = m_outline.notes;
    m_result.durationMs = m_outline.durationMs;
    if (!acceptOutline(m_outline, m_options.allowPartial, m_result)) return m_result;
    if (m_outline.durationMs <= 0) {
        m_result.fail("nothing to record: " + m_options.storyPath + " lasts 0 ms");
        return m_result;
    }
    Mp4Settings settings;
    settings.container = m_options.container;
    settings.shownName = shownName(m_options.shownNames, m_options.filmPath);
    settings.width = m_options.width;
    settings.height = m_options.height;
    // Frames carry the stamps the player gave them, which need not be evenly spaced.
    settings.variableFrameRate = true;
    settings.crf = m_options.crf;
    settings.preset = m_options.preset;
    settings.threads = m_options.threads;
    std::string error;
    // fail() runs only when open() returns false, and its own false then becomes `ok`.
    bool ok = m_writer.open(m_options.filmPath, settings, &error) || m_result.fail(error);

    if (ok) ok = record();

    if (ok) {
        const auto audioStarted = Clock::now();
        PrivateDir twins("wav");
        MergedTrack track;
        std::string mergeError;
        // An interruption takes precedence over the merge's own error. One that comes while the
        // merge still succeeds is caught by the loop below.
        if (!twins.isValid()) ok = m_result.fail("cannot make a temporary folder");
        else if (!mergedTrack(m_outline, twins.path(), m_options.threads, TrackSpan{}, track, m_result.warnings, mergeError))
            ok = m_interrupted.load() ? m_result.fail("interrupted", 130) : m_result.fail(mergeError);
        // A second at a time, so that Ctrl-C stops the encoding of a long film's track at once.
        std::vector<int16_t> second(kFilmSampleRate);
        // A track of 2.5 s is written as two full blocks and one of half a second; an empty track
        // writes nothing.
        for (long long at = 0; ok && at < track.end(); at += kFilmSampleRate) {
            const size_t count = size_t(std::min<long long>(kFilmSampleRate, track.end() - at));
            if (m_interrupted.load()) ok = m_result.fail("interrupted", 130);
            else if (!track.read(second.data(), count, mergeError)) ok = m_result.fail(mergeError);
            else if (!m_writer.writeAudio(second.data(), count)) ok = m_result.fail(m_writer.lastError());
        }
        m_result.timings.audio = std::chrono::duration<double>(Clock::now() - audioStarted).count();
    }
    // After a failure finish() is not called, and the writer is just destroyed with the recorder.
    // The outlined length is passed because the last frame's stamp falls short of the film's end.
    if (ok && !m_writer.finish(&error, m_outline.durationMs)) ok = m_result.fail(error);
    m_progress.finish();
    m_result.fonts = fontsOf(m_outline);
    m_result.timings.total = std::chrono::duration<double>(Clock::now() - started).count();
    return m_result;
}

}  // namespace

// The temporary recorder lives until run() has returned its result by value, so nothing refers to
// it afterwards.
RenderResult recordFilm(const RecordOptions& options, RenderProgress& progress, const std::atomic<bool>& interrupted) {
    av_log_set_level(AV_LOG_ERROR);
    return FilmRecorder(options, progress, interrupted).run();
}
