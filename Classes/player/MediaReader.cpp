#include "player/MediaReader.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/display.h>
}

#include "common/TavoLog.h"
#include "engine/base/Interrupt.h"
#include "engine/base/NamedThread.h"

namespace {

constexpr double kRotationToleranceDegrees = 2.0;

// Nearest multiple of 90 within tolerance, else 0 (an odd angle is drawn as stored).
int uprightRotation(double degrees) {
    // Damaged display matrices can yield NaN, and converting that to int would be undefined.
    if (!std::isfinite(degrees)) return 0;
    const double quarterTurns = std::round(degrees / 90.0);
    // 88.5 rounds to one quarter turn and is 1.5 off, so it counts as 90; 87 is 3 off and gives 0.
    if (std::fabs(degrees - 90.0 * quarterTurns) > kRotationToleranceDegrees) return 0;
    // The remainder folds a full turn back to none: 359 rounds to 4 quarter turns, and 4 % 4 is 0.
    return (static_cast<int>(quarterTurns) % 4) * 90;
}

}  // namespace

namespace {

// The "rotate" tag's angle when it is set, non-zero and wholly numeric.
bool rotateTagDegrees(AVStream* stream, double& degrees) {
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    // A tag of "0" counts as unset, so the caller goes on to the display matrix.
    if (!tag || !*tag->value || std::string(tag->value) == "0") return false;
    char* end = nullptr;
    degrees = std::strtod(tag->value, &end);
    // "90" is consumed to its end and accepted, "90deg" is not. degrees has been written by then,
    // which is why the caller sets it back to 0.
    return *end == 0;
}

}  // namespace

double streamRotationDegrees(AVStream* stream) {
    double theta = 0;
    if (!rotateTagDegrees(stream, theta)) {
        theta = 0;
        const auto* matrix =
            reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
        // av_display_rotation_get counts counterclockwise, hence the minus sign. Without a matrix
        // theta stays 0.
        if (matrix) theta = -av_display_rotation_get(matrix);
    }
    // Brings the angle into one turn: -90 gives floor(-0.2475) = -1 and becomes 270. The 0.0025
    // (0.9 degrees) also wraps angles just short of a full turn, so 359.5 becomes -0.5 and rounds
    // to upright.
    theta -= 360 * std::floor(theta / 360 + 0.0025);
    if (std::fabs(theta - 90 * std::round(theta / 90)) > kRotationToleranceDegrees)
        av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle %f, pictures are drawn as stored\n", theta);
    return theta;
}

// FFmpeg's lines go to the library's log only, at their level, so a host's sink gets them
// and standard error stays quiet unless the log is shown there.
void log_callback_report(void* context, int level, const char* format, va_list args) {
    if (level != AV_LOG_WARNING && level != AV_LOG_ERROR) return;

    static std::mutex prefixMutex;  // FFmpeg logs from any thread
    static int printPrefix = 1;
    char line[1024];
    {
        std::lock_guard<std::mutex> lock(prefixMutex);
        av_log_format_line(context, level, format, args, line, sizeof line, &printPrefix);
    }
    size_t length = strlen(line);
    while (length && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
    if (level == AV_LOG_WARNING)
        LOGW("%s", line);
    else
        LOGE("%s", line);
}

MediaReader::MediaReader(std::string path, bool lossless) : m_bLossless(lossless), m_strPath(std::move(path)) {}

// stop returns at once on a reader that never started; otherwise it joins the read thread, as
// destroying a joinable std::thread would end the process.
MediaReader::~MediaReader() { stop(); }

void MediaReader::initFfmpeg(bool errorsOnly) {
    av_log_set_level(errorsOnly ? AV_LOG_ERROR : AV_LOG_WARNING);
    av_log_set_callback(log_callback_report);
}

int MediaReader::decode_interrupt_cb(void* reader) {
    return static_cast<MediaReader*>(reader)->m_bAbortRequest.load() || engine::interruptRequested() ? 1 : 0;
}

bool MediaReader::openUri(const char* path) {
    // A local file must be a regular one; the probe is bounded; stop() or the process's
    // interrupt cut the open short.
    std::string why;
    m_formatCtx = engine::openMediaInput(path, &m_bAbortRequest, &why, true);
    if (!m_formatCtx) {
        LOGE("avformat_open_input failed: %s: %s", path, why.c_str());
        return false;
    }
    AVFormatContext* format = m_formatCtx.get();
    format->interrupt_callback.callback = &MediaReader::decode_interrupt_cb;
    format->interrupt_callback.opaque = this;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0 && openVideoStream(index)) return true;
    m_formatCtx.reset();
    return false;
}

