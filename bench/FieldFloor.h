// The field scene of the drawing benchmarks, and its floor: the same draws
// (200 subsets into a clipped reflection target, 200 into the window, the
// lake sampling the reflection) issued straight to OpenGL 3.3 by a minimal
// program of its own, in a window of its own.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "bench/GlPeer.h"
#include "platform/d3dx9/math.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

// 14 * 14 + 1 + 3 = 200. FieldQuads feeds both the model file and RawField's mesh, so a change
// here alters both sides of the comparison alike.
constexpr int kSide = 14; // 14 x 14 tiles, a lake and three pillars: 200 subsets
constexpr int kReflectSize = 256;

// Tiles of ground round a lake, each its own material, and pillars.
inline std::vector<SceneQuad> FieldQuads() {
    std::vector<SceneQuad> quads;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            // Tiles are 5 wide and 2.5 deep: x runs from -35 to 35 and z from 5 to 40, where the
            // lake's far edge meets the first row. The picture number (i + j) % 4 differs between
            // side-by-side tiles.
            const float x = -35 + i * 5.0f, z = 5 + j * 2.5f;
            quads.push_back(
                FlatQuad(x, z, x + 5, z + 2.5f, 0, "tile" + std::to_string((i + j) % 4) + ".png"));
        }
    SceneQuad lake = FlatQuad(-35, -30, 35, 5, 0, "lake.png");
    lake.steps = 16;
    quads.push_back(lake);
    for (int k = 0; k < 3; ++k)
        quads.push_back(WallQuad(-20 + k * 15.0f, -16 + k * 15.0f, 0, 8, 12, "pillar.png"));
    return quads;
}

// The field's files: its tiles, lake and pillar pictures, the model and its
// water description.
inline void PutFieldFiles(ArchiveFolders& folders) {
    // Each step adds 0x10 to red, green and blue. The last tile, t = 3, is 0xFF709050, so no
    // channel carries into the next. RawField::Open builds the same colours by hand; change both
    // together.
    for (int t = 0; t < 4; ++t)
        folders.Put("mesh/map/tile" + std::to_string(t) + ".png",
                    WritePngSolid(16, 16, 0xFF406020 + t * 0x101010));
    // White, so that the lake multiplied by the reflection shows the reflection unchanged.
    folders.Put("mesh/map/lake.png", WritePngSolid(16, 16, 0xFFFFFFFF));
    folders.Put("mesh/map/pillar.png", WritePngSolid(16, 16, 0xFF00C000));
    folders.Put("mesh/map/field.x", SceneXText(FieldQuads()));
    folders.Put("mesh/map/field.txt", "@texture lake.png @water @reflect\n");
}

// The camera of the device's field (45 units from (0, 0, 5), pitched 0.35),
// and its mirror image under the water, for the floor.
inline void FieldMatrices(UINT width, UINT height, D3DXMATRIX* main, D3DXMATRIX* mirror) {
    const D3DXVECTOR3 at(0, 0, 5), up(0, 1, 0);
    // Works out to about (0, 15.4, -37.3). The target lies at height 0, on the water, so negating
    // the eye's y mirrors the whole camera while both keep looking at the same point.
    const D3DXVECTOR3 eye(0, 45 * std::sin(0.35f), 5 - 45 * std::cos(0.35f));
    const D3DXVECTOR3 mirroredEye(eye.x, -eye.y, eye.z);
    D3DXMATRIX view, mirroredView, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixLookAtLH(&mirroredView, &mirroredEye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, static_cast<float>(width) / static_cast<float>(height), 1,
                               1000);
    D3DXMatrixMultiply(main, &view, &projection);
    D3DXMatrixMultiply(mirror, &mirroredView, &projection);
}

// Clipping is done through gl_ClipDistance in world space, before projection: a vertex's distance
// is its dot product with clipPlane, and the parts with a negative distance are cut away. The clip
// position is handed on so that the fragment shader can find its place on screen.
inline const char* const kFieldVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
uniform mat4 mvp;
uniform vec4 clipPlane;
uniform int screenUv;
out vec2 texUv;
out vec4 screen;
void main() {
    gl_Position = mvp * vec4(position, 1.0);
    gl_ClipDistance[0] = dot(clipPlane, vec4(position, 1.0));
    texUv = uv;
    screen = gl_Position;
}
)";

// A point on the water appears in the mirrored camera at the same x but with y negated, since that
// camera also has its up vector pointing up. This is why the reflection is read at 1 - s.y. The
// division by w is done per fragment, which keeps the lookup right in perspective.
inline const char* const kFieldFragmentShader = R"(#version 330 core
in vec2 texUv;
in vec4 screen;
uniform sampler2D base;
uniform sampler2D reflection;
uniform int reflecting;
out vec4 color;
void main() {
    color = texture(base, texUv);
    if (reflecting != 0) {
        vec2 s = screen.xy / screen.w * 0.5 + 0.5;
        color *= texture(reflection, vec2(s.x, 1.0 - s.y));
    }
}
)";

// Open builds everything once, then each frame takes Draw and Swap. The three vectors run
// parallel, one entry per material: where its indices start, how many there are, and which of the
// six textures it uses.
struct RawField {
    UINT width = 640, height = 480;
    GlPeerWindow gl;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, fbo = 0, depth = 0, reflection = 0;
    // 0 to 3 are the tiles, 4 the lake, 5 the pillar.
    GLuint textures[6] = {};
    std::vector<GLsizei> firstIndex, indexCount;
    std::vector<int> textureOf;
    int lake = 0;

