/*
 * Implements the scene tree: ownership and order of children, transforms, drawing, and entering or
 * leaving the running scene. visit() walks down the tree, multiplying transforms and calling
 * draw() in z order, while opacity is looked up through the parents on demand. Actions and
 * callbacks are handed to the Director's action manager and scheduler with this node as the
 * target, and the destructor cancels them by that same target.
 */
#include "engine/scene/Node.h"

#include <algorithm>

#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/RefMap.h"
#include "engine/base/Scheduler.h"

namespace engine {
namespace {
// Shared by all nodes and raised on each addChild(), so a child that is removed and added again
// comes last among those of equal z.
unsigned long long g_nextArrival = 1;
// Shares its keys with schedule(), so a callback scheduled as "update" takes the place of the
// per-frame update.
const char* const kUpdateKey = "update";
}  // namespace

Node* Node::create() {
    auto* node = new Node();
    return autoreleaseIfInitialized(node, node->init());
}

Node::~Node() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
    // Scheduled callbacks may hold a bare pointer to this node, as scheduleUpdate() does, so they
    // must not outlive it.
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    for (Node* child : m_children) {
        // A child may live on through another reference, and must not keep a pointer to the
        // deleted parent.
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::addChild(Node* child) { addChild(child, child ? child->m_localZOrder : 0); }

void Node::addChild(Node* child, int localZOrder) {
    // A child that already has a parent is ignored, not moved; it must be removed from there
    // first.
    if (!child || child == this || child->m_parent) return;
    child->retain();
    child->m_parent = this;
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = g_nextArrival++;
    m_children.push_back(child);
    m_childrenDirty = true;
    // Comes last, so the child's onEnter() already sees its parent and its place in the tree.
    if (m_running) child->onEnter();
}

void Node::removeChild(Node* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    // Leaves the list before onExit(), so a nested removal of the same child finds nothing and
    // cannot release it twice. The parent's reference keeps the child alive until the final
    // release.
    m_children.erase(it);
    if (child->m_running) child->onExit();
    child->m_parent = nullptr;
    child->release();
}

void Node::removeAllChildren() {
    std::vector<Node*> children;
    // Empties the member first, so callbacks that touch this node's children do not disturb the
    // loop.
    children.swap(m_children);
    for (Node* child : children) {
        if (child->m_running) child->onExit();
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParent() {
    if (m_parent) m_parent->removeChild(this);
}

const std::vector<Node*>& Node::getChildren() const {
    // Sorts only when an add or a z change has marked the order stale. Children added with z 0, 0
    // and -1 come out as third, first, second.
    if (m_childrenDirty) {
        std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
            if (a->m_localZOrder != b->m_localZOrder) return a->m_localZOrder < b->m_localZOrder;
            return a->m_orderOfArrival < b->m_orderOfArrival;
        });
        m_childrenDirty = false;
    }
    return m_children;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children)
        if (child->m_tag == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : m_children)
        if (child->m_name == name) return child;
    return nullptr;
}

void Node::setLocalZOrder(int z) {
    m_localZOrder = z;
    if (m_parent) m_parent->m_childrenDirty = true;
}

unsigned char Node::getDisplayedOpacity() const {
    if (!m_parent) return m_opacity;
    // Recurses to the root and truncates at each level: 128 under a parent showing 128 gives 128 *
    // 128 / 255 = 64.
    return static_cast<unsigned char>(m_opacity * m_parent->getDisplayedOpacity() / 255);
}

Mat4 Node::getNodeToParentTransform() const {
    const Vec2 anchorInPoints(m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height);
    // Scale about the anchor; the position places the anchor, or the corner when the anchor is ignored.
    Vec2 origin = m_position;
    if (m_ignoreAnchorPointForPosition) origin = origin + anchorInPoints;
    Mat4 transform = Mat4::scaling(m_scaleX, m_scaleY);
    // Elements 12 and 13 hold the translation. With width 100, anchor 0.5, scale 2 and x 200, the
    // left edge lands at 200 - 50 * 2 = 100 and the right at 300. Ignoring the anchor starts from
    // 250 instead, giving 150 to 350.
    transform.m[12] = origin.x - anchorInPoints.x * m_scaleX;
    transform.m[13] = origin.y - anchorInPoints.y * m_scaleY;
    return transform;
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 transform = getNodeToParentTransform();
    // Each ancestor multiplies from the left, so the node's own transform applies first and the
    // root's last.
    for (const Node* p = m_parent; p; p = p->m_parent) transform = p->getNodeToParentTransform() * transform;
    return transform;
}

Rect Node::getBoundingBox() const {
    const Mat4 t = getNodeToParentTransform();
    const Vec2 a = t.transformPoint(Vec2(0, 0));
    const Vec2 b = t.transformPoint(Vec2(m_contentSize.width, m_contentSize.height));
    // A negative scale swaps the corners; taking the minimum and the absolute difference keeps the
    // size positive.
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Hides the whole subtree, since the children are visited only from here.
    if (!m_visible) return;
    const Mat4 transform = parentTransform * getNodeToParentTransform();
    // Drawing may add or remove children: walk a retained snapshot.
    std::vector<Node*> children = getChildren();
    for (Node* child : children) child->retain();
    size_t i = 0;
    // Relies on getChildren() being sorted: i stops at the first child with z 0 or more, and the
    // second loop goes on from there.
    for (; i < children.size() && children[i]->m_localZOrder < 0; ++i)
        children[i]->visit(renderer, transform, parentFlags);
    draw(renderer, transform, parentFlags);
    for (; i < children.size(); ++i) children[i]->visit(renderer, transform, parentFlags);
    for (Node* child : children) child->release();
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::coverDesignSize() {
    m_anchorPoint = Vec2(0.5f, 0.5f);
    m_ignoreAnchorPointForPosition = true;
    // Goes through the virtual setter, so a subclass that overrides it learns of the size.
    setContentSize(Director::getInstance()->getWinSize());
}

void Node::onEnter() {
    // Set before the walk, so a child added by another child's onEnter() is entered by addChild();
    // the snapshot keeps it from being entered twice.
    m_running = true;
    std::vector<Node*> children = m_children;
    for (Node* child : children) child->onEnter();
}

void Node::onExit() {
    // Cleared first, so children added during the walk are not entered into a scene being left.
    m_running = false;
    std::vector<Node*> children = m_children;
    for (Node* child : children) child->onExit();
}

// Sets this node's flag alone; children keep their own.
void Node::pause() { m_paused = true; }

void Node::resume() { m_paused = false; }

Action* Node::runAction(Action* action) {
    Director::getInstance()->getActionManager()->addAction(action, this);
    return action;
}

void Node::stopAllActions() { Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { Director::getInstance()->getActionManager()->removeAction(action); }

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() {
    schedule([this](float dt) { update(dt); }, kUpdateKey);
}

void Node::unscheduleUpdate() { unschedule(kUpdateKey); }

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval, unsigned int repeat,
                    float delay) {
    Director::getInstance()->getScheduler()->schedule(std::move(callback), this, key, interval, repeat, delay);
}

void Node::unschedule(const std::string& key) { Director::getInstance()->getScheduler()->unschedule(key, this); }

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() { Director::getInstance()->getScheduler()->unscheduleAllForTarget(this); }

}  // namespace engine
