#include <cstring>

#include "EngineFixture.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLProgramCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "support/TestSupport.h"

using engine::Size;
using engine::Vec2;

// The driver loaded on its own thread while the process does other work: the view made
// meanwhile waits for it and draws (each test runs in a process of its own, so this one
// is the process's first view).
TEST_F(EngineTest, AViewMadeWhileTheDriverLoadsAheadWaitsForItAndDraws) {
    const engine::GLDriverLoad load;
    const engine::GLDriverLoad again;  // the driver is loaded once: this load finds it there
    startEngine();
    auto* sprite = engine::Sprite::createWithTexture(solidTexture(8, 8, {0, 0, 255, 255}));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(Vec2(100, 100));
    m_scene->addChild(sprite);
    frames(1);
    EXPECT_EQ(framePixel(104, 104), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(framePixel(50, 50), (Pixel{0, 0, 0, 255}));
}

// A 40 x 20 sprite at design (300, 50): where its corners land on frames of
// several sizes, with the anchor at the corner and at the default centre.
TEST_F(EngineTest, SpritePlacementFollowsAnchorAndDesignResolution) {
    // Expected values are in design units except for scale and the offsets, which turn them into
    // device pixels: device = offset + design x scale.
    struct Case {
        Size frame;
        Vec2 anchor;
        Vec2 visibleOrigin;
        Size visibleSize;
        float left, bottom, scale, offsetX, offsetY;  // design rectangle, then design-to-frame mapping
    };
    // NO_BORDER takes the larger of the two ratios. For 960 x 720 that is 720/540 = 4/3, so the
    // design becomes 1280 wide, 320 too many: 160 device pixels go on each side, which is 120
    // design units, leaving 720 visible.
    const Case cases[] = {
        {Size(960, 540), Vec2(0, 0), Vec2(0, 0), Size(960, 540), 300, 50, 1, 0, 0},
        {Size(960, 540), Vec2(0.5f, 0.5f), Vec2(0, 0), Size(960, 540), 280, 40, 1, 0, 0},
        {Size(480, 270), Vec2(0, 0), Vec2(0, 0), Size(960, 540), 300, 50, 0.5f, 0, 0},
        // 4:3 frame: scaled by 720/540 to fill the height, the sides are cropped.
        {Size(960, 720), Vec2(0, 0), Vec2(120, 0), Size(720, 540), 300, 50, 4.0f / 3, -160, 0},
        {Size(960, 720), Vec2(0.5f, 0.5f), Vec2(120, 0), Size(720, 540), 280, 40, 4.0f / 3, -160, 0},
        // Tall frame: scaled by the width, top and bottom cropped.
        {Size(960, 1080), Vec2(0, 0), Vec2(240, 0), Size(480, 540), 300, 50, 2, -480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height << " anchor " << c.anchor.x);
        startEngine(c.frame);
        engine::Director* director = engine::Director::getInstance();
        EXPECT_FLOAT_EQ(director->getVisibleOrigin().x, c.visibleOrigin.x);
        EXPECT_FLOAT_EQ(director->getVisibleSize().width, c.visibleSize.width);
        EXPECT_FLOAT_EQ(director->getVisibleSize().height, c.visibleSize.height);
        EXPECT_EQ(director->getWinSize(), Size(960, 540));
        EXPECT_EQ(director->getOpenGLView()->getFrameBufferSize(), c.frame);

        engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(40, 20, kRed));
        sprite->setAnchorPoint(c.anchor);
        sprite->setPosition(300, 50);
        m_scene->addChild(sprite);
        frames(1);
        auto px = [&](float x, float y) {
            // The cast truncates: x = 301 in the 4:3 case gives -160 + 401.33 = 241.33, so column
            // 241.
            return framePixel(static_cast<int>(c.offsetX + x * c.scale), static_cast<int>(c.offsetY + y * c.scale));
        };
        EXPECT_THAT(px(c.left + 1, c.bottom + 1), NearPixel(kRed));
        EXPECT_THAT(px(c.left + 39, c.bottom + 19), NearPixel(kRed));
        EXPECT_THAT(px(c.left - 2, c.bottom + 1), NearPixel(kBlack));
        EXPECT_THAT(px(c.left + 42, c.bottom + 1), NearPixel(kBlack));
        EXPECT_THAT(px(c.left + 1, c.bottom + 22), NearPixel(kBlack));
        // Ends this case's engine so that the next startEngine() begins anew. The test framework
        // calls TearDown() once more after the last case, so purging twice in a row has to work.
        TearDown();
    }
}

