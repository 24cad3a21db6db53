/*
 * Runs the decode thread between the packet queue and the converter. run sends each packet to the
 * codec, and receivePictures pulls out the finished pictures, which stamp times in ms and offer
 * drops or passes on. A seek leaves its target, queue serial and epoch for offer to test, while a
 * changed serial makes run reset the codec. The play clock under m_pauseMutex serves pausing and
 * the lateness test. Where both locks are held, m_seekMutex is taken before m_pauseMutex.
 */
#include "player/VideoDecoder.h"

#include "common/TavoLog.h"
#include "common/TavoUtils.h"
#include "engine/base/Clock.h"
#include "engine/base/FfmpegPtr.h"
#include "engine/base/NamedThread.h"

namespace {
long long nowMs() { return engine::clockMicros() / 1000; }

// The codec's verdict on a damaged packet (a broken download): it costs that packet's
// pictures, not the rest of the clip.
bool isDamagedPacket(int ret) { return ret == AVERROR_INVALIDDATA; }
}  // namespace

VideoDecoder::VideoDecoder(AVFormatContext* format, AVCodecContext* codec, std::shared_ptr<ColorConvert> converter,
                           PacketQueue* packets, AVRational frameRate, bool keepEveryPicture)
    : m_frameRate(frameRate.num > 0 && frameRate.den > 0 ? frameRate : AVRational{kFallbackFrameRate, 1}),
      m_bKeepEveryPicture(keepEveryPicture),
      m_pPacketQueue(packets),
      m_pFormatCtx(format),
      m_pCodecCtx(codec),
      m_converter(std::move(converter)) {}

VideoDecoder::~VideoDecoder() {
    if (m_thread.joinable()) stop();
    LOGD("destruct VideoDecoder");
}

void VideoDecoder::start() {
    if (m_bRunning) {
        LOGW("decoder is running, don't start again");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_nStartTime = nowMs();
        m_nTotalPaused = 0;
    }
    // Set before the thread exists, because run checks it at the top of its loop and could
    // otherwise leave at once.
    m_bRunning = true;
    m_bDrained = false;
    m_bExited = false;
    m_thread = engine::startNamedThread("decode", [this] { run(); });
}

void VideoDecoder::stop() {
    m_bRunning = false;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_bPaused = false;
        m_pauseCond.notify_all();
    }
    if (m_thread.joinable()) {
        LOGI("before join");
        m_thread.join();
        LOGI("after join");
    }
}

void VideoDecoder::seek(long long ms, unsigned epoch) {
    // The queue must already be flushed here, so that this is the serial the packets read after
    // the seek will carry.
    const int serial = packet_queue_serial(m_pPacketQueue);
    std::lock_guard<std::mutex> seekLock(m_seekMutex);
    // Seeking is raised before the epoch changes: a picture stamped with the new epoch
    // is then always offered as a seek picture (see offer).
    m_bSeeking = true;
    m_uSeekEpoch = epoch;
    m_bDrained = false;
    mSeekTime = ms;
    m_nSeekSerial = serial;
    std::lock_guard<std::mutex> pauseLock(m_pauseMutex);
    const long long now = nowMs();
    // Shifts the start so that the clock reads the target now: after a seek to 5000, now - (now -
    // 5000) = 5000. While paused, moving m_nPauseStart as well freezes the clock at that value and
    // keeps resume from counting the pause before the seek.
    m_nStartTime = now - ms;
    m_nTotalPaused = 0;
    if (m_bPaused) m_nPauseStart = now;
    m_pauseCond.notify_all();  // a paused decoder still delivers the seek's first picture
    // What is queued is stale now; dropping it also frees this decoder or the converter when
    // either waits for room that only a consumer, perhaps paused, would make.
    if (m_converter) m_converter->cleanCache();
}

void VideoDecoder::puase() {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    // A second call must not move m_nPauseStart, or time already spent paused would count as
    // played.
    if (m_bPaused) return;
    m_bPaused = true;
    m_nPauseStart = nowMs();
}

void VideoDecoder::resume() {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    if (!m_bPaused) return;
    m_nTotalPaused += nowMs() - m_nPauseStart;
    m_bPaused = false;
    m_pauseCond.notify_one();
}

long long VideoDecoder::playClockMs() const {
    const long long now = m_bPaused ? m_nPauseStart : nowMs();
    return now - m_nStartTime - m_nTotalPaused;
}

// A picture more than 35 ms after the last counted one is counted and kept, however late. A closer
// one is dropped when over 200 ms behind the clock or when the average spacing is under 35 ms;
// otherwise it is kept uncounted. At 50 pictures a second from 0, 20 is dropped (20 / 1), 40
// counted, 60 dropped (60 / 2 = 30) and 80 counted. The zero test comes first and also protects
// the division.
bool VideoDecoder::needDropFrame(long long pts) {
    if (m_nEffectFrameCnt == 0 || pts > m_nLastCountedPts + kMinSpacingMs) {
        m_nEffectFrameCnt++;
        m_nLastCountedPts = static_cast<int>(pts);
        LOGI("one frame use time:%lld", (pts - m_nCountBasePts) / m_nEffectFrameCnt);
        return false;
    }
    long long cur;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        cur = playClockMs();
    }
    if (pts < cur - kMaxLateMs || (pts - m_nCountBasePts) / m_nEffectFrameCnt < kMinSpacingMs) {
        m_nDropCnt++;
        LOGI("drop frame pts:%lld curPlayTime:%lld dropCnt:%d m_nEffectFrameCnt:%d", pts, cur, m_nDropCnt,
             m_nEffectFrameCnt);
        return true;
    }
    return false;
}

