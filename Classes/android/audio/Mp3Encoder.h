#pragma once

#include <lame/lame.h>

#include <memory>
#include <string>
#include <vector>

#include "android/audio/WavFile.h"

// Owns one LAME context and one output file: configured once, fed 16-bit PCM in
// blocks, flushed and closed at the end. Used by one thread at a time.
// Calling order: init once, any number of encode, flush, close.
class Mp3Encoder {
public:
    Mp3Encoder();
    virtual ~Mp3Encoder();

    // Returns lame_init_params' result (0 on success). An empty path (or one that
    // cannot be opened) encodes without writing anything.
    int init(int inSampleRate, int channels, int outSampleRate, int bitRateKbps, int quality, std::string path);
    // samplesPerChannel from each of left and right (one channel: right is ignored).
    // Returns the MP3 bytes produced, negative on a LAME error.
    int encode(short* left, short* right, int samplesPerChannel);
    // Two-channel interleaved input (L R L R ...), frames per channel.
    int encodeInterleaved(short* samples, int frames);
    int flush();
    // Writes LAME's info tag over the first frame (so decoders trim the encoder's delay and
    // padding) when the file can seek, then closes LAME and the file. Returns 0, or non-zero
    // when the close or any earlier write of the file failed.
    int close();
    // errno of the first open, write, seek or close of the file that failed; 0 when none did.
    int writeError() const { return m_nWriteError; }

    // LAME's worst case for a block: 1.25 x samples + 7200 bytes.
    static size_t mp3BufferBytes(int samplesPerChannel);

private:
    struct LameCloser {
        void operator()(lame_global_flags* flags) const { lame_close(flags); }
    };

    unsigned char* outputBuffer(int samplesPerChannel);
    void writeOut(int bytes);
    void writeInfoTag();
    void noteWriteError();

    FilePtr m_pFile;
    std::unique_ptr<lame_global_flags, LameCloser> m_pLame;
    std::vector<unsigned char> m_outBuffer;  // only grows, so steady blocks allocate nothing
    int m_nWriteError = 0;
};
