#pragma once

#include <memory>
#include <vector>

#include "NodeFactory.h"

// Stand-in item that records what the parser gave it and shows nothing: the
// data source's items where no scene exists (its tests, the parser's fuzzer and
// benchmark). Tools read a document into data instead (ScenarioDataSource::readStory).
class OutlineNode : public BaseNode {
public:
    OutlineNode(NodeKind kind, const NodeArgs& args, const NodeParams& params);

    NodeKind getKind() const { return m_kind; }
    engine::Layer* getLayer() const { return m_stageLayer; }
    const NodeParams& getParams() const { return m_params; }
    bool isTailBackground() const { return m_bTailBackground; }
    bool isFadeOut() const { return m_bFadeOut; }

    void markTailBackground() { m_bTailBackground = true; }
    void markFadeOut() { m_bFadeOut = true; }

private:
    NodeKind m_kind;
    NodeParams m_params;
    bool m_bTailBackground = false;
    bool m_bFadeOut = false;
};

// Binds every item kind to OutlineNode while alive; the previous bindings come back afterwards.
class OutlineKinds {
public:
    OutlineKinds();

private:
    std::vector<std::unique_ptr<NodeKindRegistration>> m_registrations;
};
