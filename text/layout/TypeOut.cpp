// Typeset output.
#include "text/layout/TypeOut.h"

#include <algorithm>
#include <climits>

#include "render/DeviceContext.h"
#include "render/FixedPoint.h"
#include "render/TextState.h"
#include "shapes/OutlinePaint.h"
#include "text/layout/TextFrame.h"

namespace {
int LevelOf(const LayoutLINE& line) { return (line.Align & 15) == 2 ? line.Align >> 4 : -1; }
}  // namespace

int GapWidthByLevel(int level, const PairSPACING& ps) {
  int gap = ps.Nominal;
  if (level >= 0 && level <= 4) {
    for (int k = 0; k < level; ++k) gap += ps.Stretch[k];
    return gap + TakeSpreadShare(ps.Stretch[level]);
  }
  if (level == 6 || level == 7) {
    for (int k = 0; k < 5; ++k) gap += ps.Stretch[k];
    return gap + TakeSpreadShare(ps.LetterSpace[level - 6]);
  }
  if (level >= 8 && level <= 12) {
    for (int k = 0; k < level - 8; ++k) gap += ps.Shrink[k];
    return gap + TakeSpreadShare(ps.Shrink[level - 8]);
  }
  return gap;
}

int TypeOutLine(const LayoutLINE& line, TypesetSTATUS& status, ParaGRAPH* paragraph, int end, TypeOutPROC callback,
                void* user) {
  const WCHAR* text = paragraph->m_pText;
  const int length = static_cast<int>(paragraph->m_nLength);
  end = std::min(end, length);
  int p = std::min(line.StartUnit, length);
  int x = line.StartX;
  const int level = LevelOf(line);
  switch (line.Align & 15) {
    case 0:
      x += line.Slack / 2;
      break;
    case 1:
      x += line.Slack;
      break;
    default:
      break;
  }
  if (level >= 0) SetSpreadState(line.Slack, line.Amount);
  const int vertical = status.Orientation & 1;
  const bool lineStartKind = (line.Flags & LL_START_MASK) != 0;
  PhoneticSTATE phon;
  ElemMETRICS prev;
  bool havePrev = false, prevElement = false, atStart = true;
  WCHAR prevUnit = 0;
  int prevSize = status.Size;
  while (p < end) {
    WCHAR u = text[p];
    if (u >= 6 && u <= 15) {
      p = static_cast<int>(ScanFormatRun(text + p, text + end, status, phon) - text);
      continue;
    }
    const bool element = u < 32;
    int cls, advance = 0, consumed = 1;
    if (element) {
      if (u == TE_NO_SPACING) {
        cls = CC_NO_SPACING;
      } else if (u == TE_TEXT_GROUP || u == TE_GROUP) {
        advance = MeasureGroupElement(status, text + p, text + end, &consumed);
        cls = u == TE_GROUP ? CC_ANNOTATED : CC_GROUP;
      } else if (u == TE_OBJECT || u == TE_FIELD || u == 16) {
        cls = CC_OBJECT;
        consumed = std::max(1, ElementLength(text + p, text + end));
      } else {
        p += std::max(1, ElementLength(text + p, text + end));
        continue;
      }
    } else {
      u = PunctuationSubstitute(u, status.Cur.Fmt.Options, vertical);
      if (atStart && !lineStartKind && line.Segment == 0 && u == ' ' && p > 0 && text[p - 1] != ' ') {
        ++p;
        continue;
      }
      cls = ClassifyForLine(phon, status, text + p, text, text + length, true, vertical);
      GlyphSPEC gs;
      status.GlyphRequest(&gs);
      advance = TypesetAdvance(u, &gs);
    }
    atStart = false;
    ElemMETRICS cur;
    cur.Class = cls;
    cur.Advance = advance;
    if (havePrev && cls != CC_NO_SPACING) {
      PairSPACING ps;
      PairSpacing(&ps, status.Cur, (prevSize + status.Size) / 2, prev, cur);
      x += level >= 0 ? GapWidthByLevel(level, ps) : ps.Nominal;
      if (status.Cur.Fmt.Kerning() && !element && !prevElement && u != ' ' && prevUnit != ' ') {
        GlyphSPEC gs;
        status.GlyphRequest(&gs);
        x += TypesetKerning(prevUnit, u, &gs);
      }
    }
    TypeOutCHAR c;
    c.Unit = element ? static_cast<WCHAR>(0) : u;
    c.Offset = p;
    c.EndOffset = p + consumed;
    c.X = x;
    c.Advance = advance;
    c.Baseline = line.Box[2];
    c.Status = &status;
    c.Phonetic = &phon;
    if (callback && callback(c, user)) return x;
    x += advance;
    prev = cur;
    prevUnit = u;
    prevElement = element;
    prevSize = status.Size;
    havePrev = true;
    p += consumed;
  }
  return x;
}

