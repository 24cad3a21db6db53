#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace engine {

// One font file opened with FreeType, with its HarfBuzz font for shaping.
// Owned by the FontLibrary for the life of the process; callers borrow it.
class FontFace {
public:
    FontFace(FT_Face face, std::string family, std::string file, int index);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Selects the pixel size for the following glyph loads and shaping.
    void setPixelSize(int pixels);
    bool hasCodepoint(char32_t codepoint) const;
    FT_Face ftFace() const { return m_face; }
    hb_font_t* hbFont() const { return m_hbFont; }
    const std::string& family() const { return m_family; }
    const std::string& file() const { return m_file; }
    int index() const { return m_index; }  // the face's index in a font collection

private:
    FT_Face m_face;          // owned
    hb_font_t* m_hbFont;     // owned, refers to m_face
    std::string m_family;
    std::string m_file;
    int m_index;
    int m_pixelSize = 0;
};

// The project's own fonts, so a film looks the same on every machine: every family
// name ("Helvetica" included) draws with the fonts of the library's own fontconfig
// configuration, in order Liberation Sans, WenQuanYi Micro Hei and Symbola (what
// scripts/install-deps installs), each character from the first of them that has
// it, after the fonts of any folders a user added. Only a character none of them
// has comes from the system's fonts (fontconfig's sort for the family, preferring
// Simplified Chinese fonts for CJK text). Without any of the project's fonts the
// family resolves through the system's fontconfig as a name. The chosen files are
// logged once at INFO. Memory stays bounded however many distinct characters the
// texts hold.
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

    // Puts the fonts of a folder (sorted by file name) ahead of the project's and of
    // folders added before, for the labels laid out from now on. Returns how many
    // fonts it held, -1 when it cannot be read.
    int addFontFolder(const std::string& dir);
    // The faces texts are drawn with, in the order characters look for one: the
    // added folders' fonts, then the project's.
    std::vector<FontFace*> fontOrder();

    static bool isCjk(char32_t codepoint);

private:
    FontLibrary();
    ~FontLibrary();
    FontFace* openFace(const std::string& file, int index);
    FontFace* findFallback(const std::string& family, char32_t codepoint);
    // Opens the project's fonts on first use; they stay in m_ordered.
    void loadProjectFonts();
    FontFace* firstWith(char32_t codepoint) const;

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
    bool m_projectLoaded = false;
    std::vector<FontFace*> m_added;    // the added folders' fonts, newest folder first
    std::vector<FontFace*> m_project;  // the project's fonts, in their order
};

}  // namespace engine