TEST_F(EngineTest, LocalOrderThenArrivalThenGlobalZDecideWhatIsOnTop) {
    startEngine();
    // Squares are 20 wide and the two of a pair are 5 apart, so x = 103 and 203 lie where both
    // overlap: 90 to 110 against 95 to 115 for the first pair.
    auto square = [&](EngineTest::Pixel color, float x) {
        engine::Sprite* s = engine::Sprite::createWithTexture(solidTexture(20, 20, color));
        s->setPosition(x, 100);
        return s;
    };
    // Pair 1: red added first with local z 1 stays over green added later at 0.
    engine::Sprite* red = square(kRed, 100);
    engine::Sprite* green = square(kGreen, 105);
    m_scene->addChild(red, 1);
    m_scene->addChild(green);
    // Pair 2: equal local z, the later one is on top.
    engine::Sprite* blue = square(kBlue, 200);
    engine::Sprite* white = square(kWhite, 205);
    m_scene->addChild(blue);
    m_scene->addChild(white);
    frames(1);
    EXPECT_THAT(framePixel(103, 100), NearPixel(kRed));
    EXPECT_THAT(framePixel(203, 100), NearPixel(kWhite));
    EXPECT_EQ(engine::Director::getInstance()->getRenderer()->getDrawnBatches(), 4u);
    EXPECT_EQ(engine::Director::getInstance()->getRenderer()->getDrawnVertices(), 16u);

    // A global z above the others wins whatever the tree says.
    green->setGlobalZOrder(1);
    blue->setGlobalZOrder(1);
    frames(1);
    EXPECT_THAT(framePixel(103, 100), NearPixel(kGreen));
    EXPECT_THAT(framePixel(203, 100), NearPixel(kBlue));
}

TEST_F(EngineTest, OpacityAndTextureAlphaBlendOverWhatIsBelow) {
    startEngine();
    m_scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 255)));
    engine::Sprite* faded = engine::Sprite::createWithTexture(solidTexture(20, 20, kRed));
    faded->setPosition(100, 100);
    faded->setOpacity(128);
    engine::Sprite* halfAlpha = engine::Sprite::createWithTexture(solidTexture(20, 20, {255, 255, 255, 64}));
    halfAlpha->setPosition(200, 100);
    // Opacity multiplies down the tree: 50 % of a parent at 50 %.
    engine::Node* parent = engine::Node::create();
    parent->setOpacity(128);
    engine::Sprite* child = engine::Sprite::createWithTexture(solidTexture(20, 20, kRed));
    child->setPosition(300, 100);
    child->setOpacity(128);
    parent->addChild(child);
    m_scene->addChild(faded);
    m_scene->addChild(halfAlpha);
    m_scene->addChild(parent);
    frames(1);
    // 128/255 is about 0.502, so red comes out at 128 and the blue below keeps 255 - 128 = 127.
    // Alpha must stay 255, as the layer underneath is opaque.
    EXPECT_THAT(framePixel(100, 100), NearPixel(EngineTest::Pixel{128, 0, 127, 255}));
    // White at alpha 64 adds 64 to each colour channel and leaves 191 of the blue: 64 + 191 = 255.
    EXPECT_THAT(framePixel(200, 100), NearPixel(EngineTest::Pixel{64, 64, 255, 255}));
    // 128 x 128 / 255 is about 64 for the child, which leaves 191 of the blue.
    EXPECT_THAT(framePixel(300, 100), NearPixel(EngineTest::Pixel{64, 0, 191, 255}));
}

