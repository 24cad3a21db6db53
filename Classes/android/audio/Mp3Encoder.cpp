/*
 * Turns blocks of 16-bit PCM into MP3 with LAME and appends the result to a file opened by init.
 * Both encode methods and flush take the same path: outputBuffer sizes the shared byte vector,
 * LAME fills it, and writeOut passes the bytes to the file. File trouble doesn't stop the
 * encoding; the first errno is kept for writeError(). close() writes the info tag first, because
 * that step needs both the LAME context and the open file.
 */
#include "android/audio/Mp3Encoder.h"

#include <cerrno>

#include "common/TavoLog.h"

Mp3Encoder::Mp3Encoder() { LOGD("constructor Mp3Encoder:%p", static_cast<void*>(this)); }

Mp3Encoder::~Mp3Encoder() { LOGD("~Mp3Encoder:%p", static_cast<void*>(this)); }

// A negative count is treated as zero, so the result is at least 7200. A block of 1152 samples
// gives 1152 * 5 / 4 + 7200 = 8640 bytes.
size_t Mp3Encoder::mp3BufferBytes(int samplesPerChannel) {
    return static_cast<size_t>(samplesPerChannel > 0 ? samplesPerChannel : 0) * 5 / 4 + 7200;
}

int Mp3Encoder::init(int inSampleRate, int channels, int outSampleRate, int bitRateKbps, int quality,
                     std::string path) {
    LOGI("Mp3Encoder::init");
    m_pLame.reset();
    m_nWriteError = 0;
    LOGI("Audio record %s", path.c_str());
    m_pFile.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "wb+"));
    if (!path.empty() && !m_pFile) {
        noteWriteError();
        LOGE("open %s failed", path.c_str());
    }
    m_pLame.reset(lame_init());
    if (!m_pLame) return -1;
    lame_set_in_samplerate(m_pLame.get(), inSampleRate);
    lame_set_num_channels(m_pLame.get(), channels);
    lame_set_out_samplerate(m_pLame.get(), outSampleRate);
    lame_set_brate(m_pLame.get(), bitRateKbps);
    lame_set_quality(m_pLame.get(), quality);
    // Has to come last: LAME checks the values set above and derives its internal settings from
    // them here.
    return lame_init_params(m_pLame.get());
}

unsigned char* Mp3Encoder::outputBuffer(int samplesPerChannel) {
    const size_t needed = mp3BufferBytes(samplesPerChannel);
    if (m_outBuffer.size() < needed) m_outBuffer.resize(needed);
    return m_outBuffer.data();
}

void Mp3Encoder::noteWriteError() {
    // Keeps the first failure only; EIO stands in when errno was left at zero.
    if (!m_nWriteError) m_nWriteError = errno ? errno : EIO;
}

void Mp3Encoder::writeOut(int bytes) {
    // Zero means LAME is still holding input back, and a negative value is its error code; neither
    // has bytes to write.
    if (bytes <= 0 || !m_pFile) return;
    // Cleared so that an errno left by an unrelated earlier call isn't recorded for a short write.
    errno = 0;
    if (std::fwrite(m_outBuffer.data(), 1, static_cast<size_t>(bytes), m_pFile.get()) != static_cast<size_t>(bytes))
        noteWriteError();
}

void Mp3Encoder::writeInfoTag() {
    if (!m_pLame || !m_pFile || m_nWriteError) return;
    // Asked with no buffer, LAME only reports the size the tag needs; zero means there is no tag
    // to write.
    const size_t tagBytes = lame_get_lametag_frame(m_pLame.get(), nullptr, 0);
    if (tagBytes == 0) return;
    std::vector<unsigned char> tag(tagBytes);
    if (lame_get_lametag_frame(m_pLame.get(), tag.data(), tag.size()) != tagBytes) return;
    // A pipe or device cannot go back to the first frame; its stream stays without the tag.
    if (std::fflush(m_pFile.get()) != 0) {
        // Flushing before the seek keeps a failed write of buffered audio, which is an error,
        // apart from a stream that can't seek, which isn't.
        noteWriteError();
        return;
    }
    if (std::fseek(m_pFile.get(), 0, SEEK_SET) != 0) return;
    errno = 0;
    if (std::fwrite(tag.data(), 1, tag.size(), m_pFile.get()) != tag.size()) noteWriteError();
}

int Mp3Encoder::encode(short* left, short* right, int samplesPerChannel) {
    if (!m_pLame) return -1;
    unsigned char* out = outputBuffer(samplesPerChannel);
    const int produced = lame_encode_buffer(m_pLame.get(), left, right, samplesPerChannel, out,
                                            static_cast<int>(m_outBuffer.size()));
    writeOut(produced);
    return produced;
}

int Mp3Encoder::encodeInterleaved(short* samples, int frames) {
    if (!m_pLame) return -1;
    unsigned char* out = outputBuffer(frames);
    const int produced = lame_encode_buffer_interleaved(m_pLame.get(), samples, frames, out,
                                                        static_cast<int>(m_outBuffer.size()));
    writeOut(produced);
    return produced;
}

int Mp3Encoder::flush() {
    LOGD("mp3Encode flush");
    if (!m_pLame) return -1;
    unsigned char* out = outputBuffer(0);
    const int produced = lame_encode_flush(m_pLame.get(), out, static_cast<int>(m_outBuffer.size()));
    writeOut(produced);
    return produced;
}

int Mp3Encoder::close() {
    writeInfoTag();
    m_pLame.reset();
    if (!m_pFile) return 0;
    errno = 0;
    // Released first so that the smart pointer doesn't close the file again and fclose's result
    // can be checked; buffered data may fail to reach the disk only here.
    if (std::fclose(m_pFile.release()) != 0) noteWriteError();
    return m_nWriteError ? -1 : 0;
}
