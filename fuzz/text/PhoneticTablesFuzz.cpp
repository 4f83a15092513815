// Fuzzes the phonetic reading tables: the input is the reading table
// (autophon.tbl, a 4-byte entry per ideograph from U+4E00 that holds a
// reading or points at a block of readings with their contexts) and, from
// its second half, the two second-reading tables; every ideograph the entries
// cover is looked up in a text of its neighbours.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzScratch.h"
#include "platform/backend/Backend.h"
#include "text/layout/Phonetics.h"
#include "title/PathRoutines.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetBackend(ChooseBackend(true));
  SetProgramFolder((qzfuzz::ScratchFolder() + "/").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetPhoneticTables();
  qzfuzz::WriteScratchFile("autophon.tbl", data, size);
  qzfuzz::WriteScratchFile("AutoPh.tbl", data + size / 2, size - size / 2);
  qzfuzz::WriteScratchFile("AutoHg.tbl", data + size / 3, size - size / 3);
  // Two ideographs past the entries, to reach the table's end.
  const std::size_t count = std::min<std::size_t>(size / 4 + 2, 4096);
  std::vector<WCHAR> text(count);
  for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<WCHAR>(0x4E00 + i);
  const WCHAR* start = text.data();
  const WCHAR* end = start + count;
  for (std::size_t i = 0; i < count; ++i) {
    LookupReading(start + i, start, end);
    WORD all[16];
    GetAllReadings(all, text[i]);
    LookupSecondReading(text[i], 1);
    LookupSecondReading(text[i], 5);
  }
  ResetPhoneticTables();
  return 0;
}
