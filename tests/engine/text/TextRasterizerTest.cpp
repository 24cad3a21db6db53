/*
 * Checks how text becomes pixels: which font serves a character, where layout puts the glyphs,
 * what render draws and what the glyph cache keeps. Tests often call layout and render with the
 * same text and font, then compare the positions of one with the pixels of the other. Pixels are
 * judged by their alpha, either as a bounding box of ink or as a sum of coverage. The font library
 * and glyph cache are shared by the whole process, so a test that needs a cold cache must clear
 * it. The expected family names tie the tests to the fonts provided.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphCache.h"
#include "engine/text/TextRasterizer.h"
#include "support/ConflictingFonts.h"

using engine::FontDefinition;
using engine::FontLibrary;
using engine::TextBitmap;
using engine::TextHAlignment;
using engine::TextRasterizer;
using engine::TextVAlignment;

namespace {

struct InkBox {
    int left = -1, right = -1, top = -1, bottom = -1;  // inclusive; -1 without ink
    // Without the test for -1 an empty box would count as one pixel wide: -1 - -1 + 1 = 1.
    int width() const { return left < 0 ? 0 : right - left + 1; }
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

// Rows follow each other without padding, 4 bytes to a pixel with alpha last. The position isn't
// checked, so callers must stay inside the bitmap.
int alphaAt(const TextBitmap& b, int x, int y) { return b.rgba[(static_cast<size_t>(y) * b.width + x) * 4 + 3]; }

// Bounding box of the pixels at least half covered, within rows [rowFrom, rowTo).
InkBox inkBox(const TextBitmap& b, int rowFrom = 0, int rowTo = -1) {
    InkBox box;
    // The default of -1 means down to the last row.
    if (rowTo < 0) rowTo = b.height;
    for (int y = rowFrom; y < rowTo; ++y) {
        for (int x = 0; x < b.width; ++x) {
            if (alphaAt(b, x, y) < 128) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            box.right = std::max(box.right, x);
            // Rows are visited from the top down, so the first one with ink is the top and the
            // latest one is the bottom. Columns start over in each row, which is why left and
            // right need comparing.
            if (box.top < 0) box.top = y;
            box.bottom = y;
        }
    }
    return box;
}

// Adds up alpha, so faint edge pixels count as well, which inkBox leaves out. That makes it a
// measure of stroke thickness.
long totalCoverage(const TextBitmap& b) {
    long sum = 0;
    for (size_t i = 3; i < b.rgba.size(); i += 4) sum += b.rgba[i];
    return sum;
}

FontDefinition font(int size) {
    FontDefinition f;
    f.fontSize = size;
    return f;
}

TEST(FontLibrary, HelveticaResolvesToTheInstalledSans) {
    auto* face = FontLibrary::getInstance().primaryFace("Helvetica");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->family(), "Liberation Sans");
}

TEST(FontLibrary, CharactersTheFontLacksComeFromAChineseFallback) {
    auto& fonts = FontLibrary::getInstance();
    auto* primary = fonts.primaryFace("Helvetica");
    for (char32_t c : {U'导', U'演', U'：', U'你'}) {
        auto* face = fonts.faceFor("Helvetica", c);
        ASSERT_NE(face, nullptr);
        // Faces are compared by pointer: the library is expected to hand out the same object for
        // the same face.
        EXPECT_NE(face, primary);
        EXPECT_TRUE(face->hasCodepoint(c));
        EXPECT_NE(face->family().find("WenQuanYi"), std::string::npos) << face->family();
    }
    EXPECT_EQ(fonts.faceFor("Helvetica", U'A'), primary);
}

// Texts come from the project's fonts in their order, whatever the system prefers.
TEST(FontLibrary, AConflictingSystemFontChangesNothing) {
    testsupport::ConflictingFonts conflict;
    ASSERT_FALSE(conflict.configFile().empty());
    // The system's fontconfig under that configuration gives the conflicting font for Helvetica.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcConfigCreate(), FcConfigDestroy);
    ASSERT_TRUE(FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(conflict.configFile().c_str()),
                                     FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config.get()));
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("Helvetica:lang=zh-cn")), FcPatternDestroy);
    // Both substitutions have to come before FcFontMatch: the first applies the rules of the
    // configuration, the second fills in what the pattern leaves open.
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(config.get(), pattern.get(), &result),
                                                                   FcPatternDestroy);
    // Points into the matched pattern, so it is valid just as long as match lives.
    FcChar8* family = nullptr;
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(FcPatternGetString(match.get(), FC_FAMILY, 0, &family), FcResultMatch);
    // Shows that the conflict really takes effect. Otherwise the rerun below would pass without
    // proving anything.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(family)), conflict.family());

    std::string output;
    // Runs the font and text tests again under the conflicting configuration. The part of the
    // filter after the minus sign leaves this test out, since it would otherwise start itself over
    // and over.
    EXPECT_EQ(testsupport::rerunWithFontConfig(
                  conflict.configFile(),
                  "FontLibrary.*:TextRasterizer.*:LabelRender.*:GlyphCache.*:-FontLibrary.AConflictingSystemFont*",
                  output),
              0)
        << output;
}

TEST(FontLibrary, TheProjectsFontsComeFirstInTheirOrder) {
    auto& fonts = FontLibrary::getInstance();
    const std::vector<engine::FontFace*> order = fonts.fontOrder();
    // More fonts may follow, but the first three are fixed. Asserted, because the lines below
    // index into the list.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0]->family(), "Liberation Sans");
    EXPECT_EQ(order[1]->family(), "WenQuanYi Micro Hei");
    EXPECT_EQ(order[2]->family(), "Symbola");
    // Emoji and symbols the two text fonts lack come from the emoji font, not as empty boxes.
    for (char32_t c : {U'😀', U'🐰', U'☂'}) {
        engine::FontFace* face = fonts.faceFor("Helvetica", c);
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(face->hasCodepoint(c)) << uint32_t(c);
    }
    // Having the character isn't enough: it must come from the third face of the order, not from
    // some other font that also has it.
    EXPECT_EQ(fonts.faceFor("Helvetica", U'🐰'), order[2]);
}

TEST(FontLibrary, FallbacksStayRightAfterManyDistinctCharacters) {
    auto& fonts = FontLibrary::getInstance();
    const char32_t probes[] = {U'导', U'ж', U'ا', U'→'};
    std::vector<engine::FontFace*> chosen;
    // Recorded before the flood of other characters, as the answers to compare with afterwards.
    for (char32_t c : probes) chosen.push_back(fonts.faceFor("Helvetica", c));
    // More characters than the choices kept, then the same ones again and a family not seen before.
    for (char32_t c = 0x4E00; c < 0x4E00 + 5000; ++c) fonts.faceFor("Helvetica", c);
    for (size_t i = 0; i < std::size(probes); ++i) {
        EXPECT_EQ(fonts.faceFor("Helvetica", probes[i]), chosen[i]) << uint32_t(probes[i]);
        // Two null results would pass the comparison above, so null is ruled out separately.
        ASSERT_NE(chosen[i], nullptr);
        EXPECT_TRUE(chosen[i]->hasCodepoint(probes[i])) << chosen[i]->family();
    }
    // Another family may lead to another face, so what counts here is that the face has the
    // character.
    engine::FontFace* other = fonts.faceFor("DejaVu Serif", U'导');
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->hasCodepoint(U'导'));
}

// Every character of a Chinese line, a Latin line and a mixed one gets a real
// glyph (none is the missing-glyph box) and puts ink in its own cell.
TEST(TextRasterizer, ChineseLatinAndMixedLinesHaveNoEmptyGlyphBoxes) {
    for (const char* text : {"导演：张三", "Hello, World", "发布：Tavo 工作室 2024"}) {
        FontDefinition f = font(32);
        auto laid = TextRasterizer::layout(text, f);
        auto bitmap = TextRasterizer::render(text, f);
        auto codepoints = TextRasterizer::decodeUtf8(text);
        // One glyph for each character holds because these texts have no line breaks, which place
        // no glyph.
        ASSERT_EQ(laid.glyphs.size(), codepoints.size()) << text;
        for (size_t i = 0; i < laid.glyphs.size(); ++i) {
            const auto& g = laid.glyphs[i];
            EXPECT_NE(g.glyphIndex, 0u) << text << " character " << i;
            // A space has a glyph but no ink.
            if (codepoints[g.codepointIndex] == U' ') continue;
            // A cell reaches from this pen position to the next one, or to the bitmap's edge for
            // the last glyph. This works because each text is a single line.
            int cellEnd = i + 1 < laid.glyphs.size() ? laid.glyphs[i + 1].x : bitmap.width;
            int ink = 0;
            for (int y = 0; y < bitmap.height; ++y)
                for (int x = std::max(0, g.x); x < cellEnd; ++x) ink += alphaAt(bitmap, x, y) >= 128;
            // Asks for more than a few pixels, so a stray edge from a neighbour doesn't pass as a
            // drawn glyph.
            EXPECT_GT(ink, 4) << text << " character " << i;
        }
    }
}

TEST(TextRasterizer, InkFollowsTheHorizontalAlignment) {
    struct Case {
        TextHAlignment alignment;
        // Two of eight letters cover a quarter of the width: centred at 1/8 on the left, at 1/2 in
        // the middle and at 7/8 on the right.
        double expectedCentreFraction;  // where the short line's ink centre sits across the bitmap
    } cases[] = {{TextHAlignment::LEFT, 0.125}, {TextHAlignment::CENTER, 0.5}, {TextHAlignment::RIGHT, 0.875}};
    for (const auto& c : cases) {
        FontDefinition f = font(32);
        f.hAlignment = c.alignment;
        // The second line is about four times as wide as the first.
        auto bitmap = TextRasterizer::render("HH\nHHHHHHHH", f);
        auto laid = TextRasterizer::layout("HH\nHHHHHHHH", f);
        InkBox shortLine = inkBox(bitmap, 0, laid.lineHeight);
        InkBox longLine = inkBox(bitmap, laid.lineHeight, bitmap.height);
        ASSERT_GT(shortLine.width(), 0);
        // The long line has to fill the bitmap, or the fractions would say nothing. The few pixels
        // allowed are for the space beside the letters.
        EXPECT_LE(longLine.left, 4);
        EXPECT_GE(longLine.right, bitmap.width - 5);
        double centre = (shortLine.left + shortLine.right) / 2.0 / bitmap.width;
        EXPECT_NEAR(centre, c.expectedCentreFraction, 0.04) << static_cast<int>(c.alignment);
    }
}

TEST(TextRasterizer, FixedDimensionsAlignTheBlockVertically) {
    struct Case {
        TextVAlignment alignment;
        int expectedTopMin, expectedTopMax;
    } cases[] = {{TextVAlignment::TOP, 0, 12}, {TextVAlignment::CENTER, 40, 55}, {TextVAlignment::BOTTOM, 85, 100}};
    for (const auto& c : cases) {
        FontDefinition f = font(24);
        f.dimensions = engine::Size(200, 120);
        f.vAlignment = c.alignment;
        auto bitmap = TextRasterizer::render("Hx", f);
        EXPECT_EQ(bitmap.width, 200);
        EXPECT_EQ(bitmap.height, 120);
        InkBox box = inkBox(bitmap);
        EXPECT_GE(box.top, c.expectedTopMin) << static_cast<int>(c.alignment);
        EXPECT_LE(box.top, c.expectedTopMax) << static_cast<int>(c.alignment);
    }
}

TEST(TextRasterizer, OutlineWidensTheInkByItsWidthOnEachSide) {
    FontDefinition plain = font(32);
    plain.fontColor = {83, 36, 34, 255};
    FontDefinition outlined = plain;
    outlined.outlineSize = 6;
    outlined.outlineColor = {255, 255, 255, 255};
    auto a = TextRasterizer::render("HIH", plain);
    auto b = TextRasterizer::render("HIH", outlined);
    // An outline of 6 px on both sides adds 12 to the width and to the height.
    EXPECT_EQ(b.width, a.width + 12);
    EXPECT_EQ(b.height, a.height + 12);
    InkBox inner = inkBox(a), outer = inkBox(b);
    // Edge pixels can fall on either side of the half-covered limit, hence the tolerance of 2.
    EXPECT_NEAR(outer.width() - inner.width(), 12, 2);
    EXPECT_NEAR(outer.height() - inner.height(), 12, 2);
    // Across the middle of the letters the outline's colour comes first, then the text colour.
    int y = (outer.top + outer.bottom) / 2;
    const uint8_t* row = &b.rgba[static_cast<size_t>(y) * b.width * 4];
    // Moves on to the first fully opaque pixel, since the colour of a partly covered one is less
    // certain.
    int x = 0;
    while (x < b.width && row[x * 4 + 3] < 255) ++x;
    ASSERT_LT(x, b.width);
    // Red and blue are 83 and 34 in the text colour, so 255 in both can only be the outline.
    EXPECT_EQ(row[x * 4 + 0], 255);
    EXPECT_EQ(row[x * 4 + 2], 255);
    bool foundText = false;
    // Continues from the outline pixel found above, so the text colour must turn up to the right
    // of it.
    for (; x < b.width && !foundText; ++x) {
        const uint8_t* px = row + x * 4;
        foundText = px[3] == 255 && px[0] == 83 && px[1] == 36 && px[2] == 34;
    }
    EXPECT_TRUE(foundText);
}

TEST(TextRasterizer, BoldWidensTheStrokes) {
    FontDefinition regular = font(32);
    FontDefinition bold = regular;
    bold.bold = true;
    for (const char* text : {"Illinois", "导演"}) {
        auto a = TextRasterizer::render(text, regular);
        auto b = TextRasterizer::render(text, bold);
        // Compares the amount of ink, because thicker strokes hardly change the bounds of a text.
        EXPECT_GT(totalCoverage(b), totalCoverage(a) * 1.15) << text;
        EXPECT_GT(b.width, a.width) << text;
    }
}

TEST(TextRasterizer, ContentSizeGrowsWithTheFontSize) {
    int lastWidth = 0, lastHeight = 0;
    for (int size : {12, 24, 32, 48, 72}) {
        auto laid = TextRasterizer::layout("Title 标题", font(size));
        EXPECT_GT(laid.width, lastWidth) << size;
        EXPECT_GT(laid.height, lastHeight) << size;
        // The height is about 1.2 times the font size: at 32 that is 38.4, give or take 4.8.
        EXPECT_NEAR(laid.height, size * 1.2, size * 0.15) << size;
        lastWidth = laid.width;
        lastHeight = laid.height;
    }
}

TEST(TextRasterizer, LineFeedsStackLines) {
    auto one = TextRasterizer::layout("line", font(32));
    auto three = TextRasterizer::layout("line\nline\r\nline", font(32));
    // Exactly three times one line: no extra space goes between lines, and the carriage return
    // starts no line of its own.
    EXPECT_EQ(three.height, 3 * one.height);
    EXPECT_EQ(three.width, one.width);
    // Three lines of four letters.
    EXPECT_EQ(three.glyphs.size(), 12u);  // the carriage return draws nothing
}

TEST(TextRasterizer, EmptyOrDegenerateTextGivesAnEmptyBitmap) {
    auto empty = TextRasterizer::render("", font(32));
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.rgba.empty());
    // A font size of 0 is treated like empty text.
    auto zeroSize = TextRasterizer::render("text", font(0));
    EXPECT_EQ(zeroSize.width, 0);
    auto onlyBreak = TextRasterizer::layout("\n", font(32));
    EXPECT_EQ(onlyBreak.width, 0);
    // A lone line feed still takes up height, although there is nothing to draw.
    EXPECT_GT(onlyBreak.height, 0);
}

TEST(TextRasterizer, MalformedUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"a\xE5\xAF\xBC", U"a导"},
        {"\xFF", U"\uFFFD"},
        {"\xE5\xAF", U"\uFFFD\uFFFD"},         // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},         // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
    };
    // Each bad byte gets its own replacement, not each bad sequence: the three bytes of the
    // encoded surrogate become three characters.
    for (const auto& c : cases) EXPECT_EQ(TextRasterizer::decodeUtf8(c.bytes), c.expected);
    // The bytes FF and FE never occur in UTF-8, yet the text around them must still be drawn.
    auto bitmap = TextRasterizer::render("ok\xFF\xFE", font(24));
    EXPECT_GT(bitmap.width, 0);
}

// Cached glyphs draw exactly what freshly rasterised ones do, and a repeated
// page adds nothing to the cache.
TEST(GlyphCache, CachedRenderingMatchesFreshRendering) {
    // Outline and bold are both on, so the comparison covers more than plain glyphs.
    FontDefinition f = font(32);
    f.outlineSize = 4;
    f.bold = true;
    const std::string page = "第一行字幕\n第二行字幕 Subtitle";
    auto& cache = engine::GlyphCache::getInstance();
    {
        std::lock_guard<std::recursive_mutex> lock(FontLibrary::getInstance().mutex());
        // Without this, glyphs left by earlier tests would make the first render a cached one as
        // well, and the comparison would show nothing.
        cache.clear();
    }
    auto fresh = TextRasterizer::render(page, f);
    size_t glyphs = cache.size();
    EXPECT_GT(glyphs, 0u);
    auto cached = TextRasterizer::render(page, f);
    // Had the second render missed the cache, its glyphs would have been added and the size would
    // have grown.
    EXPECT_EQ(cache.size(), glyphs);
    EXPECT_EQ(cached.rgba, fresh.rgba);
}

}  // namespace

namespace {

// Glyphs of a layout whose pen lies inside the bitmap (the only ones that can show).
size_t glyphsInside(const engine::TextLayout& laid) {
    return size_t(std::count_if(laid.glyphs.begin(), laid.glyphs.end(), [&](const engine::PlacedGlyph& g) {
        // A baseline up to one line height below the bitmap still counts, because the upper part
        // of such a glyph can reach into view.
        return g.x >= 0 && g.x < laid.width && g.baseline >= 0 && g.baseline < laid.height + laid.lineHeight;
    }));
}

}  // namespace

// A text far larger than the stage costs what the stage can show: the bitmap keeps to the
// bound, and the glyphs placed are about those inside it.
TEST(TextRasterizer, NoBitmapIsLargerThanItsBound) {
    struct Case {
        const char* name;
        std::string text;
        TextVAlignment vAlignment;
    };
    std::string manyLines;
    // At about 29 px a line this is some 145,000 px of text for a bitmap of 540.
    for (int i = 0; i < 5000; ++i) manyLines += "line " + std::to_string(i) + "\n";
    const Case cases[] = {
        {"one long line", std::string(200000, 'x'), TextVAlignment::CENTER},
        {"thousands of lines, top", manyLines, TextVAlignment::TOP},
        {"thousands of lines, centre", manyLines, TextVAlignment::CENTER},
        {"thousands of lines, bottom", manyLines, TextVAlignment::BOTTOM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontDefinition font;
        font.fontSize = 24;
        font.hAlignment = TextHAlignment::CENTER;
        font.vAlignment = c.vAlignment;
        font.maxSize = engine::Size(960, 540);
        const engine::TextLayout laid = TextRasterizer::layout(c.text, font);
        EXPECT_EQ(laid.width > 0 && laid.width <= 960, true) << laid.width;
        EXPECT_EQ(laid.height > 0 && laid.height <= 540, true) << laid.height;
        // 960 x 540 holds at most a few thousand glyphs of 24 px; each placed glyph is near the bitmap.
        EXPECT_LT(laid.glyphs.size(), 4000u);
        // Half is enough: glyphs placed just outside the left edge, whose right part may show, are
        // not counted as inside.
        EXPECT_GT(glyphsInside(laid), laid.glyphs.size() / 2);
        const TextBitmap bitmap = TextRasterizer::render(c.text, font);
        EXPECT_EQ(bitmap.width, laid.width);
        EXPECT_EQ(bitmap.height, laid.height);
        // The bitmap is filled with what shows: across the line, or down the lines.
        const InkBox ink = inkBox(bitmap);
        // A single long line must fill the width, at least 864 of 960 px. The numbered lines are
        // short, so for them the height is what must be filled.
        if (c.text.find('\n') == std::string::npos) EXPECT_GT(ink.width(), laid.width * 9 / 10);
        else EXPECT_GT(ink.height(), laid.height * 8 / 10);
    }
    // No bound given: the engine's own.
    FontDefinition unbounded;
    unbounded.fontSize = 24;
    const engine::TextLayout wide = TextRasterizer::layout(std::string(200000, 'x'), unbounded);
    // 200,000 letters are far wider than the limit, so the width has to end exactly on it.
    EXPECT_EQ(wide.width, engine::kMaxLabelSide);
    EXPECT_LE(wide.glyphs.size(), engine::kMaxLabelCharacters);
}

// Text that fits is laid out as it always was: the bound changes nothing.
TEST(TextRasterizer, ABoundTheTextFitsInChangesNothing) {
    for (const char* text : {"小兔子 rabbit", "two\nlines", "A"}) {
        FontDefinition font;
        font.fontSize = 32;
        font.outlineSize = 2;
        const engine::TextLayout free = TextRasterizer::layout(text, font);
        // The same definition is used again with just the bound changed, so any difference can
        // come from nothing else.
        font.maxSize = engine::Size(960, 540);
        const engine::TextLayout bounded = TextRasterizer::layout(text, font);
        EXPECT_EQ(free.width, bounded.width) << text;
        EXPECT_EQ(free.height, bounded.height) << text;
        ASSERT_EQ(free.glyphs.size(), bounded.glyphs.size()) << text;
        for (size_t i = 0; i < free.glyphs.size(); ++i) {
            // Equal sizes could hide shifted glyphs, so each position is compared too.
            EXPECT_EQ(free.glyphs[i].x, bounded.glyphs[i].x);
            EXPECT_EQ(free.glyphs[i].baseline, bounded.glyphs[i].baseline);
        }
    }
}
