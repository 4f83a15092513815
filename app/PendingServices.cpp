// Least bodies of the services of later subsystems (see the header). Each
// answers what lets start-up go on: no streaming media, no play view.
#include "app/PendingServices.h"

#include <cctype>
#include <cstring>
#include <strings.h>

int IsAMovieInstalled() { return 0; }
int AMRegMyFilter(const char*) { return -1; }
int AMUnregMyFilter(const char*) { return 0; }
int AMGetEventByLParam(LPARAM, LONG*, LPARAM*, LPARAM*) { return -1; }
int AMFreeEventByLParam(LPARAM, LONG, LPARAM, LPARAM) { return 0; }

LONG CoInitialize(void*) { return 0; }
void CoUninitialize() {}


