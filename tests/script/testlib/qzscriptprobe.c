/* A library that tells when it is loaded: its constructor sets an
   environment variable, so a test sees whether anything loaded it. */
#include <stdint.h>
#include <stdlib.h>

__attribute__((constructor)) static void NoteLoaded(void) { setenv("QZ_SCRIPT_PROBE_LOADED", "1", 1); }

int32_t ProbeValue(void) { return 7; }
