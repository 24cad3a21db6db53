/*
 * Makes media files with known content for tests and provides the means to check what a player
 * made of them. Each picture carries its number as black and white blocks in the top row and
 * palette colours below, so a reader can tell which picture it got and whether its colours are
 * right. makeClip draws such pictures and passes them through an encoder into a container. The
 * checking side reads the number back, decodes a reference through FFmpeg, and compares block
 * centres with both the reference and the drawn colours.
 */
#include "support/ClipFixture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include "engine/base/FfmpegPtr.h"
#include "support/TestSupport.h"

namespace clipfixture {
namespace {

// A palette of saturated and mid colours, so matrix, range and chroma-layout
// mistakes all show. Blocks of 16 x 16 pixels keep chroma flat inside each block.
const Rgb kPalette[] = {{200, 40, 40}, {40, 180, 60}, {50, 60, 210}, {220, 200, 40},
                        {40, 190, 200}, {190, 50, 180}, {128, 128, 128}, {240, 240, 240}};

// BT.601 conversion. Full range uses 0 to 255, while limited range squeezes luma into 16 to 235
// and chroma into 16 to 240. Adding 0.5 before the cast rounds to the nearest value. In limited
// range {200, 40, 40} has a luma of 87.84 and becomes 91, 104, 198.
void rgbToYuv(const Rgb& c, bool fullRange, int& y, int& u, int& v) {
    const double yf = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const double uf = (c.b - yf) / 1.772;
    const double vf = (c.r - yf) / 1.402;
    if (fullRange) {
        y = static_cast<int>(yf + 0.5);
        u = static_cast<int>(128 + uf + 0.5);
        v = static_cast<int>(128 + vf + 0.5);
    } else {
        y = static_cast<int>(16 + yf * 219 / 255 + 0.5);
        u = static_cast<int>(128 + uf * 224 / 255 + 0.5);
        v = static_cast<int>(128 + vf * 224 / 255 + 0.5);
    }
}

// Draws picture `number` into a YUV picture of any planar or semi-planar 8-bit layout
// by writing each pixel's samples through the format's descriptor.
void drawPicture(AVFrame* frame, int number, bool fullRange) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    for (int py = 0; py < frame->height; ++py) {
        for (int px = 0; px < frame->width; ++px) {
            Rgb colour;
            if (py < kBlock) {
                const int bit = px / kBlock;
                // The lowest bit is leftmost, so number 5 makes blocks 0 and 2 white. Testing the
                // range first keeps wide pictures from shifting by too many bits; blocks past the
                // number are black.
                const bool set = bit < kNumberBits && ((number >> bit) & 1);
                colour = set ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            } else {
                // Block row 0 holds the number, so palette rows start one block further down.
                colour = blockColour(px / kBlock, py / kBlock - 1);
            }
            int yuv[3];
            rgbToYuv(colour, fullRange, yuv[0], yuv[1], yuv[2]);
            for (int c = 0; c < 3; ++c) {
                const AVComponentDescriptor& comp = desc->comp[c];
                // Luma has one sample per pixel, while chroma coordinates shrink by the format's
                // shifts. In 4:2:0, pixel (17, 33) maps to chroma sample (8, 16). Several pixels
                // write the same chroma sample, which does no harm because they share a block and
                // thus a colour.
                const int cx = c ? px >> desc->log2_chroma_w : px;
                const int cy = c ? py >> desc->log2_chroma_h : py;
                frame->data[comp.plane][cy * frame->linesize[comp.plane] + cx * comp.step + comp.offset] =
                    static_cast<uint8_t>(yuv[c]);
            }
        }
    }
}

// The YUVJ formats imply full range even when the range field does not say so.
bool isFullRange(AVPixelFormat format, AVColorRange range) {
    return range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

// Owns its codec context, while the stream belongs to the format context and must not be freed
// here.
struct EncodedStream {
    engine::AVCodecContextPtr codec;
    AVStream* stream = nullptr;
    ClipPlan plan;
};

bool openEncoder(AVFormatContext* format, const ClipPlan& plan, EncodedStream& out) {
    // H.264 asks for libx264 by name because the preset and crf options set below belong to that
    // encoder.
    const AVCodec* encoder =
        plan.codec == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(plan.codec);
    if (!encoder) return false;
    out.plan = plan;
    out.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = out.codec.get();
    c->width = plan.width;
    c->height = plan.height;
    c->pix_fmt = plan.pixelFormat;
    c->color_range = plan.colorRange;
    c->time_base = AVRational{1, plan.fps};
    c->framerate = AVRational{plan.fps, 1};
    c->gop_size = plan.gopSize;
    c->thread_count = 1;
    if (plan.codec == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "18", 0);
    } else {
        c->bit_rate = 2'000'000;
        c->max_b_frames = 2;  // reordering, so the codec holds pictures back until drained
    }
    // Containers such as MP4 keep the codec headers in the stream parameters rather than in the
    // packets. The flag must be set before the encoder opens, and the parameters are copied only
    // afterwards, when the headers exist.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, encoder, nullptr) < 0) return false;
    out.stream = avformat_new_stream(format, nullptr);
    if (!out.stream || avcodec_parameters_from_context(out.stream->codecpar, c) < 0) return false;
    // This is only a request: the muxer may pick another time base when it writes the header,
    // which is why writePackets rescales each packet.
    out.stream->time_base = c->time_base;
    out.stream->avg_frame_rate = c->framerate;
    if (plan.displayRotation) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(out.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) return false;
        // The MP4 muxer stores the matrix transposed: this writes the matrix a phone
        // writes for a picture to be turned clockwise (read back as -rotation).
        av_display_rotation_set(matrix, plan.displayRotation);
    }
    return true;
}

