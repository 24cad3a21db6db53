/*
 * Hands out GL programs by name, building the three the engine draws with from the sources below
 * when they are first asked for. A lookup goes to the map, then to loadDefaultProgram, which
 * stores what it builds for the next call. A first request therefore needs a current GL context.
 */
#include "engine/render/GLProgramCache.h"

namespace engine {
namespace {

const char* const kPositionTextureColorVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
})";
// The vertex colour tints the texel, and opaque white leaves it unchanged.
const char* const kPositionTextureColorFragment = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
})";
const char* const kPositionTextureFragment = R"(
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
})";
const char* const kPositionColorVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
})";
const char* const kPositionColorFragment = R"(
varying vec4 v_color;
void main() {
    gl_FragColor = v_color;
})";

}  // namespace

GLProgramCache* GLProgramCache::getInstance() {
    static GLProgramCache cache;
    return &cache;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) { m_programs.insert(key, program); }

GLProgram* GLProgramCache::getGLProgram(const std::string& key) {
    GLProgram* program = m_programs.find(key);
    // A failed build is not stored, so the next request for that key compiles again.
    return program ? program : loadDefaultProgram(key);
}

GLProgram* GLProgramCache::loadDefaultProgram(const std::string& key) {
    GLProgram* program = nullptr;
    if (key == GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR)
        program = GLProgram::createWithByteArrays(kPositionTextureColorVertex, kPositionTextureColorFragment);
    else if (key == GLProgram::SHADER_NAME_POSITION_TEXTURE)
        program = GLProgram::createWithByteArrays(kPositionTextureColorVertex, kPositionTextureFragment);
    else if (key == GLProgram::SHADER_NAME_POSITION_COLOR)
        program = GLProgram::createWithByteArrays(kPositionColorVertex, kPositionColorFragment);
    // The new program is autoreleased; the cache's own reference keeps it alive beyond that.
    if (program) addGLProgram(program, key);
    return program;
}

// An engine program removed here is built again on its next request, while any other key gives
// null until it is added again.
void GLProgramCache::removeGLProgram(const std::string& key) { m_programs.erase(key); }

void GLProgramCache::removeAllGLPrograms() { m_programs.clear(); }

}  // namespace engine
