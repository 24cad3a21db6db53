/*
 * Reads and writes RIFF/WAVE files, converting between the stored sample width and bytes, shorts
 * or floats. WavInFile walks the chunks until it reaches the data, which leaves the stream at the
 * first sample, and then counts the bytes it reads against the length in the header. WavOutFile
 * writes a provisional header first, appends samples while counting their bytes, and goes back in
 * close() to fill in the lengths. The short and float versions of read and write hand over to the
 * byte versions, which keep those counts. Header fields are assembled byte by byte, so they don't
 * depend on the host's byte order.
 */
#include "android/audio/WavFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

void putU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Lowest byte first: 44100 is 0xAC44 and is stored as 44 AC 00 00.
void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t getU32(const unsigned char* p) {
    // The top byte is widened to unsigned before the shift; as an int, a value of 128 or more
    // would be shifted into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t getU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool tagIs(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

std::string openError(const char* path, const char* mode) {
    return std::string("Error : Unable to open file \"") + (path ? path : "") + "\" for " + mode + ".";
}

}  // namespace

// Lays the header out at fixed offsets: RIFF at 0, the format chunk at 12, the fact chunk at 36
// and the data chunk at 48, with the samples starting at 56. finishHeader's 48 depends on this
// layout.
void WavHeader::toBytes(unsigned char out[kSizeBytes]) const {
    std::memcpy(out + 0, riff, 4);
    putU32(out + 4, riffLength);
    std::memcpy(out + 8, wave, 4);
    std::memcpy(out + 12, fmt, 4);
    putU32(out + 16, formatLength);
    putU16(out + 20, formatTag);
    putU16(out + 22, channels);
    putU32(out + 24, sampleRate);
    putU32(out + 28, byteRate);
    putU16(out + 32, blockAlign);
    putU16(out + 34, bitsPerSample);
    std::memcpy(out + 36, fact, 4);
    putU32(out + 40, factLength);
    putU32(out + 44, sampleFrames);
    std::memcpy(out + 48, data, 4);
    putU32(out + 52, dataLength);
}

// The buffer only grows, and growing discards the old contents, so callers fetch it before filling
// it and don't keep the pointer across calls.
unsigned char* WavFileBase::getConvBuffer(int sizeBytes) {
    if (m_nConvBufferSize < sizeBytes) {
        // Rounds down to a multiple of 8 after adding 15, which leaves at least 8 spare bytes: 100
        // becomes 115, then 112. The addition must not overflow an int, which is why the float
        // conversions stop at INT32_MAX - 16.
        m_nConvBufferSize = (sizeBytes + 15) & -8;
        m_pConvBuffer.reset(new unsigned char[m_nConvBufferSize]);
    }
    return m_pConvBuffer.get();
}

// ---- reading ----

WavInFile::WavInFile(const char* path) {
    fptr.reset(path ? std::fopen(path, "rb") : nullptr);
    if (!fptr) {
        m_strError = openError(path, "reading");
        return;
    }
    init();
}

WavInFile::WavInFile(FILE* stream) : fptr(stream) {
    if (!fptr) {
        m_strError = "Error : Unable to access input stream for reading";
        return;
    }
    init();
}

std::unique_ptr<WavInFile> WavInFile::open(const std::string& path, std::string* error) {
    auto reader = std::make_unique<WavInFile>(path.c_str());
    if (reader->isOpen()) return reader;
    if (error) *error = reader->errorText();
    return nullptr;
}

void WavInFile::init() {
    // Open only means that there is a stream; whether it holds a usable WAV is told by
    // m_bHeadersParsed, and reads return 0 if it doesn't.
    m_bOpen = true;
    m_bHeadersParsed = readWavHeaders();
    // The parser stops right after the data chunk's length, so the current position is the first
    // sample byte. ftell gives -1 on a stream without positions, which storedDataBytes treats as
    // unknown.
    m_nDataStart = m_bHeadersParsed ? std::ftell(fptr.get()) : -1;
    m_nDataRead = 0;
}

