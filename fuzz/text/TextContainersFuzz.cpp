// Fuzzes the text records: the first byte picks a frame text (sections,
// paragraphs), a paragraph-format record, a character-format record or a
// whole text frame; the rest is its body. Loaded paragraph text is then walked the way the
// typesetter walks it (element stepping, prefix codes, switches).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/afx/Exception.h"
#include "shapes/ShapeClasses.h"
#include "text/formats/TextContainers.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"
#include "title/TitleArchive.h"

namespace {

struct INPUT {
  const std::uint8_t* data;
  std::size_t size, pos;
};

int Read(void* user, void* buffer, int count) {
  auto* in = static_cast<INPUT*>(user);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in->size - in->pos);
  std::memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

void Walk(ParaGRAPH& p) {
  ParaBLOCK format;
  ApplyFormatCodes(format, nullptr, nullptr, p.m_pBuffer, p.m_pText);
  TxtSTATUS status;
  status.ApplyCodes(nullptr, p.m_pText, p.TextEnd());
  for (WCHAR* q = p.m_pText; q < p.TextEnd();) q = NextTextElement(q, p.TextEnd());
  for (WCHAR* q = p.TextEnd(); q > p.m_pText;) {
    WCHAR* back = PrevTextElement(q, p.m_pText);
    if (back >= q) break;
    q = back;
  }
  SkipFormatAndParaCodesBack(p.TextEnd(), p.m_pText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int which = data[0] % 4;
  try {
    if (which == 3) {
      // A whole text frame record, laid out with the glyph engine's metrics.
      static bool registered = false;
      if (!registered) {
        RegisterShapeClasses();
        RegisterTextClasses();
        registered = true;
      }
      MemoryTitleSTREAM in(data + 1, size - 1);
      TitleARCHIVE ar(&in, 0, kTitleVersion);
      ShapeTxtFRAME frame;
      frame.Serialize(ar);
      TypesetCONTEXT context;
      InitTypesetContext(&context, nullptr, frame.Block);
      LayoutFrameText(&context, &frame);
    } else if (which == 0) {
      MemoryTitleSTREAM in(data + 1, size - 1);
      TitleARCHIVE ar(&in, 0, kTitleVersion);
      StringINFO text;
      text.Serialize(ar);
      for (ParaSECTION* s = text.m_Sections.GetHeadNode(); s; s = ParaSectionLIST::Next(s)) {
        ColumnSPAN spans[64];
        if (s->m_nColumns <= 64) s->GetColumnSpans(spans, 0, 1000);
        for (ParaGRAPH* p = s->m_Paragraphs.GetHeadNode(); p; p = ParaGraphLIST::Next(p)) Walk(*p);
      }
    } else {
      INPUT in{data + 1, size - 1, 0};
      SetRawIoCallbacks(&in, Read, nullptr);
      if (which == 1) {
        ParaFORMAT f;
        f.Load(INVALID_HANDLE_VALUE);
      } else {
        TextFORMAT f;
        f.Load(INVALID_HANDLE_VALUE);
        ParaBLOCK block;
        ApplyFormatCodes(block, nullptr, nullptr, f.m_pCodes, f.m_pCodes + f.m_nCount);
      }
    }
  } catch (TitleLoadERROR&) {
  } catch (int) {
  } catch (CException* e) {
    e->Delete();
  }
  SetRawIoCallbacks(nullptr, nullptr, nullptr);
  return 0;
}
