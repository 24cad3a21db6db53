/*
 * Encodes I420 pictures with libx264 and 16-bit sound with AAC, and muxes both into one container.
 * The calls go open, then pictures and sound, then finish, which drains the encoders and writes
 * the trailer. Sound is encoded either on the calling thread or on a thread of its own; that
 * thread leaves its packets in a list, and the calling thread writes them to the muxer. The queues
 * and failure state shared by the two threads are guarded by m_soundLock, and m_soundWake signals
 * both ways.
 */
#include "render/Mp4Writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/base/NamedThread.h"

extern "C" {
#include <libavutil/opt.h>
}

const char* muxerName(FilmContainer container) {
    switch (container) {
        case FilmContainer::QuickTime: return "mov";
        case FilmContainer::Matroska: return "matroska";
        case FilmContainer::SoundOnly: return "ipod";
        case FilmContainer::Mp4:
        case FilmContainer::FragmentedMp4: break;
    }
    return "mp4";
}

// The faststart flag moves the index to the front in a second pass over the finished file, which a
// pipe cannot offer. The fragmented form instead starts with an empty index and describes each
// fragment as it goes. Null means the muxer gets no such option.
const char* movFlags(FilmContainer container) {
    switch (container) {
        case FilmContainer::Mp4:
        case FilmContainer::QuickTime:
        case FilmContainer::SoundOnly: return "+faststart";
        case FilmContainer::FragmentedMp4: return "+frag_keyframe+empty_moov+default_base_moof";
        case FilmContainer::Matroska: break;
    }
    return nullptr;
}

namespace {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Only a negative code adds FFmpeg's reason; callers pass 0 when the text already says everything.
std::string failure(const std::string& what, int code) { return code < 0 ? what + ": " + ffmpegError(code) : what; }

}  // namespace

// The extension decides before the file system is asked, so a pipe named "a.mp4" still gets plain
// MP4. On false, `container` is left as it was.
bool filmContainerFor(const std::string& name, FilmContainer& container) {
    struct Extension {
        const char* text;
        FilmContainer container;
    };
    static const Extension kExtensions[] = {{".mp4", FilmContainer::Mp4},
                                            {".m4v", FilmContainer::Mp4},
                                            {".mov", FilmContainer::QuickTime},
                                            {".mkv", FilmContainer::Matroska}};
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // The dot must come after the last slash: "out.mp4/film" has no extension, while "clip.MP4"
    // gives ".mp4" once lowered.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = name.substr(dot);
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const Extension& known : kExtensions) {
            if (extension == known.text) {
                container = known.container;
                return true;
            }
        }
    }
    struct stat info {};
    if (name == "-" || (::stat(name.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) ||
                                                            S_ISSOCK(info.st_mode)))) {
        container = FilmContainer::FragmentedMp4;
        return true;
    }
    return false;
}

const char* filmExtensions() { return ".mp4, .m4v, .mov or .mkv"; }

// The sound thread works on this object's members, so it has to be joined before they go. Blocks
// still queued are dropped.
Mp4Writer::~Mp4Writer() { endSoundThread(true); }

bool Mp4Writer::fail(const std::string& what, int code) {
    m_lastError = failure(what, code);
    return false;
}

