/*
 * Opens media for FFmpeg with a bound on what an open may read, and tests whether a file's first
 * picture decodes. openMediaInput() serves local files through its own read and seek callbacks and
 * leaves URLs to FFmpeg. The callbacks share a MediaSource, owned by a unique_ptr until the input
 * is open and by the context's opaque field afterwards, where the deleter finds it. The byte
 * budget ends once stream info is found; abort requests count for the context's whole life.
 */
#include "engine/base/MediaInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/Interrupt.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

constexpr int kReadBufferBytes = 32768;

// Lives as long as the context (its `opaque`): the file, the caller's abort flag, the budget.
struct MediaSource {
    int fd = -1;  // -1 for a URL
    const std::atomic<bool>* abort = nullptr;
    std::atomic<bool> opening{true};
    long long bytesRead = 0;

    ~MediaSource() {
        if (fd >= 0) ::close(fd);
    }
    bool aborted() const { return interruptRequested() || (abort && abort->load()); }
    // The total is tested before a read, not after: the read that crosses the limit still delivers
    // its bytes, and the next one is refused.
    bool overBudget() const { return opening.load() && bytesRead > kMediaOpenReadBytes; }
};

// FFmpeg polls this while it waits on blocking work; 1 makes it give up.
int interruptCallback(void* opaque) {
    const auto* source = static_cast<const MediaSource*>(opaque);
    return source->aborted() || source->overBudget() ? 1 : 0;
}

int readSource(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<MediaSource*>(opaque);
    if (source->aborted() || source->overBudget()) return AVERROR_EXIT;
    ssize_t n;
    // A signal arriving before any byte makes read() fail with EINTR, which says nothing about the
    // file, so the read is repeated.
    do {
        n = ::read(source->fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    // read() reports the end as 0, but FFmpeg expects a read callback to return AVERROR_EOF there.
    if (n == 0) return AVERROR_EOF;
    source->bytesRead += n;
    return static_cast<int>(n);
}

int64_t seekSource(void* opaque, int64_t offset, int whence) {
    const auto* source = static_cast<const MediaSource*>(opaque);
    // A question about the file's size, not a move: the read position stays where it is.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(source->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    // FFmpeg may add AVSEEK_FORCE to whence; lseek() doesn't know that bit, so it is masked off.
    const off_t at = ::lseek(source->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// A file named inside the media (a reference, a playlist entry) is not a source the document
// named and was checked: it is never opened.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

bool isUrl(const std::string& name) {
    const size_t scheme = name.find("://");
    return scheme != std::string::npos && scheme > 0 && name.compare(0, 7, "file://") != 0;
}

std::string errorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

// Opens a local regular file without waiting on what the name turns out to be.
int openRegular(const std::string& path, std::string* error) {
    const int fd = FileUtils::openRegularFileDescriptor(path);
    if (fd < 0 && error) *error = errno == EINVAL ? "not a regular file" : errorText(AVERROR(errno));
    return fd;
}

void freeReader(AVIOContext* io) {
    if (!io) return;
    // Freed through the context, since FFmpeg may have replaced the buffer first given to it;
    // avio_context_free() leaves the buffer to its owner.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

}  // namespace

void MediaInputDeleter::operator()(AVFormatContext* context) const {
    auto* source = static_cast<MediaSource*>(context->opaque);
    // Picked up before the close, which frees the context but leaves custom I/O to the caller. The
    // source is deleted last because the reader's callbacks point at it.
    AVIOContext* reader = (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    avformat_close_input(&context);
    freeReader(reader);
    delete source;
}

MediaInputPtr openMediaInput(const std::string& path, const std::atomic<bool>* abort, std::string* error,
                             bool allowUrls) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return MediaInputPtr();
    };
    auto source = std::make_unique<MediaSource>();
    source->abort = abort;
    const bool url = allowUrls && isUrl(path);
    AVIOContext* reader = nullptr;
    if (!url) {
        source->fd = openRegular(path, error);
        // openRegular() has already filled in the error, so fail() is not used here.
        if (source->fd < 0) return MediaInputPtr();
        // Must come from av_malloc(), because FFmpeg may free or reallocate the buffer itself.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
        reader = buffer ? avio_alloc_context(buffer, kReadBufferBytes, 0, source.get(), readSource, nullptr, seekSource)
                        : nullptr;
        if (!reader) {
            // No reader took the buffer over, so it is freed directly; av_free() accepts the null
            // of a failed allocation.
            av_free(buffer);
            return fail("out of memory");
        }
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        freeReader(reader);
        return fail("out of memory");
    }
    // Set before the open, which can itself block and has to be stoppable.
    raw->interrupt_callback.callback = interruptCallback;
    raw->interrupt_callback.opaque = source.get();
    if (reader) {
        raw->pb = reader;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->io_open = refuseNestedOpen;
    }
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "probesize", kMediaProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kMediaProbeMicros, 0);
    // The name still tells the demuxer what the file is (its extension); on failure
    // avformat_open_input frees the context, but not a reader of ours.
    int err = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) {
        freeReader(reader);
        // An abort surfaces as an ordinary error code, so the flag is asked first to name the real
        // cause. The unique_ptr still owns the source here and frees it on return.
        return fail(source->aborted() ? "interrupted" : errorText(err));
    }
    raw->opaque = source.get();
    MediaSource* watched = source.release();  // the context owns it from here
    MediaInputPtr format(raw);
    err = avformat_find_stream_info(raw, nullptr);
    // Probing can return success with what it had gathered when reads were refused, so budget and
    // abort are tested besides err.
    if (err < 0 || watched->overBudget() || watched->aborted()) {
        // The message is built before the return destroys format, and with it the source that
        // watched points to.
        return fail(watched->aborted()      ? "interrupted"
                    : watched->overBudget() ? "no stream found in the first " +
                                                  std::to_string(kMediaOpenReadBytes >> 20) + " MB"
                                            : errorText(err));
    }
    // Lifts the budget: playback may read any amount from here, and only an abort stops it.
    watched->opening.store(false);
    return format;
}

}  // namespace engine

