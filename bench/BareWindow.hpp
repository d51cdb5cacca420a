#pragma once
// The bare references' window: SDL2 with a core 4.5 GL context made current, double-buffered.
#include <SDL2/SDL.h>

namespace bench {

// False when SDL, the window or the context cannot be had; `swapInterval` as SDL takes it.
inline bool OpenBareWindow(int width, int height, int swapInterval, SDL_Window*& window, SDL_GLContext& context) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  window = SDL_CreateWindow("bare", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window) return false;
  context = SDL_GL_CreateContext(window);
  if (!context || SDL_GL_MakeCurrent(window, context) != 0) return false;
  SDL_GL_SetSwapInterval(swapInterval);
  return true;
}

} // namespace bench