// A camera cut is a position and a scale on the layer holding the pictures:
// the scale works about the screen's centre and carries the children with it.
TEST_F(EngineTest, LayerScaleAndPositionApplyToChildren) {
    startEngine();
    engine::Layer* pictures = engine::Layer::create();
    // The layer takes the full design size, which puts the centre it scales about at (480, 270).
    EXPECT_EQ(pictures->getContentSize(), Size(960, 540));
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(10, 10, kRed));
    sprite->setPosition(500, 300);  // 20, 30 from the centre
    pictures->addChild(sprite);
    m_scene->addChild(pictures);

    pictures->setScale(2);
    frames(1);
    EXPECT_THAT(framePixel(520, 330), NearPixel(kRed));   // centre + 2 x offset
    // The scaled sprite spans 510 to 530 and 320 to 340, so this is just inside its lower-left
    // corner.
    EXPECT_THAT(framePixel(511, 321), NearPixel(kRed));   // 20 x 20 now
    EXPECT_THAT(framePixel(500, 300), NearPixel(kBlack));
    EXPECT_THAT(framePixel(480, 270), NearPixel(kBlack));  // the centre stays put

    pictures->setScale(1);
    pictures->setPosition(-100, 40);
    frames(1);
    EXPECT_THAT(framePixel(400, 340), NearPixel(kRed));
    EXPECT_THAT(framePixel(500, 300), NearPixel(kBlack));

    // Scale 0 hides everything on the layer.
    pictures->setScale(0);
    frames(1);
    EXPECT_THAT(framePixel(400, 340), NearPixel(kBlack));
    EXPECT_THAT(framePixel(480, 270), NearPixel(kBlack));
}

TEST_F(EngineTest, DrawNodeDrawsLinesAndRectsUntilCleared) {
    startEngine();
    engine::DrawNode* box = engine::DrawNode::create(3.0f);
    box->drawLine(Vec2(60, 40), Vec2(60, 140), engine::Color4F(1, 198 / 255.0f, 0, 1));
    box->drawSolidRect(Vec2(100, 40), Vec2(200, 140), engine::Color4F(0, 1, 0, 1));
    m_scene->addChild(box);
    frames(1);
    EXPECT_THAT(framePixel(60, 90), NearPixel(EngineTest::Pixel{255, 198, 0, 255}));
    EXPECT_THAT(framePixel(58, 90), NearPixel(EngineTest::Pixel{255, 198, 0, 255}));  // 3 wide
    EXPECT_THAT(framePixel(64, 90), NearPixel(kBlack));
    EXPECT_THAT(framePixel(150, 90), NearPixel(kGreen));
    EXPECT_THAT(framePixel(205, 90), NearPixel(kBlack));
    // The node stays in the scene; only its stored shapes go.
    box->clear();
    frames(1);
    EXPECT_THAT(framePixel(60, 90), NearPixel(kBlack));
    EXPECT_THAT(framePixel(150, 90), NearPixel(kBlack));
}

TEST_F(EngineTest, TransparentClearColourLeavesUncoveredPixelsTransparent) {
    startEngine();
    // Set after startEngine(), which installs an opaque black clear colour.
    engine::Director::getInstance()->setClearColor(engine::Color4F(0, 0, 0, 0));
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(20, 20, kRed));
    sprite->setPosition(100, 100);
    m_scene->addChild(sprite);
    frames(1);
    EXPECT_THAT(framePixel(10, 10), NearPixel(EngineTest::Pixel{0, 0, 0, 0}));
    EXPECT_THAT(framePixel(100, 100), NearPixel(kRed));
}

