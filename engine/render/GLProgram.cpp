/*
 * Compiles a vertex and a fragment shader behind fixed uniform declarations, links them and feeds
 * the built-in uniforms at draw time. build fixes the attribute locations before linking and looks
 * up the uniform locations after it; setUniformsForBuiltins relies on those. To draw, call use
 * first, then setUniformsForBuiltins, because GL writes uniforms to the program in use. All of it
 * needs a current GL context, the destructor included.
 */
#include "engine/render/GLProgram.h"

#include <memory>
#include <string>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/RefMap.h"
#include "engine/render/Renderer.h"

namespace engine {

const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";

namespace {

// Sources must not declare these uniforms again. Nor can they carry a #version line, which has to
// come before everything else in a shader.
const char* const kVertexHeader =
    "uniform mat4 u_PMatrix;\n"
    "uniform mat4 u_MVMatrix;\n"
    "uniform mat4 u_MVPMatrix;\n";
// GLSL ES has no default float precision in fragment shaders; without this line a plain "varying
// vec4" would not compile there.
const char* const kFragmentHeader =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
    "uniform sampler2D u_texture;\n";

struct ShaderDeleter {
    void operator()(GLuint* shader) const {
        glDeleteShader(*shader);
        delete shader;
    }
};
using ShaderHandle = std::unique_ptr<GLuint, ShaderDeleter>;

ShaderHandle compile(GLenum type, const char* header, const char* source) {
    ShaderHandle shader(new GLuint(glCreateShader(type)));
    const char* sources[] = {header, source};
    // GL joins the two strings into one source, so line numbers in the compile log count the
    // header's lines too.
    glShaderSource(*shader, 2, sources, nullptr);
    glCompileShader(*shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char info[1024] = {};
    glGetShaderInfoLog(*shader, sizeof(info), nullptr, info);
    log("GLProgram: %s shader failed to compile: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment", info);
    return nullptr;
}

}  // namespace

GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    auto* program = new GLProgram();
    // The && chain stops at a null source, so build gets two real strings.
    return autoreleaseIfInitialized(program, vertexSource && fragmentSource && program->build(vertexSource, fragmentSource));
}

GLProgram::~GLProgram() {
    if (m_program) glDeleteProgram(m_program);
}

bool GLProgram::build(const char* vertexSource, const char* fragmentSource) {
    ShaderHandle vertex = compile(GL_VERTEX_SHADER, kVertexHeader, vertexSource);
    // Both shaders are compiled before either result is tested, so one run logs the errors of
    // both.
    ShaderHandle fragment = compile(GL_FRAGMENT_SHADER, kFragmentHeader, fragmentSource);
    if (!vertex || !fragment) return false;
    m_program = glCreateProgram();
    glAttachShader(m_program, *vertex);
    glAttachShader(m_program, *fragment);
    // A bound location takes effect at the next link, so these calls must come before
    // glLinkProgram.
    glBindAttribLocation(m_program, VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION);
    glBindAttribLocation(m_program, VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR);
    glBindAttribLocation(m_program, VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD);
    glLinkProgram(m_program);
    GLint ok = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
    // m_program stays set after a failed link; the destructor deletes it.
    if (!ok) {
        char info[1024] = {};
        glGetProgramInfoLog(m_program, sizeof(info), nullptr, info);
        log("GLProgram: link failed: %s", info);
        return false;
    }
    // The location is -1 for a uniform the linker dropped as unused, and setUniformsForBuiltins
    // skips those.
    m_uPMatrix = glGetUniformLocation(m_program, "u_PMatrix");
    m_uMVMatrix = glGetUniformLocation(m_program, "u_MVMatrix");
    m_uMVPMatrix = glGetUniformLocation(m_program, "u_MVPMatrix");
    m_uTexture = glGetUniformLocation(m_program, "u_texture");
    return true;
}

void GLProgram::use() const { glUseProgram(m_program); }

void GLProgram::setUniformsForBuiltins(const Mat4& modelView) const {
    const Mat4& projection = Director::getInstance()->getRenderer()->getProjection();
    if (m_uPMatrix >= 0) glUniformMatrix4fv(m_uPMatrix, 1, GL_FALSE, projection.m);
    if (m_uMVMatrix >= 0) glUniformMatrix4fv(m_uMVMatrix, 1, GL_FALSE, modelView.m);
    // The model-view transform applies first and the projection second, matching the shaders'
    // matrix * position.
    if (m_uMVPMatrix >= 0) glUniformMatrix4fv(m_uMVPMatrix, 1, GL_FALSE, (projection * modelView).m);
    if (m_uTexture >= 0) glUniform1i(m_uTexture, 0);
}

namespace GL {

void enableVertexAttribs(unsigned int flags) {
    for (GLuint attrib = 0; attrib < 3; ++attrib) {
        // Bit n stands for location n: flags 5 enables locations 0 and 2 and disables 1.
        if (flags & (1u << attrib))
            glEnableVertexAttribArray(attrib);
        else
            glDisableVertexAttribArray(attrib);
    }
}

}  // namespace GL
}  // namespace engine
