#pragma once

#include <string>

#include "engine/base/RefMap.h"
#include "engine/render/GLProgram.h"

namespace engine {

// Programs by name; the cache holds one reference on each. Main (GL) thread only.
class GLProgramCache {
public:
    static GLProgramCache* getInstance();

    // Stores program under key, replacing (and releasing) any program of that key.
    void addGLProgram(GLProgram* program, const std::string& key);
    // Null when no program has that key. The engine's own programs are built on
    // first request, so they are there whenever a GL context is current.
    GLProgram* getGLProgram(const std::string& key);
    void removeGLProgram(const std::string& key);
    // Drops every program, the engine's own included (before the GL context goes).
    void removeAllGLPrograms();

private:
    GLProgramCache() = default;
    GLProgram* loadDefaultProgram(const std::string& key);
    RefMap<GLProgram> m_programs;
};

}  // namespace engine
