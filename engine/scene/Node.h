#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

// A node of the scene graph. A parent retains its children while they are
// attached. Children are ordered by local z order, then by insertion order.
// All node operations run on the main (GL) thread.
class Node : public Ref {
public:
    static Node* create();  // autoreleased

    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void removeChild(Node* child);
    void removeAllChildren();
    void removeFromParent();
    Node* getParent() const { return m_parent; }
    // Children in drawing order.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return m_children.size(); }

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    void setGlobalZOrder(float z) { m_globalZOrder = z; }
    float getGlobalZOrder() const { return m_globalZOrder; }

    virtual void setPosition(const Vec2& position) { m_position = position; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    virtual void setAnchorPoint(const Vec2& anchor) { m_anchorPoint = anchor; }
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    virtual void setContentSize(const Size& size) { m_contentSize = size; }
    const Size& getContentSize() const { return m_contentSize; }
    void setScale(float scale) { m_scaleX = m_scaleY = scale; }
    void setScaleX(float scale) { m_scaleX = scale; }
    void setScaleY(float scale) { m_scaleY = scale; }
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    virtual void setOpacity(unsigned char opacity) { m_opacity = opacity; }
    unsigned char getOpacity() const { return m_opacity; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    // Pauses and resumes this node's actions and scheduled callbacks.
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return m_paused; }

protected:
    Node() = default;
    ~Node() override;

    Node* m_parent = nullptr;                 // not retained: the parent owns us
    mutable std::vector<Node*> m_children;    // retained
    mutable bool m_childrenDirty = false;     // drawing order needs re-sorting
    unsigned long long m_orderOfArrival = 0;  // tie-break of equal local z orders

    int m_localZOrder = 0;
    float m_globalZOrder = 0;
    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1;
    float m_scaleY = 1;
    unsigned char m_opacity = 255;
    bool m_visible = true;
    bool m_paused = false;
    int m_tag = -1;
    std::string m_name;
};

}  // namespace engine