// At 25 pictures a second, unstamped picture number 3 gets 120 ms; a stamp of 180000 in a 1/90000
// time base gets 2000 ms.
long long VideoDecoder::stamp(AVFrame* frame) {
    const long long number = m_nPicturesDecoded++;
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(number, av_inv_q(m_frameRate), AVRational{1, 1000});
    else
        frame->pts = av_rescale_q(frame->best_effort_timestamp, m_pCodecCtx->pkt_timebase, AVRational{1, 1000});
    return frame->pts;
}

void VideoDecoder::putUntilTaken(std::shared_ptr<WrapAVFrame> frame) {
    while (!m_converter->putFrame(frame)) {
        LOGI("putFrame failed, put again");
        // Without this way out a full converter would keep stop waiting in its join; the picture
        // is given up instead.
        if (!m_bRunning) return;
        millSleep(kPutRetryMs);
    }
}

void VideoDecoder::offer(AVFrame* frame, long long pts, int packetSerial) {
    auto wrapped = std::make_shared<WrapAVFrame>(frame);
    wrapped->m_uSeekEpoch = m_uSeekEpoch;  // read before m_bSeeking, see seek
    if (m_bSeeking) {
        // Held across the test and the clearing of m_bSeeking, so a picture of an old seek can't
        // clear the request of a newer one. For a target of 5000, a picture at 4850 passes and one
        // at 4849 is dropped.
        std::unique_lock<std::mutex> lock(m_seekMutex);
        // Pictures from packets taken before the seek, or well before its target, are stale.
        if (packetSerial != m_nSeekSerial || pts + kSeekToleranceMs < mSeekTime) {
            LOGI("mSeekTime:%lld pts:%lld. drop this frame", mSeekTime, pts);
            return;
        }
        m_converter->cleanCache();
        m_bSeeking = false;
        lock.unlock();
        // Counts this picture as the first of the new sequence, so needDropFrame averages from it.
        m_nEffectFrameCnt = 1;
        m_nLastCountedPts = static_cast<int>(pts);
        m_nCountBasePts = pts;
        m_converter->putFrame(std::move(wrapped));
        LOGI("decode seek ok");
        return;
    }
    if (!m_bKeepEveryPicture && needDropFrame(pts)) {
        LOGI("drop frame pts:%lld", pts);
        return;
    }
    LOGD("putFrame pts:%lld this:%p", pts, static_cast<void*>(this));
    putUntilTaken(std::move(wrapped));
    LOGD("after putFrame");
}

bool VideoDecoder::receivePictures(int packetSerial) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_pauseMutex);
            // A seek lets a paused decoder through until offer accepts a picture and clears
            // m_bSeeking; the next round then waits again.
            m_pauseCond.wait(lock, [this] { return !m_bPaused || m_bSeeking || !m_bRunning; });
        }
        engine::AVFramePtr frame(av_frame_alloc());
        if (!frame) return false;
        const int ret = avcodec_receive_frame(m_pCodecCtx, frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) return false;
        const long long pts = stamp(frame.get());
        offer(frame.release(), pts, packetSerial);
    }
}

void VideoDecoder::flush() {
    if (avcodec_send_packet(m_pCodecCtx, nullptr) < 0) return;
    for (;;) {
        engine::AVFramePtr frame(av_frame_alloc());
        if (!frame || avcodec_receive_frame(m_pCodecCtx, frame.get()) != 0) return;
        const long long pts = stamp(frame.get());
        LOGD("drained frame pts:%lld", pts);
        auto wrapped = std::make_shared<WrapAVFrame>(frame.release());
        wrapped->m_uSeekEpoch = m_uSeekEpoch;
        putUntilTaken(std::move(wrapped));
    }
}

void VideoDecoder::run() {
    LOGI("VideoDecoder thread begin");
    engine::AVPacketPtr packet(av_packet_alloc());
    while (packet && m_bRunning) {
        const long long t0 = engine::clockMicros();
        int serial = 0;
        if (packet_queue_get(m_pPacketQueue, packet.get(), 1, &serial) < 0) break;
        // Packets after a seek start a new sequence: drop what the codec still holds.
        if (serial != m_nCodecSerial) {
            avcodec_flush_buffers(m_pCodecCtx);
            m_nCodecSerial = serial;
            m_nPicturesDecoded = 0;
        }
        m_bDrained = false;
        LOGD("get packet len:%d pts:%lld", packet->size, static_cast<long long>(packet->pts));
        if (!packet->data) {
            // End of the file: hand on what the codec still holds, then wait for a seek or stop.
            flush();
            // A drained codec refuses packets until avcodec_flush_buffers. No queue serial is -1,
            // so the next packet forces that reset.
            m_nCodecSerial = -1;
            m_bDrained = true;
            continue;
        }
        int ret = avcodec_send_packet(m_pCodecCtx, packet.get());
        // EAGAIN means the codec's pictures must be read before it takes more input; the packet
        // was not consumed, so the same one is sent again.
        while (ret == AVERROR(EAGAIN) && m_bRunning) {
            LOGW("send packet again");
            if (!receivePictures(serial)) break;
            ret = avcodec_send_packet(m_pCodecCtx, packet.get());
        }
        if (ret < 0) {
            LOGD("Could not send packet for decoding (error:%d)", ret);
            av_packet_unref(packet.get());
            if (isDamagedPacket(ret)) continue;
            if (m_bRunning) flush();
            break;
        }
        const bool keepDecoding = receivePictures(serial);
        LOGD("decode use time:%lld", (engine::clockMicros() - t0) / 1000);
        av_packet_unref(packet.get());
        if (!keepDecoding) break;
    }
    // Reached on every way out of the loop, abort or failure included, so isDrained turns true
    // even when the file's end was never decoded.
    m_bExited = true;
    LOGD("VideoDecoder thread exit");
}
