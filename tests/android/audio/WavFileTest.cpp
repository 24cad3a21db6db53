/*
 * Checks the WAV reader and writer against exact bytes. Small helpers assemble a RIFF file as a
 * string, and the reader gets it through a memory stream, so odd or broken headers need no file on
 * disk. Writer tests go the other way: they write a temporary file, finish or flush the writer,
 * and then inspect the raw bytes or read the samples back. The writer's header takes 56 bytes
 * because it includes a fact chunk, while sample data in a plain hand-built file starts at offset
 * 44.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AudioFixtures.h"
#include "android/audio/WavFile.h"
#include "support/TestSupport.h"

using audiotest::le16;
using audiotest::le32;
using testsupport::TempDir;

namespace {

std::string u32(uint32_t v) {
    // Puts the least significant byte first whatever the host's byte order: 44100, or 0xAC44,
    // becomes 44 AC 00 00.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string u16(uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }

// The length field counts the body alone. No pad byte follows an odd body, which the odd-length
// case in ChunkLayouts relies on.
std::string chunk(const std::string& id, const std::string& body) { return id + u32(body.size()) + body; }

std::string fmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
    // Block align and byte rate are derived, so the fields agree with each other: 2 channels of 16
    // bits at 44100 Hz give 4 bytes per frame and 176400 bytes per second.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
}

// The RIFF size covers what follows the size field, hence 4 for "WAVE" on top of the chunks.
std::string riff(const std::string& chunks) { return "RIFF" + u32(chunks.size() + 4) + "WAVE" + chunks; }

// A reader over bytes in memory, as the fuzz target reads them.
WavInFile readerOver(const std::string& bytes) {
    // The stream reads the string's own storage, so the string must outlive the reader; passing a
    // temporary would leave the reader on freed memory. The cast only satisfies fmemopen's
    // signature, as mode "rb" does not write.
    return WavInFile(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

}  // namespace

TEST(WavOutFile, HeaderFor44100MonoSixteenBit) {
    TempDir dir;
    const std::string path = dir.file("one_second.wav");
    {
        WavOutFile out(path.c_str(), 44100, 16, 1);
        ASSERT_TRUE(out.isOpen());
        // One second of mono 16-bit audio is 44100 samples of 2 bytes. The unsigned char write
        // takes a byte count, not a sample count.
        std::vector<unsigned char> data(88200, 0x11);
        out.write(data.data(), static_cast<int>(data.size()));
    }
    const std::string bytes = testsupport::readFile(path);
    // 56 header bytes plus 88200 data bytes make 88256; the RIFF size leaves out the first 8
    // bytes, giving 88248.
    ASSERT_EQ(bytes.size(), 88256u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 88248u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);
    EXPECT_EQ(le16(bytes, 22), 1u);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 88200u);
    EXPECT_EQ(le16(bytes, 32), 2u);
    EXPECT_EQ(le16(bytes, 34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "fact");
    EXPECT_EQ(le32(bytes, 40), 4u);
    // The fact chunk holds the sample count, 88200 / 2, and not the byte count.
    EXPECT_EQ(le32(bytes, 44), 44100u);
    EXPECT_EQ(bytes.substr(48, 4), "data");
    EXPECT_EQ(le32(bytes, 52), 88200u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[56]), 0x11);

    WavInFile in(path.c_str());
    EXPECT_TRUE(in.headersParsed());
    EXPECT_EQ(in.getNumSamples(), 44100u);
    EXPECT_EQ(in.getLengthMS(), 1000u);
    EXPECT_EQ(in.getBytesPerSample(), 2u);
}

TEST(WavOutFile, FreshWriterAlreadyHoldsAValidHeader) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    WavOutFile out(path.c_str(), 8000, 16, 2);
    // The writer is still open, so its header may sit in a stdio buffer; fflush(nullptr) flushes
    // all open output streams before the file is read.
    std::fflush(nullptr);
    const std::string bytes = testsupport::readFile(path);
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(le32(bytes, 52), 0u);
    EXPECT_EQ(le16(bytes, 32), 4u);
}

TEST(WavInFile, ChunkLayouts) {
    // -200 is stored as 65336 and must come back negative, so the cases also cover the sign.
    const std::string data = u16(100) + u16(static_cast<uint16_t>(-200));
    // Acceptance and delivered data are separate expectations, because a short fmt chunk parses
    // and yet yields no samples.
    struct Case {
        const char* name;
        std::string file;
        bool parsed;
        int dataBytes;  // delivered by a 16-bit read
    } cases[] = {
        {"plain", riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("data", data)), true, 4},
        {"LIST between fmt and data",
         riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("LIST", "INFOISFT\x04\0\0\0abcd") + chunk("data", data)),
         true, 4},
        {"18-byte fmt with extension size", riff(chunk("fmt ", fmtBody(1, 44100, 16) + u16(0)) + chunk("data", data)),
         true, 4},
        {"fact before data", riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("fact", u32(2)) + chunk("data", data)),
         true, 4},
        {"identifier with a brace", riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("{xx}", "ab") + chunk("data", data)),
         false, 0},
        {"no fmt chunk", riff(chunk("data", data)), false, 0},
        {"not RIFF", "RIFX" + riff("").substr(4), false, 0},
        {"truncated in the RIFF block", std::string("RIFF\0\0", 6), false, 0},
        {"chunk length past the end", riff(chunk("fmt ", fmtBody(1, 44100, 16)) + "JUNK" + u32(0xFFFFFFF0u) + "xx"),
         false, 0},
        {"fmt shorter than 16 bytes", riff(chunk("fmt ", u16(1) + u16(1) + u32(44100)) + chunk("data", data)), true, 0},
        {"odd-length chunk without pad byte",
         riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("odd ", "abc") + chunk("data", data)), true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavInFile in = readerOver(c.file);
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ(in.headersParsed(), c.parsed);
        short samples[8] = {};
        const int got = in.read(samples, 8);
        // The short fmt case passes these checks too, as its 8 bytes end right after the sample
        // rate.
        if (c.parsed) {
            EXPECT_EQ(in.getNumChannels(), 1);
            EXPECT_EQ(in.getSampleRate(), 44100u);
        }
        // The read asks for 8 samples but returns the number delivered: 4 data bytes are 2
        // samples.
        ASSERT_EQ(got, c.dataBytes / 2);
        if (got > 0) {
            EXPECT_EQ(samples[0], 100);
            EXPECT_EQ(samples[1], -200);
        }
        if (!c.parsed) {
            unsigned char bytes[8];
            EXPECT_EQ(in.read(bytes, 8), 0);
            EXPECT_TRUE(in.eof());  // an unparsed file reads as empty at once
        } else if (got > 0) {
            EXPECT_TRUE(in.eof());
        }
    }
}

TEST(WavInFile, ShortFmtLeavesMissingFieldsZero) {
    // These 8 fmt bytes hold the tag, a channel count of 0 and the rate. Byte rate, block align
    // and bit depth are absent, so lengths and times that depend on them must come out as 0
    // instead of dividing by zero.
    const std::string file = riff(chunk("fmt ", u16(1) + u16(0) + u32(44100)) + chunk("data", "abcd"));
    WavInFile in = readerOver(file);
    EXPECT_EQ(in.getNumChannels(), 0);
    EXPECT_EQ(in.getNumBits(), 0);
    EXPECT_EQ(in.getNumSamples(), 0u);  // zero block align
    EXPECT_EQ(in.getLengthMS(), 0u);
    EXPECT_EQ(in.getElapsedMS(), 0u);   // zero byte rate
    short samples[4];
    float floats[4];
    EXPECT_EQ(in.read(samples, 4), 0);
    EXPECT_EQ(in.read(floats, 4), 0);
}

TEST(WavInFile, LengthOfAHugeFileAtOneHertzSaturates) {
    // Rate, byte rate and block align are all 1 with 8-bit mono, so one byte is one sample lasting
    // one second. The data length claims 4294967280 bytes although only 64 follow.
    const std::string file = riff(chunk("fmt ", u16(1) + u16(1) + u32(1) + u32(1) + u16(1) + u16(8)) + "data" +
                                  u32(0xFFFFFFF0u) + std::string(64, '\x80'));
    WavInFile in = readerOver(file);
    EXPECT_EQ(in.getNumSamples(), 0xFFFFFFF0u);
    // 4294967280 seconds times 1000 does not fit in 32 bits, so the result stops at the largest
    // 32-bit value instead of wrapping.
    EXPECT_EQ(in.getLengthMS(), 4294967295u);
    short samples[64];
    EXPECT_EQ(in.read(samples, 64), 64);
    // Elapsed time follows the bytes read, not the header's claim: 64 bytes at 1 byte per second
    // are 64000 ms.
    EXPECT_EQ(in.getElapsedMS(), 64000u);
}

TEST(WavInFile, ShortReadAtTheEndOfData) {
    const std::string file = riff(chunk("fmt ", fmtBody(1, 44100, 16)) + chunk("data", std::string(100, '\x01')));
    WavInFile in = readerOver(file);
    std::vector<short> samples(1024);
    // 100 bytes hold 50 samples, so the request is cut short; the next read returns 0, not an
    // error.
    EXPECT_EQ(in.read(samples.data(), 1024), 50);
    EXPECT_EQ(in.read(samples.data(), 1024), 0);
    EXPECT_TRUE(in.eof());
}

TEST(WavInFile, EightBitConversions) {
    // The explicit length 3 keeps the string from ending at its zero byte. Eight-bit WAV samples
    // are unsigned with 128 as silence, so (b - 128) * 256 gives 0, -32768 and 32512.
    const std::string file =
        riff(chunk("fmt ", fmtBody(1, 8000, 8)) + chunk("data", std::string("\x80\x00\xff", 3)));
    {
        WavInFile in = readerOver(file);
        short samples[3];
        ASSERT_EQ(in.read(samples, 3), 3);
        EXPECT_EQ(samples[0], 0);
        EXPECT_EQ(samples[1], -32768);
        EXPECT_EQ(samples[2], 32512);
    }
    {
        WavInFile in = readerOver(file);
        float samples[3];
        ASSERT_EQ(in.read(samples, 3), 3);
        EXPECT_FLOAT_EQ(samples[0], 0.0f);
        EXPECT_FLOAT_EQ(samples[1], -1.0f);
    }
    TempDir dir;
    const std::string path = dir.file("eight.wav");
    {
        WavOutFile out(path.c_str(), 8000, 8, 1);
        // Going back, a short becomes v / 256 + 128: -32768 gives 0, and 32767 gives 127 + 128 =
        // 255.
        const short samples[] = {0, -32768, 32767, -255};
        out.write(samples, 4);
    }
    const std::string bytes = testsupport::readFile(path);
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[56]), 128);
    EXPECT_EQ(static_cast<unsigned char>(bytes[57]), 0);
    EXPECT_EQ(static_cast<unsigned char>(bytes[58]), 255);
    EXPECT_EQ(static_cast<unsigned char>(bytes[59]), 128);  // -255 / 256 truncates toward zero
}

TEST(WavFiles, FloatRoundTripPerWidth) {
    TempDir dir;
    // The last two values lie outside -1 to 1 and must be clamped, not wrapped. Six values in two
    // channels make the three frames checked below.
    const float values[] = {0.0f, 0.5f, -0.5f, -1.0f, 2.0f, -2.0f};
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("f" + std::to_string(bits) + ".wav");
        {
            WavOutFile out(path.c_str(), 48000, bits, 2);
            out.write(values, 6);
        }
        WavInFile in(path.c_str());
        ASSERT_EQ(in.getDataSizeInBytes(), 6u * bits / 8);
        EXPECT_EQ(in.getNumSamples(), 3u);
        float back[6];
        ASSERT_EQ(in.read(back, 6), 6);
        // One step of the stored width: 1/128 at 8 bits, 1/32768 at 16. At 24 and 32 bits the step
        // is finer than float arithmetic can be held to, so the floor of 1e-6 applies. The 1LL
        // keeps the shift by 31 from overflowing an int.
        const float step = std::max(1e-6f, 1.0f / static_cast<float>(1LL << (bits - 1)));
        EXPECT_NEAR(back[0], 0.0f, step);
        EXPECT_NEAR(back[1], 0.5f, step);
        EXPECT_NEAR(back[2], -0.5f, step);
        EXPECT_NEAR(back[3], -1.0f, step);
        // The largest positive code lies one step below 1.0, such as 127/128 at 8 bits, so the
        // tolerance is doubled here.
        EXPECT_NEAR(back[4], 1.0f, 2 * step);  // saturated
        EXPECT_NEAR(back[5], -1.0f, step);
    }
}

TEST(WavInFile, TwentyFourBitSignExtension) {
    // The little-endian triples are 0x800000, 0x7FFFFF and 0x400000. Without sign extension the
    // first would read as +1.0 instead of -1.0. Length 9 is given because the bytes include zeros.
    const std::string file = riff(chunk("fmt ", fmtBody(1, 48000, 24)) +
                                  chunk("data", std::string("\x00\x00\x80\xff\xff\x7f\x00\x00\x40", 9)));
    WavInFile in = readerOver(file);
    float samples[3];
    ASSERT_EQ(in.read(samples, 3), 3);
    EXPECT_FLOAT_EQ(samples[0], -1.0f);
    EXPECT_NEAR(samples[1], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(samples[2], 0.5f);
    short shorts[3];
    // Rewinding first makes sure that the 0 below comes from the sample width and not from having
    // reached the end.
    in.rewind();
    EXPECT_EQ(in.read(shorts, 3), 0);  // no 16-bit view of 24-bit data
}

TEST(WavInFile, RewindAfterTheEndRestartsTheData) {
    TempDir dir;
    const std::string path = dir.file("r.wav");
    audiotest::writeWav(path, {1, 2, 3});
    WavInFile in(path.c_str());
    short samples[8];
    ASSERT_EQ(in.read(samples, 8), 3);
    EXPECT_TRUE(in.eof());
    // Three samples last less than a millisecond, which rounds down to 0.
    EXPECT_EQ(in.getElapsedMS(), 0u);
    // Rewinding must clear the end state and return to the first sample, not to the header bytes;
    // the value 1 read below proves the position.
    in.rewind();
    EXPECT_FALSE(in.eof());
    ASSERT_EQ(in.read(samples, 8), 3);
    EXPECT_EQ(samples[0], 1);
    EXPECT_EQ(samples[2], 3);
}

TEST(WavFiles, OpenFailuresNameThePath) {
    // The static open functions return nullptr and fill in the error, whereas a constructor given
    // no stream still yields an object that carries its own errorText.
    std::string error;
    EXPECT_EQ(WavInFile::open("/nonexistent/a.wav", &error), nullptr);
    EXPECT_EQ(error, "Error : Unable to open file \"/nonexistent/a.wav\" for reading.");
    EXPECT_EQ(WavOutFile::open("/nonexistent/b.wav", 44100, 16, 1, &error), nullptr);
    EXPECT_EQ(error, "Error : Unable to open file \"/nonexistent/b.wav\" for writing.");
    // The cast selects the stream constructor, since a bare nullptr could also match a path.
    WavInFile noStream(static_cast<FILE*>(nullptr));
    EXPECT_FALSE(noStream.isOpen());
    EXPECT_EQ(noStream.errorText(), "Error : Unable to access input stream for reading");
    short samples[4];
    EXPECT_EQ(noStream.read(samples, 4), 0);
    WavOutFile noOut(static_cast<FILE*>(nullptr), 44100, 16, 1);
    EXPECT_EQ(noOut.errorText(), "Error : Unable to access output file stream.");
    // No expectation follows; the call only has to return without a stream to write to.
    noOut.write(samples, 4);
}

TEST(WavOutFile, WriteFailuresAreReportedByClose) {
    const std::string full = testsupport::fullDevice();
    if (full.empty()) GTEST_SKIP() << "/dev/full is not the full device here";
    WavOutFile writer(full.c_str(), 44100, 16, 1);
    // Opening a full device succeeds, as only writing data to it fails.
    ASSERT_TRUE(writer.isOpen());
    std::vector<short> samples(10000, 7);
    writer.write(samples.data(), static_cast<int>(samples.size()));
    // Close returns the errno value itself, and writeError still gives it afterwards.
    EXPECT_EQ(writer.close(), ENOSPC);
    EXPECT_EQ(writer.writeError(), ENOSPC);

    testsupport::TempDir dir;
    WavOutFile fine(dir.file("a.wav").c_str(), 44100, 16, 1);
    fine.write(samples.data(), 100);
    // The explicit close makes the size below final, although the writer object is still in scope.
    EXPECT_EQ(fine.close(), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.file("a.wav")), 56u + 200u);
}

TEST(WavInFile, ACutFileSaysHowMuchDataItReallyHolds) {
    testsupport::TempDir dir;
    const std::string path = dir.file("cut.wav");
    audiotest::writeWav(path, std::vector<short>(1000, 5));
    std::filesystem::resize_file(path, 56 + 600);  // the header still says 2000 data bytes
    WavInFile reader(path.c_str());
    // The two sizes differ on purpose: the first repeats the header's claim, the second is what
    // the file holds, 656 - 56 = 600 bytes. Reading follows the second and delivers 300 samples.
    EXPECT_EQ(reader.getDataSizeInBytes(), 2000u);
    EXPECT_EQ(reader.storedDataBytes(), 600);
    std::vector<short> buffer(2000);
    EXPECT_EQ(reader.read(buffer.data(), 2000), 300);
    EXPECT_TRUE(reader.eof());

    audiotest::writeWav(path, std::vector<short>(1000, 5));
    // On an uncut file the stored size equals the header's, 1000 samples of 2 bytes.
    EXPECT_EQ(WavInFile(path.c_str()).storedDataBytes(), 2000);
}

TEST(WavOutFile, Saturate) {
    // The arguments are the value, the lower bound and the upper bound; a value between the bounds
    // passes unchanged.
    EXPECT_EQ(WavOutFile::saturate(2.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(WavOutFile::saturate(-2.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(WavOutFile::saturate(0.25f, -1.0f, 1.0f), 0.25f);
}
