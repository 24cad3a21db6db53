#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Something a node does over time. The action manager calls startWithTarget,
// then step(dt) every frame until isDone(), then stop(). Actions are used once
// per target; composite actions restart their inner actions themselves.
class Action : public Ref {
public:
    virtual void startWithTarget(Node* target) { m_target = target; }
    virtual void stop() { m_target = nullptr; }
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    Node* getTarget() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }

protected:
    Node* m_target = nullptr;  // borrowed: the node outlives its actions
    int m_tag = -1;
};

// An action with a duration in seconds: update(t) sees the progress 0..1.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    virtual void update(float progress) = 0;

protected:
    explicit FiniteTimeAction(float duration) : m_duration(duration > 0 ? duration : 0) {}
    float m_duration;
    float m_elapsed = 0;
    bool m_started = false;
};

}  // namespace engine
