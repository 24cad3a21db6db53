/*
 * Finds the font face that draws a character and keeps each opened face for later use. A lookup
 * tries the fonts of added folders first, then the project's fonts from a private fontconfig
 * configuration, then the system's fonts in fontconfig's order. Opened faces belong to m_faces and
 * are freed in the library's destructor, so the other containers hold plain pointers and can be
 * cleared at will. The public lookups take the recursive mutex themselves, and the private helpers
 * rely on their caller holding it.
 */
#include "engine/text/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <dirent.h>

#include <algorithm>
#include <string>

#include "engine/base/Log.h"
#include "engine/platform/AndroidLog.h"

namespace engine {

namespace {

// The project's fonts: Debian's folders of the packages scripts/install-deps installs,
// read with the caches the system keeps for them (a cache only saves time).
const char* const kProjectFontsConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/liberation</dir>
  <dir>/usr/share/fonts/truetype/wqy</dir>
  <dir>/usr/share/fonts/truetype/ancient-scripts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
)";
// In the order a character looks for them.
const char* const kProjectFamilies[] = {"Liberation Sans", "WenQuanYi Micro Hei", "Symbola"};

// Frees the configuration on each early return below. The faces opened from it outlive it, because
// they are opened by a copied path and index.
struct ConfigDestroyer {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDestroyer>;

struct PatternDestroyer {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDestroyer {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDestroyer>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDestroyer>;

// Builds a system font query. The configuration's own substitutions have to run before the
// defaults, which fill in what is still unset, such as weight and slant. The language steers the
// choice towards Chinese glyph shapes, as many ideographs are shared between languages.
PatternPtr makePattern(const std::string& family, bool chinese) {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (chinese) FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The path string belongs to the pattern, so it is copied out while the pattern lives. A pattern
// without an index means face 0; one without a path gives false and leaves `file` untouched.
bool fileOf(FcPattern* font, std::string& file, int& index) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || !path) return false;
    file = reinterpret_cast<const char*>(path);
    index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return true;
}

// A font may carry several family names, for instance one per language, so the loop reads values
// until fontconfig has no more at that position.
bool hasFamily(FcPattern* font, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (name && std::string(reinterpret_cast<const char*>(name)) == family) return true;
    }
    return false;
}

// The regular face of a family among the fonts of `config`, with its file; null when it has none.
PatternPtr regularFaceOf(FcConfig* config, const char* family) {
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    // FcFontMatch gives the nearest font even when the family is absent, so without the name check
    // a missing family would pass as some other font.
    if (!match || !hasFamily(match.get(), family)) return nullptr;
    return match;
}

void logInfo(const std::string& text) { androidLogWrite(LOG_PRIORITY_INFO, "engine", text.c_str()); }

// Answers from fontconfig's data without opening the font file. The character set stays owned by
// the pattern and must not be freed here.
bool charsetHas(FcPattern* font, char32_t codepoint) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, static_cast<FcChar32>(codepoint));
}

}  // namespace

// ---- FontFace ----

FontFace::FontFace(FT_Face face, std::string family, std::string file, int index)
    : m_face(face),
      m_hbFont(hb_ft_font_create_referenced(face)),
      m_family(std::move(family)),
      m_file(std::move(file)),
      m_index(index) {
    // Advances for shaping come from the same glyph loads the rasteriser uses.
    hb_ft_font_set_load_flags(m_hbFont, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP);
}

FontFace::~FontFace() {
    hb_font_destroy(m_hbFont);
    FT_Done_Face(m_face);  // the HarfBuzz font held its own reference
}

// The size lives in the shared FreeType face, so it holds for whoever uses the face next. HarfBuzz
// has to be told of the change, or it would go on shaping with the old scale. m_pixelSize starts
// at 0, so the first positive size is applied.
void FontFace::setPixelSize(int pixels) {
    if (pixels == m_pixelSize) return;
    FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixels));
    hb_ft_font_changed(m_hbFont);
    m_pixelSize = pixels;
}

// Glyph index 0 is the missing-glyph box, so 0 means that the face has no such character.
bool FontFace::hasCodepoint(char32_t codepoint) const { return FT_Get_Char_Index(m_face, codepoint) != 0; }

// ---- FontLibrary ----

struct FontLibrary::Impl {
    // Null when FreeType could not start; openFace() then fails for each new file instead of
    // crashing.
    FT_Library freetype = nullptr;
    // Guards the lookups in the system's fonts. The project's fonts use a configuration of their
    // own and don't ask it.
    bool fontconfigReady = false;
    // The installed fonts sorted for a family, for CJK text or other text: sorting is what
    // costs, so it is done once per family, not once per character.
    std::map<std::pair<std::string, bool>, FontSetPtr> fallbackOrders;
};

