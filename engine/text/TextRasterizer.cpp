/*
 * Turns UTF-8 text into placed glyphs and then into an RGBA bitmap. layout() decodes the text,
 * splits it into lines, shapes those that can show and positions their glyphs; callers that need
 * just the size stop there. render() runs the same layout, draws the cached glyph coverage into a
 * fill and a border layer, and combines them with the colours. Both hold the font library's mutex
 * while they use faces, because a face's selected size is shared.
 */
#include "engine/text/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphCache.h"

namespace engine {

namespace {

struct BufferDestroyer {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using BufferPtr = std::unique_ptr<hb_buffer_t, BufferDestroyer>;

// Stands in for each byte that can't be decoded.
constexpr char32_t kReplacement = 0xFFFD;

// Pixels above and below the baseline that the face's lines take at the current size.
void growLineMetrics(FontFace* face, int& ascent, int& descent) {
    // Metrics are in 1/64 pixel and are rounded up so that nothing is cut: an ascender of 700
    // gives 11, a descender of -150 gives 3. They describe the face's current size, so
    // setPixelSize() has to come first.
    const FT_Size_Metrics& metrics = face->ftFace()->size->metrics;
    ascent = std::max(ascent, static_cast<int>((metrics.ascender + 63) / 64));
    descent = std::max(descent, static_cast<int>((-metrics.descender + 63) / 64));
}

struct ShapedLine {
    std::vector<PlacedGlyph> glyphs;  // x relative to the line start, baseline unset
    int width = 0;
};

// Shapes one line, split into runs of characters drawn by the same face.
ShapedLine shapeLine(const std::u32string& line, size_t firstIndex, const FontDefinition& font, FontLibrary& fonts,
                     int& ascent, int& descent) {
    ShapedLine shaped;
    // Matches the growth GlyphCache gives bold glyphs, so they don't run into each other.
    const long boldExtra = font.bold ? GlyphCache::boldStrength(font.fontSize) : 0;
    std::vector<FontFace*> faces(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        // A space inside a run of fallback text stays with that run's font.
        if (line[i] == U' ' && i > 0 && faces[i - 1] && faces[i - 1]->hasCodepoint(U' ')) {
            faces[i] = faces[i - 1];
        } else {
            faces[i] = fonts.faceFor(font.fontName, line[i]);
        }
    }
    // The pen keeps its fractions across runs and each glyph is rounded on its own, so rounding
    // errors don't add up along the line.
    long penX = 0;  // 26.6
    BufferPtr buffer(hb_buffer_create());
    for (size_t runStart = 0; runStart < line.size();) {
        // Faces A A B A give the runs 0-2, 2-3 and 3-4. Each run is shaped with its own face.
        size_t runEnd = runStart + 1;
        while (runEnd < line.size() && faces[runEnd] == faces[runStart]) ++runEnd;
        FontFace* face = faces[runStart];
        // Characters with no face at all add no glyphs and no width.
        if (face) {
            face->setPixelSize(font.fontSize);
            growLineMetrics(face, ascent, descent);
            hb_buffer_clear_contents(buffer.get());
            // The whole line is context, so shaping across run edges stays right.
            hb_buffer_add_codepoints(buffer.get(), reinterpret_cast<const uint32_t*>(line.data()),
                                     static_cast<int>(line.size()), static_cast<unsigned>(runStart),
                                     static_cast<int>(runEnd - runStart));
            // Clearing the buffer also drops direction, script and language, so they are guessed
            // anew for each run.
            hb_buffer_guess_segment_properties(buffer.get());
            hb_shape(face->hbFont(), buffer.get(), nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
            for (unsigned g = 0; g < count; ++g) {
                PlacedGlyph placed;
                placed.face = face;
                // After shaping, HarfBuzz's `codepoint` field holds a glyph index, no longer a
                // character.
                placed.glyphIndex = infos[g].codepoint;
                placed.x = static_cast<int>(std::lround((penX + positions[g].x_offset) / 64.0));
                // HarfBuzz's y grows upwards and the bitmap's downwards, hence the sign.
                placed.baseline = -static_cast<int>(std::lround(positions[g].y_offset / 64.0));
                // Clusters count from the start of the line, not of the run: cluster 2 in a line
                // that starts at 6 is character 8 of the text.
                placed.codepointIndex = firstIndex + infos[g].cluster;
                shaped.glyphs.push_back(placed);
                penX += positions[g].x_advance + boldExtra;
            }
        }
        runStart = runEnd;
    }
    shaped.width = static_cast<int>((penX + 63) / 64);
    return shaped;
}

// For a space of 11 the offsets are 0, 5 and 11. Text larger than its box gives a negative space,
// so centred text overflows on both sides and end-aligned text at the start. Callers pass
// alignment enums as numbers, so the order of their values matters.
int alignedOffset(int space, int alignmentIndex) { return alignmentIndex == 0 ? 0 : alignmentIndex == 1 ? space / 2 : space; }

}  // namespace

std::u32string TextRasterizer::decodeUtf8(const std::string& utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an impossible lead. E2 82 AC has length 3, starts from 2 and becomes 0x82, then U+20AC.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        // Checked before the loop below, so a sequence cut off at the end of the text isn't read
        // past it.
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are malformed too.
        static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
        if (!valid) {
            out.push_back(kReplacement);
            // Moves on by one byte, not by the announced length, so a good character after a
            // broken lead survives: C3 28 gives U+FFFD and "(".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

TextLayout TextRasterizer::layout(const std::string& utf8, const FontDefinition& font) {
    TextLayout result;
    // A character takes at most 4 bytes, so this prefix holds at least the characters that are
    // kept, and huge texts aren't decoded whole. A character split by the cut lies past the limit
    // and is dropped by the resize.
    std::u32string text = decodeUtf8(utf8.size() > kMaxLabelCharacters * 4 ? utf8.substr(0, kMaxLabelCharacters * 4) : utf8);
    if (text.size() > kMaxLabelCharacters) text.resize(kMaxLabelCharacters);
    if (text.empty() || font.fontSize <= 0) return result;

    FontLibrary& fonts = FontLibrary::getInstance();
    std::lock_guard<std::recursive_mutex> lock(fonts.mutex());
    int ascent = 0, descent = 0;
    // The primary face sets a minimum line height, so empty lines and lines drawn in other fonts
    // still get room.
    if (FontFace* primary = fonts.primaryFace(font.fontName)) {
        primary->setPixelSize(font.fontSize);
        growLineMetrics(primary, ascent, descent);
    }

    // The lines' spans first: how many there are decides which of them can show at all.
    struct Span {
        size_t start, end;
    };
    std::vector<Span> spans;
    // The `<=` gives text ending in a newline its empty last line: "a\n" yields the spans 0-1 and
    // 2-2.
    for (size_t lineStart = 0; lineStart <= text.size();) {
        size_t lineEnd = text.find(U'\n', lineStart);
        if (lineEnd == std::u32string::npos) lineEnd = text.size();
        size_t visibleEnd = lineEnd;
        // Windows line ends leave a carriage return here, which would otherwise be shaped as a
        // character.
        if (visibleEnd > lineStart && text[visibleEnd - 1] == U'\r') --visibleEnd;
        spans.push_back({lineStart, visibleEnd});
        lineStart = lineEnd + 1;
    }

    const int pad = std::max(0, font.outlineSize);
    const int maxWidth = font.maxSize.width > 0 ? std::min(static_cast<int>(font.maxSize.width), kMaxLabelSide) : kMaxLabelSide;
    const int maxHeight =
        font.maxSize.height > 0 ? std::min(static_cast<int>(font.maxSize.height), kMaxLabelSide) : kMaxLabelSide;
    // Fallback fonts only make lines taller: with the primary font's height, this many lines
    // already fill the tallest bitmap, so no line beyond them (taken from where the vertical
    // alignment puts the bitmap) can show and none is shaped.
    size_t firstShaped = 0;
    size_t shapedCount = spans.size();
    if (ascent + descent > 0) {
        const size_t fit = static_cast<size_t>(maxHeight / (ascent + descent)) + 2;
        if (fit < spans.size()) {
            shapedCount = fit;
            const size_t spare = spans.size() - fit;
            firstShaped = font.vAlignment == TextVAlignment::TOP ? 0 : font.vAlignment == TextVAlignment::CENTER ? spare / 2 : spare;
        }
    }
    // Has an entry for each line, shaped or not, so an index means the same line here and in
    // `spans`. Skipped lines stay empty with width 0.
    std::vector<ShapedLine> lines(spans.size());
    for (size_t i = firstShaped; i < firstShaped + shapedCount; ++i) {
        lines[i] = shapeLine(text.substr(spans[i].start, spans[i].end - spans[i].start), spans[i].start, font, fonts,
                             ascent, descent);
    }

    // Read after all shaping, because fallback faces may have raised ascent and descent. All lines
    // share this one height.
    result.lineHeight = ascent + descent;
    int textWidth = 0;
    for (const auto& line : lines) textWidth = std::max(textWidth, line.width);
    // Counts the skipped lines too, so the shaped ones land where they would in the full block.
    const int blockHeight = static_cast<int>(spans.size()) * result.lineHeight + 2 * pad;
    result.width = std::min(font.dimensions.width > 0 ? static_cast<int>(font.dimensions.width) : textWidth + 2 * pad,
                            maxWidth);
    result.height = std::min(font.dimensions.height > 0 ? static_cast<int>(font.dimensions.height) : blockHeight, maxHeight);
    // Negative when the block is taller than the box and is centred or at the bottom, which moves
    // the first lines above the bitmap.
    const int top = alignedOffset(result.height - blockHeight, static_cast<int>(font.vAlignment)) + pad;

    // A glyph reaches at most about its size beyond its pen position.
    const int reach = 2 * font.fontSize + pad;
    for (size_t i = firstShaped; i < firstShaped + shapedCount; ++i) {
        int x = pad + alignedOffset(result.width - 2 * pad - lines[i].width, static_cast<int>(font.hAlignment));
        int baseline = top + static_cast<int>(i) * result.lineHeight + ascent;
        for (PlacedGlyph glyph : lines[i].glyphs) {
            glyph.x += x;
            glyph.baseline += baseline;
            // Drops glyphs that can't touch the bitmap, so a very long line doesn't fill the
            // result. With size 20 and outline 2 the margin is 42 pixels.
            if (glyph.x < -reach || glyph.x > result.width + reach) continue;
            result.glyphs.push_back(glyph);
        }
    }
    return result;
}

namespace {

// Adds a glyph's coverage into a layer, keeping the larger value where glyphs overlap.
void blit(const GlyphBitmap& glyph, int penX, int baseline, std::vector<uint8_t>& layer, int width, int height) {
    // Glyphs may hang over any edge of the layer, so rows and columns are clipped one by one.
    int x0 = penX + glyph.left;
    int y0 = baseline - glyph.top;
    for (int row = 0; row < glyph.rows; ++row) {
        int y = y0 + row;
        if (y < 0 || y >= height) continue;
        const uint8_t* src = glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
        uint8_t* dst = layer.data() + static_cast<size_t>(y) * width;
        for (int col = 0; col < glyph.width; ++col) {
            int x = x0 + col;
            if (x >= 0 && x < width && src[col] > dst[x]) dst[x] = src[col];
        }
    }
}

}  // namespace

TextBitmap TextRasterizer::render(const std::string& utf8, const FontDefinition& font) {
    FontLibrary& fonts = FontLibrary::getInstance();
    // Taken before layout(), which locks again on the recursive mutex, and held until the glyphs
    // are drawn.
    std::lock_guard<std::recursive_mutex> lock(fonts.mutex());
    TextLayout laid = layout(utf8, font);
    TextBitmap bitmap;
    bitmap.width = laid.width;
    bitmap.height = laid.height;
    const size_t pixels = static_cast<size_t>(laid.width) * laid.height;
    bitmap.rgba.assign(pixels * 4, 0);
    if (pixels == 0) return bitmap;

    const int outline = std::max(0, font.outlineSize);
    std::vector<uint8_t> fill(pixels, 0);
    // Left empty without an outline; the reads below check `outline` first.
    std::vector<uint8_t> border(outline > 0 ? pixels : 0, 0);
    GlyphCache& cache = GlyphCache::getInstance();
    for (const PlacedGlyph& placed : laid.glyphs) {
        // The shared pointer keeps the bitmap alive while it is drawn, even if the cache starts
        // over. A glyph that can't be loaded is left out.
        if (auto glyph = cache.get(placed.face, placed.glyphIndex, font.fontSize, font.bold, 0)) {
            blit(*glyph, placed.x, placed.baseline, fill, laid.width, laid.height);
        }
        if (outline == 0) continue;
        if (auto glyph = cache.get(placed.face, placed.glyphIndex, font.fontSize, font.bold, outline)) {
            blit(*glyph, placed.x, placed.baseline, border, laid.width, laid.height);
        }
    }

    // The fill is drawn over the outline ("over" in straight alpha).
    const Color4B& fc = font.fontColor;
    const Color4B& oc = font.outlineColor;
    for (size_t i = 0; i < pixels; ++i) {
        float fillAlpha = fill[i] / 255.0f * (fc.a / 255.0f);
        // The grown glyph also covers the inside of the letter, so the border counts just where
        // the fill lets it through. White fill at coverage 128 over an opaque black border gives
        // alpha 1 and a grey of 128.
        float borderAlpha = outline > 0 ? border[i] / 255.0f * (oc.a / 255.0f) * (1 - fillAlpha) : 0;
        float alpha = fillAlpha + borderAlpha;
        uint8_t* px = &bitmap.rgba[i * 4];
        // Leaves the pixel at transparent zero and avoids dividing by zero below.
        if (alpha <= 0) continue;
        // Dividing by the combined alpha undoes the weighting, so the colour is stored
        // unmultiplied.
        px[0] = static_cast<uint8_t>(std::lround((fc.r * fillAlpha + oc.r * borderAlpha) / alpha));
        px[1] = static_cast<uint8_t>(std::lround((fc.g * fillAlpha + oc.g * borderAlpha) / alpha));
        px[2] = static_cast<uint8_t>(std::lround((fc.b * fillAlpha + oc.b * borderAlpha) / alpha));
        px[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
    return bitmap;
}

}  // namespace engine