    bool Open(UINT w, UINT h) {
        width = w;
        height = h;
        if (!gl.Open("rawfield", width, height, true)) return false;
        program = GlPeer_Program(kFieldVertexShader, kFieldFragmentShader);
        if (!program) return false;

        // One vertex and index buffer; a draw per subset, as the device does.
        const Plat_XMesh mesh = SceneMesh(FieldQuads());
        std::vector<float> vertices;
        for (size_t v = 0; v < mesh.positions.size(); ++v)
            vertices.insert(vertices.end(), {mesh.positions[v].x, mesh.positions[v].y, mesh.positions[v].z,
                                             mesh.texCoords[v].x, mesh.texCoords[v].y});
        std::vector<GLuint> indices;
        const size_t faces = mesh.faceMaterials.size();
        for (size_t f = 0; f < faces; ++f) {
            const DWORD material = mesh.faceMaterials[f];
            // A material not met before opens a new subset at the current end of the indices. This
            // needs faces grouped by material, with materials first appearing in the order 0, 1, 2
            // and so on, because one entry is added at a time and a subset is one unbroken range.
            if (firstIndex.size() <= material) {
                firstIndex.push_back(static_cast<GLsizei>(indices.size()));
                indexCount.push_back(0);
                const std::string& name = mesh.materials[material].textureFilename;
                // The fifth character of a tile's name is its digit: "tile2.png" gives 2.
                textureOf.push_back(name == "lake.png" ? 4 : name == "pillar.png" ? 5 : name[4] - '0');
                if (name == "lake.png") lake = static_cast<int>(material);
            }
            for (int k = 0; k < 3; ++k)
                indices.push_back(mesh.faces.indices[f * 3 + k]);
            indexCount[material] += 3;
        }
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * 4), vertices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // A vertex is five floats, 20 bytes: position first, texture coordinates from byte 12.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));

        glGenTextures(6, textures);
        for (int t = 0; t < 6; ++t) {
            // GL_RGBA reads the bytes from the lowest up, so 0xFF206040 is red 0x40, green 0x60,
            // blue 0x20, the same colour as 0xFF406020 in the picture files.
            const GLuint texel = t < 4 ? 0xFF206040u + t * 0x101010u : t == 4 ? 0xFFFFFFFFu : 0xFF00C000u;
            std::vector<GLuint> pixels(16 * 16, texel);
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            // Only one level is uploaded, and the default filter, which needs mipmaps, would leave
            // the texture incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glGenTextures(1, &reflection);
        glBindTexture(GL_TEXTURE_2D, reflection);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kReflectSize, kReflectSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kReflectSize, kReflectSize);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, reflection, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return complete;
    }

    // Draws the subsets once with the given camera, into whatever framebuffer and viewport Draw
    // has bound.
    void Pass(const D3DXMATRIX& viewProjection, bool mirrored) {
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "mvp"), 1, GL_FALSE, viewProjection);
        // In the mirrored pass the distance is the vertex's y, so only what lies at or above the
        // water remains. In the main pass it is 1 everywhere, which cuts nothing though clipping
        // stays enabled.
        const float plane[4] = {0, mirrored ? 1.0f : 0.0f, 0, mirrored ? 0.0f : 1.0f};
        glUniform4fv(glGetUniformLocation(program, "clipPlane"), 1, plane);
        glUniform1i(glGetUniformLocation(program, "base"), 0);
        glUniform1i(glGetUniformLocation(program, "reflection"), 1);
        const GLint reflecting = glGetUniformLocation(program, "reflecting");
        glActiveTexture(GL_TEXTURE1);
        // The mirrored pass renders into the reflection texture, so it must not be bound for
        // sampling at the same time. Unit 0 is made active again for the loop's own bindings.
        glBindTexture(GL_TEXTURE_2D, mirrored ? 0 : reflection);
        glActiveTexture(GL_TEXTURE0);
        for (size_t s = 0; s < firstIndex.size(); ++s) {
            const bool isLake = static_cast<int>(s) == lake;
            // The lake is the mirror itself and has no place in its own reflection.
            if (mirrored && isLake) continue;
            glUniform1i(reflecting, !mirrored && isLake);
            glBindTexture(GL_TEXTURE_2D, textures[textureOf[s]]);
            // The offset is in bytes, four for each 32-bit index.
            glDrawElements(GL_TRIANGLES, indexCount[s], GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(firstIndex[s]) * 4));
        }
    }

    // Both passes, without the present.
    void Draw(const D3DXMATRIX& main, const D3DXMATRIX& mirror) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CLIP_DISTANCE0);
        // The reflection must be finished first, since the lake samples it in the main pass.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Multiplying before dividing keeps the whole-number ratio from becoming 0: a 640 x 480
        // window gives 256 * 480 / 640 = 192 rows. glClear ignores the viewport and clears the
        // whole target.
        glViewport(0, 0, kReflectSize, static_cast<GLsizei>(kReflectSize * height / width));
        glClearColor(0.25f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Pass(mirror, true);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Pass(main, false);
    }
    void Swap() { gl.Swap(); }
};
