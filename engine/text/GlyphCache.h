#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace engine {

class FontFace;

// One rasterised glyph: 8-bit coverage, rows top to bottom, placed relative to
// the pen position on the baseline (left to the right, top above the baseline).
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;  // width * rows
};

// Rasterised glyphs by face, glyph, pixel size, weight and outline, so a page of
// subtitles rasterises each character once. Call with FontLibrary::mutex() held.
class GlyphCache {
public:
    static GlyphCache& getInstance();

    // Fill of the glyph, or with outlinePx > 0 the glyph grown by a round stroke
    // of that radius. Null when the glyph can't be loaded.
    std::shared_ptr<const GlyphBitmap> get(FontFace* face, unsigned glyphIndex, int pixelSize, bool bold,
                                           int outlinePx);
    // Emboldening strength in 26.6 pixels: the glyph grows by this much across.
    static long boldStrength(int pixelSize) { return pixelSize * 64L / 24; }

    size_t size() const { return m_glyphs.size(); }
    void clear() { m_glyphs.clear(); }

    // Beyond this many glyphs the cache starts over (a few CJK pages at several sizes).
    static constexpr size_t kMaxGlyphs = 4096;

private:
    GlyphCache() = default;
    std::shared_ptr<const GlyphBitmap> rasterise(FontFace* face, unsigned glyphIndex, int pixelSize, bool bold,
                                                 int outlinePx);

    using Key = std::tuple<const FontFace*, unsigned, int, bool, int>;
    std::map<Key, std::shared_ptr<const GlyphBitmap>> m_glyphs;
};

}  // namespace engine