// Sends one picture and writes whatever packets are ready, possibly none. A null frame starts
// draining, after which the encoder accepts no more pictures.
bool writePackets(AVFormatContext* format, EncodedStream& s, AVFrame* frame) {
    if (avcodec_send_frame(s.codec.get(), frame) < 0) return false;
    engine::AVPacketPtr packet(av_packet_alloc());
    for (;;) {
        const int ret = avcodec_receive_packet(s.codec.get(), packet.get());
        // EAGAIN means the encoder wants more input and EOF that it is drained; both are normal
        // ends.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) return false;
        av_packet_rescale_ts(packet.get(), s.codec->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the next round
        // can reuse it.
        if (av_interleaved_write_frame(format, packet.get()) < 0) return false;
    }
}

}  // namespace

// One column to the right moves one palette entry and one row down moves three, so adjacent blocks
// differ. Column 6, row 1 gives 9 % 8, entry 1. Both arguments must not be negative.
Rgb blockColour(int column, int row) { return kPalette[(column + row * 3) % 8]; }

// Returns null when no buffer can be allocated. Format and size must be set before the buffer is
// requested, as they determine its layout.
engine::AVFramePtr makePicture(AVPixelFormat format, int width, int height, AVColorRange range, int number) {
    engine::AVFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    drawPicture(frame.get(), number, isFullRange(format, range));
    return frame;
}

// All encoders are opened before the header is written, because the header describes every stream.
// On failure it returns false and may leave an incomplete file at the path.
bool makeClip(const std::string& path, const std::vector<ClipPlan>& plans) {
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) < 0) return false;
    // Every early return also closes the file and frees the context together with its streams.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(raw, [](AVFormatContext* f) {
        avio_closep(&f->pb);
        avformat_free_context(f);
    });
    std::vector<EncodedStream> streams(plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        if (!openEncoder(raw, plans[i], streams[i])) return false;
    if (avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(raw, nullptr) < 0)
        return false;
    for (auto& s : streams) {
        engine::AVFramePtr frame(av_frame_alloc());
        frame->format = s.plan.pixelFormat;
        frame->width = s.plan.width;
        frame->height = s.plan.height;
        frame->color_range = s.plan.colorRange;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
        const bool fullRange = isFullRange(s.plan.pixelFormat, s.plan.colorRange);
        for (int n = 0; n < s.plan.frames; ++n) {
            // The encoder may still hold a reference to the previous picture. This gives the frame
            // its own buffer if so; otherwise drawing would alter a picture not yet encoded.
            if (av_frame_make_writable(frame.get()) < 0) return false;
            drawPicture(frame.get(), s.plan.firstNumber + n, fullRange);
            frame->pts = n;
            if (!writePackets(raw, s, frame.get())) return false;
        }
        // Pushes out the pictures the encoder still holds back; without it the clip would lose its
        // last ones.
        if (!writePackets(raw, s, nullptr)) return false;
    }
    // An MP4 file gets its index here and cannot be opened without it.
    return av_write_trailer(raw) >= 0;
}

// Writes one second of 16-bit mono PCM as a WAV file, so there is no video stream to find. The
// ramp repeats every 40 samples, which is 200 Hz, and peaks at 39 * 800 = 31200, within the signed
// 16-bit range.
void makeAudioOnlyFile(const std::string& path) {
    const uint32_t sampleRate = 8000, samples = 8000;
    std::string wav = "RIFF";
    auto put32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&wav](uint16_t v) {
        wav.push_back(static_cast<char>(v));
        wav.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts everything after its own field: 36 header bytes plus 16000 of samples.
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(sampleRate);
    put32(sampleRate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) put16(static_cast<uint16_t>((i % 40) * 800));
    testsupport::writeFile(path, wav);
}

