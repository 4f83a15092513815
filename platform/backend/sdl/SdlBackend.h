// The backend on SDL2: one SDL window per top-level window, the window's
// composed image copied to the window surface at each present, SDL input
// turned into backend events with Windows virtual-key codes, and the SDL
// millisecond clock. It lives in a module of its own (only SdlBackend.cpp
// includes SDL), loaded by the first call below.
#pragma once

#include <memory>

#include "platform/backend/Backend.h"

// Answers null when the module cannot be loaded or SDL's video cannot start
// (no display, no driver); either is said on standard error.
std::unique_ptr<Backend> CreateSdlBackend();
// The module's file, looked for next to the program. Its entry
// QzCreateSdlBackend, given the program's conversion of typed UTF-8 text into
// the title encoding, answers a new backend or null.
constexpr const char* kSdlBackendModule = "libqz_sdl.so";
using SdlTextCONVERT = std::string (*)(const std::string& utf8);