// Tells how much of the promised data is really in the file, or -1 when that can't be known, as
// for a pipe. A file of 1056 bytes whose data starts at 56 and whose header claims 4000 yields
// 1000.
int64_t WavInFile::storedDataBytes() const {
    struct stat info {};
    if (!fptr || m_nDataStart < 0 || fstat(fileno(fptr.get()), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    const int64_t stored = std::max<int64_t>(0, static_cast<int64_t>(info.st_size) - m_nDataStart);
    return std::min<int64_t>(stored, m_header.dataLength);
}

bool WavInFile::readRIFFBlock() {
    unsigned char block[12];
    if (std::fread(block, 1, sizeof block, fptr.get()) != sizeof block) return false;
    // Bytes 4 to 7 hold the length, which is stored but not compared with the real file size.
    if (std::memcmp(block, "RIFF", 4) != 0 || std::memcmp(block + 8, "WAVE", 4) != 0) return false;
    std::memcpy(m_header.riff, block, 4);
    m_header.riffLength = getU32(block + 4);
    std::memcpy(m_header.wave, block + 8, 4);
    return true;
}

// Reads the bytes away instead of seeking, so it works on pipes too and notices a chunk that runs
// past the end of the file, which a seek would let through.
bool WavInFile::skipBytes(uint32_t count) {
    unsigned char scratch[4096];
    while (count > 0) {
        const size_t step = std::min<uint32_t>(count, sizeof scratch);
        if (std::fread(scratch, 1, step, fptr.get()) != step) return false;
        count -= static_cast<uint32_t>(step);
    }
    return true;
}

// Fills the fixed part of a chunk whatever its length: a shorter chunk leaves the missing fields
// zero, and the excess of a longer one is skipped. A format chunk of 18 bytes gives its first 16
// and drops 2.
bool WavInFile::readChunkStart(unsigned char* fields, uint32_t capacity, uint32_t chunkLength) {
    std::memset(fields, 0, capacity);
    const uint32_t used = std::min(chunkLength, capacity);
    return std::fread(fields, 1, used, fptr.get()) == used && skipBytes(chunkLength - used);
}

// Handles one chunk and returns 0 to go on with the next, 1 when the data chunk has been reached,
// and -1 on a short read or a bad tag.
int WavInFile::readHeaderBlock() {
    char tag[4];
    if (std::fread(tag, 1, 4, fptr.get()) != 4) return -1;
    for (char c : tag) {
        const auto u = static_cast<unsigned char>(c);
        // Accepts tag characters from space to 'z'; anything else suggests that the stream is no
        // longer at a chunk boundary.
        if (u < 32 || u > 122) return -1;
    }
    unsigned char lengthBytes[4];
    if (std::fread(lengthBytes, 1, 4, fptr.get()) != 4) return -1;
    const uint32_t length = getU32(lengthBytes);

    if (tagIs(tag, "fmt ")) {
        std::memcpy(m_header.fmt, tag, 4);
        m_header.formatLength = length;
        unsigned char fields[16];
        if (!readChunkStart(fields, sizeof fields, length)) return -1;
        m_header.formatTag = getU16(fields + 0);
        m_header.channels = getU16(fields + 2);
        m_header.sampleRate = getU32(fields + 4);
        m_header.byteRate = getU32(fields + 8);
        m_header.blockAlign = getU16(fields + 12);
        m_header.bitsPerSample = getU16(fields + 14);
        return 0;
    }
    if (tagIs(tag, "fact")) {
        std::memcpy(m_header.fact, tag, 4);
        m_header.factLength = length;
        unsigned char frames[4];
        if (!readChunkStart(frames, sizeof frames, length)) return -1;
        m_header.sampleFrames = getU32(frames);
        return 0;
    }
    if (tagIs(tag, "data")) {
        std::memcpy(m_header.data, tag, 4);
        m_header.dataLength = length;
        // Returns without touching the contents, so the next read gets the first sample.
        return 1;
    }
    // Chunks of other kinds are passed over; failing to skip one in full ends the parse.
    return skipBytes(length) ? 0 : -1;
}

// Needed because parsing stops at the data chunk: a format chunk placed after the data isn't read,
// and without a format the samples can't be interpreted.
bool WavInFile::checkCharTags() const { return tagIs(m_header.fmt, "fmt ") && tagIs(m_header.data, "data"); }

bool WavInFile::readWavHeaders() {
    // Starts afresh so that a second parse from rewind() doesn't inherit tags or fields from the
    // first.
    m_header = WavHeader{};
    if (!readRIFFBlock()) return false;
    int result;
    while ((result = readHeaderBlock()) == 0) {
    }
    return result == 1 && checkCharTags();
}

uint32_t WavInFile::remainingDataBytes() const {
    if (!m_bHeadersParsed) return 0;
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // count.
    return m_header.dataLength > m_nDataRead ? m_header.dataLength - m_nDataRead : 0;
}

int WavInFile::read(unsigned char* buffer, int maxBytes) {
    if (!fptr || maxBytes <= 0) return 0;
    // Capped by the data length so that chunks following the samples aren't returned as audio.
    // With unparsed headers the cap is 0.
    const size_t wanted = std::min<uint32_t>(static_cast<uint32_t>(maxBytes), remainingDataBytes());
    const size_t got = std::fread(buffer, 1, wanted, fptr.get());
    // Counts what really arrived, so a truncated file doesn't advance the position past its end.
    m_nDataRead += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

int WavInFile::read(short* buffer, int maxSamples) {
    if (!fptr || maxSamples <= 0) return 0;
    if (m_header.bitsPerSample == 8) {
        const int wanted = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(maxSamples), remainingDataBytes()));
        unsigned char* bytes = getConvBuffer(wanted);
        const int got = read(bytes, wanted);
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        for (int i = 0; i < got; ++i) buffer[i] = static_cast<short>(bytes[i] * 256 - 32768);
        return got;
    }
    if (m_header.bitsPerSample == 16) {
        // The cap is kept even so that a huge request doesn't end in the middle of a sample.
        const int maxBytes = static_cast<int>(std::min<int64_t>(int64_t{maxSamples} * 2, INT32_MAX & ~1));
        return read(reinterpret_cast<unsigned char*>(buffer), maxBytes) / 2;
    }
    return 0;
}

int WavInFile::read(float* buffer, int maxSamples) {
    // Widths of 1 to 4 bytes are handled; fewer than 8 bits gives 0 and is refused below, which
    // also keeps the later division valid.
    const int bytesPerSample = m_header.bitsPerSample / 8;
    if (!fptr || maxSamples <= 0 || bytesPerSample < 1 || bytesPerSample > 4) return 0;
    // Limiting the request to the remaining data first keeps a large maxSamples from allocating a
    // conversion buffer the file can't fill. The product is 64-bit because four bytes per sample
    // can exceed an int.
    const int64_t wanted = std::min<int64_t>(int64_t{maxSamples} * bytesPerSample, remainingDataBytes());
    const int maxBytes = static_cast<int>(std::min<int64_t>(wanted, INT32_MAX - 16));
    unsigned char* bytes = getConvBuffer(maxBytes);
    const int count = read(bytes, maxBytes) / bytesPerSample;
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = bytes + i * bytesPerSample;
        switch (bytesPerSample) {
            // Centres the unsigned byte: 0 gives -1.0, 128 gives 0.0 and 255 gives about 0.992.
            case 1: buffer[i] = p[0] / 128.0f - 1.0f; break;
            case 2: buffer[i] = static_cast<int16_t>(getU16(p)) / 32768.0f; break;
            case 3: {
                int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                // Extends the 24-bit sign by hand: 0xFFFFFF is 16777215, and subtracting 16777216
                // gives -1.
                if (v & 0x800000) v -= 0x1000000;
                buffer[i] = static_cast<float>(v / 8388608.0);
                break;
            }
            default: buffer[i] = static_cast<float>(static_cast<int32_t>(getU32(p)) / 2147483648.0); break;
        }
    }
    return count;
}