namespace engine {

// Feeds the chosen stream's packets to a decoder until one picture comes out. With no abort flag
// passed to the open, only the process-wide interrupt can stop its reads.
bool firstVideoPictureDecodes(const std::string& path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    MediaInputPtr format = openMediaInput(path, nullptr, error);
    if (!format) return false;
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return fail("no video stream");
    AVCodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[index]->codecpar) < 0) return fail("out of memory");
    // Frame threading holds pictures back by about one packet per extra thread, which would use up
    // part of the packets tried.
    codec->thread_count = 1;
    int err = avcodec_open2(codec.get(), decoder, nullptr);
    if (err < 0) return fail(errorText(err));
    AVPacketPtr packet(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    if (!packet || !frame) return fail("out of memory");
    // A clip whose first picture does not come within this many of its packets shows nothing.
    constexpr int kPacketsTried = 64;
    bool ended = false;
    // Only packets of the chosen stream count towards the limit; audio packets in between are read
    // and dropped.
    for (int read = 0; read < kPacketsTried && !ended;) {
        err = av_read_frame(format.get(), packet.get());
        if (err < 0) {
            ended = true;
            // A null packet starts draining, so a picture the decoder held back for reordering can
            // still come out in the receive below before the loop ends.
            avcodec_send_packet(codec.get(), nullptr);
        } else if (packet->stream_index == index) {
            ++read;
            // The result is not checked: a packet the decoder rejects doesn't settle the matter,
            // as a later one may still give a picture.
            avcodec_send_packet(codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(codec.get(), frame.get()) == 0) return true;
    }
    return fail(ended ? "no picture decodes (the file is damaged or cut short)" : "no picture decodes in its first packets");
}

}  // namespace engine
