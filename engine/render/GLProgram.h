#pragma once

#include <GLES2/gl2.h>

#include <string>

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"

namespace engine {

// A linked GL program built from source strings. Every program gets the built-in
// uniforms declared ahead of its sources: in the vertex shader u_PMatrix,
// u_MVMatrix and u_MVPMatrix (mat4), in the fragment shader the sampler
// u_texture, bound to texture unit 0. Attributes a_position, a_color and
// a_texCoord are bound to the fixed locations 0, 1 and 2.
class GLProgram : public Ref {
public:
    enum VertexAttrib { VERTEX_ATTRIB_POSITION = 0, VERTEX_ATTRIB_COLOR = 1, VERTEX_ATTRIB_TEX_COORD = 2 };
    static const char* const ATTRIBUTE_NAME_POSITION;   // "a_position"
    static const char* const ATTRIBUTE_NAME_COLOR;      // "a_color"
    static const char* const ATTRIBUTE_NAME_TEX_COORD;  // "a_texCoord"
    // Keys of the programs the engine draws with, always present in the program cache.
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* const SHADER_NAME_POSITION_COLOR;
    // The texture alone, unfiltered: a texel copy (QuadCommand's whole-pixel case).
    static const char* const SHADER_NAME_POSITION_TEXTURE;

    // Autoreleased; null (and the compiler's log line) when a shader fails to build.
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);

    GLuint getProgram() const { return m_program; }
    void use() const;
    // Sets the built-in matrices from the model-view transform and the renderer's
    // current projection, and points u_texture at unit 0. The program must be in use.
    void setUniformsForBuiltins(const Mat4& modelView) const;
    GLint getUniformLocation(const char* name) const { return glGetUniformLocation(m_program, name); }

private:
    GLProgram() = default;
    ~GLProgram() override;
    bool build(const char* vertexSource, const char* fragmentSource);

    GLuint m_program = 0;
    GLint m_uPMatrix = -1;
    GLint m_uMVMatrix = -1;
    GLint m_uMVPMatrix = -1;
    GLint m_uTexture = -1;
};

// Vertex attribute arrays by bit: 1 position, 2 colour, 4 texture coordinate.
enum VertexAttribFlag {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX = 7,
};

namespace GL {
// Enables exactly the attribute arrays named by flags and disables the others.
void enableVertexAttribs(unsigned int flags);
}  // namespace GL

}  // namespace engine