bool WavInFile::eof() const {
    if (!fptr || !m_bHeadersParsed) return true;
    // The second test is for truncated files, where the count can't reach the header's length; it
    // turns true only after a read has hit the end.
    return m_nDataRead == m_header.dataLength || std::feof(fptr.get());
}

void WavInFile::rewind() {
    if (!fptr) return;
    std::fseek(fptr.get(), 0, SEEK_SET);
    std::clearerr(fptr.get());
    // Parsing again is what moves the stream from the start of the file to the first sample; the
    // seek alone would leave it at the RIFF tag.
    m_bHeadersParsed = readWavHeaders();
    m_nDataRead = 0;
}

unsigned WavInFile::getNumSamples() const {
    if (m_header.blockAlign == 0) return 0;
    // Counts frames, not single values: 176400 bytes with a block of 4 are 44100. Formats above 1
    // (PCM) take the fact chunk's count, as their byte size needn't translate into frames this
    // way.
    if (m_header.formatTag <= 1) return m_header.dataLength / m_header.blockAlign;
    return m_header.sampleFrames;
}

// A header's rates can make a length no unsigned can hold; such a length saturates.
static unsigned saturatedMs(double ms) { return ms >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(ms); }

unsigned WavInFile::getLengthMS() const {
    if (m_header.sampleRate == 0) return 0;
    // Adding 0.5 rounds to the nearest millisecond: 1000 frames at 44100 Hz are 22.68 and give 23.
    // The product is a double, since 32 bits would overflow on long files.
    return saturatedMs(getNumSamples() * 1000.0 / m_header.sampleRate + 0.5);
}

