/*
 * Cuts UTF-8 text into display lines, or into subtitle pieces with a start time and a duration.
 * Both walk the text one character at a time through charAt(), whose size is the step to the next
 * character. splitString() hands finished pieces to closePiece(), then makes a second pass that
 * sets the times, since the time per character is known only once the whole text is counted. The
 * pieces stay in the object between calls.
 */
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
    for (const auto& paragraph : paragraphs) {
        std::string line;
        int count = 0;
        for (size_t pos = 0; pos < paragraph.size();) {
            const std::string character = charAt(paragraph, pos);
            pos += character.size();
            line += character;
            // The count is at least 1 here, so a limit of 0 or less never matches. With maxChars
            // 2, "abcde" gives "ab", "cd" and "e".
            if (++count == maxChars) {
                out.push_back(line);
                line.clear();
                count = 0;
            }
        }
        if (!line.empty()) out.push_back(line);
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
