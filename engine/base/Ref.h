#pragma once

#include <vector>

namespace engine {

// Intrusive reference count shared by every engine object. An object starts with
// one reference owned by its creator; autorelease() hands that reference to the
// autorelease pool, which drops it at the end of the current frame. Attaching a
// node to a parent retains it, detaching releases it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return m_referenceCount; }

protected:
    Ref() = default;
    virtual ~Ref() = default;

private:
    unsigned int m_referenceCount = 1;
};

// Objects handed to autorelease() on the main thread, released when the frame ends.
class AutoreleasePool {
public:
    static AutoreleasePool& getInstance();
    void addObject(Ref* object);
    void clear();
    bool contains(const Ref* object) const;

private:
    AutoreleasePool() = default;
    std::vector<Ref*> m_objects;
};

}  // namespace engine
