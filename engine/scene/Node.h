#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Action;
class Renderer;

// Repeat count of a callback that runs until it is unscheduled.
constexpr unsigned int kRepeatForever = 0xfffffffeu;

// A node of the scene graph. A parent retains its children while they are
// attached. Children are ordered by local z order, then by insertion order.
// A node scales about its anchor point (a fraction of its content size), which
// its position places, unless it ignores the anchor for position (scenes and
// layers), in which case the position places its bottom-left corner.
// Actions and scheduled callbacks of a node run while it is in the running
// scene and not paused. All node operations run on the main (GL) thread.
class Node : public Ref {
public:
    static Node* create();  // autoreleased; null when init() fails
    virtual bool init() { return true; }

    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void removeChild(Node* child);
    void removeAllChildren();
    void removeFromParent();
    Node* getParent() const { return m_parent; }
    // Children in drawing order.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    // Orders this node's drawing against the whole frame (higher draws later);
    // nodes of equal global z draw in scene-graph order.
    void setGlobalZOrder(float z) { m_globalZOrder = z; }
    float getGlobalZOrder() const { return m_globalZOrder; }

    virtual void setPosition(const Vec2& position) { m_position = position; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    virtual void setAnchorPoint(const Vec2& anchor) { m_anchorPoint = anchor; }
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    void setIgnoreAnchorPointForPosition(bool ignore) { m_ignoreAnchorPointForPosition = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    virtual void setContentSize(const Size& size) { m_contentSize = size; }
    const Size& getContentSize() const { return m_contentSize; }
    void setScale(float scale) { m_scaleX = m_scaleY = scale; }
    void setScale(float scaleX, float scaleY) {
        m_scaleX = scaleX;
        m_scaleY = scaleY;
    }
    void setScaleX(float scale) { m_scaleX = scale; }
    void setScaleY(float scale) { m_scaleY = scale; }
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // Opacity multiplies down the tree: a child shows its own times its parent's.
    virtual void setOpacity(unsigned char opacity) { m_opacity = opacity; }
    unsigned char getOpacity() const { return m_opacity; }
    unsigned char getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color) { m_color = color; }
    const Color3B& getColor() const { return m_color; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    // Transform from this node's space (origin at its bottom-left corner) to its parent's.
    Mat4 getNodeToParentTransform() const;
    Mat4 getNodeToWorldTransform() const;
    // The node's rectangle in its parent's space (axis-aligned, unrotated).
    Rect getBoundingBox() const;

    // Queues this node and its children into the renderer: children of negative
    // local z first, then this node's own drawing, then the others.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);

    // Called when the node joins or leaves the running scene.
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return m_running; }

    // Pauses and resumes this node's actions and scheduled callbacks.
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return m_paused; }

    // Actions: the node retains nothing; the action manager holds the action.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    size_t getNumberOfRunningActions() const;

    // update(dt) every frame; dt in seconds.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // callback(dt) after delay, then every interval seconds (0: every frame); it
    // runs once and then repeat more times. Scheduling a key again replaces it.
    // The schedule calls alone may come from any thread; the callback runs on
    // the main thread.
    void schedule(std::function<void(float)> callback, const std::string& key, float interval = 0,
                  unsigned int repeat = kRepeatForever, float delay = 0);
    template <class T>
    void schedule(void (T::*method)(float), float interval = 0, unsigned int repeat = kRepeatForever,
                  float delay = 0) {
        T* self = static_cast<T*>(this);
        schedule([self, method](float dt) { (self->*method)(dt); }, methodKey(method), interval, repeat, delay);
    }
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
        schedule(std::move(callback), key, 0, 0, delay);
    }
    void unschedule(const std::string& key);
    template <class T>
    void unschedule(void (T::*method)(float)) {
        unschedule(methodKey(method));
    }
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

protected:
    Node() = default;
    ~Node() override;

    // Scenes and layers: the design size, scaled about the centre, placed by the corner.
    void coverDesignSize();

    template <class M>
    static std::string methodKey(M method) {
        char bytes[sizeof(M)];
        std::memcpy(bytes, &method, sizeof(M));
        return std::string("method:") + std::string(bytes, sizeof(M));
    }

    Node* m_parent = nullptr;                 // not retained: the parent owns us
    mutable std::vector<Node*> m_children;    // retained
    mutable bool m_childrenDirty = false;     // drawing order needs re-sorting
    unsigned long long m_orderOfArrival = 0;  // tie-break of equal local z orders

    int m_localZOrder = 0;
    float m_globalZOrder = 0;
    Vec2 m_position;
    Vec2 m_anchorPoint;
    bool m_ignoreAnchorPointForPosition = false;
    Size m_contentSize;
    float m_scaleX = 1;
    float m_scaleY = 1;
    unsigned char m_opacity = 255;
    Color3B m_color;
    bool m_visible = true;
    bool m_paused = false;
    bool m_running = false;
    int m_tag = -1;
    std::string m_name;
};

}  // namespace engine
