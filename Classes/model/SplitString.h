#pragma once

#include <memory>
#include <string>
#include <vector>

// One timed subtitle piece.
struct DialogMsg {
    int m_nStartTime = 0;  // ms
    int m_nDuration = 0;   // ms
    int m_nCharCount = 0;
    std::string content;
};

// Cuts UTF-8 text into display lines and timed subtitle pieces. Characters are
// counted, not bytes: the lead byte alone decides a character's length, and a
// stray continuation byte (0x80-0xBF) counts as a character of one byte.
// Not thread-safe; each text item owns its own.
class SplitString {
public:
    explicit SplitString(int maxPieceSize);
    ~SplitString();

    // Appends the parts of `text` between occurrences of `separator`, empty ones included.
    void split(const std::string& text, char separator, std::vector<std::string>& out);

    // Appends the lines of `text`: cut at line feeds, then into lines of at most
    // `maxChars` characters. A line ends between words (after a space, which is
    // dropped, or a hyphen) unless one word is longer than the line, and anywhere in
    // CJK text; closing punctuation never starts a line and opening punctuation never
    // ends one, so such a line may hold a character more or less. Empty paragraphs
    // give no line; a limit below 1 cuts nothing.
    void serailStringByLfAndSize(const std::string& text, std::vector<std::string>& out, int maxChars);

    // Cuts `text` into pieces at closing punctuation and at the maximum piece size,
    // adds them to the pieces kept from earlier calls, shares the time span out over
    // all of them by character count and returns a copy of them all.
    std::vector<std::shared_ptr<DialogMsg>> splitString(std::string text, int startTime, int duration);

private:
    void breakParagraph(const std::string& paragraph, std::vector<std::string>& out, int maxChars);
    void closePiece(std::string& current, int& count, int& total);

    int m_nMaxSize;
    std::vector<std::shared_ptr<DialogMsg>> m_vDialogs;
};
