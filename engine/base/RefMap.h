#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

// Engine objects by key, holding one reference on each: what every cache keeps.
template <class T>
class RefMap {
public:
    ~RefMap() { clear(); }

    // Stores object under key, replacing (and releasing) any object of that key.
    void insert(const std::string& key, T* object) {
        if (!object) return;
        object->retain();
        T*& slot = m_objects[key];
        T* old = slot;
        slot = object;
        if (old) old->release();
    }
    T* find(const std::string& key) const {
        auto it = m_objects.find(key);
        return it == m_objects.end() ? nullptr : it->second;
    }
    void erase(const std::string& key) {
        eraseIf([&](const std::string& k, T*) { return k == key; });
    }
    // Removes every entry the predicate picks; releases happen after the walk,
    // since a last release may free objects the predicate looks at.
    template <class Predicate>
    void eraseIf(Predicate pick) {
        std::vector<T*> removed;
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (pick(it->first, it->second)) {
                removed.push_back(it->second);
                it = m_objects.erase(it);
            } else {
                ++it;
            }
        }
        for (T* object : removed) object->release();
    }
    void clear() {
        eraseIf([](const std::string&, T*) { return true; });
    }
    size_t size() const { return m_objects.size(); }

private:
    std::unordered_map<std::string, T*> m_objects;  // retained
};

// The usual end of a create(): hand the object to the autorelease pool when its
// initialisation succeeded, destroy it otherwise.
template <class T>
T* autoreleaseIfInitialized(T* object, bool initialized) {
    if (!initialized) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace engine
