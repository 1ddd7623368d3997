// What every plain OpenGL 3.3 peer of the benchmarks does before it draws:
// its window and context, and its shader program.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <utility>

class GlPeerWindow {
  public:
    GlPeerWindow() = default;
    GlPeerWindow(const GlPeerWindow&) = delete;
    GlPeerWindow& operator=(const GlPeerWindow&) = delete;
    ~GlPeerWindow() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }

    // A double-buffered core context, current, whose swaps do not wait for
    // the display; with a 24-bit depth buffer when asked.
    bool Open(const char* title, unsigned width, unsigned height, bool depth = false) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth ? 24 : 0);
        window = SDL_CreateWindow(title, 0, 0, static_cast<int>(width), static_cast<int>(height),
                                  SDL_WINDOW_OPENGL);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context || SDL_GL_MakeCurrent(window, context) != 0) return false;
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    void MakeCurrent() const { SDL_GL_MakeCurrent(window, context); }
    void Swap() const { SDL_GL_SwapWindow(window); }

  private:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// The program of the two shaders, in use; 0 when it does not link.
inline GLuint GlPeer_Program(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    glUseProgram(program);
    return program;
}