FontLibrary& FontLibrary::getInstance() {
    static FontLibrary library;
    return library;
}

FontLibrary::FontLibrary() : m_impl(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&m_impl->freetype) != 0) {
        log("FontLibrary: can't start FreeType");
        m_impl->freetype = nullptr;
    }
    m_impl->fontconfigReady = FcInit() == FcTrue;
    if (!m_impl->fontconfigReady) log("FontLibrary: can't read the fontconfig configuration");
}

FontLibrary::~FontLibrary() {
    // The faces must go before FreeType does: FT_Done_FreeType frees what is still open, and
    // closing a face after it would touch freed memory. Left to the member destructors, the faces
    // would go too late.
    m_faces.clear();
    if (m_impl->freetype) FT_Done_FreeType(m_impl->freetype);
}

// Picks which of a family's two fallback orders is used. U+4E2D falls in the first range and gets
// the Chinese order; the Hangul syllable U+AC00 lies between the ranges and gets the general one.
bool FontLibrary::isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||   // radicals, CJK symbols and punctuation, kana, ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width forms such as "："
           (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

// The index is part of the key because one collection file holds several faces. A null entry
// records a failed open, so a found key can still return null.
FontFace* FontLibrary::openFace(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto found = m_faces.find(key);
    if (found != m_faces.end()) return found->second.get();
    FT_Face face = nullptr;
    if (!m_impl->freetype || FT_New_Face(m_impl->freetype, file.c_str(), index, &face) != 0) {
        log("FontLibrary: can't open font %s", file.c_str());
        m_faces.emplace(key, nullptr);  // don't retry a broken file on every character
        return nullptr;
    }
    // FreeType leaves family_name null for fonts that carry no name.
    std::string family = face->family_name ? face->family_name : "";
    return m_faces.emplace(key, std::make_unique<FontFace>(face, family, file, index)).first->second.get();
}

void FontLibrary::loadProjectFonts() {
    if (m_projectLoaded) return;
    // Set before the work, so a configuration that fails to load is logged once and not parsed
    // again at each lookup.
    m_projectLoaded = true;
    ConfigPtr config(FcConfigCreate());
    if (!config ||
        !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kProjectFontsConfig), FcTrue) ||
        !FcConfigBuildFonts(config.get())) {
        log("FontLibrary: can't read the project's font configuration");
        return;
    }
    std::string chosen;
    for (const char* family : kProjectFamilies) {
        PatternPtr font = regularFaceOf(config.get(), family);
        std::string file;
        int index = 0;
        FontFace* face = font && fileOf(font.get(), file, index) ? openFace(file, index) : nullptr;
        // A missing family is noted in the log line and skipped, so m_project holds no null and
        // the others keep their order.
        if (!face) {
            chosen += std::string(chosen.empty() ? "" : ", ") + family + " missing";
            continue;
        }
        m_project.push_back(face);
        chosen +=
            std::string(chosen.empty() ? "" : ", ") + family + " " + file + (index ? ":" + std::to_string(index) : "");
    }
    logInfo("fonts: " + chosen);
}

// The order of the two lists is the priority: a character found in an added font hides the
// project's glyph for it. Neither list holds nulls, so the faces are used unchecked.
FontFace* FontLibrary::firstWith(char32_t codepoint) const {
    for (const auto* list : {&m_added, &m_project}) {
        for (FontFace* face : *list)
            if (face->hasCodepoint(codepoint)) return face;
    }
    return nullptr;
}

int FontLibrary::addFontFolder(const std::string& dir) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    loadProjectFonts();
    // fontconfig takes a missing folder as an empty one.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(dir.c_str()), &closedir);
    // A folder that can't be opened gives no configuration, which leads to the -1 below.
    ConfigPtr config(folder ? FcConfigCreate() : nullptr);
    if (!config || !FcConfigAppFontAddDir(config.get(), reinterpret_cast<const FcChar8*>(dir.c_str()))) {
        log("FontLibrary: can't read the font folder %s", dir.c_str());
        return -1;
    }
    // An empty pattern matches all fonts of this configuration, which holds just the folder's.
    PatternPtr all(FcPatternCreate());
    FontSetPtr fonts(FcFontList(config.get(), all.get(), nullptr));
    std::vector<std::pair<std::string, int>> files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        std::string file;
        int index = 0;
        if (fileOf(fonts->fonts[i], file, index)) files.emplace_back(file, index);
    }
    // Sorting by path, then index, makes the priority independent of the order in which fontconfig
    // lists the files.
    std::sort(files.begin(), files.end());
    std::vector<FontFace*> added;
    std::string names;
    for (const auto& [file, index] : files) {
        if (FontFace* face = openFace(file, index)) {
            added.push_back(face);
            names += (names.empty() ? "" : ", ") + file + (index ? ":" + std::to_string(index) : "");
        }
    }
    // Adding a folder with a1 and a2 and then one with b1 gives b1, a1, a2.
    m_added.insert(m_added.begin(), added.begin(), added.end());
    // Texts laid out from now on look their faces up again.
    m_primary.clear();
    // The sorted fallback orders are kept: they list the system's fonts, which an added folder
    // doesn't change.
    m_fallbacks.clear();
    logInfo("fonts added from " + dir + ": " + (names.empty() ? "none" : names));
    // Counts faces, not files; 0 is a folder that could be read but gave no font that opens.
    return static_cast<int>(added.size());
}