// Encoders are opened before the file, so a missing or refused encoder creates no output. The
// header comes after both, since it describes the streams. Any failure skips the remaining steps,
// and its reason goes to `error` when one is given.
bool Mp4Writer::open(const std::string& path, const Mp4Settings& settings, std::string* error) {
    m_settings = settings;
    m_name = settings.shownName.empty() ? path : settings.shownName;
    AVFormatContext* raw = nullptr;
    int code = avformat_alloc_output_context2(&raw, nullptr, muxerName(settings.container), path.c_str());
    m_format.reset(raw);
    bool ok = code >= 0 ? true : fail(std::string("cannot make a ") + muxerName(settings.container) + " muxer", code);
    if (ok) {
        // No encoder versions or creation dates in the container.
        m_format->flags |= AVFMT_FLAG_BITEXACT;
        // Zero makes the muxer hold packets until each stream has one, however far apart their
        // stamps are, so sound that arrives late is still interleaved in order.
        if (settings.soundAlongPictures) m_format->max_interleave_delta = 0;
        if (!settings.comment.empty()) av_dict_set(&m_format->metadata, "comment", settings.comment.c_str(), 0);
        m_packet.reset(av_packet_alloc());
        ok = (!settings.video || openVideo()) && (settings.audioChannels == 0 || openAudio());
    }
    if (ok) {
        code = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE);
        ok = code >= 0 ? true : fail("cannot write " + m_name, code);
    }
    if (ok) {
        AVDictionary* options = nullptr;
        if (const char* flags = movFlags(settings.container)) av_dict_set(&options, "movflags", flags, 0);
        code = avformat_write_header(m_format.get(), &options);
        // The muxer takes the options it knows and leaves the others in the dictionary, which is
        // ours to free on success and failure alike.
        av_dict_free(&options);
        ok = code >= 0 ? true : fail("cannot write " + m_name, code);
        m_headerWritten = ok;
    }
    // After the header, which may change the streams' time bases.
    if (ok && m_audio && settings.soundAlongPictures) {
        // The thread has its own packet because encode() uses m_packet on the calling thread. A
        // non-null m_soundPacket also tells finish() that the AAC encoder was flushed on the
        // thread. m_soundOnThread is set before the start, as the thread reads it.
        m_soundPacket.reset(av_packet_alloc());
        m_soundOnThread = true;
        m_soundThread = engine::startNamedThread("aac", [this] { encodeSound(); });
    }
    if (!ok && error) *error = m_lastError;
    return ok;
}

bool Mp4Writer::openVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail("this FFmpeg has no libx264 encoder", 0);
    m_video.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_video.get();
    c->width = m_settings.width;
    c->height = m_settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // This fixes the unit of every picture stamp: milliseconds at a variable rate, frame numbers
    // otherwise. At 30 fps, 1.5 seconds is 1500 in the first and 45 in the second.
    c->time_base = m_settings.variableFrameRate ? AVRational{1, 1000} : AVRational{1, m_settings.fps};
    c->framerate = AVRational{m_settings.fps, 1};
    c->thread_count = m_settings.threads;
    // The pictures come from the BT.601 limited-range conversion of the recorder.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers keep the codec's headers once, outside the packets. The flag counts only if
    // set before the encoder opens, and the parameters are copied to the stream afterwards, when
    // those headers exist.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", m_settings.preset.c_str(), 0);
    av_opt_set_double(c->priv_data, "crf", m_settings.crf, 0);
    int code = avcodec_open2(c, codec, nullptr);
    if (code < 0) return fail("cannot open libx264 (preset " + m_settings.preset + ")", code);

    m_videoStream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_videoStream) return fail("cannot add the video stream", 0);
    m_videoStream->time_base = c->time_base;
    avcodec_parameters_from_context(m_videoStream->codecpar, c);

    // One frame serves for all pictures. Its format and size must be set before the buffer is
    // requested, because they determine the allocation.
    m_videoFrame.reset(av_frame_alloc());
    m_videoFrame->format = c->pix_fmt;
    m_videoFrame->width = c->width;
    m_videoFrame->height = c->height;
    code = av_frame_get_buffer(m_videoFrame.get(), 0);
    return code >= 0 ? true : fail("cannot allocate a picture", code);
}

bool Mp4Writer::openAudio() {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return fail("this FFmpeg has no AAC encoder", 0);
    m_audio.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = m_audio.get();
    // FFmpeg's AAC encoder takes planar floats, so encodeAudioFrame splits and scales the
    // interleaved 16-bit input.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = m_settings.sampleRate;
    av_channel_layout_default(&c->ch_layout, m_settings.audioChannels);
    c->bit_rate = m_settings.audioBitRate;
    c->time_base = AVRational{1, m_settings.sampleRate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(c, codec, nullptr);
    if (code < 0) return fail("cannot open the AAC encoder", code);

    m_audioStream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_audioStream) return fail("cannot add the sound stream", 0);
    m_audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(m_audioStream->codecpar, c);

    m_audioFrame.reset(av_frame_alloc());
    m_audioFrame->format = c->sample_fmt;
    // The encoder sets frame_size when it opens, so the buffer can only be sized now. It holds one
    // full frame; a shorter last one fits too.
    m_audioFrame->nb_samples = c->frame_size;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &c->ch_layout);
    m_audioFrame->sample_rate = c->sample_rate;
    code = av_frame_get_buffer(m_audioFrame.get(), 0);
    return code >= 0 ? true : fail("cannot allocate a sound frame", code);
}