DWORD ColorWordOf(TypesetCONTEXT* ctx, const ColorSPEC& spec) {
  if (GetMaskPass()) return 0;
  ColorSPEC c = spec;
  if ((c.Flags & 0x300) == 0x300 && ctx && ctx->Info)
    if (const ColorSPEC* named = GetColorSpec(*ctx->Info, c.NamedId())) c = *named;
  const COLORREF ref = ctx && ctx->ColorCallback ? ctx->ColorCallback(c) : ColorSpecToRGB(c);
  return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

void SetupTextOutput(TypesetCONTEXT* ctx, const TypesetSTATUS& status, int, int annotation) {
  DeviceCONTEXT* d = ctx->Device;
  if (!d) return;
  const ParaBLOCK& f = status.Cur.Fmt;
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  d->SetTextSize(status.Width * k, status.Size * k);
  DWORD font = status.FontId, western = status.WesternFontId;
  if (annotation) {
    if (f.RubyFontId != 0 && f.RubyFontId != -1) font = static_cast<DWORD>(f.RubyFontId);
    if (f.RubyWesternFontId != 0 && f.RubyWesternFontId != -1) western = static_cast<DWORD>(f.RubyWesternFontId);
  }
  d->SetTextFonts(font, western);
  d->SetTextStyle(static_cast<BYTE>(annotation ? status.Orientation & 1 : status.Orientation), status.PunctMode,
                  status.Variant);
  d->SetTextAngle(0, f.Slant > 0 && f.Slant < 900000 ? f.Slant : 0, 0);
  const TextEFFECT& e = f.Effects[0];
  if (e.Kind >= 2 && e.Kind != 0xFFFFFFFF) {
    d->SetTextEffect(e.Kind, FixMul14(status.Size, e.Params[0]) * k, FixMul14(status.Size, e.Params[1]) * k,
                     FixMul14(status.Size, e.Params[2]) * k, FixMul14(status.Size, e.Params[3]) * k);
    d->SetTextColors(ColorWordOf(ctx, e.Colors[0]), ColorWordOf(ctx, e.Colors[1]), ColorWordOf(ctx, e.Colors[2]),
                     ColorWordOf(ctx, e.Colors[3]));
  } else {
    d->SetTextEffect(1, 0, 0, 0, 0);
    d->SetTextColors(ColorWordOf(ctx, e.Colors[0]), 0xFFFFFF, 0, 0xFFFFFF);
  }
}

void DrawTabLeader(DeviceCONTEXT* d, int x, int y, int width, const TypesetSTATUS& status, WCHAR leader, int gap,
                   int* count) {
  if (count) *count = 0;
  if (leader <= 0x20 || width <= 0) return;
  GlyphSPEC gs;
  status.GlyphRequest(&gs);
  const int advance = TypesetAdvance(leader, &gs);
  const int step = FixMul14(status.Width, gap) + advance;
  // A step of 0 or less would never advance.
  if (step <= 0) return;
  long long at = x >= 0 ? (static_cast<long long>(x) + step - 1) / step * step : -(-static_cast<long long>(x) / step) * step;
  for (; at + advance <= static_cast<long long>(x) + width; at += step) {
    if (d) d->DrawChar(static_cast<int>(at), y, leader);
    if (count) ++*count;
  }
}

bool LineVisible(TypesetCONTEXT* ctx, const LayoutLINE& line, int, int, int vertical) {
  int x0, x1;
  GetLineInkSpan(line, &x0, &x1);
  const int u = (line.Box[3] - line.Box[1] + 31) / 32;
  LineRECT b{x0 - DecodeOverhang(line.Overhang[0], u), line.Box[1] - DecodeOverhang(line.Overhang[1], u),
             x1 + DecodeOverhang(line.Overhang[2], u), line.Box[3] + DecodeOverhang(line.Overhang[3], u)};
  if (vertical) return true;
  const RECT& box = ctx->LogicalBox;
  if (box.right <= box.left || box.bottom <= box.top) return true;
  return b.x1 > box.left && b.x0 < box.right && b.y1 > box.top && b.y0 < box.bottom;
}

EffectBOX EffectExtent(DWORD kind, int w, int dx, int dy, int w2) {
  int largest = 0;
  for (int layer = 0; layer < 4; ++layer) largest = std::max(largest, static_cast<int>((kind >> (8 * layer)) & 31));
  EffectBOX b;
  if (largest <= 1) return b;
  b = {-w, -w, w, w};
  if (largest >= 5 && largest <= 12) {
    if (dx < 0) b.x0 += dx;
    else b.x1 += dx;
    if (dy < 0) b.y0 += dy;
    else b.y1 += dy;
  } else if (largest >= 13) {
    b = {-(w + w2), -(w + w2), w + w2, w + w2};
  }
  return b;
}

int TextEffectSize(DWORD kind) { return kind < 2 ? 20 : 84; }

TextEFFECT CopyTextEffect(const TextEFFECT& e) {
  TextEFFECT copy;
  copy.Kind = e.Kind;
  copy.Colors[0] = e.Colors[0];
  if (e.Kind >= 2) {
    for (int i = 1; i < 4; ++i) copy.Colors[i] = e.Colors[i];
    for (int i = 0; i < 4; ++i) copy.Params[i] = e.Params[i];
  }
  return copy;
}

namespace {

struct DRAWLINE {
  TypesetCONTEXT* Context;
  DWORD LastMask;
  bool Grey;
  int LastX;
  int Annotated;
};

int DrawOneChar(const TypeOutCHAR& c, void* user) {
  auto* s = static_cast<DRAWLINE*>(user);
  TypesetCONTEXT* ctx = s->Context;
  DeviceCONTEXT* d = ctx->Device;
  if (g_ColorChangeWord & 0x80000000u || g_OutputChangeMask) {
    SetupTextOutput(ctx, *c.Status, c.Baseline, 0);
    g_ColorChangeWord &= ~0x80000000u;
    g_OutputChangeMask = 0;
  }
  s->LastX = c.X + c.Advance;
  if (!c.Unit || c.Unit == ' ' || c.Unit == 0x3000) return 0;
  if (c.Phonetic && c.Phonetic->Mode && c.Phonetic->Reading) s->Annotated = 1;
  const int top = c.Baseline + c.Status->BaselineFill;
  if (s->Grey) {
    const int k = ctx->Scale;
    AddGreyRectXYWH(ctx, c.X * k, (top + c.Status->Size / 8) * k, std::max(1, c.Advance - 1) * k,
                    std::max(1, c.Status->Size * 3 / 4) * k, 2 * k);
    return 0;
  }
  if (d) d->DrawChar(c.X * ctx->Scale, top * ctx->Scale, c.Unit);
  return 0;
}

struct ANNOT {
  TypesetCONTEXT* Context;
};

int DrawOneAnnotation(const TypeOutCHAR& c, void* user) {
  auto* a = static_cast<ANNOT*>(user);
  DeviceCONTEXT* d = a->Context->Device;
  const int k = a->Context->Scale;
  const PhoneticSTATE* ph = c.Phonetic;
  if (!d || !c.Unit || !ph || !ph->Reading) return 0;
  const TypesetSTATUS& st = *c.Status;
  const ParaBLOCK& f = st.Cur.Fmt;
  if (ph->Mode == 1) {
    WCHAR pinyin[16];
    const int n = PinyinText(pinyin, ph->Reading);
    const int size = FixMul14(st.Size, f.PinyinFraction);
    const int width = AnnotationWidth(pinyin, n, st, f.PinyinFraction);
    d->SetTextSize(FixMul14(st.Width, f.PinyinFraction) * k, size * k);
    GlyphSPEC gs;
    st.GlyphRequest(&gs);
    gs.width = FixMul14(st.Width, f.PinyinFraction);
    gs.height = size;
    int x = c.X + (c.Advance - width) / 2;
    const int y = c.Baseline + st.BaselineFill - FixMul14(st.Size, f.AnnotGap) - size;
    for (int i = 0; i < n; ++i) {
      d->DrawChar(x * k, y * k, pinyin[i]);
      x += TypesetAdvance(pinyin[i], &gs);
    }
  } else if (ph->Mode == 2 || ph->Mode == 3) {
    WCHAR symbols[5];
    int offsets[5];
    const int size = FixMul14(st.Size, f.ZhuyinFraction);
    const int n = ZhuyinSymbols(symbols, offsets, ph->Reading, st.Orientation & 1, size);
    d->SetTextSize(FixMul14(st.Width, f.ZhuyinFraction) * k, size * k);
    const int top = c.Baseline + st.BaselineFill;
    for (int i = 1; i <= n; ++i) {
      if (ph->Mode == 3)
        d->DrawChar((c.X + offsets[i] + (c.Advance - offsets[4]) / 2) * k, (top - size - FixMul14(st.Size, f.AnnotGap)) * k,
                    symbols[i]);
      else
        d->DrawChar((c.X + c.Advance) * k, (top + offsets[i]) * k, symbols[i]);
    }
  }
  return 0;
}

// Underline runs of one style bit (mark bits 0-15): a run starts at a
// character with the bit and grows to the right edge of the last one.
struct UNDERLINE {
  TypesetCONTEXT* Context;
  int Style;
  bool Open;
  int X0, X1, Y, Size;
  DWORD Colour;
};

void DrawUnderlineRun(UNDERLINE& u) {
  if (!u.Open) return;
  u.Open = false;
  DeviceCONTEXT* d = u.Context->Device;
  if (!d || u.X1 <= u.X0) return;
  static const int kPositions[16] = {50, 64, 76, 76, 0, 0, 84, 84, -50, -64, -76, -76, 0, 0, 0, 0};
  const int k = u.Context->Scale;
  const int y = u.Y + u.Size * (kPositions[u.Style] + 64) / 128;
  int thickness = u.Size * 29 / 1024;
  if (thickness < 1 && u.Size > 5) thickness = 1;
  if (u.Style == 14) thickness *= 4;
  if (thickness < 1) thickness = 1;
  d->FillRect(u.X0 * k, (y - thickness / 2) * k, u.X1 * k, (y - thickness / 2 + thickness) * k, kRopCopy, u.Colour, 1);
}

int CollectUnderline(const TypeOutCHAR& c, void* user) {
  auto* u = static_cast<UNDERLINE*>(user);
  const bool on = (c.Status->Cur.MarkBits >> u->Style) & 1;
  if (!on || !c.Unit) {
    if (!on) DrawUnderlineRun(*u);
    return 0;
  }
  const int top = c.Baseline + c.Status->BaselineFill;
  if (!u->Open) {
    u->Open = true;
    u->X0 = c.X;
    u->Y = top;
    u->Size = c.Status->Size;
    const TextEFFECT& decoration = c.Status->Cur.Fmt.Effects[1];
    u->Colour = ColorWordOf(u->Context, decoration.Kind && decoration.Colors[0].Flags != 0xFFFF
                                            ? decoration.Colors[0]
                                            : c.Status->Cur.Fmt.Effects[0].Colors[0]);
  }
  u->X1 = c.X + c.Advance;
  return 0;
}

}  // namespace

void DrawTextLine(TypesetCONTEXT* ctx, const LayoutLINE& line, TypesetSTATUS& status, ParaGRAPH* paragraph, int end,
                  int frameX0, int frameX1) {
  const int vertical = status.Orientation & 1;
  if (!LineVisible(ctx, line, frameX0, frameX1, vertical)) {
    status.ApplyFormatCodes(paragraph->m_pText + std::min<int>(line.StartUnit, paragraph->m_nLength),
                            paragraph->m_pText + std::min<int>(end, paragraph->m_nLength));
    return;
  }
  DeviceCONTEXT* d = ctx->Device;
  TypesetSTATUS start = status;
  BeginGreyMerge(ctx);
  const ParaBLOCK& f = status.Para;
  if ((line.Flags & LL_START_MASK) && f.Bullet > 0x20 && d) {
    SetupTextOutput(ctx, status, line.Box[2], 0);
    d->DrawChar((line.StartX - FixMul14(status.Width, f.BulletIndent)) * ctx->Scale,
                (line.Box[2] + status.BaselineFill) * ctx->Scale, f.Bullet);
  }
  SetupTextOutput(ctx, status, line.Box[2], 0);
  g_ColorChangeWord &= ~0x80000000u;
  g_OutputChangeMask = 0;
  DRAWLINE s{ctx, 0, d && d->detailLevel > 0 && d->detailLevel <= ctx->DetailLimit, line.StartX, 0};
  TypeOutLine(line, status, paragraph, end, DrawOneChar, &s);
  if ((ctx->Options & 0x100) && d) {
    const WCHAR mark = (line.Flags & LL_END_MASK) == LL_END_FORCED ? 0x21B5 : 0x00B6;
    if ((line.Flags & LL_END_MASK) == LL_END_FORCED || (line.Flags & LL_END_MASK) == LL_END_PARA) {
      d->SetTextColors(0x4040FF, 0xFFFFFF, 0, 0xFFFFFF);
      d->DrawChar(s.LastX * ctx->Scale, (line.Box[2] + status.BaselineFill) * ctx->Scale, mark);
    }
  }
  EndGreyMerge(ctx);
  // One underline pass per style bit present in the line.
  DWORD styles = 0;
  {
    TypesetSTATUS probe = start;
    struct MARKS {
      DWORD bits;
    } m{0};
    TypeOutLine(line, probe, paragraph, end,
                [](const TypeOutCHAR& c, void* user) {
                  static_cast<MARKS*>(user)->bits |= c.Status->Cur.MarkBits & 0xFFFF;
                  return 0;
                },
                &m);
    styles = m.bits;
  }
  for (int style = 0; style < 16 && !s.Grey; ++style) {
    if (!(styles >> style & 1)) continue;
    TypesetSTATUS pass = start;
    UNDERLINE u{ctx, style, false, 0, 0, 0, 0, 0};
    TypeOutLine(line, pass, paragraph, end, CollectUnderline, &u);
    DrawUnderlineRun(u);
  }
  if (s.Annotated && !s.Grey) {
    ANNOT a{ctx};
    TypeOutLine(line, start, paragraph, end, DrawOneAnnotation, &a);
  }
}

namespace {

// The end unit of a text line: the next text record's start, or for the
// last line of a paragraph its length (or the frame's end offset).
int LineEnd(const LayoutLINE* r, const LayoutLINE* end, ParaGRAPH* paragraph, const FrameTxtINFO* holder) {
  for (const LayoutLINE* q = r + 1; q < end; ++q) {
    if (q->Kind() == LL_TEXT) return q->StartUnit;
    if (q->Kind() == LL_PARA || q->Kind() == LL_SECTION) break;
  }
  if ((r->Flags & LL_END_MASK) == LL_END_PARA || !holder || holder->m_End.Section == INT_MAX)
    return static_cast<int>(paragraph->m_nLength);
  return static_cast<int>(holder->m_End.Unit);
}

}  // namespace

void DrawFrameText(TypesetCONTEXT* ctx, ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (!holder) return;
  const LayoutPOS& s = holder->m_Start;
  const LayoutPOS& e = holder->m_End;
  if ((s.Section || s.Paragraph || s.Unit) && s.Section == e.Section && s.Paragraph == e.Paragraph &&
      s.Unit == e.Unit)
    return;
  if (!holder->m_nLayout) LayoutFrameText(ctx, frame);
  LayoutLINE* run = RunRecords(holder->m_nLayout);
  if (!run) return;
  const LayoutLINE* end = run + run->Slack;
  TypesetSTATUS status;
  ParaGRAPH* paragraph = nullptr;
  int vertical = frame->IsVertical() ? 1 : 0;
  TarvinDocINFO* info = ctx->Info;
  RECT box = frame->GetPixelRect();
  for (const LayoutLINE* r = run; r < end; ++r) {
    switch (r->Kind()) {
      case LL_SECTION:
        vertical = r->Align ? 1 : 0;
        break;
      case LL_PARA: {
        paragraph = static_cast<ParaGRAPH*>(r->Node);
        if (!paragraph) break;
        status.SetParagraph(paragraph, info ? &info->m_ParaFormats : nullptr, info ? &info->m_TextFormats : nullptr,
                            vertical);
        int startUnit = 0;
        for (const LayoutLINE* q = r + 1; q < end && q->Kind() != LL_PARA && q->Kind() != LL_SECTION; ++q)
          if (q->Kind() == LL_TEXT) {
            startUnit = q->StartUnit;
            break;
          }
        status.ApplyFormatCodes(paragraph->m_pText, paragraph->m_pText + std::min<int>(startUnit, paragraph->m_nLength));
        break;
      }
      case LL_TEXT:
        if (paragraph) DrawTextLine(ctx, *r, status, paragraph, LineEnd(r, end, paragraph, holder), box.left, box.right);
        break;
      default:
        break;
    }
  }
}
