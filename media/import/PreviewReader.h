// The built-in reader of preview files (".prv" family): reduced copies of a
// picture kept next to it, read only. Its record also holds the
// process-wide colour map and resolution settings of the import.
#pragma once

#include "media/import/ImageReader.h"

// The reader record of picture kind -1 with the working state of the
// preview being read. There is one, made on first use.
struct PreviewREADER : ImageREADER {
  static PreviewREADER* Instance();

  ReaderFILE file = kNoFile;
  long dataPos = 0;
  long outlinePos = 0;
  std::int32_t next = 0, last = -1;
  std::int32_t rowsPerBand = 0;

 private:
  PreviewREADER();
};