// The screenshot: the scene squeezed into 760 x 428 by scaling it from its corner.
TEST_F(EngineTest, RenderTextureOfScaledSceneSavesPngWithTheScene) {
    testsupport::TempDir dir;
    startEngine();
    m_scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 255)));
    engine::Sprite* sprite = engine::Sprite::createWithTexture(solidTexture(480, 270, kRed));
    sprite->setAnchorPoint(Vec2(0, 0));  // the bottom-left quarter of the design
    m_scene->addChild(sprite);
    frames(1);

    engine::Director* director = engine::Director::getInstance();
    engine::RenderTexture* target = engine::RenderTexture::create(760, 428);
    ASSERT_NE(target, nullptr);
    const Vec2 anchor = m_scene->getAnchorPoint();
    target->begin();
    // About 0.7917 across and 0.7926 up: the target's shape is not quite 16:9, so the two axes get
    // slightly different scales.
    m_scene->setScale(760 / director->getVisibleSize().width, 428 / director->getVisibleSize().height);
    // With the anchor at the corner, the scaled scene starts at the target's corner. The old
    // anchor was saved above because the scene stays in use afterwards.
    m_scene->setAnchorPoint(Vec2(0, 0));
    m_scene->visit(director->getRenderer(), engine::Mat4::identity(), 0);
    target->end();
    engine::FileUtils::getInstance()->setWritablePath(dir.path());
    ASSERT_TRUE(target->saveToFile("3_12_40.png", engine::RenderTexture::ImageFormat::PNG, true));
    // The queued drawing and saving take effect here, so the file must not be read earlier.
    // saveToFile() returning true says only that the request was taken.
    director->getRenderer()->render();
    // Put back before the next ordinary frame, which would otherwise be drawn shrunk.
    m_scene->setScale(1);
    m_scene->setAnchorPoint(anchor);

    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageFile(dir.file("3_12_40.png")));
    EXPECT_EQ(image->getWidth(), 760);
    EXPECT_EQ(image->getHeight(), 428);
    EXPECT_THAT(imagePixel(image, 5, 427), NearPixel(kRed));    // bottom-left corner
    // The red quarter ends at column 480 x 760/960 = 380 and at row 428 - 270 x 428/540 = 214, so
    // the probes sit a few pixels to either side of both edges.
    EXPECT_THAT(imagePixel(image, 375, 216), NearPixel(kRed));  // just inside the quarter
    EXPECT_THAT(imagePixel(image, 385, 216), NearPixel(kBlue));
    EXPECT_THAT(imagePixel(image, 375, 210), NearPixel(kBlue));
    EXPECT_THAT(imagePixel(image, 759, 0), NearPixel(kBlue));
    image->release();

    // The view itself is back to normal on the next frame.
    frames(1);
    EXPECT_THAT(framePixel(470, 260), NearPixel(kRed));
    EXPECT_THAT(framePixel(490, 280), NearPixel(kBlue));
}

TEST_F(EngineTest, RenderTextureSaveFailureIsLoggedNotFatal) {
    testsupport::LogCapture log;
    startEngine();
    engine::RenderTexture* target = engine::RenderTexture::create(16, 16);
    engine::FileUtils::getInstance()->setWritablePath("/nonexistent-dir/");
    EXPECT_FALSE(target->saveToFile(""));
    // An unwritable directory isn't noticed in the return value; it shows up as a log line,
    // checked once the renderer has run. An empty name is refused at once.
    EXPECT_TRUE(target->saveToFile("x.png"));
    engine::Director::getInstance()->getRenderer()->render();
    EXPECT_TRUE(log.contains("can't save \"/nonexistent-dir/x.png\""));
}

