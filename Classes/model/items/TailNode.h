#pragma once

#include <string>
#include <vector>

#include "model/BaseNode.h"
#include "model/NodeFactory.h"

namespace engine {
class Label;
class LayerColor;
}  // namespace engine

// The closing credits on the text layer: a faint black mask over the scene, a
// block of white credit lines that scrolls up out of the picture in 3 s, and the
// logo rising from below the screen to a fixed height. The logo sprite is the
// base's engine node. Main thread only, like every item operation.
class TailNode : public BaseNode {
public:
    TailNode(engine::Layer* layer, int type, int startTime, int duration, int id, int sceneId, int cameraId,
             const std::string& source);

    // The words before the publisher, director and writer (the document's labels);
    // called before setParams.
    void setLabels(const StoryLabels& labels);
    // The three people get their labels here ("发布：", "导演：", "编剧：" unless the
    // document gave others), even with empty names.
    void setParams(const std::string& title, const std::string& publisher, const std::string& directorName,
                   const std::string& scriptWriter, const std::string& subtitle, const std::string& logoPath,
                   const std::vector<std::string>& castLines);

    void startPlay() override;
    void stopPlay() override;
    // Freeze and continue the block's scroll and the logo's rise together.
    void pause() override;
    void resume() override;

    void addMask();
    // Shows the block at its start and returns its height.
    int addTail();
    void addLogo();
    // Builds the block under a new container; y grows by the block's height.
    engine::Label* TailLyout(int& y);
    // Adds one left-aligned white line whose left edge is the container's x, centred
    // on y; returns its height, or 0 (and adds nothing) for an empty text.
    int addLine(engine::Label* container, int y, const std::string& text, int fontSize, bool bold = false);

    // Null while the credits do not show.
    engine::Label* getContainer() const { return m_container; }
    engine::LayerColor* getMask() const { return m_mask; }

private:
    StoryLabels m_labels;
    std::string m_strTitle;
    std::string m_strPublisher;
    std::string m_strDirector;
    std::string m_strWriter;
    std::string m_strSubtitle;
    std::string m_strLogoPath;
    std::vector<std::string> m_castLines;
    engine::Label* m_container = nullptr;  // borrowed; on the text layer while the credits show
    engine::LayerColor* m_mask = nullptr;  // borrowed; on the text layer while the credits show
};
