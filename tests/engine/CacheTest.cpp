/*
 * Exercises the path from pixels to sprites: images are built or read from files, turned into
 * textures cached under a key, cut into named frames and shown by sprites. The checks lean on
 * reference counts, object identity and pixels read back from a drawn frame. Tests on the fixture
 * call startEngine() before they make textures, and the fixture purges the director afterwards.
 * Objects made with new are released by hand, while sprites and frames come from create functions.
 * The PNG and JPEG round trip starts no engine.
 */
#include "EngineFixture.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "support/TestSupport.h"

using engine::Rect;

TEST_F(EngineTest, TextureReplacedUnderAKeyLeavesSpritesOfTheOldOneIntact) {
    startEngine();
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    engine::Image* first = solidImage(8, 8, kRed);
    engine::Image* second = solidImage(16, 4, kGreen);

    engine::Texture2D* old = cache->addImage(first, "a.gif_instant_1");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(cache->addImage(second, "a.gif_instant_1"), old);  // a key keeps its texture
    engine::Sprite* sprite = engine::Sprite::createWithTexture(old);
    sprite->setPosition(100, 100);
    m_scene->addChild(sprite);

    // Removal drops only the cache's reference. The sprite made above holds its own, and without
    // it old would dangle in the count check below.
    cache->removeTextureForKey("a.gif_instant_1");
    EXPECT_EQ(cache->getTextureForKey("a.gif_instant_1"), nullptr);
    EXPECT_EQ(old->getReferenceCount(), 1u);  // only the sprite's now
    engine::Texture2D* replacement = cache->addImage(second, "a.gif_instant_1");
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(cache->getTextureForKey("a.gif_instant_1"), replacement);
    EXPECT_EQ(replacement->getPixelsWide(), 16);
    EXPECT_EQ(replacement->getPixelsHigh(), 4);
    // Drawn after the key has moved on to the green texture: red shows that the sprite holds its
    // texture itself and does not look it up by key.
    frames(1);
    EXPECT_THAT(framePixel(100, 100), NearPixel(kRed));

    // A new texture on the sprite keeps its rectangle; the frame shows it.
    engine::Image* green = solidImage(8, 8, kGreen);
    sprite->setTexture(cache->addImage(green, "b"));
    green->release();
    frames(1);
    EXPECT_THAT(framePixel(100, 100), NearPixel(kGreen));
    first->release();
    second->release();
}

TEST_F(EngineTest, RemovingSpriteFramesOfATextureKeepsTheOthers) {
    startEngine();
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    engine::Texture2D* shared = solidTexture(8, 8, kRed);
    engine::Texture2D* other = solidTexture(8, 8, kGreen);
    frames->addSpriteFrame(engine::SpriteFrame::createWithTexture(shared, Rect(0, 0, 8, 8)), "a.gif_0");
    frames->addSpriteFrame(engine::SpriteFrame::createWithTexture(shared, Rect(0, 0, 4, 4)), "a.gif_1");
    frames->addSpriteFrame(engine::SpriteFrame::createWithTexture(other, Rect(0, 0, 8, 8)), "b.gif_0");
    shared->retain();
    // Clearing the pool drops the creation references, so the counts below show owners only. The
    // retain above keeps shared readable even after its frames are gone.
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(shared->getReferenceCount(), 3u);  // this test and two frames

    // Each removed frame gives back its hold on the texture: 3 - 2 = 1. The frame over the other
    // texture stays, although its rectangle equals that of a removed one.
    frames->removeSpriteFramesFromTexture(shared);
    EXPECT_EQ(frames->getSpriteFrameByName("a.gif_0"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("a.gif_1"), nullptr);
    ASSERT_NE(frames->getSpriteFrameByName("b.gif_0"), nullptr);
    EXPECT_EQ(shared->getReferenceCount(), 1u);

    // Replacing a name releases the old frame.
    engine::SpriteFrame* replacement = engine::SpriteFrame::createWithTexture(shared, Rect(0, 0, 2, 2));
    frames->addSpriteFrame(replacement, "b.gif_0");
    EXPECT_EQ(frames->getSpriteFrameByName("b.gif_0"), replacement);
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName("b.gif_0");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), engine::Size(2, 2));
    EXPECT_TRUE(sprite->isFrameDisplayed(replacement));
    EXPECT_EQ(replacement->getReferenceCount(), 2u);  // pool and cache: showing a frame does not hold it
    frames->removeSpriteFrameByName("b.gif_0");
    EXPECT_EQ(frames->getSpriteFrameCount(), 0u);
    shared->release();
}

TEST_F(EngineTest, SpritesFromFilesGoThroughSearchPathsAndTheTextureCache) {
    testsupport::TempDir dir;
    startEngine();
    engine::Image* image = solidImage(6, 4, {10, 20, 30, 255});
    ASSERT_TRUE(image->saveToFile(dir.file("pic.png"), false));
    image->release();
    engine::FileUtils::getInstance()->setSearchPaths({dir.path()});

    engine::Sprite* sprite = engine::Sprite::create("pic.png");
    // Reset at once, before the assertions: the FileUtils instance is shared between tests, and a
    // failed ASSERT returns early.
    engine::FileUtils::getInstance()->setSearchPaths({});
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), engine::Size(6, 4));
    EXPECT_EQ(sprite->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    // The cache key is the resolved full path, not the name asked for, which is why the absolute
    // path below finds the same texture with no search paths set.
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey(dir.file("pic.png")), sprite->getTexture());
    EXPECT_EQ(engine::Sprite::create(dir.file("pic.png"))->getTexture(), sprite->getTexture());
}

