/*
 * Checks the ways SplitString cuts text: at a separator, into display lines of limited length, and
 * into timed dialog pieces. Most tests are tables whose texts count UTF-8 characters rather than
 * bytes, including broken sequences. The line tests share one splitter, while the piece tests
 * build a new one per case, because splitString keeps earlier pieces in the object and returns
 * them again. The helpers at the top copy those shared pieces into plain values that can be
 * compared and printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/SplitString.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Three bytes that count as one character, so a limit measured in bytes would fail the cases that
// use it.
const std::string kHan = "\xE4\xB8\xAD";  // 中

// A value copy of the four DialogMsg fields under test. Comparing the shared pointers themselves
// would compare addresses, not contents.
struct Piece {
    std::string content;
    int charCount;
    int startTime;
    int duration;
    bool operator==(const Piece& o) const {
        return content == o.content && charCount == o.charCount && startTime == o.startTime && duration == o.duration;
    }
};

// gtest finds this operator through the argument's namespace and prints readable pieces when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Piece& p) {
    return out << "{\"" << p.content << "\", " << p.charCount << ", " << p.startTime << ", " << p.duration << "}";
}

std::vector<Piece> pieces(const std::vector<std::shared_ptr<DialogMsg>>& dialogs) {
    std::vector<Piece> out;
    for (const auto& d : dialogs) out.push_back({d->content, d->m_nCharCount, d->m_nStartTime, d->m_nDuration});
    return out;
}

// Contents only, for the cases about where pieces close.
Lines contents(const std::vector<std::shared_ptr<DialogMsg>>& dialogs) {
    Lines out;
    for (const auto& d : dialogs) out.push_back(d->content);
    return out;
}

}  // namespace

// The number of parts is one more than the number of separators, so "a,,b," gives four and an
// empty text gives one empty part. The "kept" entry proves that split appends to the caller's
// vector instead of clearing it.
TEST(SplitString, SplitKeepsEmptyParts) {
    struct Case {
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", ""}},
        {"abc", {"abc"}},
        {"", {""}},
        {",", {"", ""}},
    };
    SplitString splitter(0);
    for (const auto& c : cases) {
        Lines out = {"kept"};
        splitter.split(c.text, ',', out);
        Lines expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

TEST(SplitString, LinesByLineFeedAndSize) {
    struct Case {
        const char* name;
        std::string text;
        int maxChars;
        Lines expected;
    };
    // Empty stretches between line feeds yield no line, and counting restarts after each feed:
    // "abc" at limit 2 gives "ab" and "c", then "defgh" starts afresh. A lead byte claims its
    // whole sequence but stops at a line feed or the end of the text, while a stray continuation
    // byte counts as one character. The literal "\x80\xBF" "a" is written in two parts because a
    // hex escape would otherwise swallow the letter a as another digit.
    const Case cases[] = {
        {"doubled line feed", "abc\n\ndefgh", 2, {"ab", "c", "de", "fg", "h"}},
        {"chinese paragraph", repeat(kHan, 30), 28, {repeat(kHan, 28), repeat(kHan, 2)}},
        {"leading and trailing line feeds", "\nab\n", 5, {"ab"}},
        {"only line feeds", "\n\n", 3, {}},
        {"empty", "", 3, {}},
        {"exact multiple", "abcd", 2, {"ab", "cd"}},
        {"mixed widths count alike", "a" + kHan + "b" + kHan, 2, {"a" + kHan, "b" + kHan}},
        {"4- and 5-byte leads", "\xF0\x9F\x98\x80\xF8\x88\x80\x80\x80z", 2, {"\xF0\x9F\x98\x80\xF8\x88\x80\x80\x80", "z"}},
        {"limit below one cuts nothing", "abc\nde", 0, {"abc", "de"}},
        {"stray continuation bytes", "\x80\xBF" "a", 2, {"\x80\xBF", "a"}},
        {"sequence cut by the end", "ab\xE4\xB8", 2, {"ab", "\xE4\xB8"}},
        {"sequence cut by a line feed", "\xE4\n" "ab", 1, {"\xE4", "a", "b"}},
    };
    SplitString splitter(0);
    for (const auto& c : cases) {
        Lines out;
        splitter.serailStringByLfAndSize(c.text, out, c.maxChars);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// The title card's, summary's and voice-over's limits (28, 13, 24) on English,
// Chinese and mixed text.
TEST(SplitString, LinesEndBetweenWordsAndKeepPunctuationOnTheRightSide) {
    struct Case {
        const char* name;
        std::string text;
        int maxChars;
        Lines expected;
    };
    const std::string han12 = repeat(kHan, 12), han13 = repeat(kHan, 13);
    // The limit is where the search for a break starts. In the first case 13 characters reach "One
    // spring mo", so the line falls back to the space and "morning," starts the next one. Spaces
    // at a break are dropped, but a hyphen stays on the line it ends. Closing punctuation may
    // exceed the limit: 13 Chinese characters plus a full stop make a line of 14. An opening quote
    // that would be the 13th character moves down instead, leaving 12.
    const Case cases[] = {
        {"english summary", "One spring morning, the rabbit goes for a walk.", 13,
         {"One spring", "morning, the", "rabbit goes", "for a walk."}},
        {"english voice-over", "Every evening, Tom climbs the lighthouse.", 24,
         {"Every evening, Tom", "climbs the lighthouse."}},
        {"a space right at the limit", "A very long title line that needs two lines", 28,
         {"A very long title line that", "needs two lines"}},
        {"a word longer than the line", "Supercalifragilistic is long", 13, {"Supercalifrag", "ilistic is", "long"}},
        {"after the hyphen", "The well-known rabbit", 13, {"The well-", "known rabbit"}},
        {"several spaces inside a line stay", "Hello   world  again", 13, {"Hello   world", "again"}},
        {"several spaces at the break go", "Hello      there", 8, {"Hello", "there"}},
        {"a latin word moves whole after chinese", "我们在一起去了一个Paris", 13, {"我们在一起去了一个", "Paris"}},
        {"chinese breaks anywhere beside latin", "我爱Paris的春天和夏天的风景", 13, {"我爱Paris的春天和夏天", "的风景"}},
        {"a full stop hangs on the line before", han13 + "。二", 13, {han13 + "。", "二"}},
        {"closing quote and bracket hang too", han12 + "二」）三", 13, {han12 + "二」）", "三"}},
        {"ascii closing punctuation hangs", han13 + ")" + kHan, 13, {han13 + ")", kHan}},
        {"an opening quote moves to the next line", han12 + "「二」", 13, {han12, "「二」"}},
        {"an ascii opening bracket moves too", repeat(kHan, 23) + "(ab)", 24, {repeat(kHan, 23), "(ab)"}},
        {"a comma never starts an english line", "abcdefghijkl, and more", 12, {"abcdefghijkl,", "and more"}},
    };
    SplitString splitter(0);
    for (const auto& c : cases) {
        Lines out;
        splitter.serailStringByLfAndSize(c.text, out, c.maxChars);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(SplitString, PiecesCloseAtPunctuationAfterEnoughCharacters) {
    const std::string fullComma = "\xEF\xBC\x8C", fullQuestion = "\xEF\xBC\x9F", fullStop = "\xE3\x80\x82",
                      fullSemicolon = "\xEF\xBC\x9B";
    struct Case {
        const char* name;
        int maxSize;
        std::string text;
        Lines expected;
    };
    const std::string a20 = repeat("a", 20), a19 = repeat("a", 19), han18 = repeat(kHan, 18),
                      han17 = repeat(kHan, 17);
    // The count that matters is the one before the mark: 19 letters and a comma stay open although
    // they make 20 characters, while 20 letters and a comma close. Full-width marks close from 18,
    // even after ASCII letters. A closed piece gains a trailing space, and a remainder left at the
    // end of the text does not, as "g" shows.
    const Case cases[] = {
        {"comma after 25 letters", 40, repeat("a", 25) + ",more", {repeat("a", 25) + ", ", "more"}},
        {"comma after 10 letters", 40, repeat("a", 10) + ",more", {repeat("a", 10) + ",more"}},
        {"comma after 20", 40, a20 + ",b", {a20 + ", ", "b"}},
        {"comma after 19", 40, a19 + ",b", {a19 + ",b"}},
        {"question mark", 40, a20 + "?b", {a20 + "? ", "b"}},
        {"full stop", 40, a20 + ".b", {a20 + ". ", "b"}},
        {"semicolon", 40, a20 + ";b", {a20 + "; ", "b"}},
        {"exclamation does not close", 40, a20 + "!b", {a20 + "!b"}},
        {"full-width comma after 18", 40, han18 + fullComma + "b", {han18 + fullComma + " ", "b"}},
        {"full-width comma after 17", 40, han17 + fullComma + "b", {han17 + fullComma + "b"}},
        {"full-width question mark", 40, han18 + fullQuestion + "b", {han18 + fullQuestion + " ", "b"}},
        {"ideographic full stop", 40, han18 + fullStop + "b", {han18 + fullStop + " ", "b"}},
        {"full-width semicolon", 40, han18 + fullSemicolon + "b", {han18 + fullSemicolon + " ", "b"}},
        {"only the last two bytes are compared", 40, han18 + "\xE4\xBC\x8C" "b", {han18 + "\xE4\xBC\x8C ", "b"}},
        {"ascii threshold is 20, not 18", 40, repeat("a", 18) + fullComma + "b", {repeat("a", 18) + fullComma + " ", "b"}},
        {"maximum size", 3, "abcdefg", {"abc ", "def ", "g"}},
        {"maximum size 0", 0, "ab" + kHan, {"a ", "b ", kHan + " "}},
        {"stray continuation bytes count one each", 3, "\x80\x80\x80\x80", {"\x80\x80\x80 ", "\x80"}},
        {"sequence cut by the end", 4, "ab\xE4\xB8", {"ab\xE4\xB8"}},
        {"text ends at NUL", 40, std::string("ab\0cd", 5), {"ab"}},
    };
    for (const auto& c : cases) {
        SplitString splitter(c.maxSize);
        EXPECT_EQ(contents(splitter.splitString(c.text, 0, 1000)), c.expected) << c.name;
    }
}

TEST(SplitString, TimeSharesFollowCharacterCounts) {
    struct Case {
        const char* name;
        int maxSize;
        std::string text;
        int startTime, duration;
        std::vector<Piece> expected;
    };
    // Time per character is a whole number: 1210 over 12 characters gives 100, so five characters
    // last 500 and the pieces start at 1000, 1500 and 2000. The space added to a closed piece is
    // not in its character count.
    const Case cases[] = {
        {"shares without adjustment", 5, "abcdefghijkl", 1000, 1210,
         {{"abcde ", 5, 1000, 500}, {"fghij ", 5, 1500, 500}, {"kl", 2, 2000, 200}}},
        // The remainder within the maximum size of the span's end goes to the piece.
        {"a single piece takes the whole span", 40, "abc", 0, 100, {{"abc", 3, 0, 100}}},
        {"remainder not below the maximum size stays", 2, "abc", 0, 100, {{"ab ", 2, 0, 66}, {"c", 1, 66, 33}}},
        {"empty text", 40, "", 0, 100, {}},
    };
    for (const auto& c : cases) {
        SplitString splitter(c.maxSize);
        EXPECT_EQ(pieces(splitter.splitString(c.text, c.startTime, c.duration)), c.expected) << c.name;
    }
}

// One splitter serves all three calls on purpose. In the second, 200 over the two new characters
// gives 100 each, and the old three-character piece is moved to 1000. "de" then starts at 1300,
// which is 1000 plus three times 100, not at the end of the first piece's duration of 200.
TEST(SplitString, PiecesAreKeptAndRetimedAcrossCalls) {
    SplitString splitter(40);
    EXPECT_EQ(pieces(splitter.splitString("abc", 0, 300)), (std::vector<Piece>{{"abc", 3, 0, 300}}));
    // The second call's per-character time and span apply to every piece so far.
    const std::vector<Piece> both = {{"abc", 3, 1000, 200}, {"de", 2, 1300, 200}};
    EXPECT_EQ(pieces(splitter.splitString("de", 1000, 200)), both);
    // A text without characters times nothing.
    EXPECT_EQ(pieces(splitter.splitString("", 5000, 100)), both);
}

TEST(SplitString, LogsClosedPiecesAndTimesAtDebugLevel) {
    // 20 letters, "xy", a comma, one Chinese character and "b" make 25 characters, so a span of
    // 2500 gives 100 each. The comma follows 22 characters and closes the first piece at 23, hence
    // 2300 and then 200 for the remaining two.
    const std::string text = repeat("a", 20) + "xy," + kHan + "b";
    {
        // The inner block ends this capture before the second one is created, so the two do not
        // overlap.
        testsupport::LogCapture log;
        SplitString splitter(40);
        splitter.splitString(text, 0, 2500);
        // Each ASCII or 3-byte character logs the two bytes after its first one.
        EXPECT_TRUE(log.contains("x y"));
        EXPECT_TRUE(log.contains("\xB8 \xAD"));
        EXPECT_TRUE(log.contains("oneDialog->content:" + repeat("a", 20) + "xy, "));
        EXPECT_TRUE(log.contains("split text startTime:0 duration:2300"));
        EXPECT_TRUE(log.contains("split text startTime:2300 duration:200"));
    }
    // The same text and span are split again with a new splitter, and a capture built with 2 must
    // stay empty.
    testsupport::LogCapture info(2);
    SplitString splitter(40);
    splitter.splitString(text, 0, 2500);
    EXPECT_TRUE(info.lines().empty());
}
