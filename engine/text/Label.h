#pragma once

#include <string>

#include "engine/scene/Sprite.h"
#include "engine/text/TextRasterizer.h"

namespace engine {

// A system-font text label: a sprite whose texture is the rasterised text.
// Its content size follows the text at once (layouts read it right after
// creation); the pixels are rasterised and uploaded when it is next drawn.
// Anchored at its centre. Main (GL) thread only, like every node.
class Label : public Sprite {
public:
    // Autoreleased. No fixed dimensions (a zero size) makes the label as large as its text.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size(),
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    void setSystemFontName(const std::string& fontName);
    void setSystemFontSize(float fontSize);
    void setDimensions(float width, float height);
    void setHorizontalAlignment(TextHAlignment alignment);
    void setVerticalAlignment(TextVAlignment alignment);
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return m_font.fontColor; }
    // A stroke of outlineSize pixels around the glyphs, drawn behind them.
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void enableBold();
    const FontDefinition& getFontDefinition() const { return m_font; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    Label() = default;
    ~Label() override = default;
    bool initWithSystemFont(const std::string& text, const FontDefinition& font);

private:
    // Lays the text out again and marks the texture stale.
    void relayout();
    void uploadTexture();

    std::string m_text;
    FontDefinition m_font;
    bool m_textureStale = true;
};

}  // namespace engine
