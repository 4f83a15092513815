// Least bodies of the media and import services (see the header).
#include "media/PendingMedia.h"

void DrawMetafileMask(HDC, const RECT*, int, const char*) {}