unsigned WavInFile::getElapsedMS() const {
    if (m_header.byteRate == 0) return 0;
    // Cut down rather than rounded, unlike the total length: 1000 bytes at 176400 per second are
    // 5.67 and give 5.
    return saturatedMs(m_nDataRead * 1000.0 / m_header.byteRate);
}

// ---- writing ----

WavOutFile::WavOutFile(const char* path, int sampleRate, int bits, int channels) {
    fptr.reset(path ? std::fopen(path, "wb") : nullptr);
    if (!fptr) {
        m_strError = openError(path, "writing");
        return;
    }
    // Set before the header goes out, so a failed header write leaves the writer open and shows up
    // in close()'s result.
    m_bOpen = true;
    fillInHeader(sampleRate, bits, channels);
    writeHeader();
}

// Takes over the stream: close() and the destructor call fclose on it, so the caller must not.
WavOutFile::WavOutFile(FILE* stream, int sampleRate, int bits, int channels) : fptr(stream) {
    if (!fptr) {
        m_strError = "Error : Unable to access output file stream.";
        return;
    }
    m_bOpen = true;
    fillInHeader(sampleRate, bits, channels);
    writeHeader();
}

// Completes the header even if the caller didn't call close(), but the error code is lost here; a
// caller who needs it calls close() first.
WavOutFile::~WavOutFile() { close(); }

void WavOutFile::noteWriteError() {
    if (!m_nWriteError) m_nWriteError = errno ? errno : EIO;
}

int WavOutFile::close() {
    // A repeated call, such as the destructor's after an explicit close(), does no work and
    // returns the same result.
    if (!fptr) return m_nWriteError;
    // Has to precede fclose, as it seeks back and rewrites the header through the open stream.
    finishHeader();
    errno = 0;
    if (std::fclose(fptr.release()) != 0) noteWriteError();
    return m_nWriteError;
}

std::unique_ptr<WavOutFile> WavOutFile::open(const std::string& path, int sampleRate, int bits, int channels,
                                             std::string* error) {
    auto writer = std::make_unique<WavOutFile>(path.c_str(), sampleRate, bits, channels);
    if (writer->isOpen()) return writer;
    if (error) *error = writer->errorText();
    return nullptr;
}

void WavOutFile::fillInHeader(unsigned sampleRate, unsigned bits, unsigned channels) {
    m_header = WavHeader{};
    std::memcpy(m_header.riff, "RIFF", 4);
    std::memcpy(m_header.wave, "WAVE", 4);
    std::memcpy(m_header.fmt, "fmt ", 4);
    m_header.formatLength = 16;
    m_header.formatTag = 1;
    m_header.channels = static_cast<uint16_t>(channels);
    m_header.sampleRate = sampleRate;
    m_header.bitsPerSample = static_cast<uint16_t>(bits);
    // 16 bits in stereo make 16 * 2 / 8 = 4 bytes per frame, and at 44100 Hz the byte rate becomes
    // 176400.
    m_header.blockAlign = static_cast<uint16_t>(bits * channels / 8);
    m_header.byteRate = m_header.blockAlign * sampleRate;
    std::memcpy(m_header.fact, "fact", 4);
    m_header.factLength = 4;
    std::memcpy(m_header.data, "data", 4);
}

void WavOutFile::writeHeader() {
    if (!fptr) return;
    unsigned char bytes[WavHeader::kSizeBytes];
    m_header.toBytes(bytes);
    // A pipe or device cannot go back: its header stays the first one, with zero lengths.
    if (std::fseek(fptr.get(), 0, SEEK_SET) != 0 && m_bHeaderWritten) return;
    // The first header is written even when the seek fails, since a fresh pipe is already at its
    // start; later calls need a seek that worked, or the header would land after the samples.
    m_bHeaderWritten = true;
    errno = 0;
    if (std::fwrite(bytes, 1, sizeof bytes, fptr.get()) != sizeof bytes) noteWriteError();
    // Goes back to the end so that samples are appended after whatever the file already holds.
    std::fseek(fptr.get(), 0, SEEK_END);
}

