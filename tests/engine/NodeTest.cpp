/*
 * Checks who owns a node in the tree, the order of siblings and the pause flag.
 */
#include <gtest/gtest.h>

#include "engine/scene/Layer.h"

using engine::Node;

TEST(Node, ParentRetainsChildrenAndDrawingOrderFollowsLocalZThenArrival) {
    Node* parent = Node::create();
    parent->retain();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    parent->addChild(a, 1);
    parent->addChild(b, 0);
    parent->addChild(c, 1);
    engine::AutoreleasePool::getInstance().clear();
    EXPECT_EQ(a->getReferenceCount(), 1u);  // held by the parent only
    // a and c share z 1, so a stays ahead because it arrived first; b at 0 precedes both.
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{b, a, c}));
    c->setLocalZOrder(-1);
    EXPECT_EQ(parent->getChildren(), (std::vector<Node*>{c, b, a}));

    // Without this reference the parent would hold the last one, and b would be destroyed by its
    // own removal.
    b->retain();
    b->removeFromParent();
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    b->release();
    parent->release();
}

TEST(Node, PauseAndResume) {
    Node* n = Node::create();
    n->pause();
    EXPECT_TRUE(n->isPaused());
    n->resume();
    EXPECT_FALSE(n->isPaused());
    engine::AutoreleasePool::getInstance().clear();
}