// Overwrites up to 16 bytes at the start of each chosen packet and keeps the file length, so the
// container still opens and only decoding suffers. Packets are counted from 0 across all streams.
// If fewer than count could be damaged, it returns false, but the file is rewritten all the same.
bool damagePackets(const std::string& path, int first, int count) {
    std::string bytes = testsupport::readFile(path);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    engine::AVFormatContextPtr format(raw);
    engine::AVPacketPtr packet(av_packet_alloc());
    int damaged = 0;
    for (int n = 0; damaged < count && av_read_frame(raw, packet.get()) >= 0; ++n) {
        // A position of -1 means unknown; such packets are skipped, as are those reaching past the
        // end of the file.
        if (n >= first && packet->pos >= 0 && packet->pos + packet->size <= static_cast<int64_t>(bytes.size())) {
            bytes.replace(static_cast<size_t>(packet->pos), std::min(packet->size, 16), std::min(packet->size, 16),
                          '\xff');
            ++damaged;
        }
        av_packet_unref(packet.get());
    }
    testsupport::writeFile(path, bytes);
    return damaged == count;
}

// Reads the number at the block centres, away from blurred edges. With blocks of 16, bit 2 is
// sampled at (40, 8). The picture must be unscaled, tightly packed, top row first, and wide enough
// for all the number blocks.
int readFrameNumber(const unsigned char* rgba, int width) {
    int number = 0;
    const int row = kBlock / 2;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const unsigned char* pixel = rgba + (static_cast<size_t>(row) * width + bit * kBlock + kBlock / 2) * 4;
        if (pixel[1] > 128) number |= 1 << bit;
    }
    return number;
}

// Returns an empty vector on failure and sets width and height only on success.
std::vector<unsigned char> referenceFirstPicture(const std::string& path, int& width, int& height) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return {};
    engine::AVFormatContextPtr format(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return {};
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {};
    const AVCodec* decoder = avcodec_find_decoder(raw->streams[index]->codecpar->codec_id);
    engine::AVCodecContextPtr codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), raw->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return {};
    engine::AVPacketPtr packet(av_packet_alloc());
    engine::AVFramePtr frame(av_frame_alloc());
    bool decoded = false;
    while (!decoded && av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(codec.get(), frame.get()) == 0;
        av_packet_unref(packet.get());
    }
    // A codec that reorders pictures may hold the first one until the input ends, so a null packet
    // drains it.
    if (!decoded) {
        avcodec_send_packet(codec.get(), nullptr);
        if (avcodec_receive_frame(codec.get(), frame.get()) != 0) return {};
    }
    width = frame->width;
    height = frame->height;
    return swscaleRgba(*frame);
}

std::vector<unsigned char> swscaleRgba(const AVFrame& frame) {
    // Point sampling takes chroma samples as they are, without blending neighbouring blocks.
    engine::SwsContextPtr sws(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                     frame.height, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr,
                                     nullptr));
    if (!sws) return {};
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Marks source and destination as full range. The last three values are neutral: no brightness
    // offset, and contrast and saturation of 1 in 16.16 fixed point.
    if (frame.color_range == AVCOL_RANGE_JPEG)
        sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<unsigned char> rgba(static_cast<size_t>(frame.width) * frame.height * 4);
    uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame.width * 4, 0, 0, 0};
    sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride);
    return rgba;
}

// Checks each block whose centre lies inside the picture; at a height of 48 and blocks of 16 these
// are rows 0 and 1, at y = 24 and 40. The first mismatch leaves this function but not the calling
// test. The reference must have the same size as the picture.
void expectBlockColours(const unsigned char* rgba, const std::vector<unsigned char>& reference, int width, int height,
                        int toleranceVsReference, int toleranceVsDrawn) {
    for (int row = 0; (row + 1) * kBlock + kBlock / 2 < height; ++row) {
        for (int column = 0; column * kBlock + kBlock / 2 < width; ++column) {
            const size_t at =
                (static_cast<size_t>((row + 1) * kBlock + kBlock / 2) * width + column * kBlock + kBlock / 2) * 4;
            const Rgb drawn = blockColour(column, row);
            const int expected[3] = {drawn.r, drawn.g, drawn.b};
            for (int c = 0; c < 3; ++c) {
                ASSERT_LE(std::abs(rgba[at + c] - reference[at + c]), toleranceVsReference)
                    << "block " << column << "," << row << " channel " << c << " vs reference";
                ASSERT_LE(std::abs(rgba[at + c] - expected[c]), toleranceVsDrawn)
                    << "block " << column << "," << row << " channel " << c << " vs drawn colour";
            }
            ASSERT_EQ(rgba[at + 3], 255);
        }
    }
}

}  // namespace clipfixture