// What the video layer does: its own program from source strings and a custom
// command drawing a textured quad over the whole viewport, ignoring the transform.
TEST_F(EngineTest, CustomCommandWithProgramFromSourcesDrawsFullViewportQuad) {
    startEngine();
    const char* vertex =
        "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 vTexCoord; "
        "void main() { vTexCoord=a_texCoord.xy; gl_Position = a_position; }";
    const char* fragment =
        "precision mediump float; varying vec2 vTexCoord; "
        "void main() { gl_FragColor = texture2D(u_texture, vTexCoord); }";
    // The fragment source uses u_texture without declaring it, so createWithByteArrays() has to
    // supply the declaration before compiling.
    engine::GLProgram* program = engine::GLProgram::createWithByteArrays(vertex, fragment);
    ASSERT_NE(program, nullptr);
    engine::GLProgramCache::getInstance()->addGLProgram(program, "VideoShader");

    // 2 x 2 picture, top row first: red green / blue white.
    const unsigned char picture[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minification filter needs mipmaps, and without them the texture would be
    // incomplete and sample as black. Nearest filtering also keeps the four colours apart.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    static const GLfloat kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Positions are clip coordinates in strip order: lower left, lower right, upper left, upper
    // right. The lower corners get v = 1 because the picture's first row is uploaded at v = 0,
    // which puts that row on top.
    static const GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    engine::CustomCommand command;
    command.init(0);
    // Captures texture and picture by reference, so render() has to run while these locals are
    // alive.
    command.func = [&] {
        engine::GLProgram* p = engine::GLProgramCache::getInstance()->getGLProgram("VideoShader");
        p->use();
        // Uniforms go to the program in use, so this has to follow use().
        p->setUniformsForBuiltins(engine::Mat4::identity());
        engine::GL::enableVertexAttribs(engine::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        // The stride is two floats of 4 bytes. GL reads these arrays from client memory at the
        // draw call, which requires that no array buffer is bound.
        glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 8, kPositions);
        glVertexAttribPointer(engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 8, kTexCoords);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    };
    engine::Director::getInstance()->getRenderer()->addCommand(command);
    engine::Director::getInstance()->getRenderer()->render();
    EXPECT_THAT(framePixel(240, 405), NearPixel(kRed));  // frame rows count from the bottom
    EXPECT_THAT(framePixel(720, 405), NearPixel(kGreen));
    EXPECT_THAT(framePixel(240, 135), NearPixel(kBlue));
    EXPECT_THAT(framePixel(720, 135), NearPixel(kWhite));
    glDeleteTextures(1, &texture);
}

TEST_F(EngineTest, ProgramWithBadSourceIsNullAndLogged) {
    testsupport::LogCapture log;
    startEngine();
    EXPECT_EQ(engine::GLProgram::createWithByteArrays("void main() { oops }", "void main() {}"), nullptr);
    EXPECT_TRUE(log.contains("vertex shader failed to compile"));
}

TEST_F(EngineTest, RenderTextureSpriteShowsTheDrawingUpright) {
    startEngine();
    engine::Director* director = engine::Director::getInstance();
    engine::RenderTexture* target = engine::RenderTexture::create(40, 40);
    // Green over red: the top half of the drawing is green.
    engine::Sprite* red = engine::Sprite::createWithTexture(solidTexture(40, 20, kRed));
    engine::Sprite* green = engine::Sprite::createWithTexture(solidTexture(40, 20, kGreen));
    red->setAnchorPoint(Vec2(0, 0));
    green->setAnchorPoint(Vec2(0, 0));
    green->setPosition(0, 20);
    target->beginWithClear(0, 0, 1, 1);
    red->visit(director->getRenderer(), engine::Mat4::identity(), 0);
    green->visit(director->getRenderer(), engine::Mat4::identity(), 0);
    target->end();
    // Draws into the target before it joins the scene, so the later frame shows a finished
    // picture.
    director->getRenderer()->render();

    target->setPosition(200, 100);
    m_scene->addChild(target);
    frames(1);
    // The position marks the picture's lower-left corner: it spans 200 to 240 and 100 to 140, with
    // the colours meeting at y = 120.
    EXPECT_THAT(framePixel(220, 110), NearPixel(kRed));
    EXPECT_THAT(framePixel(220, 130), NearPixel(kGreen));
    EXPECT_THAT(framePixel(245, 120), NearPixel(kBlack));
    engine::Image* image = target->newImage();
    ASSERT_NE(image, nullptr);
    // Row 5 from the top is y = 34 in the drawing, inside the green sprite's 20 to 40.
    EXPECT_THAT(imagePixel(image, 20, 5), NearPixel(kGreen));  // images run top row first
    EXPECT_THAT(imagePixel(image, 20, 35), NearPixel(kRed));
    image->release();
}

// An opaque picture at full opacity is drawn without blending; whatever makes a fragment
// translucent (the texture's pixels after a new upload, the sprite's opacity) blends again.
TEST_F(EngineTest, OpaquePicturesSkipBlendingOnlyWhileEveryFragmentIsOpaque) {
    struct Case {
        const char* what;
        EngineTest::Pixel uploaded;  // the texture's pixels after the second upload
        unsigned char opacity;
        EngineTest::Pixel expected;  // over blue
    };
    const Case cases[] = {
        {"opaque", kRed, 255, kRed},
        {"re-uploaded translucent", {255, 255, 255, 64}, 255, {64, 64, 255, 255}},
        {"faded", kRed, 128, {128, 0, 127, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startEngine();
        m_scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 255)));
        engine::Texture2D* texture = solidTexture(20, 20, kRed);
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 20 * 20; ++i) pixels.insert(pixels.end(), c.uploaded.begin(), c.uploaded.end());
        ASSERT_TRUE(texture->updateWithData(pixels.data(), 20, 20));
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setPosition(100, 100);
        sprite->setOpacity(c.opacity);
        m_scene->addChild(sprite);
        frames(1);
        EXPECT_THAT(framePixel(100, 100), NearPixel(c.expected));
        TearDown();
    }
}

