#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class FontFace;

enum class TextHAlignment { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment { TOP = 0, CENTER = 1, BOTTOM = 2 };

// How a system-font text is drawn. Sizes are in pixels.
struct FontDefinition {
    std::string fontName = "Helvetica";
    int fontSize = 12;
    // Zero: the text's own size. Otherwise the bitmap has this size and the
    // text block is aligned inside it (lines are not wrapped).
    Size dimensions;
    TextHAlignment hAlignment = TextHAlignment::LEFT;
    TextVAlignment vAlignment = TextVAlignment::TOP;
    Color4B fontColor;       // white
    int outlineSize = 0;     // stroke radius; 0 draws no outline
    Color4B outlineColor{0, 0, 0, 255};
    bool bold = false;
    // Zero: no bound but kMaxLabelSide. Otherwise the bitmap is no larger than this (a label
    // never needs to be larger than the stage that shows it); what lies beyond is cut, after
    // the alignment, and lines that fall wholly outside are not even shaped.
    Size maxSize;
};

// No label lays out more characters than this (the rest is left out), and no side of its
// bitmap is longer than this many pixels, whatever its text.
constexpr size_t kMaxLabelCharacters = 10000;
constexpr int kMaxLabelSide = 8192;

// One glyph placed by the layout: pen position on its line's baseline, in pixels
// from the bitmap's top-left corner.
struct PlacedGlyph {
    FontFace* face = nullptr;  // borrowed from the FontLibrary
    unsigned glyphIndex = 0;   // 0 is the font's missing-glyph box
    int x = 0;
    int baseline = 0;
    size_t codepointIndex = 0;  // the character it came from
};

struct TextLayout {
    int width = 0;
    int height = 0;
    int lineHeight = 0;
    std::vector<PlacedGlyph> glyphs;
};

// RGBA8888, straight (not premultiplied) alpha, row 0 at the top, rows without gaps.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Lays out UTF-8 text in lines (broken at line feeds), shaped with HarfBuzz in
// the named font with per-character fallback fonts, and rasterises it with
// FreeType: fill, optional stroked outline behind it, optional emboldening.
// Thread-safe (one text at a time).
class TextRasterizer {
public:
    static TextLayout layout(const std::string& utf8, const FontDefinition& font);
    static TextBitmap render(const std::string& utf8, const FontDefinition& font);
    // Decodes UTF-8; each malformed byte becomes U+FFFD.
    static std::u32string decodeUtf8(const std::string& utf8);
};

}  // namespace engine
