#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace engine {

// One font file opened with FreeType, with its HarfBuzz font for shaping.
// Owned by the FontLibrary for the life of the process; callers borrow it.
class FontFace {
public:
    FontFace(FT_Face face, std::string family);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Selects the pixel size for the following glyph loads and shaping.
    void setPixelSize(int pixels);
    bool hasCodepoint(char32_t codepoint) const;
    FT_Face ftFace() const { return m_face; }
    hb_font_t* hbFont() const { return m_hbFont; }
    const std::string& family() const { return m_family; }

private:
    FT_Face m_face;          // owned
    hb_font_t* m_hbFont;     // owned, refers to m_face
    std::string m_family;
    int m_pixelSize = 0;
};

// System fonts found through fontconfig by family name ("Helvetica" resolves to
// the installed metric-compatible sans), with a per-character fallback for what
// the named font lacks, preferring Simplified Chinese fonts for CJK text. Memory
// stays bounded however many distinct characters the texts hold.
// Thread-safe. A face's FreeType state (its selected size, its glyph slot) is
// shared, so whoever shapes or rasterises with faces holds mutex() meanwhile.
class FontLibrary {
public:
    static FontLibrary& getInstance();

    // The font fontconfig matches for the family; null only when no font is installed.
    FontFace* primaryFace(const std::string& family);
    // The face that draws this character: the family's own font when it has the
    // character, otherwise the best installed font that has it, else the family's font.
    FontFace* faceFor(const std::string& family, char32_t codepoint);

    std::recursive_mutex& mutex() { return m_mutex; }

    static bool isCjk(char32_t codepoint);

private:
    FontLibrary();
    ~FontLibrary();
    FontFace* openFace(const std::string& file, int index);
    FontFace* findFallback(const std::string& family, char32_t codepoint);

    // Beyond this many characters the fallback choices start over; finding one again only walks
    // the family's fallback order, which is kept (for this many families at most).
    static constexpr size_t kMaxFallbacks = 4096;
    static constexpr size_t kMaxFallbackOrders = 16;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::recursive_mutex m_mutex;  // guards the maps below and every face's state
    std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> m_faces;   // by file and index
    std::map<std::string, FontFace*> m_primary;                                  // by family
    std::map<std::pair<std::string, char32_t>, FontFace*> m_fallbacks;          // by family and character, bounded
};

}  // namespace engine
