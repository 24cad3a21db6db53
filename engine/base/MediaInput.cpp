#include "engine/base/MediaInput.h"

#include "engine/base/Interrupt.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// While the file is being opened: the interrupt, the caller's abort and the read budget.
struct OpenWatch {
    const std::atomic<bool>* abort;
    AVFormatContext* format;
};

bool aborted(const std::atomic<bool>* abort) { return interruptRequested() || (abort && abort->load()); }

int whileOpening(void* opaque) {
    const auto* watch = static_cast<const OpenWatch*>(opaque);
    const AVIOContext* io = watch->format->pb;
    return aborted(watch->abort) || (io && io->bytes_read > kMediaOpenReadBytes) ? 1 : 0;
}

int whileReading(void* opaque) { return aborted(static_cast<const std::atomic<bool>*>(opaque)) ? 1 : 0; }

std::string errorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

}  // namespace

AVFormatContextPtr openMediaInput(const std::string& path, const std::atomic<bool>* abort, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return AVFormatContextPtr();
    };
    if (!FileUtils::isRegularFile(path)) return fail("not a regular file");
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return fail("out of memory");
    OpenWatch watch{abort, raw};
    raw->interrupt_callback.callback = whileOpening;
    raw->interrupt_callback.opaque = &watch;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set_int(&options, "probesize", kMediaProbeBytes, 0);
    av_dict_set_int(&options, "analyzeduration", kMediaProbeMicros, 0);
    // On failure avformat_open_input frees the context itself.
    int err = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) return fail(aborted(abort) ? "interrupted" : errorText(err));
    AVFormatContextPtr format(raw);
    err = avformat_find_stream_info(raw, nullptr);
    const bool overBudget = raw->pb && raw->pb->bytes_read > kMediaOpenReadBytes;
    if (err < 0 || overBudget || aborted(abort)) {
        return fail(aborted(abort) ? "interrupted"
                    : overBudget   ? "no stream found in the first " + std::to_string(kMediaOpenReadBytes >> 20) + " MB"
                                   : errorText(err));
    }
    raw->interrupt_callback.callback = whileReading;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(abort);
    return format;
}

}  // namespace engine
