#include "model/SplitString.h"

#include <algorithm>

#include "common/TavoLog.h"

namespace {

// Bytes in the character that starts with `lead`.
size_t charLength(unsigned char lead) {
    // The tests run from the longest prefix down because the shorter masks also match longer
    // leads: 0xE4 fails the first two and gives 3, but would pass the 0xC0 test.
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF8) return 5;
    if ((lead & 0xF0) == 0xF0) return 4;
    if ((lead & 0xE0) == 0xE0) return 3;
    if ((lead & 0xC0) == 0xC0) return 2;
    return 1;  // a continuation byte where a character should begin
}

// The character at `pos`, cut short where the text ends.
std::string charAt(const std::string& text, size_t pos) {
    return text.substr(pos, std::min(charLength(static_cast<unsigned char>(text[pos])), text.size() - pos));
}

// Byte `pos` of the text, or 0 past its end.
char byteOrZero(const std::string& text, size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

bool closesAsciiPiece(char c) { return c == ',' || c == '?' || c == '.' || c == ';'; }

// Full-width comma, full-width question mark, ideographic full stop, full-width
// semicolon, told apart by their last two bytes.
bool closesWidePiece(const std::string& character) {
    // Reads bytes 1 and 2, so the caller must pass a complete three-byte character, not one cut
    // short by the end of the text.
    const auto second = static_cast<unsigned char>(character[1]), third = static_cast<unsigned char>(character[2]);
    return (second == 0xBC && third == 0x8C) || (second == 0xBC && third == 0x9F) ||
           (second == 0x80 && third == 0x82) || (second == 0xBC && third == 0x9B);
}

// One character of a paragraph: its bytes and what it is for line breaking.
struct LineChar {
    std::string bytes;
    char32_t codepoint;
};

// The code point a character's bytes stand for; U+FFFD for a malformed sequence.
char32_t codepointOf(const std::string& bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return lead;
    const size_t expected = charLength(lead);
    if (expected < 2 || expected > 4 || bytes.size() != expected) return 0xFFFD;
    char32_t cp = lead & (0x7F >> expected);
    for (size_t i = 1; i < bytes.size(); ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (next & 0x3F);
    }
    return cp;
}

bool isSpace(char32_t c) { return c == ' ' || c == '\t'; }

// Scripts written without spaces between words: a line may end after any of their characters.
bool breaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||   // radicals, CJK symbols and punctuation, kana, ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width forms
           (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

// Letters, digits and the other characters of space-separated scripts, with the
// punctuation that sticks to them: a line never ends between two of these.
bool isWordChar(char32_t c) { return !isSpace(c) && !breaksAnywhere(c); }

// Punctuation that never starts a line.
bool isClosing(char32_t c) {
    static const std::u32string kClosing = U"\u3002\uFF0C\u3001\uFF0E\uFF01\uFF1F\uFF1A\uFF1B\uFF09\u300D\u300F"
                                           U"\u3011\u3009\u300B,.!?:;)]}";
    return kClosing.find(c) != std::u32string::npos;
}

// Punctuation that never ends a line.
bool isOpening(char32_t c) {
    static const std::u32string kOpening = U"\uFF08\u300C\u300E\u3010\u3008\u300A([{";
    return kOpening.find(c) != std::u32string::npos;
}

std::vector<LineChar> lineChars(const std::string& paragraph) {
    std::vector<LineChar> chars;
    for (size_t pos = 0; pos < paragraph.size();) {
        std::string bytes = charAt(paragraph, pos);
        pos += bytes.size();
        const char32_t cp = codepointOf(bytes);
        chars.push_back({std::move(bytes), cp});
    }
    return chars;
}

// Where a line that may hold the characters [begin, limit) ends inside a run of word
// characters: after its last space or hyphen, or at the limit when the run is longer.
size_t wordBreak(const std::vector<LineChar>& chars, size_t begin, size_t limit) {
    for (size_t at = limit - 1; at > begin; --at) {
        const char32_t before = chars[at - 1].codepoint, after = chars[at].codepoint;
        if (!isWordChar(before) || !isWordChar(after) || before == '-') return at;
    }
    return limit;
}

// Both limits are compared with the count before the mark is added: an ASCII mark can close a
// piece from its 21st character on, a wide one from its 19th. Earlier marks stay inside the piece.
constexpr int kAsciiCloseAfter = 20;
constexpr int kWideCloseAfter = 18;

}  // namespace

SplitString::SplitString(int maxPieceSize) : m_nMaxSize(maxPieceSize) {}

SplitString::~SplitString() = default;

void SplitString::split(const std::string& text, char separator, std::vector<std::string>& out) {
    size_t begin = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, begin)) {
        out.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    // The rest is added even when empty, so "a,b," gives "a", "b" and "", and an empty text gives
    // one empty part.
    out.push_back(text.substr(begin));
}

