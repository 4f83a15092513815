// Wave files of sound output: the headless run's record of what was heard.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/backend/Backend.h"

// Writes the header of a wave file of 32-bit float samples in the format,
// holding `frames` frames, at the file's current place (its start). The
// samples follow it, interleaved.
void WriteWaveHeader(std::FILE* file, const AudioFormat& format, std::uint64_t frames);
