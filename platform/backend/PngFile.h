// PNG files of surfaces: the headless frames, and reading them back in tests.
#pragma once

#include <string>

#include "platform/gdi/Surface.h"

// Writes the surface as 8-bit RGB. Answers false (and writes a message to
// standard error, and removes what was written of the file) when the file
// cannot be written whole.
bool WritePngFile(const std::string& path, const GdiSurface& surface);
// Reads an 8-bit RGB or RGBA PNG (other forms are converted) into the
// surface as 0x00RRGGBB. Answers false for a missing or damaged file.
bool ReadPngFile(const std::string& path, GdiSurface& surface);