bool Mp4Writer::writeVideo(const unsigned char* i420, long long pts) {
    // Takes finished sound packets along with each picture, and reports a failure of the sound
    // thread here.
    if (!muxSoundPackets()) return false;
    AVFrame* frame = m_videoFrame.get();
    int code = av_frame_make_writable(frame);
    if (code < 0) return fail("cannot reuse the picture", code);
    const int width = m_settings.width;
    const int height = m_settings.height;
    // The planes lie back to back. For 960 x 540, Y takes 518400 bytes, U starts there and takes
    // 480 x 270 = 129600, and V starts at 648000.
    const unsigned char* planes[3] = {i420, i420 + size_t(width) * height,
                                      i420 + size_t(width) * height + size_t(width / 2) * (height / 2)};
    const int planeWidths[3] = {width, width / 2, width / 2};
    const int planeHeights[3] = {height, height / 2, height / 2};
    for (int p = 0; p < 3; ++p) {
        for (int row = 0; row < planeHeights[p]; ++row) {
            // Copied row by row, because the frame's lines may be padded beyond the plane's width.
            std::memcpy(frame->data[p] + size_t(row) * frame->linesize[p], planes[p] + size_t(row) * planeWidths[p],
                        size_t(planeWidths[p]));
        }
    }
    return sendPicture(pts);
}

bool Mp4Writer::repeatVideo(long long pts) {
    if (m_lastPts < 0) return fail("no picture to repeat", 0);
    if (!muxSoundPackets()) return false;
    // libx264 copies each picture it is sent, so the frame still holds the last one's pixels;
    // were it still referenced, making it writable would copy them.
    const int code = av_frame_make_writable(m_videoFrame.get());
    return code >= 0 ? sendPicture(pts) : fail("cannot reuse the picture", code);
}

bool Mp4Writer::sendPicture(long long pts) {
    AVFrame* frame = m_videoFrame.get();
    frame->pts = pts;
    // The previous picture's end is recorded before encoding, since its packet may come out of
    // this very call. Pictures at 0 and 30 leave 0 -> 30 and 30 -> -1.
    if (m_lastPts >= 0) m_nextPts[m_lastPts] = pts;
    m_nextPts[pts] = -1;  // known when the next picture or the end comes
    m_lastPts = pts;
    return encode(m_video.get(), m_videoStream, frame);
}

// Length of the picture stamped `pts`, in the video encoder's time base. With a successor at 30,
// the picture at 0 lasts 30 units; without one, a variable-rate film at 30 fps gets 1000 / 30 = 33
// ms.
long long Mp4Writer::videoDuration(long long pts) const {
    const auto next = m_nextPts.find(pts);
    if (next != m_nextPts.end() && next->second > pts) return next->second - pts;
    // One frame interval: a picture whose successor is not known yet is not the last one,
    // and the containers take a picture's length from the next one's stamp.
    return m_settings.variableFrameRate ? std::max(1000LL / m_settings.fps, 1LL) : 1;
}

// Without a sound stream the samples are ignored and the call succeeds. With the sound thread, the
// samples are copied into its queue, and the caller waits while the queue is full, which bounds
// the memory used.
bool Mp4Writer::writeAudio(const int16_t* pcm, size_t frames) {
    if (!m_audio) return true;
    const size_t samples = frames * size_t(m_settings.audioChannels);
    if (!m_soundOnThread) {
        m_pendingPcm.insert(m_pendingPcm.end(), pcm, pcm + samples);
        return encodePendingPcm(false);
    }
    {
        std::unique_lock<std::mutex> lock(m_soundLock);
        const size_t room = kSoundQueuedSeconds * size_t(m_settings.sampleRate * m_settings.audioChannels);
        // A block larger than the room still goes once the queue is empty.
        m_soundWake.wait(lock, [&] {
            return m_soundFailed || m_soundQueuedSamples == 0 || m_soundQueuedSamples + samples <= room;
        });
        // After a failure the block is dropped, and muxSoundPackets below returns the error.
        if (!m_soundFailed) {
            m_soundBlocks.emplace_back(pcm, pcm + samples);
            m_soundQueuedSamples += samples;
        }
    }
    m_soundWake.notify_all();
    return muxSoundPackets();
}

