// Decodes arbitrary bytes as a sound file (any container and codec FFmpeg reads) to the end,
// at an output rate picked by the first byte, with a seek part-way when the byte says so:
// streams that change layout, rate or format mid-way, lie about their size or end early
// must never read or write outside a buffer.
//   scripts/fuzz audio_decoder_fuzz 300
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/audio/AudioDecoder.h"
#include "engine/platform/AndroidLog.h"

namespace {

// Bounds the work per input: no more output than this is asked for.
constexpr int kMaxFrames = 1 << 16;

const std::string& inputPath() {
    static char made[] = "/tmp/audio_decoder_fuzz-XXXXXX";
    static const std::string path = [] {
        engine::setLogToStderr(false);
        av_log_set_level(AV_LOG_QUIET);
        const int fd = mkstemp(made);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { unlink(made); });
        return std::string(made);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    const std::string& path = inputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    static const int kRates[] = {44100, 48000, 22050, 8000};
    auto decoder = engine::AudioDecoder::open(path, kRates[data[0] % 4]);
    if (!decoder) return 0;
    const int channels = decoder->channels();
    if (channels < 1 || channels > 2) std::abort();
    std::vector<int16_t> block(size_t(1021) * channels);
    const bool seeks = data[0] & 0x10;
    int total = 0;
    while (total < kMaxFrames) {
        const int got = decoder->read(block.data(), 1021);
        if (got < 0 || got > 1021) std::abort();
        if (got == 0) break;
        total += got;
        if (seeks && total >= 4096 && total - got < 4096) decoder->seekMs(data[0] >> 5);
    }
    return 0;
}
