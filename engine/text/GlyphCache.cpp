/*
 * Renders glyphs to 8-bit coverage bitmaps with FreeType and keeps them for reuse. get() looks up
 * a key made of the inputs that shape the pixels and calls rasterise() on a miss. rasterise() sets
 * the size, loads the outline, emboldens it, strokes it and converts it to a bitmap, in that
 * order, since each step works on the previous one's result. It changes the shared face's size and
 * glyph slot, which is why the caller must hold the font library's mutex.
 */
#include "engine/text/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cstring>

#include "engine/text/FontLibrary.h"

namespace engine {

namespace {

struct GlyphDeleter {
    void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
struct StrokerDeleter {
    void operator()(FT_Stroker s) const { FT_Stroker_Done(s); }
};
using GlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, GlyphDeleter>;
using StrokerPtr = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerDeleter>;

}  // namespace

GlyphCache& GlyphCache::getInstance() {
    static GlyphCache cache;
    return cache;
}

std::shared_ptr<const GlyphBitmap> GlyphCache::get(FontFace* face, unsigned glyphIndex, int pixelSize, bool bold,
                                                   int outlinePx) {
    Key key(face, glyphIndex, pixelSize, bold, outlinePx);
    auto found = m_glyphs.find(key);
    if (found != m_glyphs.end()) return found->second;
    auto glyph = rasterise(face, glyphIndex, pixelSize, bold, outlinePx);
    // Failures are not stored, so the next request for such a glyph tries again.
    if (!glyph) return nullptr;
    // Glyphs handed out earlier stay valid: entries are shared.
    if (m_glyphs.size() >= kMaxGlyphs) m_glyphs.clear();
    m_glyphs.emplace(key, glyph);
    return glyph;
}

std::shared_ptr<const GlyphBitmap> GlyphCache::rasterise(FontFace* face, unsigned glyphIndex, int pixelSize,
                                                         bool bold, int outlinePx) {
    FT_Face ft = face->ftFace();
    // Must precede the load: the face is shared and may still be set to another text's size.
    face->setPixelSize(pixelSize);
    // The same flags as FontFace gives HarfBuzz, so the shapes fit the advances used in shaping.
    if (FT_Load_Glyph(ft, glyphIndex, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = ft->glyph;
    // Changes the outline in the slot, so it has to come before FT_Get_Glyph() copies it. The
    // strength is 64 units, one pixel, at size 24 and two pixels at size 48.
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, boldStrength(pixelSize));

    FT_Glyph rawGlyph = nullptr;
    if (FT_Get_Glyph(slot, &rawGlyph) != 0) return nullptr;
    GlyphPtr glyph(rawGlyph);
    if (outlinePx > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker rawStroker = nullptr;
        if (FT_Stroker_New(slot->library, &rawStroker) != 0) return nullptr;
        StrokerPtr stroker(rawStroker);
        // The radius is in 1/64 pixel: an outline of 2 pixels gives 128. Round caps and joins keep
        // corners from growing spikes.
        FT_Stroker_Set(rawStroker, static_cast<FT_Fixed>(outlinePx) * 64, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        // The outer border encloses the glyph's body too: fill plus stroke.
        // Both conversions below replace the glyph on success and leave it on failure.
        FT_Glyph stroked = glyph.get();
        if (FT_Glyph_StrokeBorder(&stroked, rawStroker, 0, 1) != 0) return nullptr;
        // The call has already destroyed the source glyph, so ownership is given up without
        // freeing; a plain reset() would free it twice.
        glyph.release();
        glyph.reset(stroked);
    }
    FT_Glyph bitmapGlyph = glyph.get();
    if (FT_Glyph_To_Bitmap(&bitmapGlyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) return nullptr;
    glyph.release();
    glyph.reset(bitmapGlyph);
    auto* rendered = reinterpret_cast<FT_BitmapGlyph>(bitmapGlyph);
    const FT_Bitmap& bitmap = rendered->bitmap;

    auto result = std::make_shared<GlyphBitmap>();
    result->left = rendered->left;
    result->top = rendered->top;
    result->width = static_cast<int>(bitmap.width);
    result->rows = static_cast<int>(bitmap.rows);
    // A glyph without ink, such as a space, gives an empty bitmap with zero size, not null.
    result->coverage.resize(static_cast<size_t>(result->width) * result->rows);
    for (int row = 0; row < result->rows; ++row) {
        // FreeType's rows may be padded, so pitch can exceed width; copying row by row leaves
        // coverage tightly packed.
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(result->coverage.data() + static_cast<size_t>(row) * result->width, src, result->width);
    }
    return result;
}

}  // namespace engine
