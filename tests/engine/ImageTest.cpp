/*
 * Checks that the image decoder reads the supported formats to the right size, orientation and
 * colours, and refuses data it cannot or should not decode. The first test decodes fixture files
 * and compares pixels through toRGBA8888() and pixelAt(). The others feed bytes straight to
 * initWithImageData(): damaged data, then headers that declare huge pictures. declaredSize() is
 * checked in both situations, because the size cap is judged from the header before decoding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "engine/render/Image.h"
#include "support/TestSupport.h"

using engine::Image;

namespace {

// 64 x 36 pictures: the top half (200, 40, 60), the bottom half (30, 90, 220), made with
// ImageMagick and ffmpeg from one PNG (alpha.tiff at half opacity).
const std::string kPictures = TAVO_SOURCE_DIR "/tests/engine/fixtures/pictures/";

struct Rgba {
    int r, g, b, a;
};

// Expects tightly packed rows of 4 bytes a pixel with the top row first. For width 64, pixel (10,
// 31) starts at byte (31 * 64 + 10) * 4 = 7976.
Rgba pixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y) {
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(ImageFormats, EveryCommonFormatDecodesUprightToItsColours) {
    struct Case {
        const char* file;
        Image::Format format;
        int alpha;
        // Applies to red, green and blue only, and is widest for the lossy JPEG files. Alpha has
        // its own fixed tolerance of 1 below.
        int tolerance;
    };
    const Case cases[] = {
        {"rgb.png", Image::Format::PNG, 255, 0},        {"deep.png", Image::Format::PNG, 255, 1},
        // 16 bits a sample and no gamma chunk (ImageMagick with -strip): sRGB, as every viewer shows it.
        {"deep-untagged.png", Image::Format::PNG, 255, 0},
        {"rgb.jpg", Image::Format::JPG, 255, 6},        {"cmyk.jpg", Image::Format::JPG, 255, 8},
        {"lossless.webp", Image::Format::WEBP, 255, 0}, {"picture.bmp", Image::Format::BMP, 255, 0},
        {"picture.tiff", Image::Format::TIFF, 255, 0},  {"alpha.tiff", Image::Format::TIFF, 128, 0},
        {"picture.gif", Image::Format::GIF, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image image;
        ASSERT_TRUE(image.initWithImageFile(kPictures + c.file));
        EXPECT_EQ(image.getFileType(), c.format);
        ASSERT_EQ(image.getWidth(), 64);
        ASSERT_EQ(image.getHeight(), 36);
        const std::string bytes = testsupport::readFile(kPictures + c.file);
        long long width = 0, height = 0;
        EXPECT_TRUE(Image::declaredSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), width, height));
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 36);
        // An opaque picture may still decode to four channels, so its hasAlpha() only has to agree
        // with 32 bits per pixel. The half-opaque picture must report alpha.
        EXPECT_EQ(image.hasAlpha(), c.alpha != 255 || image.getBitPerPixel() == 32);
        const std::vector<unsigned char> rgba = image.toRGBA8888();
        // Rows 4 and 31 mirror each other in a height of 36 and lie on either side of the split at
        // 18, so a picture decoded upside down would show the two colours swapped.
        for (auto [y, r, g, b] : {std::array<int, 4>{4, 200, 40, 60}, std::array<int, 4>{31, 30, 90, 220}}) {
            const Rgba p = pixelAt(rgba, 64, 10, y);
            EXPECT_NEAR(p.r, r, c.tolerance) << "row " << y;
            EXPECT_NEAR(p.g, g, c.tolerance) << "row " << y;
            EXPECT_NEAR(p.b, b, c.tolerance) << "row " << y;
            EXPECT_NEAR(p.a, c.alpha, 1) << "row " << y;
        }
    }
}

TEST(ImageFormats, DataOfNoFormatReadOrCutShortIsRefused) {
    const std::string webp = testsupport::readFile(kPictures + "lossless.webp");
    const std::string png = testsupport::readFile(kPictures + "rgb.png");
    // The 40 bytes of PNG hold the 8-byte signature and the whole 25-byte IHDR chunk, so a valid
    // header without its picture data must fail too. The last two cases are bare signatures.
    const std::string cases[] = {"not a picture at all", webp.substr(0, 24), png.substr(0, 40), "BM", "GIF89a"};
    for (const std::string& bytes : cases) {
        Image image;
        EXPECT_FALSE(image.initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
            << bytes.size();
    }
    EXPECT_STREQ(Image::readableFormats(), "PNG, JPEG, WebP, BMP, TIFF, GIF");
}

// A header alone decides: nothing is decoded (or allocated) for a picture over the cap.
TEST(ImageFormats, PicturesOverTheSizeCapAreRefusedByTheirHeader) {
    struct Case {
        const char* format;
        const char* name;  // in the log line
        // Unsigned, because 4000000000 does not fit a signed 32-bit integer.
        uint32_t width, height;
    };
    const Case cases[] = {
        {"png", "PNG", 16000, 16000},  {"jpeg", "JPEG", 16000, 16000}, {"webp", "WebP", 16000, 16000},
        {"webp-vp8x", "WebP", 16000, 16000}, {"bmp", "BMP", 9000, 8000}, {"gif", "GIF", 65535, 65535},
        {"tiff", "TIFF", 4000000000u, 4000000000u},
    };
    testsupport::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string bytes = testsupport::pictureHeaderDeclaring(c.format, c.width, c.height);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        long long width = 0, height = 0;
        // Reading the size succeeds even for a picture over the cap: declaredSize() only reports,
        // and isOverSizeCap() judges.
        ASSERT_TRUE(Image::declaredSize(data, bytes.size(), width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // For the TIFF case the product is 1.6e19, beyond a signed 64-bit integer. Wrapped around
        // it would be negative and pass as small, so the cap has to hold for such sizes as well.
        EXPECT_TRUE(Image::isOverSizeCap(width, height));
        // Cleared here so that the single line expected below comes from initWithImageData()
        // alone.
        log.clear();
        Image image;
        EXPECT_FALSE(image.initWithImageData(data, bytes.size()));
        const std::string refused =
            "Image: " + std::string(c.name) + " of " + std::to_string(c.width) + "x" + std::to_string(c.height) + " is too large";
        EXPECT_TRUE(log.contains(refused)) << refused;
        EXPECT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());  // no decoder's complaint
    }
    // At the cap is not over it; a bottom-up BMP's negative height counts as its size.
    EXPECT_FALSE(Image::isOverSizeCap(8192, 8192));
    // One row more than 8192 x 8192 = 67108864 pixels is already over.
    EXPECT_TRUE(Image::isOverSizeCap(8192, 8193));
    // The cap is on the area, not on a side: a zero width leaves no pixels, however large the
    // height.
    EXPECT_FALSE(Image::isOverSizeCap(0, 1LL << 40));
    // The cast yields 4294959296, the same 32 bits as a signed -8000, and declaredSize() must
    // return the magnitude.
    const std::string bottomUp = testsupport::pictureHeaderDeclaring("bmp", 9000, uint32_t(-8000));
    long long width = 0, height = 0;
    ASSERT_TRUE(Image::declaredSize(reinterpret_cast<const unsigned char*>(bottomUp.data()), bottomUp.size(), width, height));
    EXPECT_EQ(height, 8000);
}