bool MediaReader::openVideoStream(int index) {
    if (index < 0 || index >= static_cast<int>(m_formatCtx->nb_streams)) return false;
    // Points into m_formatCtx, so it is valid only as long as that context lives.
    m_pVideoStream = m_formatCtx->streams[index];
    const AVCodec* codec = avcodec_find_decoder(m_pVideoStream->codecpar->codec_id);
    if (!codec) return false;
    engine::AVCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return false;
    context->codec_id = codec->id;
    if (avcodec_parameters_to_context(context.get(), m_pVideoStream->codecpar) < 0) return false;
    // Gives the codec the unit of its packets' timestamps; VideoDecoder::stamp reads it back to
    // turn them into milliseconds.
    context->pkt_timebase = m_pVideoStream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
    // Stored only once opened, so the early returns above free a half-prepared context through its
    // smart pointer.
    m_codecCtx = std::move(context);
    const AVRational rate = m_pVideoStream->avg_frame_rate;
    // Integer division: 30000/1001 gives 29. A zero denominator means the rate is unknown and
    // gives 0.
    m_nFrameRate = rate.den ? rate.num / rate.den : 0;
    m_nRotation = uprightRotation(streamRotationDegrees(m_pVideoStream));
    LOGI("open stream ok frameRate:%d", m_nFrameRate);
    return true;
}

void MediaReader::start(SizeCallback onStarted) {
    if (m_bRunning) return;
    m_bAbortRequest = false;
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);  // a seek asked while stopped is void
        m_bSeekRequested = false;
        m_nSeekTarget = INT64_MIN;
    }
    if (!openUri(m_strPath.c_str())) return;
    m_bRunning = true;
    m_bEndOfFile = false;
    const bool sideways = m_nRotation == 90 || m_nRotation == 270;
    if (onStarted)
        onStarted(sideways ? m_codecCtx->height : m_codecCtx->width, sideways ? m_codecCtx->width : m_codecCtx->height);
    packet_queue_init(&m_packetQueue);
    packet_queue_start(&m_packetQueue);
    startColorConvert();
    startDecoder();
    m_readThread = engine::startNamedThread("read", [this] { run(); });
}

void MediaReader::stop() {
    if (!m_bRunning) return;
    m_bRunning = false;
    // Cuts short a blocking read or open inside FFmpeg.
    m_bAbortRequest = true;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_bPaused = false;
        m_pauseCond.notify_all();
    }
    packet_queue_abort(&m_packetQueue);
    // The decoder may be waiting for room in the converter (a lossless reader waits as long as it takes).
    if (m_colorConvert) m_colorConvert->closeQueues();
    if (m_decoder) m_decoder->stop();
    if (m_colorConvert) m_colorConvert->stopConvert();
    if (m_readThread.joinable()) {
        LOGI("before join");
        m_readThread.join();
        LOGI("after join");
    }
    m_codecCtx.reset();
    m_formatCtx.reset();
    m_pVideoStream = nullptr;
    packet_queue_destroy(&m_packetQueue);
    LOGI("end stop");
}

void MediaReader::seek(long long ms) {
    std::lock_guard<std::mutex> lock(m_seekMutex);
    m_nSeekTarget = ms;
    m_uSeekEpoch++;
    m_bSeekRequested = true;
    std::lock_guard<std::mutex> pauseLock(m_pauseMutex);
    m_pauseCond.notify_all();
}

void MediaReader::puase() {
    m_bPaused = true;
    if (m_decoder) m_decoder->puase();
}

void MediaReader::resume() {
    if (!m_bPaused) return;
    LOGI("resume");
    // Cleared before the notification, so that the woken read thread sees the new state.
    m_bPaused = false;
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseCond.notify_all();
    if (m_decoder) m_decoder->resume();
}

void MediaReader::getConvertedData(std::shared_ptr<unsigned char>& data, long long& pts) {
    if (m_colorConvert) m_colorConvert->getConvertedData(data, pts);
}

bool MediaReader::waitConvertedFrame(std::shared_ptr<WrapRgba>& picture, int timeoutMs) {
    return m_colorConvert && m_colorConvert->waitConvertedFrame(picture, timeoutMs);
}