// The usual subclass: its own init() sets the sprite up from a texture or a file.
TEST_F(EngineTest, SpriteSubclassWhoseInitCallsInitWithTextureIsMadeOnce) {
    startEngine();
    struct Badge : engine::Sprite {
        engine::Texture2D* texture = nullptr;
        int inits = 0;
        bool init() override {
            ++inits;
            // If initWithTexture() called the virtual init() in turn, this would recurse without
            // end; the count of 1 below shows it doesn't.
            return initWithTexture(texture);
        }
    };
    auto* badge = new Badge();
    badge->texture = solidTexture(12, 6, kRed);
    ASSERT_TRUE(badge->init());
    EXPECT_EQ(badge->inits, 1);
    EXPECT_EQ(badge->getContentSize(), engine::Size(12, 6));
    badge->release();
}

namespace {

// A PNG whose valid header claims 60000 x 60000 pixels (14.4 GB decoded).
std::string hugePng() {
    // Big-endian, as PNG wants its integers: 60000 is 0xEA60 and becomes the bytes 00 00 EA 60.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The argument starts with the four-letter chunk type. The length field leaves those 4 bytes
    // out while the CRC covers them, so "IEND" alone gives length 0.
    auto chunk = [&](const std::string& typeAndData) {
        uint32_t crc = 0xffffffffu;  // the chunk CRC, bit by bit
        for (unsigned char byte : typeAndData) {
            crc ^= byte;
            // 0 - 1 wraps to all ones and 0 - 0 stays zero, so the polynomial is XORed in only
            // when the low bit was set.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return be32(static_cast<uint32_t>(typeAndData.size() - 4)) + typeAndData + be32(crc ^ 0xffffffffu);
    };
    // The explicit length of 5 keeps the zero bytes that would otherwise end the string. IHDR
    // holds 4 + 4 + 5 = 13 bytes, and IDAT is empty, so the header alone tells the size.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR" + be32(60000) + be32(60000) + std::string("\x08\x06\0\0\0", 5)) + chunk("IDAT") +
           chunk("IEND");
}

}  // namespace

TEST_F(EngineTest, MissingOrCorruptImagesGiveNullAndALogLine) {
    testsupport::TempDir dir;
    testsupport::LogCapture log;
    startEngine();
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file at all
        const char* logged;
    };
    const std::string pngSignature("\x89PNG\r\n\x1a\n", 8);
    const Case cases[] = {
        {"missing.png", "", "\"missing.png\" not found"},
        {"garbage.png", "this is not an image", "unknown image format"},
        {"cut.png", pngSignature + std::string("\0\0\0\rIHDR\0\0", 10), "PNG"},
        {"cut.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10), "JPEG"},
        {"empty.png", std::string(), "\"empty.png\" not found"},
        {"huge.png", hugePng(), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) testsupport::writeFile(dir.file(c.name), c.bytes);
        log.clear();
        // Cases without a file pass the bare name, by cutting off the directory part, since the
        // expected log line quotes it that way; the others pass the full path.
        EXPECT_EQ(engine::Sprite::create(dir.file(c.name).substr(c.bytes.empty() ? dir.path().size() : 0)), nullptr);
        EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.lines());
        auto* image = new engine::Image();
        EXPECT_FALSE(image->initWithImageFile(dir.file(c.name)));
        image->release();
    }
    EXPECT_EQ(engine::Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(engine::Sprite::createWithSpriteFrameName("no such frame"), nullptr);
    auto* raw = new engine::Image();
    const unsigned char shortBuffer[8] = {};
    EXPECT_FALSE(raw->initWithRawData(shortBuffer, sizeof(shortBuffer), 2, 2, 8));  // needs 16 bytes
    raw->release();
}

TEST(Image, PngAndJpegRoundTripThroughFiles) {
    testsupport::TempDir dir;
    // 3 x 2, top row red green blue, bottom row white black half-transparent grey.
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                  255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 100};
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithRawData(rgba, sizeof(rgba), 3, 2, 8));
    ASSERT_TRUE(image->saveToFile(dir.file("keep.png"), false));
    ASSERT_TRUE(image->saveToFile(dir.file("rgb.png"), true));
    image->release();

    auto* kept = new engine::Image();
    ASSERT_TRUE(kept->initWithImageFile(dir.file("keep.png")));
    EXPECT_EQ(kept->getFileType(), engine::Image::Format::PNG);
    EXPECT_TRUE(kept->hasAlpha());
    EXPECT_EQ(std::vector<unsigned char>(kept->getData(), kept->getData() + kept->getDataLen()),
              std::vector<unsigned char>(rgba, rgba + sizeof(rgba)));
    kept->release();

    auto* rgb = new engine::Image();
    ASSERT_TRUE(rgb->initWithImageFile(dir.file("rgb.png")));
    EXPECT_FALSE(rgb->hasAlpha());
    EXPECT_EQ(rgb->getDataLen(), 18u);  // 3 bytes per pixel
    // Byte 15 opens the sixth pixel, 5 x 3. The grey is still 128, so dropping alpha 100 did not
    // darken it to about 50.
    EXPECT_EQ(rgb->getData()[15], 128);
    ASSERT_TRUE(rgb->saveToFile(dir.file("pic.jpg")));
    rgb->release();

    auto* jpeg = new engine::Image();
    ASSERT_TRUE(jpeg->initWithImageFile(dir.file("pic.jpg")));
    EXPECT_EQ(jpeg->getFileType(), engine::Image::Format::JPG);
    EXPECT_EQ(jpeg->getBitPerPixel(), 24);
    // JPEG is lossy, so only the layout is compared: 3 x 2 x 3 = 18 bytes.
    EXPECT_EQ(jpeg->getDataLen(), 18u);
    jpeg->release();
}
