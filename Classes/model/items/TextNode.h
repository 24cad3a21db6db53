#pragma once

#include <string>
#include <vector>

#include "model/GraphNode.h"

namespace engine {
class DrawNode;
class Label;
}  // namespace engine

// On-screen text on the text layer (above the pictures, not moved by cameras):
// a title card, a summary box or a voice-over block, built from system-font
// labels under one empty container label. Every text item asks for a screenshot
// shortly after it shows. The position given to setParams is kept but unused,
// and the base's sprite stays null, so pause and resume change nothing on screen.
// Main thread only, like every item operation.
class TextNode : public GraphNode {
public:
    enum TextKind { TEXT_TITLE_CARD = 0, TEXT_SUMMARY = 1, TEXT_VOICE_OVER = 2 };

    // The most lines a text item lays out: nine 32-point lines fill a 540-high stage
    // (a summary's box with its padding, a title card under its title, a voice-over
    // block) and the layouts scale with the stage. Lines beyond are cut with a
    // warning naming the item.
    static constexpr int kMaxLines = 9;
    // The most characters of its text an item lays out: far more than nine lines hold, few
    // enough that a document of megabytes costs nothing. The rest is left out with a warning.
    static constexpr size_t kMaxCharacters = 2000;
    // Characters (code points) of UTF-8 text; a malformed byte counts as one.
    static size_t characterCount(const std::string& utf8);

    TextNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
             const std::string& source);
    ~TextNode() override;

    // alignment: 0 left, 2 right, any other value centre; kind: a TextKind, any other
    // value shows nothing.
    void setParams(int x, int y, int alignment, int kind, const std::string& title);

    void startPlay() override;
    void stopPlay() override;

    void playTitle();
    void playSummary();
    void playVoiceOver();
    // Each builds its labels under a new container and returns it; y is the running
    // line offset, left at the layout's end. The summary also shows its box.
    engine::Label* titleLayout(int& y);
    engine::Label* summaryLayout();
    engine::Label* voiceOverLayout(int& y);

    // Null while nothing shows.
    engine::Label* getContainer() const { return m_container; }
    engine::DrawNode* getBox() const { return m_box; }
    const std::vector<std::string>& getLines() const { return m_lines; }

private:
    void breakLines(int maxChars);
    // Drops the lines after the first `kept` ones, with the warning.
    void cutLines(size_t kept);
    engine::Label* newContainer(int alignment) const;
    // Adds a white halo behind a front label of the text colour at (0, y) and
    // returns the front label's height.
    float addHaloLine(engine::Label* container, const std::string& text, int y, int fontSize, int outlineWidth,
                      bool bold) const;

    int m_nKind = TEXT_TITLE_CARD;
    std::string m_strTitle;
    int m_nLineFontSize = 32;
    int m_nTitleFontSize = 48;
    int m_nAlignment = 1;
    std::vector<std::string> m_lines;
    engine::DrawNode* m_box = nullptr;     // borrowed; on the text layer while a summary shows
    engine::Label* m_container = nullptr;  // borrowed; on the text layer while text shows
};