void WavOutFile::finishHeader() {
    // The RIFF length leaves out its own tag and length field, so it is the 56 header bytes minus
    // 8, plus the data. For 1000 bytes of 16-bit stereo this gives 1048, with a data length of
    // 1000 and 250 frames.
    m_header.riffLength = m_nBytesWritten + 48;
    m_header.dataLength = m_nBytesWritten;
    m_header.sampleFrames = m_header.blockAlign ? m_nBytesWritten / m_header.blockAlign : 0;
    writeHeader();
}

float WavOutFile::saturate(float value, float minValue, float maxValue) {
    if (value > maxValue) return maxValue;
    if (value < minValue) return minValue;
    return value;
}

void WavOutFile::write(const unsigned char* buffer, int numBytes) {
    if (!fptr || numBytes <= 0) return;
    errno = 0;
    if (std::fwrite(buffer, 1, static_cast<size_t>(numBytes), fptr.get()) != static_cast<size_t>(numBytes))
        noteWriteError();
    // This total is the sole source of the lengths finishHeader stores, so sample data must go out
    // through this method.
    m_nBytesWritten += static_cast<uint32_t>(numBytes);
}

void WavOutFile::write(const short* buffer, int numSamples) {
    if (numSamples <= 0) return;
    if (m_header.bitsPerSample == 8) {
        unsigned char* bytes = getConvBuffer(numSamples);
        // Reverses the 8-bit reading: -32768 becomes 0, 0 becomes 128 and 32767 becomes 127 + 128
        // = 255.
        for (int i = 0; i < numSamples; ++i) bytes[i] = static_cast<unsigned char>(buffer[i] / 256 + 128);
        write(bytes, numSamples);
    } else if (m_header.bitsPerSample == 16) {
        write(reinterpret_cast<const unsigned char*>(buffer),
              static_cast<int>(std::min<int64_t>(int64_t{numSamples} * 2, INT32_MAX & ~1)));
    }
}

void WavOutFile::write(const float* buffer, int numSamples) {
    const int bytesPerSample = m_header.bitsPerSample / 8;
    if (numSamples <= 0 || bytesPerSample < 1 || bytesPerSample > 4) return;
    // Keeps the byte count, and getConvBuffer's rounding on top of it, within an int. At 4 bytes
    // per sample the limit is 536870907 samples.
    if (int64_t{numSamples} * bytesPerSample > INT32_MAX - 16) numSamples = (INT32_MAX - 16) / bytesPerSample;
    unsigned char* bytes = getConvBuffer(numSamples * bytesPerSample);
    for (int i = 0; i < numSamples; ++i) {
        unsigned char* p = bytes + i * bytesPerSample;
        // NaN passes through saturate unchanged because both comparisons are false, and casting it
        // to an integer is undefined, so it is written as silence.
        const float x = std::isnan(buffer[i]) ? 0.0f : buffer[i];
        switch (bytesPerSample) {
            // Shifts to unsigned with silence at 128; 1.0 would give 256 and is held at 255.
            case 1: p[0] = static_cast<unsigned char>(saturate(x * 128.0f + 128.0f, 0.0f, 255.0f)); break;
            // 1.0 scales to 32768, one more than an int16_t holds, and is limited to 32767; -1.0
            // fits exactly. The cast drops the fraction.
            case 2: putU16(p, static_cast<uint16_t>(static_cast<int16_t>(saturate(x * 32768.0f, -32768.0f, 32767.0f)))); break;
            case 3: {
                // A float holds 8388607 exactly, so unlike the 32-bit case this limit needs no
                // double.
                const auto v = static_cast<int32_t>(saturate(x * 8388608.0f, -8388608.0f, 8388607.0f));
                p[0] = static_cast<unsigned char>(v);
                p[1] = static_cast<unsigned char>(v >> 8);
                p[2] = static_cast<unsigned char>(v >> 16);
                break;
            }
            default: {
                // In double: 2147483647 has no exact float, and a float that rounds up past it would overflow.
                const double scaled = std::min(std::max(double{x} * 2147483648.0, -2147483648.0), 2147483647.0);
                putU32(p, static_cast<uint32_t>(static_cast<int32_t>(scaled)));
                break;
            }
        }
    }
    write(bytes, numSamples * bytesPerSample);
}
