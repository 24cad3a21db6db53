#include "Node.h"

#include <algorithm>

namespace engine {
namespace {
unsigned long long g_nextArrival = 1;
}  // namespace

Node* Node::create() {
    auto* node = new Node();
    node->autorelease();
    return node;
}

Node::~Node() {
    for (Node* child : m_children) {
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::addChild(Node* child) { addChild(child, child ? child->m_localZOrder : 0); }

void Node::addChild(Node* child, int localZOrder) {
    if (!child || child == this || child->m_parent) return;
    child->retain();
    child->m_parent = this;
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = g_nextArrival++;
    m_children.push_back(child);
    m_childrenDirty = true;
}

void Node::removeChild(Node* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    m_children.erase(it);
    child->m_parent = nullptr;
    child->release();
}

void Node::removeAllChildren() {
    std::vector<Node*> children;
    children.swap(m_children);
    for (Node* child : children) {
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParent() {
    if (m_parent) m_parent->removeChild(this);
}

const std::vector<Node*>& Node::getChildren() const {
    if (m_childrenDirty) {
        std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
            if (a->m_localZOrder != b->m_localZOrder) return a->m_localZOrder < b->m_localZOrder;
            return a->m_orderOfArrival < b->m_orderOfArrival;
        });
        m_childrenDirty = false;
    }
    return m_children;
}

void Node::setLocalZOrder(int z) {
    m_localZOrder = z;
    if (m_parent) m_parent->m_childrenDirty = true;
}

void Node::pause() { m_paused = true; }

void Node::resume() { m_paused = false; }

}  // namespace engine