void SplitString::serailStringByLfAndSize(const std::string& text, std::vector<std::string>& out, int maxChars) {
    std::vector<std::string> paragraphs;
    split(text, '\n', paragraphs);
    for (const auto& paragraph : paragraphs) breakParagraph(paragraph, out, maxChars);
}

void SplitString::breakParagraph(const std::string& paragraph, std::vector<std::string>& out, int maxChars) {
    const std::vector<LineChar> chars = lineChars(paragraph);
    const size_t count = chars.size();
    const size_t perLine = maxChars < 1 ? count : static_cast<size_t>(maxChars);
    for (size_t begin = 0; begin < count;) {
        size_t end = std::min(begin + perLine, count);
        if (end < count && isWordChar(chars[end - 1].codepoint) && isWordChar(chars[end].codepoint))
            end = wordBreak(chars, begin, end);
        size_t next = end;
        // Typesetters' rules: closing punctuation hangs on the line before, opening
        // punctuation moves to the line after.
        while (next < count && isClosing(chars[next].codepoint)) end = ++next;
        while (end - begin > 1 && isOpening(chars[end - 1].codepoint)) next = --end;
        // A space where a line ends is not carried over.
        size_t last = end;
        while (last > begin && isSpace(chars[last - 1].codepoint)) --last;
        while (next < count && isSpace(chars[next].codepoint)) ++next;
        std::string line;
        for (size_t i = begin; i < last; ++i) line += chars[i].bytes;
        if (!line.empty()) out.push_back(line);
        begin = next;
    }
}

void SplitString::closePiece(std::string& current, int& count, int& total) {
    auto dialog = std::make_shared<DialogMsg>();
    // The count leaves out the space that splitString() appends at a cut, so padding takes no
    // share of the time.
    dialog->m_nCharCount = count;
    dialog->content = current;
    m_vDialogs.push_back(dialog);
    total += count;
    current.clear();
    count = 0;
}

std::vector<std::shared_ptr<DialogMsg>> SplitString::splitString(std::string text, int startTime, int duration) {
    // The text ends at its first NUL byte, as a C string would.
    text.resize(std::min(text.find('\0'), text.size()));

    int count = 0, total = 0;
    std::string current;
    for (size_t pos = 0; pos < text.size();) {
        const std::string character = charAt(text, pos);
        const size_t length = charLength(static_cast<unsigned char>(character[0]));
        const bool ascii = static_cast<unsigned char>(character[0]) < 0x80;
        if (ascii || length == 3) LOGD("%c %c", byteOrZero(text, pos + 1), byteOrZero(text, pos + 2));
        const bool closesAtPunctuation =
            ascii ? closesAsciiPiece(character[0]) && count >= kAsciiCloseAfter
                  : length == 3 && character.size() == 3 && closesWidePiece(character) && count >= kWideCloseAfter;
        pos += character.size();
        current += character;
        ++count;
        if (closesAtPunctuation) {
            current += " ";
            closePiece(current, count, total);
            LOGD("oneDialog->content:%s", m_vDialogs.back()->content.c_str());
        } else if (count >= m_nMaxSize) {
            current += " ";
            closePiece(current, count, total);
        }
    }
    if (count != 0) closePiece(current, count, total);
    // Nothing was counted in this call: returning here avoids a division by zero and leaves the
    // times of kept pieces as they were.
    if (total == 0) return m_vDialogs;

    const int perCharMs = duration / total;
    int running = startTime;
    for (auto& dialog : m_vDialogs) {
        dialog->m_nStartTime = running;
        dialog->m_nDuration = perCharMs * dialog->m_nCharCount;
        running += dialog->m_nDuration;
        const int leftMs = dialog->m_nStartTime + duration - running;
        if (leftMs < m_nMaxSize) dialog->m_nDuration += leftMs;
        LOGD("split text startTime:%d duration:%d", dialog->m_nStartTime, dialog->m_nDuration);
    }
    return m_vDialogs;
}
