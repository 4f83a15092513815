// The built-in reader of preview files (".prv" family): reduced copies of a
// picture kept next to it, read only. Its record also holds the
// process-wide colour map and resolution settings of the import.
#pragma once

#include "media/import/ImageReader.h"

ImageREADER* BuiltinPreviewReader();
