#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Uncompressed RIFF/WAVE reading and writing. Samples are delivered and taken as
// the file says; nothing here enforces the mixer's working format.

// The header fields in the arrangement the writer lays out (56 bytes on disk).
struct WavHeader {
    char riff[4];
    uint32_t riffLength;  // file length - 8
    char wave[4];
    char fmt[4];
    uint32_t formatLength;
    uint16_t formatTag;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    char fact[4];
    uint32_t factLength;
    uint32_t sampleFrames;
    char data[4];
    uint32_t dataLength;

    static constexpr int kSizeBytes = 56;
    void toBytes(unsigned char out[kSizeBytes]) const;
};

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

class WavFileBase {
public:
    virtual ~WavFileBase() = default;

    // Construction failure: the object exists but reads and writes nothing.
    bool isOpen() const { return m_bOpen; }
    const std::string& errorText() const { return m_strError; }

protected:
    // A scratch buffer of at least sizeBytes; it only grows.
    unsigned char* getConvBuffer(int sizeBytes);

    bool m_bOpen = false;
    std::string m_strError;

private:
    std::unique_ptr<unsigned char[]> m_pConvBuffer;
    int m_nConvBufferSize = 0;
};

class WavInFile : public WavFileBase {
public:
    explicit WavInFile(const char* path);
    // Takes ownership of the stream (closed by the destructor).
    explicit WavInFile(FILE* stream);

    // Opens a reader; null (with the reason in *error when given) when the file cannot be opened.
    static std::unique_ptr<WavInFile> open(const std::string& path, std::string* error = nullptr);

    int read(unsigned char* buffer, int maxBytes);
    int read(short* buffer, int maxSamples);
    int read(float* buffer, int maxSamples);
    bool eof() const;
    void rewind();

    int getNumChannels() const { return m_header.channels; }
    int getNumBits() const { return m_header.bitsPerSample; }
    unsigned getSampleRate() const { return m_header.sampleRate; }
    unsigned getDataSizeInBytes() const { return m_header.dataLength; }
    unsigned getBytesPerSample() const { return m_header.channels * m_header.bitsPerSample / 8u; }
    unsigned getNumSamples() const;
    unsigned getLengthMS() const;
    unsigned getElapsedMS() const;
    // A file whose headers do not parse reads as empty.
    bool headersParsed() const { return m_bHeadersParsed; }
    // Data bytes the file really holds after the data chunk's start, at most the chunk's length;
    // -1 when that cannot be known (not a regular file). Less than getDataSizeInBytes() for a cut file,
    // which reads to its real end.
    int64_t storedDataBytes() const;

    bool checkCharTags() const;
    bool readRIFFBlock();
    // 0 more blocks follow, 1 the data chunk was reached, -1 the parse failed.
    int readHeaderBlock();
    bool readWavHeaders();

private:
    void init();
    // Bytes that may still be read from the data chunk.
    uint32_t remainingDataBytes() const;
    bool skipBytes(uint32_t count);
    // Reads the first capacity bytes of a chunk (fields beyond its length stay 0) and skips the rest.
    bool readChunkStart(unsigned char* fields, uint32_t capacity, uint32_t chunkLength);

    FilePtr fptr;
    long m_nDataStart = -1;  // offset of the first data byte
    uint32_t m_nDataRead = 0;
    WavHeader m_header{};
    bool m_bHeadersParsed = false;
};

class WavOutFile : public WavFileBase {
public:
    WavOutFile(const char* path, int sampleRate, int bits, int channels);
    // Takes ownership of the stream (closed by the destructor).
    WavOutFile(FILE* stream, int sampleRate, int bits, int channels);
    // Completes the header and closes the file.
    ~WavOutFile() override;

    // Opens a writer; null (with the reason in *error when given) when the file cannot be created.
    static std::unique_ptr<WavOutFile> open(const std::string& path, int sampleRate, int bits, int channels,
                                            std::string* error = nullptr);

    void write(const unsigned char* buffer, int numBytes);
    void write(const short* buffer, int numSamples);
    void write(const float* buffer, int numSamples);

    void fillInHeader(unsigned sampleRate, unsigned bits, unsigned channels);
    void writeHeader();
    void finishHeader();
    // Completes the header and closes the file now (the destructor does it otherwise).
    // Returns 0, or the errno of the first write, seek or close that failed.
    int close();
    // errno of the first write, seek or close that failed; 0 while none has.
    int writeError() const { return m_nWriteError; }

    uint32_t bytesWritten() const { return m_nBytesWritten; }

    static float saturate(float value, float minValue, float maxValue);

private:
    void noteWriteError();

    FilePtr fptr;
    WavHeader m_header{};
    uint32_t m_nBytesWritten = 0;
    int m_nWriteError = 0;
    bool m_bHeaderWritten = false;
};
