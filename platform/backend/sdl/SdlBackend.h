// The backend on SDL2: one SDL window per top-level window, the window's
// composed image copied to the window surface at each present, SDL input
// turned into backend events with Windows virtual-key codes, and the SDL
// millisecond clock.
#pragma once

#include <memory>

#include "platform/backend/Backend.h"

// Answers null when SDL's video cannot start (no display, no driver).
std::unique_ptr<Backend> CreateSdlBackend();
