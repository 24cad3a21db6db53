/*
 * Keeps a label's size current at once but leaves its pixels for the next draw. Setters change the
 * text or the font definition; those that can change the size go through relayout(), which
 * measures the text and sets the rectangle, and the others just mark the texture stale. draw()
 * then rasterises once, however many setters ran since the last frame.
 */
#include "engine/text/Label.h"

#include <cmath>

#include "engine/base/Director.h"

namespace engine {

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    FontDefinition font;
    font.fontName = fontName;
    // Glyphs are rasterised at whole pixel sizes, so 23.6 becomes 24.
    font.fontSize = static_cast<int>(std::lround(fontSize));
    font.dimensions = dimensions;
    font.hAlignment = hAlignment;
    font.vAlignment = vAlignment;
    auto* label = new Label();
    if (!label->initWithSystemFont(text, font)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool Label::initWithSystemFont(const std::string& text, const FontDefinition& font) {
    if (!Sprite::init()) return false;  // not virtual: a subclass's init() may call this
    m_text = text;
    m_font = font;
    relayout();
    return true;
}

void Label::relayout() {
    // No label is rasterised larger than the stage: more of it could never show at once.
    m_font.maxSize = Director::getInstance()->getWinSize();
    // Measures and places glyphs without rasterising them, which keeps several setter calls in a
    // row cheap.
    TextLayout layout = TextRasterizer::layout(m_text, m_font);
    setTextureRect(Rect(0, 0, static_cast<float>(layout.width), static_cast<float>(layout.height)));
    m_textureStale = true;
}

void Label::setString(const std::string& text) {
    // Setting the same text each frame costs neither a layout nor an upload.
    if (text == m_text) return;
    m_text = text;
    relayout();
}

void Label::setSystemFontName(const std::string& fontName) {
    m_font.fontName = fontName;
    relayout();
}

void Label::setSystemFontSize(float fontSize) {
    m_font.fontSize = static_cast<int>(std::lround(fontSize));
    relayout();
}

// A side of 0 or less follows the text; a positive one is fixed.
void Label::setDimensions(float width, float height) {
    m_font.dimensions = Size(width, height);
    relayout();
}

// Moves the lines inside the box without changing its size, so no new layout is needed here.
void Label::setHorizontalAlignment(TextHAlignment alignment) {
    m_font.hAlignment = alignment;
    m_textureStale = true;
}

void Label::setVerticalAlignment(TextVAlignment alignment) {
    m_font.vAlignment = alignment;
    m_textureStale = true;
}

// Colour is applied when the layers are combined, so the cached glyphs serve any colour.
void Label::setTextColor(const Color4B& color) {
    m_font.fontColor = color;
    m_textureStale = true;
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    m_font.outlineColor = outlineColor;
    m_font.outlineSize = outlineSize > 0 ? outlineSize : 0;
    relayout();  // the outline pads the text on every side
}

// Bold widens each advance, by one pixel at size 24, so the text has to be measured again.
void Label::enableBold() {
    m_font.bold = true;
    relayout();
}

void Label::uploadTexture() {
    // Cleared first, so text that yields no bitmap isn't rasterised again at each draw.
    m_textureStale = false;
    TextBitmap bitmap = TextRasterizer::render(m_text, m_font);
    if (bitmap.width <= 0 || bitmap.height <= 0) return;
    // With other holders, a new texture is made instead, so what they show doesn't change.
    if (m_texture && m_texture->getReferenceCount() == 1) {
        // Only this label uses it: replace its pixels in place.
        m_texture->updateWithData(bitmap.rgba.data(), bitmap.width, bitmap.height);
    } else {
        auto* texture = new Texture2D();
        if (texture->initWithData(bitmap.rgba.data(), bitmap.rgba.size(), Texture2D::PixelFormat::RGBA8888,
                                  bitmap.width, bitmap.height)) {
            setTexture(texture);
        }
        texture->release();  // the sprite holds its own reference
    }
    // Fonts may have been added since relayout(), so the bitmap's own size is taken.
    setTextureRect(Rect(0, 0, static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)));
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (m_textureStale) uploadTexture();
    Sprite::draw(renderer, transform, flags);
}

}  // namespace engine