// An opaque picture is drawn as a texel copy when it lands texel for pixel on whole
// pixels, and filtered otherwise: either way the frame must be exactly the filtered
// draw's, which the same sprite gives with a custom blend (one, zero: the source as it
// is) that keeps it on the filtered path. At whole pixels that is the texels themselves.
TEST_F(EngineTest, OpaquePicturesLookTheSameWhetherCopiedOrFiltered) {
    struct Case {
        const char* what;
        Size frame;
        Vec2 position;  // of the 61 x 41 picture's bottom-left corner
        float scale;
        bool flipped;
        bool isTexels;  // the frame shows the texels unchanged
    };
    const Case cases[] = {
        {"whole pixels", Size(960, 540), Vec2(100, 50), 1, false, true},
        {"whole pixels, flipped", Size(960, 540), Vec2(100, 50), 1, true, false},
        {"half a pixel off", Size(960, 540), Vec2(100.5f, 50), 1, false, false},
        {"scaled", Size(960, 540), Vec2(100, 50), 1.5f, false, false},
        {"a half-size frame", Size(480, 270), Vec2(100, 50), 1, false, false},
        {"a double-size frame", Size(1920, 1080), Vec2(100, 50), 0.5f, false, true},
    };
    constexpr int kW = 61, kH = 41;
    std::vector<unsigned char> noise(size_t(kW) * kH * 4);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(i * 97 + i / 7);
    const auto drawn = [&](const Case& c, bool filtered) {
        startEngine(c.frame);
        auto* texture = new engine::Texture2D();
        texture->initWithData(noise.data(), noise.size(), engine::Texture2D::PixelFormat::RGBA8888, kW, kH);
        texture->autorelease();
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(c.position);
        sprite->setScale(c.scale);
        sprite->setFlippedY(c.flipped);
        if (filtered) sprite->setBlendFunc({GL_ONE, GL_ZERO});
        m_scene->addChild(sprite);
        frames(1);
        const int width = static_cast<int>(c.frame.width), height = static_cast<int>(c.frame.height);
        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        TearDown();
        return rgba;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> frame = drawn(c, false);
        EXPECT_TRUE(frame == drawn(c, true));
        if (!c.isTexels) continue;
        // Texture row 0 (the picture's top) is the highest frame row it covers.
        const float pixelsPerPoint = c.frame.width / 960;
        const int left = static_cast<int>(c.position.x * pixelsPerPoint);
        const int top = static_cast<int>(c.position.y * pixelsPerPoint) + kH - 1;
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differing += std::memcmp(&frame[(size_t(top - y) * size_t(c.frame.width) + left + x) * 4],
                                         &noise[(size_t(y) * kW + x) * 4], 4) != 0;
        EXPECT_EQ(differing, 0);
    }
}