bool MediaReader::isEndOfStream() const {
    if (!m_bRunning || !m_decoder || !m_colorConvert) return true;
    if (isSeeking()) return false;
    return m_decoder->isDrained() && m_colorConvert->isIdle();
}

bool MediaReader::isSeeking() const { return m_bSeekRequested || (m_decoder && m_decoder->isSeeking()); }

bool MediaReader::getConvertedFrame(std::shared_ptr<WrapRgba>& picture) {
    return m_colorConvert && m_colorConvert->getConvertedFrame(picture);
}

void MediaReader::startColorConvert() {
    m_colorConvert =
        std::make_shared<ColorConvert>(m_codecCtx->width, m_codecCtx->height, m_nRotation, m_bLossless);
    m_colorConvert->startConvert();
}

void MediaReader::startDecoder() {
    AVRational rate = m_pVideoStream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = m_pVideoStream->r_frame_rate;
    m_decoder = std::make_shared<VideoDecoder>(m_formatCtx.get(), m_codecCtx.get(), m_colorConvert, &m_packetQueue,
                                               rate, m_bLossless);
    m_decoder->start();
}

void MediaReader::performSeek() {
    long long target;
    unsigned epoch;
    {
        std::lock_guard<std::mutex> lock(m_seekMutex);
        target = m_nSeekTarget;
        epoch = m_uSeekEpoch;
    }
    packet_queue_flush(&m_packetQueue);
    int ret = avformat_seek_file(m_formatCtx.get(), -1, INT64_MIN, target * 1000, INT64_MAX, 0);
    // A stream with no time stamps to seek by (raw H.264) goes back to its first byte:
    // the decoder stamps its pictures from there and drops them up to the target.
    if (ret < 0) ret = avformat_seek_file(m_formatCtx.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
    if (ret < 0)
        LOGW("%s: could not seek to position %0.3f", m_strPath.c_str(), target * 1000 / 1000000.0);
    // Raised before the request is cleared, so a seek in progress always shows.
    m_decoder->seek(target, epoch);
    m_bEndOfFile = false;
    std::lock_guard<std::mutex> lock(m_seekMutex);
    // A newer target that came in meanwhile is performed by the next iteration.
    if (m_nSeekTarget == target) {
        m_bSeekRequested = false;
        m_nSeekTarget = INT64_MIN;
    }
    LOGI("ffmpeg seek ok");
}

bool MediaReader::mayRead() {
    // After the end of the file, reading again would queue another end marker on each pass;
    // performSeek clears the flag.
    if (m_bEndOfFile || packet_queue_aborted(&m_packetQueue)) return false;
    // While paused, reading goes on only until a seek's first picture is decoded.
    if (m_bPaused && !m_decoder->isSeeking()) return false;
    // The limit is inclusive: with 25 packets queued one more is read, so the queue peaks at 26.
    return packet_queue_size(&m_packetQueue) <= MIN_FRAMES;
}

void MediaReader::waitBriefly() {
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    // There is no predicate because run checks its conditions again anyway. A missed notification
    // costs at most kReadWaitMs.
    m_pauseCond.wait_for(lock, std::chrono::milliseconds(kReadWaitMs));
}

void MediaReader::run() {
    engine::AVPacketPtr packet(av_packet_alloc());
    LOGI("read thread begin");
    while (packet && m_bRunning) {
        if (m_bSeekRequested) performSeek();
        if (m_bSeekRequested || !mayRead()) {
            waitBriefly();
            continue;
        }
        const int ret = av_read_frame(m_formatCtx.get(), packet.get());
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret == AVERROR_EOF) {
            // An empty packet tells the decoder to hand on the pictures the codec still holds;
            // the thread stays for a later seek.
            m_bEndOfFile = true;
            packet_queue_put(&m_packetQueue, packet.get());
            continue;
        }
        if (ret < 0) {
            LOGI("av_read_frame ret:%d", ret);
            // The decoder hands on what it holds and reports itself drained.
            packet_queue_put(&m_packetQueue, packet.get());
            break;
        }
        // Only the chosen stream: another video stream's packets would corrupt this decoder's pictures.
        if (packet->stream_index == m_pVideoStream->index) {
            LOGD("put packet len:%d pts:%lld", packet->size, static_cast<long long>(packet->pts));
            packet_queue_put(&m_packetQueue, packet.get());
        } else {
            av_packet_unref(packet.get());
        }
    }
    LOGD("read thread exit");
}