// The encoder wants whole frames, so a remainder stays for the next call unless `all` is set. With
// 1024-sample stereo frames, 5000 pending values give two frames (4096 values); the other 904
// wait, or go out as a short frame of 452 samples per channel.
bool Mp4Writer::encodePendingPcm(bool all) {
    const size_t blockSamples = size_t(m_audio->frame_size) * size_t(m_settings.audioChannels);
    size_t used = 0;
    bool ok = true;
    while (ok && m_pendingPcm.size() - used >= blockSamples) {
        ok = encodeAudioFrame(m_pendingPcm.data() + used, size_t(m_audio->frame_size));
        used += blockSamples;
    }
    if (ok && all && m_pendingPcm.size() > used) {
        ok = encodeAudioFrame(m_pendingPcm.data() + used, (m_pendingPcm.size() - used) / size_t(m_settings.audioChannels));
        used = m_pendingPcm.size();
    }
    m_pendingPcm.erase(m_pendingPcm.begin(), m_pendingPcm.begin() + long(used));
    return ok;
}

// Body of the sound thread. An ending queue is emptied first and then the encoder is flushed;
// abandonment or failure returns without a flush.
void Mp4Writer::encodeSound() {
    std::vector<int16_t> block;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_soundLock);
            m_soundWake.wait(lock, [&] { return m_soundAbandoned || m_soundEnding || !m_soundBlocks.empty(); });
            if (m_soundAbandoned || m_soundFailed) return;
            if (m_soundBlocks.empty()) break;  // ending, and every block encoded
            block = std::move(m_soundBlocks.front());
            m_soundBlocks.pop_front();
            m_soundQueuedSamples -= block.size();
        }
        // Wakes a writeAudio waiting for the room just freed. Encoding then runs outside the lock,
        // so new blocks can be queued meanwhile.
        m_soundWake.notify_all();
        m_pendingPcm.insert(m_pendingPcm.end(), block.begin(), block.end());
        if (!encodePendingPcm(false)) return;
    }
    if (encodePendingPcm(true)) sendSound(nullptr);
}

// Sends one frame, or null to flush. On the sound thread the packets are only collected, because
// the muxer context must not be used from two threads at once.
bool Mp4Writer::sendSound(AVFrame* frame) {
    if (!m_soundOnThread) return encode(m_audio.get(), m_audioStream, frame);
    int code = avcodec_send_frame(m_audio.get(), frame);
    if (code < 0) return soundFailed(failure("cannot encode with aac", code));
    for (;;) {
        code = avcodec_receive_packet(m_audio.get(), m_soundPacket.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return soundFailed(failure("cannot encode with aac", code));
        av_packet_rescale_ts(m_soundPacket.get(), m_audio->time_base, m_audioStream->time_base);
        m_soundPacket->stream_index = m_audioStream->index;
        engine::AVPacketPtr packet(av_packet_alloc());
        if (!packet) return soundFailed("out of memory");
        // Moves the data without copying and leaves m_soundPacket blank for the next receive.
        av_packet_move_ref(packet.get(), m_soundPacket.get());
        std::lock_guard<std::mutex> lock(m_soundLock);
        m_soundPackets.push_back(std::move(packet));
    }
}

// On the sound thread the reason is kept apart from m_lastError, which the calling thread uses;
// muxSoundPackets carries it over.
bool Mp4Writer::soundFailed(const std::string& why) {
    if (!m_soundOnThread) return fail(why, 0);
    {
        std::lock_guard<std::mutex> lock(m_soundLock);
        m_soundFailed = true;
        m_soundError = why;
    }
    // A writeAudio waiting for room would otherwise sleep on, with nobody left to empty the queue.
    m_soundWake.notify_all();
    return false;
}

bool Mp4Writer::muxSoundPackets() {
    if (!m_soundOnThread) return true;
    std::vector<engine::AVPacketPtr> packets;
    {
        std::lock_guard<std::mutex> lock(m_soundLock);
        if (m_soundFailed) return fail(m_soundError, 0);
        // Swapping keeps the lock short: the sound thread can add packets while these are written
        // to the file.
        packets.swap(m_soundPackets);
    }
    for (auto& packet : packets) {
        const int code = av_interleaved_write_frame(m_format.get(), packet.get());
        if (code < 0) return fail("cannot write " + m_name, code);
    }
    return true;
}

void Mp4Writer::endSoundThread(bool abandon) {
    // Nothing to do when the thread never started or was joined already, as in the destructor
    // after finish().
    if (!m_soundThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_soundLock);
        m_soundEnding = true;
        m_soundAbandoned = abandon;
    }
    m_soundWake.notify_all();
    m_soundThread.join();
}

