#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <vector>

#include "engine/base/Director.h"
#include "engine/platform/HeadlessGLView.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Scene.h"

// A headless view and a running scene at the 960 x 540 design size, stepped in
// fixed 1/30 s frames. Everything is torn down after each test.
class EngineTest : public ::testing::Test {
public:
    using Pixel = std::array<int, 4>;

protected:
    void startEngine(engine::Size frameSize = engine::Size(960, 540)) {
        engine::Director* director = engine::Director::getInstance();
        engine::HeadlessGLView* view = engine::HeadlessGLView::create("EngineTest", frameSize);
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        view->setDesignResolutionSize(960, 540, engine::ResolutionPolicy::NO_BORDER);
        director->setAnimationInterval(1.0 / 30);
        director->setClearColor(engine::Color4F(0, 0, 0, 1));
        m_scene = engine::Scene::create();
        director->runWithScene(m_scene);
    }

    void TearDown() override { engine::Director::getInstance()->purge(); }

    void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::getInstance()->stepFixedFrame();
    }

    // A pixel of the view's frame buffer, in device pixels from the bottom left.
    static Pixel framePixel(int x, int y) {
        unsigned char rgba[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    static Pixel imagePixel(const engine::Image* image, int x, int y) {
        const int channels = image->hasAlpha() ? 4 : 3;
        const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * channels;
        return {p[0], p[1], p[2], channels == 4 ? p[3] : 255};
    }

    // An image of one colour; the caller releases it.
    static engine::Image* solidImage(int width, int height, Pixel color) {
        std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(color[i % 4]);
        auto* image = new engine::Image();
        image->initWithRawData(bytes.data(), bytes.size(), width, height, 8);
        return image;
    }

    // An autoreleased texture of one colour.
    static engine::Texture2D* solidTexture(int width, int height, Pixel color) {
        engine::Image* image = solidImage(width, height, color);
        auto* texture = new engine::Texture2D();
        texture->initWithImage(image);
        image->release();
        texture->autorelease();
        return texture;
    }

    engine::Scene* m_scene = nullptr;  // owned by the director
};

const EngineTest::Pixel kRed = {255, 0, 0, 255};
const EngineTest::Pixel kGreen = {0, 255, 0, 255};
const EngineTest::Pixel kBlue = {0, 0, 255, 255};
const EngineTest::Pixel kWhite = {255, 255, 255, 255};
const EngineTest::Pixel kBlack = {0, 0, 0, 255};

// Channels within a small tolerance (blending and filtering round).
MATCHER_P(NearPixel, expected, "") {
    for (int i = 0; i < 4; ++i)
        if (std::abs(arg[i] - expected[i]) > 3) return false;
    return true;
}
