/*
 * Checks the conversion of decoded pictures to RGBA at two levels. PictureConverter turns one
 * picture directly, with a rotation in degrees; ColorConvert queues frames from putFrame(),
 * converts one per convert() call and hands the results out in the order they went in. Most tests
 * call convert() themselves, so nothing depends on timing; one runs the conversion through
 * startConvert() and polls. Geometry is proved by reading back a number drawn as blocks in the
 * picture, and colour by comparing with libswscale's result or with the known block colours.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "support/ClipFixture.h"
#include "common/TavoUtils.h"
#include "player/ColorConvert.h"
#include "support/TestSupport.h"

namespace {

using clipfixture::makePicture;
using clipfixture::readFrameNumber;

// Both sizes are multiples of the 16-pixel blocks the fixture draws, giving 10 x 6 blocks. The
// offsets worked out in the tests below rely on that.
constexpr int kWidth = 160;
constexpr int kHeight = 96;

struct FormatCase {
    AVPixelFormat format;
    AVColorRange range;
};

// The range has to be part of the name: yuv420p and nv12 are each listed with both ranges, and
// gtest refuses duplicate parameter names. They become yuv420p_limited and yuv420p_full, for
// example.
std::string formatCaseName(const FormatCase& c) {
    return std::string(av_get_pix_fmt_name(c.format)) + (c.range == AVCOL_RANGE_JPEG ? "_full" : "_limited");
}

// How gtest shows the case in its summary of failures.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << formatCaseName(c); }

class ColorConvertFormats : public ::testing::TestWithParam<FormatCase> {};

// Each layout converts by its own format (planar 4:2:0 / 4:2:2 / 4:4:4, full range,
// semi-planar, and formats only libswscale handles), never as if it were 4:2:0.
TEST_P(ColorConvertFormats, ConvertsWithTheColoursLibswscaleGives) {
    const FormatCase& param = GetParam();
    engine::AVFramePtr picture = makePicture(param.format, kWidth, kHeight, param.range, 345);
    ASSERT_TRUE(picture);
    picture->pts = 1234;
    // The reference must be made before release() below, which leaves `picture` null while the
    // wrapper gets the frame.
    const std::vector<unsigned char> reference = clipfixture::swscaleRgba(*picture);

    ColorConvert converter(kWidth, kHeight);
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(picture.release())));
    ASSERT_TRUE(converter.convert());
    std::shared_ptr<WrapRgba> out;
    ASSERT_TRUE(converter.getConvertedFrame(out));
    EXPECT_EQ(out->pts, 1234);
    ASSERT_EQ(out->width, kWidth);
    ASSERT_EQ(out->height, kHeight);
    EXPECT_EQ(readFrameNumber(out->data.get(), kWidth), 345);
    clipfixture::expectBlockColours(out->data.get(), reference, kWidth, kHeight, 4, 7);
}

// The yuvj formats imply full range by themselves, while the plain ones depend on the frame's
// range field. That is why yuv420p and nv12 appear once with each range.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ColorConvertFormats,
    ::testing::Values(FormatCase{AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG}, FormatCase{AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG},
                      FormatCase{AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG}, FormatCase{AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG},
                      FormatCase{AV_PIX_FMT_YUVJ422P, AVCOL_RANGE_JPEG}, FormatCase{AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG},
                      FormatCase{AV_PIX_FMT_YUVJ444P, AVCOL_RANGE_JPEG}, FormatCase{AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG},
                      FormatCase{AV_PIX_FMT_NV21, AVCOL_RANGE_MPEG}, FormatCase{AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG},
                      FormatCase{AV_PIX_FMT_YUYV422, AVCOL_RANGE_MPEG}, FormatCase{AV_PIX_FMT_YUV440P, AVCOL_RANGE_MPEG},
                      FormatCase{AV_PIX_FMT_UYVY422, AVCOL_RANGE_MPEG}, FormatCase{AV_PIX_FMT_YUV411P, AVCOL_RANGE_MPEG}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return formatCaseName(info.param); });

// readFrameNumber() is given only a width, so it can find the blocks only if rows follow each
// other directly. Padding at the row ends would shift each further row a little more.
TEST(ColorConvert, ABufferHoldsWidthTimesHeightPixelsWithoutRowGaps) {
    engine::AVFramePtr picture = makePicture(AV_PIX_FMT_YUV420P, 640, 360, AVCOL_RANGE_MPEG, 7);
    PictureConverter converter;
    std::shared_ptr<WrapRgba> out = converter.convert(*picture, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width * out->height * 4, 921600);
    // Row 8 of the number blocks starts exactly 8 * 2560 bytes in.
    EXPECT_EQ(readFrameNumber(out->data.get(), 640), 7);
}

TEST(ColorConvert, APictureOfAnotherSizeIsConvertedAtItsOwnSize) {
    // Neither picture has the size given here, so a result of 160 x 96 would show that the
    // constructor's size was used instead of the frame's.
    ColorConvert converter(kWidth, kHeight);
    engine::AVFramePtr larger = makePicture(AV_PIX_FMT_YUV420P, 320, 192, AVCOL_RANGE_MPEG, 11);
    engine::AVFramePtr smaller = makePicture(AV_PIX_FMT_YUV420P, 80 + 96, 48, AVCOL_RANGE_MPEG, 12);
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(larger.release())));
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(smaller.release())));
    // One call for each queued frame. The results must come out in the order put: 320 x 192 with
    // number 11 first, then 176 x 48 with number 12.
    converter.convert();
    converter.convert();
    std::shared_ptr<WrapRgba> out;
    ASSERT_TRUE(converter.getConvertedFrame(out));
    EXPECT_EQ(out->width, 320);
    EXPECT_EQ(out->height, 192);
    EXPECT_EQ(readFrameNumber(out->data.get(), out->width), 11);
    ASSERT_TRUE(converter.getConvertedFrame(out));
    EXPECT_EQ(out->width, 176);
    EXPECT_EQ(out->height, 48);
    EXPECT_EQ(readFrameNumber(out->data.get(), out->width), 12);
}

TEST(ColorConvert, AnUnconvertibleFormatIsSkippedAndConversionGoesOn) {
    testsupport::LogCapture log;
    ColorConvert converter(kWidth, kHeight);
    // The frame gets a format and a size but no buffers. VAAPI frames refer to hardware surfaces,
    // which libswscale cannot read, so this one has to fail while the good frame queued behind it
    // still comes through.
    AVFrame* hardware = av_frame_alloc();
    hardware->format = AV_PIX_FMT_VAAPI;
    hardware->width = kWidth;
    hardware->height = kHeight;
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(hardware)));
    engine::AVFramePtr good = makePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight, AVCOL_RANGE_MPEG, 3);
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(good.release())));

    converter.startConvert();
    std::shared_ptr<WrapRgba> out;
    // Conversion runs on its own here, so the result is polled for: up to 500 waits of 2 ms, about
    // a second, ending as soon as a picture arrives.
    for (int i = 0; i < 500 && !converter.getConvertedFrame(out); ++i) millSleep(2);
    converter.stopConvert();
    ASSERT_TRUE(out);
    EXPECT_EQ(readFrameNumber(out->data.get(), kWidth), 3);
    EXPECT_EQ(log.count("ERROR Convert yuv failed\n"), 1u);  // the whole line, at level 0
    EXPECT_TRUE(log.contains("unconverted picture pix_fmt:vaapi"));
}

// A bottom-up picture comes with negative line sizes (FFmpeg's rawvideo decoder, vflip): the
// first row at data[i], each further row linesize[i] bytes on.
TEST(ColorConvert, NegativeLineSizesAreFollowedFromTheFirstRow) {
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV440P}) {
        engine::AVFramePtr picture = makePicture(format, kWidth, kHeight, AVCOL_RANGE_MPEG, 345);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        for (int plane = 0; plane < av_pix_fmt_count_planes(format); ++plane) {
            // Chroma planes may have fewer rows than the picture: with log2_chroma_h of 1, 96 rows
            // become 48. The shift rounds up, as FFmpeg does for odd heights. The packed yuyv422
            // has only plane 0 and so keeps 96.
            const int rows = plane ? AV_CEIL_RSHIFT(kHeight, desc->log2_chroma_h) : kHeight;
            // Points at the last row, 95 line sizes on for luma. This must come before the sign
            // change, since it needs the positive line size.
            picture->data[plane] += static_cast<ptrdiff_t>(picture->linesize[plane]) * (rows - 1);
            picture->linesize[plane] = -picture->linesize[plane];
        }
        PictureConverter converter;
        std::shared_ptr<WrapRgba> out = converter.convert(*picture, 0);
        ASSERT_TRUE(out) << av_get_pix_fmt_name(format);
        // The number row, drawn at the top, now lies at the bottom.
        const unsigned char* bottomBlockRow = out->data.get() + static_cast<size_t>(kHeight - 16) * kWidth * 4;
        // The bottom block row starts at row 96 - 16 = 80, which is 80 * 160 * 4 = 51200 bytes in.
        EXPECT_EQ(readFrameNumber(bottomBlockRow, kWidth), 345) << av_get_pix_fmt_name(format);
        // and the last colour block row at the top.
        const clipfixture::Rgb lastRow = clipfixture::blockColour(0, kHeight / 16 - 2);
        // Samples pixel (8, 8), the middle of the first block, away from edges where subsampled
        // chroma mixes neighbouring colours. Of the 96 / 16 = 6 block rows one holds the number,
        // so the colour rows run from 0 to 4 and the last is 6 - 2 = 4.
        const unsigned char* topLeft = out->data.get() + (8 * kWidth + 8) * 4;
        EXPECT_NEAR(topLeft[0], lastRow.r, 10) << av_get_pix_fmt_name(format);
        EXPECT_NEAR(topLeft[1], lastRow.g, 10) << av_get_pix_fmt_name(format);
        EXPECT_NEAR(topLeft[2], lastRow.b, 10) << av_get_pix_fmt_name(format);
    }
}

TEST(ColorConvert, RotationTurnsThePictureAndItsSize) {
    struct Case {
        int degrees;
        int width, height;
        // where the picture's top-left number block ends up, in upright coordinates
        int markerX, markerY;
    };
    // The turns are clockwise and the marker is the middle of the 16-pixel corner block. At 90
    // degrees the stored top-left corner goes to the top right of a 96 x 160 picture, so the
    // marker is at (96 - 8, 8) = (88, 8); at 270 it goes to the bottom left, (8, 152).
    const Case cases[] = {
        {90, kHeight, kWidth, kHeight - 8, 8},
        {180, kWidth, kHeight, kWidth - 8, kHeight - 8},
        {270, kHeight, kWidth, 8, kWidth - 8},
    };
    // One converter serves the three angles, so nothing kept from an earlier call may affect the
    // next one's size or direction.
    PictureConverter converter;
    for (const Case& c : cases) {
        // Number 1 sets only the first block: white at the stored top-left corner.
        engine::AVFramePtr picture = makePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight, AVCOL_RANGE_MPEG, 1);
        std::shared_ptr<WrapRgba> out = converter.convert(*picture, c.degrees);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.width) << c.degrees;
        EXPECT_EQ(out->height, c.height) << c.degrees;
        // The row length is that of the turned picture. For 90 degrees the offset is (8 * 96 + 88)
        // * 4 = 3424.
        const unsigned char* marker = out->data.get() + (static_cast<size_t>(c.markerY) * out->width + c.markerX) * 4;
        EXPECT_GT(marker[0], 200) << c.degrees;
        EXPECT_GT(marker[1], 200) << c.degrees;
    }
}

TEST(ColorConvert, CleanCacheEmptiesBothQueuesAndStopEmptiesThemToo) {
    ColorConvert converter(kWidth, kHeight);
    for (int n = 0; n < 2; ++n) {
        engine::AVFramePtr picture = makePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight, AVCOL_RANGE_MPEG, n);
        ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(picture.release())));
    }
    converter.convert();  // one converted, one still waiting
    converter.cleanCache();
    std::shared_ptr<unsigned char> data;
    // An arbitrary value that shows whether getConvertedData() wrote to it: with nothing queued,
    // both arguments must stay as they were.
    long long pts = -7;
    converter.getConvertedData(data, pts);
    // False means no frame was waiting. The reads before and after it cover both queues: the first
    // would return the converted picture if it had survived, the second one made from the waiting
    // frame.
    EXPECT_FALSE(converter.convert());
    converter.getConvertedData(data, pts);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, -7);

    // The converter still takes frames after cleanCache(). This one is converted but not fetched,
    // so stopConvert() has a finished picture to discard.
    engine::AVFramePtr picture = makePicture(AV_PIX_FMT_YUV420P, kWidth, kHeight, AVCOL_RANGE_MPEG, 5);
    ASSERT_TRUE(converter.putFrame(std::make_shared<WrapAVFrame>(picture.release())));
    converter.convert();
    converter.stopConvert();
    converter.getConvertedData(data, pts);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(pts, -7);
}

}  // namespace

// A picture is opaque exactly when its source has no alpha: the clip is then drawn without
// blending, which would otherwise give it unchanged.
TEST(ColorConvert, APictureIsOpaqueOnlyWhenItsSourceHasNoAlpha) {
    struct Case {
        AVPixelFormat format;
        bool opaque;
    };
    const Case cases[] = {{AV_PIX_FMT_YUV420P, true}, {AV_PIX_FMT_NV12, true}, {AV_PIX_FMT_YUVA420P, false},
                          {AV_PIX_FMT_RGBA, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        engine::AVFramePtr picture(av_frame_alloc());
        picture->format = c.format;
        picture->width = kWidth;
        picture->height = kHeight;
        // av_frame_get_buffer() needs format, width and height to be set already, as it sizes the
        // planes from them.
        ASSERT_GE(av_frame_get_buffer(picture.get(), 0), 0);
        // Alpha, where there is some, at 100; colour mid-grey.
        for (int plane = 0; plane < 4 && picture->data[plane]; ++plane) {
            const bool alphaPlane = c.format == AV_PIX_FMT_YUVA420P && plane == 3;
            // Fills whole lines, padding included. Plane 0 and the alpha plane have 96 rows, the
            // chroma planes 48. RGBA keeps its alpha among the colours in plane 0, so there each
            // byte is 100.
            std::memset(picture->data[plane], alphaPlane || c.format == AV_PIX_FMT_RGBA ? 100 : 128,
                        size_t(picture->linesize[plane]) * (plane == 0 || alphaPlane ? kHeight : kHeight / 2));
        }
        PictureConverter converter;
        std::shared_ptr<WrapRgba> out = converter.convert(*picture, 0);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->opaque, c.opaque);
        if (c.opaque) {
            // ASSERT stops at the first wrong pixel instead of reporting up to 15360 of them.
            for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(out->data.get()[i * 4 + 3], 255) << i;
        } else {
            EXPECT_EQ(out->data.get()[3], 100);
        }
    }
}