// Returns a copy, so the caller can walk it after the lock is gone while another thread adds a
// folder.
std::vector<FontFace*> FontLibrary::fontOrder() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    loadProjectFonts();
    std::vector<FontFace*> faces(m_added);
    faces.insert(faces.end(), m_project.begin(), m_project.end());
    return faces;
}

FontFace* FontLibrary::primaryFace(const std::string& family) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_primary.find(family);
    if (found != m_primary.end()) return found->second;
    loadProjectFonts();
    // With an added or project font present the family name has no say: "Arial" and "Helvetica"
    // get the same face. The name matters once both lists are empty.
    FontFace* face = !m_added.empty() ? m_added.front() : !m_project.empty() ? m_project.front() : nullptr;
    if (!face && m_impl->fontconfigReady) {
        PatternPtr pattern = makePattern(family, false);
        FcResult result = FcResultNoMatch;
        PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
        std::string file;
        int index = 0;
        if (match && fileOf(match.get(), file, index)) face = openFace(file, index);
    }
    if (!face) log("FontLibrary: no font for family %s", family.c_str());
    // A null result is stored too, so a family without a font is logged once, until
    // addFontFolder() clears the map.
    m_primary[family] = face;
    return face;
}

// Walks the system's fonts, best match first, for one that has the character and opens.
FontFace* FontLibrary::findFallback(const std::string& family, char32_t codepoint) {
    if (!m_impl->fontconfigReady) return nullptr;
    auto& orders = m_impl->fallbackOrders;
    const auto key = std::make_pair(family, isCjk(codepoint));
    auto order = orders.find(key);
    if (order == orders.end()) {
        // The key pairs the family with the CJK flag, so one family can take two of the 16 places.
        // A 17th key empties the map first, and orders still needed are sorted again.
        if (orders.size() >= kMaxFallbackOrders) orders.clear();
        PatternPtr pattern = makePattern(family, key.second);
        FcResult result = FcResultNoMatch;
        // FcTrue trims fonts that add no characters to those before them, which shortens the walk
        // below. A null set is stored as well and is not asked for again.
        order = orders.emplace(key, FontSetPtr(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result))).first;
    }
    FcFontSet* fonts = order->second.get();
    if (!fonts) return nullptr;
    for (int i = 0; i < fonts->nfont; ++i) {
        if (!charsetHas(fonts->fonts[i], codepoint)) continue;
        std::string file;
        int index = 0;
        if (!fileOf(fonts->fonts[i], file, index)) continue;
        if (FontFace* face = openFace(file, index)) return face;
    }
    return nullptr;
}

// For "Helvetica" and U+4E2D, Liberation Sans is primary but lacks the character, so firstWith()
// goes on to WenQuanYi Micro Hei, and that choice is remembered for the pair. Characters the
// primary face has return early and take no place in m_fallbacks.
FontFace* FontLibrary::faceFor(const std::string& family, char32_t codepoint) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    FontFace* primary = primaryFace(family);
    if (primary && primary->hasCodepoint(codepoint)) return primary;
    auto key = std::make_pair(family, codepoint);
    auto found = m_fallbacks.find(key);
    if (found != m_fallbacks.end()) return found->second;
    FontFace* fallback = firstWith(codepoint);
    if (!fallback) fallback = findFallback(family, codepoint);
    // Nothing installed has it: the family's own font draws its missing-glyph box.
    FontFace* chosen = fallback ? fallback : primary;
    // Clearing drops the choices, not the faces, so pointers handed out earlier stay valid.
    if (m_fallbacks.size() >= kMaxFallbacks) m_fallbacks.clear();
    m_fallbacks[key] = chosen;
    return chosen;
}

}  // namespace engine
