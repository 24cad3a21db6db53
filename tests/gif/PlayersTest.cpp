/*
 * Plays small generated GIFs through the instant and cached players and the movie's own textures,
 * and checks play time, the colour on screen, texture keys and clean-up. The fixture starts the
 * engine and points its search path at a temporary directory, so a GIF must be written before a
 * player is created from it. Tests that check exact times first unschedule the player and then
 * advance it by hand, because drawing a frame to read a pixel would otherwise move it on as well.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "GifFixtures.h"
#include "engine/EngineFixture.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "gif/CacheGif.h"
#include "gif/InstantGif.h"
#include "support/TestSupport.h"

using namespace giftest;

namespace {

const GifColorType kGifRed{255, 0, 0}, kGifGreen{0, 255, 0}, kGifBlue{0, 0, 255}, kGifWhite{255, 255, 255};
const char* const kUpdateKey = "update";  // the engine's key for scheduleUpdate()

// Solid 8 x 8 frames of 100 ms: red, green, blue (indices 0, 1, 2).
GifPlan solidFrames(int count) {
    GifPlan plan;
    plan.width = plan.height = 8;
    // White is drawn by no frame; it fills the table up to four entries, as a palette needs a
    // power-of-two count.
    plan.globalColors = palette({kGifRed, kGifGreen, kGifBlue, kGifWhite});
    for (int i = 0; i < count; ++i) plan.frames.push_back(solidFrame(0, 0, 8, 8, uint8_t(i % 3)));
    return plan;
}

// Access to the players' id counters, so that keys are known whatever ran before.
struct InstantGifIds : InstantGif {
    // Returned by reference, so a test can set the counter as well as read it. The struct is never
    // instantiated; deriving from the player is just the way to reach the member.
    static uint32_t& counter() { return sPlayerIdCounter; }
};
struct InstantGifDataIds : InstantGifData {
    static uint32_t& counter() { return sPlayerIdCounter; }
};

// Runs the test body inside a directory, so that relative names resolve there.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        // An empty saved path marks that the old directory is unknown, and the destructor then
        // does not try to go back.
        if (!getcwd(m_saved, sizeof m_saved)) m_saved[0] = '\0';
        m_entered = chdir(path.c_str()) == 0;
    }
    ~WorkingDirectory() {
        // The working directory belongs to the whole process, so it has to be restored before
        // other tests run. The negation before the cast to void keeps compilers quiet that warn
        // about an ignored chdir result even when it is cast.
        if (m_entered && m_saved[0]) (void)!chdir(m_saved);
    }
    bool entered() const { return m_entered; }

private:
    char m_saved[4096];
    bool m_entered = false;
};

class GifPlayerTest : public EngineTest {
protected:
    void SetUp() override {
        startEngine();
        engine::FileUtils::getInstance()->setSearchPaths({m_dir.path()});
    }
    void TearDown() override {
        // The file utilities are a singleton and outlive this fixture, so they must not keep the
        // path of a directory that belongs to it. This is done while the engine is still up.
        engine::FileUtils::getInstance()->setSearchPaths({});
        EngineTest::TearDown();
    }

    std::string writeGif(const std::string& name, const GifPlan& plan) {
        const std::string path = m_dir.file(name);
        testsupport::writeFile(path, encodeGif(plan));
        return path;
    }

    // Puts the player on the scene at the view's centre, ten screen pixels per GIF pixel.
    void show(engine::Sprite* player) {
        // Scaled by ten, an 8 x 8 GIF covers 440 to 520 across and 230 to 310 up. A point 30
        // pixels above the centre is thus 3 GIF pixels above it and still inside the picture.
        player->setPosition(480, 270);
        player->setScale(10);
        m_scene->addChild(player);
    }

    // What the view's centre shows after the next frame is drawn.
    Pixel centreAfterNextFrame() {
        // Two engine frames pass here, and a player that is still scheduled advances with them.
        // Unschedule it first when the test expects an exact time.
        frames(2);
        return framePixel(480, 270);
    }

    // Destroys an autoreleased player now: the pool's reference goes with the
    // frame, the scene's with removal.
    void destroy(engine::Node* player) {
        // This extra reference keeps the player alive while the scene and the autorelease pool
        // drop theirs, so the pointer stays valid until the final release, which is then the one
        // that destroys it.
        player->retain();
        if (player->getParent()) player->getParent()->removeChild(player);
        frames(1);
        player->release();
    }

    testsupport::TempDir m_dir;
};

TEST_F(GifPlayerTest, InstantGifKeysCountPerClassAndSkipAllOnes) {
    WorkingDirectory inDir(m_dir.path());
    ASSERT_TRUE(inDir.entered());
    writeGif("a.gif", solidFrames(2));
    // The counters are static and keep counting across tests. From 0 the next player gets 1, which
    // the expected keys below rely on.
    InstantGifIds::counter() = 0;
    InstantGifDataIds::counter() = 0;

    InstantGif* first = InstantGif::create("a.gif");
    InstantGif* second = InstantGif::create("a.gif");
    InstantGifData* fromData = InstantGifData::create("a.gif");
    ASSERT_TRUE(first && second && fromData);
    // The scene's references keep the second and third player alive when destroy() runs an engine
    // frame and the pool lets go of them.
    for (engine::Sprite* player : std::initializer_list<engine::Sprite*>{first, second, fromData}) m_scene->addChild(player);
    EXPECT_EQ(first->getGifFrameName(0), "a.gif_instant_1");
    // The frame index does not enter the key: asking for frame 7 of a two-frame GIF gives the same
    // name as any other index would for this player.
    EXPECT_EQ(second->getGifFrameName(7), "a.gif_instant_2");
    // The data player counts on its own and names the full path.
    EXPECT_EQ(fromData->getGifFrameName(0), m_dir.file("a.gif") + "_instant_1");

    engine::TextureCache* textures = engine::TextureCache::getInstance();
    EXPECT_EQ(textures->getTextureForKey("a.gif_instant_1"), first->getTexture());
    EXPECT_EQ(textures->getTextureForKey("a.gif_instant_2"), second->getTexture());
    EXPECT_NE(first->getTexture(), second->getTexture());

    // Destroying one player removes only its own texture.
    destroy(first);
    EXPECT_EQ(textures->getTextureForKey("a.gif_instant_1"), nullptr);
    EXPECT_EQ(textures->getTextureForKey("a.gif_instant_2"), second->getTexture());

    // The next id is 4294967294. The one after it would be 4294967295, all ones, which is skipped,
    // so the second player gets 0.
    InstantGifIds::counter() = UINT32_MAX - 2;
    InstantGif* beforeWrap = InstantGif::create("a.gif");
    InstantGif* afterWrap = InstantGif::create("a.gif");
    ASSERT_TRUE(beforeWrap && afterWrap);
    EXPECT_EQ(beforeWrap->getPlayerId(), UINT32_MAX - 1);
    EXPECT_EQ(afterWrap->getPlayerId(), 0u);
}

TEST_F(GifPlayerTest, InstantGifShowsTheCanvasUprightAndAnimatesOnTheFrameLoop) {
    GifPlan plan = solidFrames(3);
    // Frame 0: top half red, bottom half blue.
    plan.frames[0].pixels.assign(64, 0);
    // The first 32 of the 64 indices are the top four rows and stay red; the rest become blue.
    std::fill(plan.frames[0].pixels.begin() + 32, plan.frames[0].pixels.end(), 2);
    InstantGif* player = InstantGif::create(writeGif("clip.gif", plan).c_str());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getContentSize().width, 8);
    EXPECT_EQ(player->getContentSize().height, 8);
    EXPECT_TRUE(player->isScheduled(kUpdateKey));
    show(player);

    frames(1);
    EXPECT_THAT(framePixel(480, 300), NearPixel(kRed));   // y up: the GIF's top row is high on screen
    EXPECT_THAT(framePixel(480, 240), NearPixel(kBlue));
    // Four more 1/30 s steps (33 ms each, the first frame's step may be 0):
    // the GIF is 132 or 165 ms in.
    frames(4);
    // Either possible time, 132 or 165 ms, lies between 100 and 200 ms, so frame 1 shows whichever
    // way the first step counted.
    EXPECT_THAT(framePixel(480, 270), NearPixel(kGreen));
}

TEST_F(GifPlayerTest, UpdatesLongerThanASecondAreSkipped) {
    CacheGif* player = CacheGif::create(writeGif("clip.gif", solidFrames(3)).c_str());
    ASSERT_NE(player, nullptr);
    player->unscheduleUpdate();
    struct Step {
        float dtSeconds;
        int32_t playTimeMs;
    };
    // One player goes through all steps. 1.5 s is dropped, exactly 1.0 s still counts and gives
    // 1016 - 300 = 716, and a negative step changes nothing. The last gives 716 + 250 - 300 = 666.
    // A single duration is subtracted per update, however far past the end the time is.
    const Step steps[] = {{0.016f, 16}, {1.5f, 16}, {1.0f, 1016 - 300}, {-0.5f, 716}, {0.25f, 966 - 300}};
    for (const Step& step : steps) {
        player->update(step.dtSeconds);
        EXPECT_EQ(player->getPlayTime(), step.playTimeMs) << step.dtSeconds;
    }
}

TEST_F(GifPlayerTest, FrameStepsAccumulateWithoutLosingTheFractionOfAMillisecond) {
    struct Case {
        int fps;
        int steps;
        int32_t playTimeMs;  // steps x 1000 / fps; whole-ms truncation would lose up to 1 ms a step
    };
    // At 30 fps a step is 33.33 ms: six steps cut to whole milliseconds would give 198, not 200.
    // At 60 fps nine would give 144, not 150. All sums stay below 300 ms, so no wrap hides the
    // loss.
    for (const Case& c : {Case{30, 6, 200}, Case{60, 9, 150}, Case{25, 7, 280}}) {
        CacheGif* player = CacheGif::create(writeGif("clip.gif", solidFrames(3)).c_str());
        ASSERT_NE(player, nullptr);
        player->unscheduleUpdate();
        for (int i = 0; i < c.steps; ++i) player->update(1.0f / float(c.fps));
        EXPECT_EQ(player->getPlayTime(), c.playTimeMs) << c.fps << " fps";
    }
}

TEST_F(GifPlayerTest, CacheGifWrapsPlayTimeOnceAndKeepsTheDisplayWhenNoFrameQualifies) {
    CacheGif* player = CacheGif::create(writeGif("clip.gif", solidFrames(3)).c_str());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getTotalDuration(), 300);
    EXPECT_TRUE(player->isScheduled(kUpdateKey));
    player->unscheduleUpdate();
    show(player);

    struct Step {
        uint32_t advanceMs;
        int32_t playTimeMs;
        Pixel shown;
    };
    // Each step starts from the time the one before left. A frame shows up to and including its
    // end time: frame 0 to 100, frame 1 to 200, frame 2 to 300. After 500 ms the time is 400, past
    // the last end even though 300 was taken off once. The next step makes 416, which wraps to
    // 116.
    const Step steps[] = {
        {150, 150, kGreen},
        {200, 50, kRed},      // 350 wraps to 50
        {150, 200, kGreen},   // 200 is frame 1's last instant
        {500, 400, kGreen},   // 700 - 300: past every frame, nothing changes
        {16, 116, kGreen},
        {101, 217, kBlue},
    };
    for (const Step& step : steps) {
        player->updateGif(step.advanceMs);
        EXPECT_EQ(player->getPlayTime(), step.playTimeMs) << step.advanceMs;
        EXPECT_THAT(centreAfterNextFrame(), NearPixel(step.shown)) << step.playTimeMs;
    }
}

TEST_F(GifPlayerTest, InstantGifReplacesItsTextureOnlyWhenTheFrameChanges) {
    InstantGif* player = InstantGif::create(writeGif("clip.gif", solidFrames(3)).c_str());
    ASSERT_NE(player, nullptr);
    player->unscheduleUpdate();
    show(player);
    EXPECT_THAT(centreAfterNextFrame(), NearPixel(kRed));

    engine::Texture2D* shown = player->getTexture();
    player->updateGif(60);  // still frame 0
    EXPECT_EQ(player->getTexture(), shown);
    // Now 120 ms in, past frame 0's end at 100, so a different texture must be in place.
    player->updateGif(60);
    EXPECT_NE(player->getTexture(), shown);
    // The key stays the same for the player's whole life while the texture behind it is replaced,
    // so the cache has to hand out the new one.
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureForKey(player->getGifFrameName(0)), player->getTexture());
    EXPECT_THAT(centreAfterNextFrame(), NearPixel(kGreen));
    player->updateGif(200);  // 320 wraps to 20
    EXPECT_THAT(centreAfterNextFrame(), NearPixel(kRed));
}

TEST_F(GifPlayerTest, EveryPlayerShowsASingleFrameGifWithoutSchedulingUpdates) {
    const std::string path = writeGif("still.gif", solidFrames(1));
    // The two data players get a bare name, which they find through the search path set in SetUp.
    // The others get the full path.
    const std::function<engine::Sprite*()> players[] = {
        [&] { return InstantGif::create(path.c_str()); },
        [] { return InstantGifData::create("still.gif"); },
        [&] { return CacheGif::create(path.c_str()); },
        [] { return CacheGifData::create("still.gif"); },
    };
    for (const auto& create : players) {
        engine::Sprite* player = create();
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(player->isScheduled(kUpdateKey));
        show(player);
        EXPECT_THAT(centreAfterNextFrame(), NearPixel(kRed));
        // Taken off the scene so that a later player which draws nothing cannot pass on this one's
        // red.
        m_scene->removeChild(player);
    }
}

TEST_F(GifPlayerTest, CachePlayersShareFramesAndTheLastOneOutRemovesThem) {
    const std::string path = writeGif("clip.gif", solidFrames(3));
    const std::string other = writeGif("other.gif", solidFrames(2));
    CacheGif* first = CacheGif::create(path.c_str());
    CacheGif* second = CacheGif::create(path.c_str());
    CacheGif* unrelated = CacheGif::create(other.c_str());
    ASSERT_TRUE(first && second && unrelated);
    // After the pool is drained by the next engine frame, these are the references that keep the
    // players alive, so each release() below destroys its player at a known point.
    first->retain();
    second->retain();
    unrelated->retain();
    frames(1);  // the creation frame's autoreleased objects go

    engine::SpriteFrameCache* spriteFrames = engine::SpriteFrameCache::getInstance();
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    ASSERT_NE(spriteFrames->getSpriteFrameByName(path + "_2"), nullptr);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(textures->getTextureForKey(path + "_0"), first->getTexture());

    first->release();
    // The second player still uses the file, so all three frames must remain in both caches
    // although the player that was created first is gone.
    for (int i = 0; i < 3; ++i) {
        const std::string name = path + "_" + std::to_string(i);
        EXPECT_NE(spriteFrames->getSpriteFrameByName(name), nullptr) << name;
        EXPECT_NE(textures->getTextureForKey(name), nullptr) << name;
    }
    second->release();
    for (int i = 0; i < 3; ++i) {
        const std::string name = path + "_" + std::to_string(i);
        EXPECT_EQ(spriteFrames->getSpriteFrameByName(name), nullptr) << name;
        EXPECT_EQ(textures->getTextureForKey(name), nullptr) << name;
    }
    EXPECT_NE(spriteFrames->getSpriteFrameByName(other + "_1"), nullptr);
    EXPECT_NE(textures->getTextureForKey(other + "_1"), nullptr);
    unrelated->release();
    // Both caches must end up empty, which also shows that no frame was left under a name the
    // loops above do not ask for.
    EXPECT_EQ(spriteFrames->getSpriteFrameCount(), 0u);
    EXPECT_EQ(textures->getTextureCount(), 0u);
}

TEST_F(GifPlayerTest, UnusableFilesGiveNullWithoutLeakingTheStream) {
    const std::string notGif = m_dir.file("picture.gif");
    // The zeros are digit characters, not zero bytes. This file fails on its signature, the next
    // one has a GIF signature but nothing after it, and the third does not exist.
    testsupport::writeFile(notGif, "\x89PNG\r\n\x1a\n0000000000000");
    const std::string signatureOnly = m_dir.file("empty.gif");
    testsupport::writeFile(signatureOnly, "GIF89a");
    const std::string missing = m_dir.file("missing.gif");

    // Counted before the twelve failed attempts and again after them: a stream left open on any
    // failing path would raise the number.
    const int descriptorsBefore = openDescriptors();
    for (const std::string& path : {notGif, signatureOnly, missing}) {
        EXPECT_EQ(InstantGif::create(path.c_str()), nullptr) << path;
        EXPECT_EQ(InstantGifData::create(path.c_str()), nullptr) << path;
        EXPECT_EQ(CacheGif::create(path.c_str()), nullptr) << path;
        EXPECT_EQ(CacheGifData::create(path.c_str()), nullptr) << path;
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(InstantGif::create(nullptr), nullptr);
    EXPECT_EQ(CacheGifData::create(nullptr), nullptr);
    EXPECT_EQ(engine::TextureCache::getInstance()->getTextureCount(), 0u);
}

TEST_F(GifPlayerTest, DataPlayersTakeOnlyGifNames) {
    const GifPlan plan = solidFrames(2);
    // The content is a valid GIF under each of these names, so a refusal can come from the name
    // alone. This loop ties the players to fileEndWithGif(); the table below pins that function
    // itself.
    for (const char* name : {"clip.GIF", "clip.Gif", "clip.gif", "clip.gi", "gif", "clipgif"}) {
        writeGif(name, plan);
        const bool accepted = GifBase::fileEndWithGif(name);
        EXPECT_EQ(InstantGifData::create(name) != nullptr, accepted) << name;
        EXPECT_EQ(CacheGifData::create(name) != nullptr, accepted) << name;
    }
    struct Case {
        const char* name;
        bool isGif;
    };
    const Case cases[] = {{"clip.GIF", true}, {"clip.Gif", true}, {".gif", true}, {"clip.gi", false},
                          {"gif", false},     {"clipgif", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(GifBase::fileEndWithGif(c.name), c.isGif) << c.name;
    EXPECT_FALSE(GifBase::fileEndWithGif(nullptr));
}

TEST_F(GifPlayerTest, MovieDataTexturesShowTheFrameAtTheirShareOfTheDuration) {
    writeGif("clip.gif", solidFrames(3));
    std::unique_ptr<GIFMovieData> movie(GIFMovieData::create("clip.gif"));  // through the search path
    ASSERT_TRUE(movie);
    // A time away from the start, so that the check in the loop can tell whether GetTexture() puts
    // the movie's own time back after drawing another moment.
    movie->setTime(250);

    struct Case {
        int index;
        Pixel shown;
    };
    // index / 3 of 300 ms: 0 ms, 100 ms (frame 0's last instant), 200 ms, 300 ms;
    // out-of-range indices clamp to 0 .. count.
    const Case cases[] = {{0, kRed}, {1, kRed}, {2, kGreen}, {3, kBlue}, {-4, kRed}, {9, kBlue}};
    for (const Case& c : cases) {
        engine::Texture2D* texture = movie->GetTexture(c.index);
        ASSERT_NE(texture, nullptr) << c.index;
        EXPECT_EQ(texture->getPixelsWide(), 8);
        EXPECT_EQ(movie->getTime(), 250u) << "the movie's time is kept";
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        show(sprite);
        EXPECT_THAT(centreAfterNextFrame(), NearPixel(c.shown)) << c.index;
        m_scene->removeChild(sprite);
    }

    // Takes a file name instead of a movie. Index 2 of three frames is 200 ms, the last instant of
    // frame 1, hence green.
    engine::Texture2D* fromName = GIFMovieData::StaticGetTexture("clip.gif", 2);
    ASSERT_NE(fromName, nullptr);
    show(engine::Sprite::createWithTexture(fromName));
    EXPECT_THAT(centreAfterNextFrame(), NearPixel(kGreen));
    EXPECT_EQ(GIFMovieData::StaticGetTexture("missing.gif", 0), nullptr);
    EXPECT_EQ(GIFMovieData::StaticGetTexture(nullptr, 0), nullptr);
}

TEST_F(GifPlayerTest, MovieDataTexturesOfAGifLongerThan32BitsOfMilliseconds) {
    // 6554 frames of the longest delay (655.35 s) add up to more than 2^32 ms.
    GifPlan plan = solidFrames(2);
    // 6554 x 655350 ms is 4295163900, which is 196604 more than 2^32. A sum that wrapped would
    // land inside frame 0 and show red, which is why frame 0 alone has another colour.
    plan.frames.resize(6554, plan.frames[1]);  // frame 0 red, the rest green
    for (auto& frame : plan.frames) frame.controlBlocks = {controlBlock(0xFFFF, 0)};
    writeGif("long.gif", plan);
    std::unique_ptr<GIFMovieData> movie(GIFMovieData::create("long.gif"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->duration(), UINT32_MAX - 1) << "saturates instead of wrapping";

    // The last index is the end of the duration: the last frame, not a wrap to the first.
    struct Case {
        int index;
        Pixel shown;
    };
    // The end comes first and the start second, so the movie also has to go back from its last
    // frame to the first.
    for (const Case& c : {Case{6554, kGreen}, Case{0, kRed}}) {
        engine::Texture2D* texture = movie->GetTexture(c.index);
        ASSERT_NE(texture, nullptr) << c.index;
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        show(sprite);
        EXPECT_THAT(centreAfterNextFrame(), NearPixel(c.shown)) << c.index;
        m_scene->removeChild(sprite);
    }
}

}  // namespace