bool Mp4Writer::encodeAudioFrame(const int16_t* pcm, size_t frames) {
    AVFrame* frame = m_audioFrame.get();
    int code = av_frame_make_writable(frame);
    if (code < 0) return soundFailed(failure("cannot reuse the sound frame", code));
    const int channels = m_settings.audioChannels;
    frame->nb_samples = int(frames);
    for (int ch = 0; ch < channels; ++ch) {
        auto* out = reinterpret_cast<float*>(frame->data[ch]);
        // Scales to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5. In stereo,
        // sample 1 of channel 1 is pcm[3].
        for (size_t i = 0; i < frames; ++i) out[i] = float(pcm[i * channels + ch]) / 32768.0f;
    }
    // Stamps count samples per channel, so the second 1024-sample frame starts at 1024.
    frame->pts = m_audioSamples;
    m_audioSamples += long(frames);
    return sendSound(frame);
}

// Sends one frame, or null to flush, and writes whatever packets are ready. One frame may yield
// none or several: EAGAIN means the encoder wants more input, EOF that it is drained.
bool Mp4Writer::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) return fail(std::string("cannot encode with ") + codec->codec->name, code);
    while (true) {
        code = avcodec_receive_packet(codec, m_packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) return fail(std::string("cannot encode with ") + codec->codec->name, code);
        if (codec == m_video.get()) {
            // Packets may lag behind the pictures and come in another order, so the length is
            // looked up by stamp. It must be set before the rescale below, which converts it along
            // with the stamps.
            m_packet->duration = videoDuration(m_packet->pts);
            m_nextPts.erase(m_packet->pts);
        }
        av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        code = av_interleaved_write_frame(m_format.get(), m_packet.get());
        if (code < 0) return fail("cannot write " + m_name, code);
    }
}

// Completes the film; `endPts` is where the last picture ends, in picture stamps. The sound thread
// is joined even after a failure, while later steps run only if the earlier ones succeeded.
bool Mp4Writer::finish(std::string* error, long long endPts) {
    bool ok = m_headerWritten ? true : fail("the film was never opened", 0);
    // Must precede the flush, which may release the last picture's packet. A last picture at 89
    // with an end of 90 lasts one frame.
    if (m_lastPts >= 0 && endPts > m_lastPts) m_nextPts[m_lastPts] = endPts;
    if (m_soundOnThread) {
        // tavo-aac encodes what is queued, flushes the encoder and ends: then all its packets are here.
        endSoundThread(false);
        if (ok) ok = muxSoundPackets();
        m_soundOnThread = false;
    } else if (ok && m_audio) {
        ok = encodePendingPcm(true);
    }
    if (ok && m_video) ok = encode(m_video.get(), m_videoStream, nullptr);
    // Flushes AAC only when it ran on the calling thread; the sound thread has already done it
    // otherwise.
    if (ok && m_audio && !m_soundPacket) ok = encode(m_audio.get(), m_audioStream, nullptr);
    if (ok) {
        const int code = av_write_trailer(m_format.get());
        ok = code >= 0 ? true : fail("cannot write " + m_name, code);
    }
    if (ok && m_format->pb) {
        // Closing writes out what is still buffered, so a full disk can first show here and has to
        // fail the film.
        const int code = avio_closep(&m_format->pb);
        ok = code >= 0 ? true : fail("cannot write " + m_name, code);
    }
    m_headerWritten = false;
    if (!ok && error) *error = m_lastError;
    return ok;
}
