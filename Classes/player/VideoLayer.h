#pragma once

#include <GLES2/gl2.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/RenderCommand.h"
#include "engine/scene/Layer.h"
#include "player/VideoFrames.h"
#include "player/VideoLayerDraw.h"  // raised by beginDrawFrame, lowered by the player's stop

class MediaReader;

// The scene's bottom layer: shows the pictures of the playing video item as a
// full-viewport quad with its own "VideoShader" program.
//
// Live mode (the player): every draw shows the newest converted picture whose time
// stamp is not after the clip's time at that moment (the play clock less the clip's
// start), dropping the older ones, and redraws the last one when none is newer;
// the first picture after beginDrawFrame only opens the gate and is never shown.
// The draw never waits.
//
// Waiting mode (the film export): the layer shows the picture due at the frame's
// clip time, chosen by prepareFrame on the caller's thread before the frame is
// drawn; the draw itself still never waits. The video items read the mode from
// the layer and make their readers lossless in it.
//
// Every picture is uploaded with its own width and height, so a picture kept from
// an earlier clip is never drawn with the next clip's size.
class VideoLayer : public engine::Layer {
public:
    static constexpr int kDefaultStallLimitMs = 10'000;

    // Fixed for the layer's life.
    struct Options {
        // Waiting mode (see above).
        bool waitForPictures = false;
        // Waiting mode: real time without a new picture after which a clip counts as stalled.
        int stallLimitMs = kDefaultStallLimitMs;
        // Waiting mode: no picture is waited for before this play time (frames nobody will
        // see); a clip that played through it unseen is sought to where it stands.
        long long picturesFromMs = 0;
        // Live mode: the play time in ms, read at every draw (the core's play clock).
        // Without one the clips' time stands at 0.
        std::function<long long()> playTimeMs;
    };

    // Autoreleased; null when init() fails.
    static VideoLayer* create(Options options);
    static VideoLayer* create();  // live, the clips' time standing at 0

    ~VideoLayer() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void resume() override;  // main thread
    void pause() override;   // main thread
    bool init() override;    // main (GL) thread: that thread is the one that may delete GL objects

    // Main thread, from the video item's start callback, before beginDrawFrame.
    void setParams(int width, int height, std::weak_ptr<MediaReader> reader);
    // Main thread: bracket one playing video item. endDrawFrame may also come from
    // the core thread (the player's stop): off the GL thread it resets the layer and
    // leaves the texture to be deleted by the next draw on the GL thread.
    void beginDrawFrame();
    void endDrawFrame();

    // ---- waiting mode ----
    bool waitsForPictures() const { return m_options.waitForPictures; }
    // Main thread, by the video item before beginDrawFrame: the play time its clip starts at.
    void setClipStart(long long playTimeMs);
    // Waiting mode, the render's thread (the GL thread, or one that never overlaps the
    // items' start and stop), before the frame that shows playTimeMs is drawn. Waits,
    // outside the draw and its lock, until the picture due at clip time (playTimeMs -
    // the clip's start) is known: the latest picture whose time stamp is not after it
    // (the clip's first picture when every picture is later). Knowing it takes the
    // next picture or the reader's end of stream; when the pipeline has ended or
    // failed the last picture stays. Returns false when the clip made no progress for
    // the stall limit (see hasStalled). Does nothing, returning true, when no clip is
    // drawing or in live mode. A video item's start in waiting mode calls it itself
    // for the clip's first frame.
    bool prepareFrame(long long playTimeMs);
    // Main thread, after prepareFrame: the stamp of the picture the next draw shows, 0 when it
    // shows none. In live mode, where the draw itself picks the picture, a new value every call.
    uint64_t nextPictureStamp() const;
    // Any thread: true once a clip stalled in waiting mode; stays for the layer's life.
    bool hasStalled() const;
    // Main or core thread, by the video item right after it seeks its reader: the
    // pictures chosen so far are dropped and the next prepareFrame waits for the seek.
    void onClipSeek();

private:
    explicit VideoLayer(Options options) : m_options(std::move(options)) {}

    void resetMem();  // caller holds m_mutex
    // Waiting mode, prepareFrame's thread: true before picturesFromMs; at the first frame
    // after it, seeks a clip that played unseen to the frame's clip time.
    bool skipsPicturesAt(long long playTimeMs);
    void onDraw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags);
    void drawFrame(engine::Renderer* renderer, const engine::Mat4& transform, const std::shared_ptr<WrapRgba>& picture);
    void deleteRetiredTextures();  // GL thread, caller holds m_mutex
    // Live mode, caller holds m_mutex: takes every picture due at clipTimeMs into the last picture.
    void takeDuePictures(MediaReader& reader, long long clipTimeMs);
    bool onGlThread() const { return std::this_thread::get_id() == m_glThread; }

    mutable std::mutex m_mutex;  // guards every field below
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bDrawing = false;
    bool m_bPaused = false;
    std::shared_ptr<WrapRgba> m_firstPicture;  // opens the gate, never drawn
    long long m_nFirstPts = INT64_MIN;
    std::shared_ptr<WrapRgba> m_lastPicture;   // drawn most recently; survives the reset
    GLuint m_texture = 0;
    int m_textureWidth = 0;  // of what m_texture holds; 0: nothing yet
    int m_textureHeight = 0;
    std::vector<GLuint> m_retiredTextures;     // ended off the GL thread, deleted by the next draw
    std::weak_ptr<MediaReader> m_reader;       // never kept alive by the layer
    std::thread::id m_glThread;

    const Options m_options;
    bool m_bStalled = false;
    long long m_nClipStartMs = 0;
    unsigned m_uPictureGeneration = 0;  // raised by every begin, end and seek of a clip
    bool m_bClipShown = false;                 // a picture of the current clip was drawn
    std::shared_ptr<WrapRgba> m_duePicture;    // waiting mode: what the next draw shows
    std::shared_ptr<WrapRgba> m_aheadPicture;  // taken from the reader, due later
    std::weak_ptr<MediaReader> m_unseenReader; // played before picturesFromMs, not sought yet

    engine::CustomCommand m_command;  // re-armed on every visit
};
