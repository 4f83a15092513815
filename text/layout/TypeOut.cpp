// Typeset output.
#include "text/layout/TypeOut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "render/DeviceContext.h"
#include "render/FixedPoint.h"
#include "render/GlyphRaster.h"
#include "render/TextHook.h"
#include "render/TextState.h"
#include "render/WinDC.h"
#include "shapes/OutlinePaint.h"
#include "text/layout/TextCursor.h"
#include "text/layout/TextFrame.h"
#include "text/inline/InlineElements.h"

namespace {
int LevelOf(const LayoutLINE& line) { return (line.Align & 15) == 2 ? line.Align >> 4 : -1; }

// The transform a line is drawn with, and whether a slant's shear stands in
// its place while a slanted run is drawn.
WorldXFORM g_lineBase;
bool g_slanted = false;

void RestoreLineBase(DeviceCONTEXT* d) {
  if (!g_slanted) return;
  if (d) d->SetWorldTransform(g_lineBase);
  g_slanted = false;
}

// A run whose format asks for smoothing is rasterized by the device's own
// glyph path with the edge smoothing switch on: the text hook is detached
// (after drawing what it holds) until a run without smoothing or the end of
// the line's characters.
DcTextHOOKER* g_detachedHook = nullptr;
bool g_smoothing = false;

void SetRunSmoothing(DeviceCONTEXT* d, bool on) {
  if (!d || on == g_smoothing) return;
  if (on) {
    g_detachedHook = d->textHook;
    if (g_detachedHook) g_detachedHook->Flush();
    d->textHook = nullptr;
    GlyphEdgeSmoothing = 1;
  } else {
    d->textHook = g_detachedHook;
    g_detachedHook = nullptr;
    GlyphEdgeSmoothing = 0;
  }
  g_smoothing = on;
}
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
  const int length = static_cast<int>(paragraph->m_nLength);
  TypeOutSTATE w;
  w.Status = &status;
  w.TextStart = paragraph->m_pText;
  w.TextEnd = w.TextStart + length;
  w.SegmentX = line.StartX;
  w.SegmentWidth = line.Box[0] - line.StartX;
  // The walk's own names for the state it keeps.
  const WCHAR* text = w.TextStart;
  int& p = w.Cursor;
  int& x = w.X;
  PhoneticSTATE& phon = w.Phonetic;
  ElemMETRICS& prev = w.Prev;
  ElemMETRICS& cur = w.Cur;
  const WCHAR*& opener = w.Group;
  end = std::min(end, length);
  p = std::min(line.StartUnit, length);
  x = line.StartX;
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
  bool atStart = true;
  SpacingNEIGHBOUR spaced;
  bool switched = false;
  // A line that continues a split group starts inside its text.
  const int start = p;
  opener = (line.Flags & LL_CONTINUES) ? FindGroupOpener(text + p, text) : nullptr;
  if (opener && opener + ElementLength(opener, text + length) <= text + p + 1) opener = nullptr;
  while (p < end) {
    WCHAR u = text[p];
    const bool partial = opener && p == start;
    if (partial) u = TE_TEXT_GROUP;
    if (u >= 6 && u <= 15) {
      p = static_cast<int>(ScanFormatRun(text + p, text + end, status, phon) - text);
      switched = true;
      continue;
    }
    const bool element = u < 32;
    int cls, advance = 0, consumed = 1;
    ElemMETRICS group;
    const WCHAR* groupAt = partial ? opener : text + p;
    GroupPART part;
    if (u == TE_TEXT_GROUP) {
      // The part of a split group that this line holds.
      const WCHAR* groupEnd = groupAt + std::max(1, ElementLength(groupAt, text + length));
      if (partial) part.From = text + p;
      if (groupEnd > text + end) part.To = text + end;
    }
    if (partial || (u == TE_TEXT_GROUP && part.To)) {
      MeasureSplitGroup(groupAt, text + length, &advance, status, part);
      consumed = part.To ? end - p : static_cast<int>(groupAt + ElementLength(groupAt, text + length) - (text + p));
      cls = CC_GROUP;
    } else if (element) {
      if (u == TE_TAB) {
        // A tab adds no width: the next segment starts at its stop. It is
        // reported so that a leader can fill the gap.
        TypeOutCHAR c;
        c.Element = u;
        c.Offset = p;
        c.EndOffset = p + 1;
        c.X = x;
        c.Baseline = line.Box[2];
        c.Status = &status;
        c.Phonetic = &phon;
        c.Walk = &w;
        c.Switched = switched;
        switched = false;
        if (callback && callback(c, user)) return x;
        ++p;
        continue;
      }
      if (u == TE_NO_SPACING) {
        cls = CC_NO_SPACING;
      } else if (u == TE_TEXT_GROUP || u == TE_GROUP) {
        advance = MeasureGroupElement(status, text + p, text + end, &consumed, &phon, &group);
        cls = u == TE_GROUP ? group.Class : CC_GROUP;
      } else if (u == TE_OBJECT || u == TE_FIELD || u == 16) {
        cls = CC_OBJECT;
        InlineMEASURE im;
        consumed = MeasureInlineElement(text + p, text + end, status, 0, &im);
        cls = im.Class;
        advance = im.Advance;
      } else {
        p += std::max(1, ElementLength(text + p, text + end));
        continue;
      }
    } else {
      u = static_cast<WCHAR>(PairUnitShown(u, p > 0 ? text[p - 1] : 0));
      u = w.Substitute(u, status.Cur.Fmt.Options, vertical);
      if (atStart && !lineStartKind && line.Segment == 0 && u == ' ' && p > 0 && text[p - 1] != ' ') {
        ++p;
        continue;
      }
      const bool western = InWesternRun(text + p, text, text + length);
      cls = ClassInRun(ClassifyForLine(phon, status, text + p, text, text + length, true, vertical), u, western);
      GlyphSPEC gs;
      status.GlyphRequest(&gs);
      advance = TypesetAdvance(u, &gs, western);
    }
    atStart = false;
    cur = u == TE_GROUP ? group : ElemMETRICS{};
    cur.Class = cls;
    cur.Advance = advance;
    if (!element && AnnotatesCharacter(phon, u)) {
      AnnotationMetrics(status, phon, &cur, advance);
      advance = cur.Advance;
    }
    if (spaced.Present && cls != CC_NO_SPACING && !SpacingNEIGHBOUR::StandsOut(u, element)) {
      PairSPACING ps;
      PairSpacing(&ps, status.Cur, (spaced.Size + status.Size) / 2, spaced.Metrics, cur);
      x += level >= 0 ? GapWidthByLevel(level, ps) : ps.Nominal;
      if (status.Cur.Fmt.Kerning() && !element && !spaced.Element && u != ' ' && spaced.Unit != ' ') {
        GlyphSPEC gs;
        status.GlyphRequest(&gs);
        x += TypesetKerning(spaced.Unit, u, &gs);
      }
    }
    TypeOutCHAR c;
    c.Unit = element ? static_cast<WCHAR>(0) : u;
    c.Element = element ? u : static_cast<WCHAR>(0);
    c.At = groupAt;
    c.TextEnd = text + length;
    c.Part = part;
    c.Metrics = &cur;
    c.Offset = p;
    c.EndOffset = p + consumed;
    c.X = x;
    c.Advance = advance;
    c.Baseline = line.Box[2];
    c.Status = &status;
    c.Phonetic = &phon;
    c.Walk = &w;
    c.Switched = switched;
    switched = false;
    if (callback && callback(c, user)) return x;
    if (u == TE_GROUP) phon.RubyAbove = phon.RubyBelow = nullptr;
    x += advance;
    prev = cur;
    spaced.Take(cur, u, element, status.Size);
    p += consumed;
  }
  if ((line.Flags & LL_END_MASK) == LL_END_HYPHEN && p >= end) {
    // A line broken inside a word ends with the hyphen that the line filler
    // made room for; it stands right after the word's last letter.
    GlyphSPEC gs;
    status.GlyphRequest(&gs);
    ElemMETRICS hyphen;
    hyphen.Class = CharClass('-', status.Cur.Fmt.Options);
    hyphen.Advance = TypesetAdvance('-', &gs);
    TypeOutCHAR c;
    c.Unit = '-';
    c.At = text + end;
    c.TextEnd = text + length;
    c.Metrics = &hyphen;
    c.Offset = c.EndOffset = end;
    c.X = x;
    c.Advance = hyphen.Advance;
    c.Baseline = line.Box[2];
    c.Status = &status;
    c.Phonetic = &phon;
    c.Walk = &w;
    c.Switched = switched;
    if (callback && callback(c, user)) return x;
    x += hyphen.Advance;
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

EffectSCALE ScaleEffect(int w, int h, int fit, const TextEFFECT& e) {
  EffectSCALE s;
  auto part = [h](int fraction) {
    if (!fraction) return 0;
    const int v = FixMul14(h, fraction);
    return v ? v : (fraction > 0 ? 1 : -1);
  };
  s.Width1 = part(e.Params[0]);
  s.OffsetX = part(e.Params[1]);
  s.OffsetY = part(e.Params[2]);
  s.Width2 = part(e.Params[3]);
  s.CellW = w;
  s.CellH = h;
  if (!fit || e.Kind < 2 || e.Kind == 0xFFFFFFFF || w <= 0 || h <= 0) return s;
  // Glyph and effect are shrunk together so that the whole fits the cell.
  const EffectBOX b = EffectExtent(e.Kind, s.Width1, s.OffsetX, s.OffsetY, s.Width2);
  const long long W = std::max(1, b.x1 + w - b.x0), H = std::max(1, b.y1 + h - b.y0);
  s.ShiftX = static_cast<int>(-static_cast<long long>(b.x0) * w / W);
  s.ShiftY = static_cast<int>(-static_cast<long long>(b.y0) * h / H);
  const bool byWidth = static_cast<long long>(w) * H <= static_cast<long long>(h) * W;
  auto width = [&](int v) {
    return static_cast<int>(byWidth ? v * static_cast<long long>(w) / W : v * static_cast<long long>(h) / H);
  };
  s.Width1 = width(s.Width1);
  s.Width2 = width(s.Width2);
  s.OffsetX = static_cast<int>(s.OffsetX * static_cast<long long>(w) / W);
  s.OffsetY = static_cast<int>(s.OffsetY * static_cast<long long>(h) / H);
  s.CellW = static_cast<int>(static_cast<long long>(w) * w / W);
  s.CellH = static_cast<int>(static_cast<long long>(h) * h / H);
  s.GapRight = w - s.ShiftX - s.CellW;
  return s;
}

DWORD ApplyEffectColours(TypesetCONTEXT* ctx, const TextEFFECT* e, const EffectSCALE& s) {
  DeviceCONTEXT* d = ctx->Device;
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  d->SetTextSize(s.CellW * k, s.CellH * k);
  if (ctx->Turned) {
    // The turned line's top left lands on the cell's top right; the shift is
    // taken from there, through the turn.
    const int across = -s.GapRight * k, along = s.ShiftY * k;
    d->SetTextAnchor(1, 0, along, -across);
  } else {
    d->SetTextAnchor(0, 0, s.ShiftX * k, s.ShiftY * k);
  }
  if (e && e->Kind >= 2 && e->Kind != 0xFFFFFFFF) {
    d->SetTextEffect(e->Kind, s.Width1 * k, s.OffsetX * k, s.OffsetY * k, s.Width2 * k);
    DWORD slots[4];
    for (int i = 3; i >= 0; --i) slots[i] = ColorWordOf(ctx, e->Colors[i]);
    d->SetTextColors(slots[0], slots[1], slots[2], slots[3]);
    return e->Kind;
  }
  static const TextEFFECT plain;
  d->SetTextEffect(1, 0, 0, 0, 0);
  // In the mask pass every slot is 0.
  if (GetMaskPass()) d->SetTextColors(0, 0, 0, 0);
  else d->SetTextColors(ColorWordOf(ctx, (e ? *e : plain).Colors[0]), 0xFFFFFF, 0, 0xFFFFFF);
  return 1;
}

void SetupTextOutput(TypesetCONTEXT* ctx, const TypesetSTATUS& status, int baseline, int annotation) {
  DeviceCONTEXT* d = ctx->Device;
  if (!d) return;
  const ParaBLOCK& f = status.Cur.Fmt;
  // A slanted run is sheared about the middle of its character cell (across
  // the line, so vertical lines lean the same way in their turn).
  const int slant = f.Slant > -900000 && f.Slant < 900000 ? f.Slant : 0;
  if (slant) {
    if (!g_slanted) d->GetWorldTransform(&g_lineBase);
    d->SetWorldTransform(g_lineBase);
    const int k = ctx->Scale > 0 ? ctx->Scale : 1;
    const double t = std::tan(slant * 1.7453292519943296e-6);
    const double middle = (static_cast<double>(baseline) + status.BaselineFill + status.Size / 2) * k;
    WorldXFORM shear;
    shear.m21 = static_cast<float>(-t);
    shear.dx = static_cast<float>(t * middle);
    d->ModifyWorldTransform(shear, 2);
    g_slanted = true;
  } else {
    RestoreLineBase(d);
  }
  SetRunSmoothing(d, f.Smoothing());
  DWORD font = status.FontId, western = status.WesternFontId;
  if (annotation) {
    if (f.RubyFontId != 0 && f.RubyFontId != -1) font = static_cast<DWORD>(f.RubyFontId);
    if (f.RubyWesternFontId != 0 && f.RubyWesternFontId != -1) western = static_cast<DWORD>(f.RubyWesternFontId);
  }
  d->SetTextFonts(font, western);
  d->SetTextStyle(static_cast<BYTE>(annotation ? status.Orientation & 1 : status.Orientation), status.PunctMode,
                  status.Variant);
  SetLineTextAngle(ctx);
  // Annotations take the second effect record when they have one.
  const bool own = annotation && f.Effects[1].Kind >= 2 && f.Effects[1].Kind != 0xFFFFFFFF;
  const TextEFFECT& e = f.Effects[own ? 1 : 0];
  const int fit = (f.CharFlags & (own ? 4 : 2)) != 0;
  // A vertical cell is given across the column by along it: upright
  // characters take the column's width.
  int w = status.Width, h = status.Size;
  if (status.Orientation & 1) std::swap(w, h);
  EffectSCALE scaled = ScaleEffect(w, h, fit, e);
  if ((status.Orientation & 1) && !ctx->Turned) std::swap(scaled.CellW, scaled.CellH);
  ApplyEffectColours(ctx, &e, scaled);
  // Annotations without an effect of their own keep the character's effect
  // but take the annotation colour (the second record's first colour, its
  // flags word 0xFFFF when none is set). The mask pass keeps every slot 0.
  const ColorSPEC& mark = f.Effects[1].Colors[0];
  if (annotation && !own && mark.Flags != 0xFFFF && !GetMaskPass()) {
    const auto* slots = d->colourSlots;
    d->SetTextColors(ColorWordOf(ctx, mark), slots[1], slots[2], slots[3]);
  }
}

void DrawBullet(TypesetCONTEXT* ctx, int x, int y, const TypesetSTATUS& status) {
  DeviceCONTEXT* d = ctx->Device;
  const ParaBLOCK& f = status.Para;
  if (!d || f.Bullet <= 0x20) return;
  // The bullet takes the paragraph format's own character state.
  TypesetSTATUS own = status;
  own.Cur.Fmt = status.Para;
  own.Cur.InitRunWords();
  own.SetupMetrics();
  SetupTextOutput(ctx, own, y, 0);
  const int k = ctx->Scale;
  d->DrawChar((x - FixMul14(own.Width, f.BulletIndent)) * k, (y + own.BaselineFill) * k, f.Bullet);
}

void DrawTabLeader(DeviceCONTEXT* d, int x, int y, int width, const TypesetSTATUS& status, WCHAR leader, int gap,
                   int* count, int scale) {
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
    if (d) d->DrawChar(static_cast<int>(at) * scale, y * scale, leader);
    if (count) ++*count;
  }
}

bool LineVisible(TypesetCONTEXT* ctx, const LayoutLINE& line, int, int, int vertical) {
  int x0, x1;
  GetLineInkSpan(line, &x0, &x1);
  const int u = (line.Box[3] - line.Box[1] + 31) / 32;
  LineRECT b{x0 - DecodeOverhang(line.Overhang[0], u), line.Box[1] - DecodeOverhang(line.Overhang[1], u),
             x1 + DecodeOverhang(line.Overhang[2], u), line.Box[3] + DecodeOverhang(line.Overhang[3], u)};
  if (vertical) {
    // The turn of vertical text: (X, Y) stands at (top + right - Y, top - right + X).
    const int top = ctx->TurnTop, right = ctx->TurnRight;
    b = LineRECT{top + right - b.y1, top - right + b.x0, top + right - b.y0, top - right + b.x1};
  }
  const RECT& box = ctx->LogicalBox;
  if (box.right <= box.left || box.bottom <= box.top) return true;
  return b.x1 > box.left && b.x0 < box.right && b.y1 > box.top && b.y0 < box.bottom;
}

const WCHAR* DrawCharRun(DeviceCONTEXT* device, int x, int y, const WCHAR* text, int count, const GlyphSPEC& spec,
                         const ScaledSPACING& spacing, int kerning, DWORD options) {
  struct AT {
    DeviceCONTEXT* Device;
    int X, Y;
  } at{device, x, y};
  return WalkCharRun(text, count, spec, spacing, kerning, options, nullptr,
                     [](void* user, WCHAR unit, int dx, int) {
                       auto* a = static_cast<AT*>(user);
                       if (a->Device && unit != ' ') a->Device->DrawChar(a->X + dx, a->Y, unit);
                     },
                     &at);
}

EffectBOX EffectExtent(DWORD kind, int w, int dx, int dy, int w2) {
  int largest = 0;
  for (int layer = 0; layer < 4; ++layer) largest = std::max(largest, static_cast<int>((kind >> (8 * layer)) & 31));
  EffectBOX b;
  if (largest <= 1) return b;
  // Widths and offsets come from stored records: sum in 64 bits and hold the
  // box to 32.
  long long x0 = -static_cast<long long>(w), y0 = x0, x1 = w, y1 = w;
  if (largest >= 5 && largest <= 12) {
    if (dx < 0) x0 += dx;
    else x1 += dx;
    if (dy < 0) y0 += dy;
    else y1 += dy;
  } else if (largest >= 13) {
    x1 = y1 = static_cast<long long>(w) + w2;
    x0 = y0 = -x1;
  }
  auto hold = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  b = {hold(x0), hold(y0), hold(x1), hold(y1)};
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

void SetLineTextAngle(TypesetCONTEXT* ctx) {
  // A quarter turn the other way undoes the line's turn in the text matrix.
  if (ctx && ctx->Device) ctx->Device->SetTextAngle(ctx->Turned ? 900000 : 0, 0, 0);
}

void SetLineTextSize(TypesetCONTEXT* ctx, int along, int across) {
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  if (!d) return;
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  if (ctx->Turned) d->SetTextSize(across * k, along * k);
  else d->SetTextSize(along * k, across * k);
}

void TurnForVertical(DeviceCONTEXT* d, int top, int right) {
  // A vertical line's layout point (X, Y) stands at (top + right - Y,
  // top - right + X) of the frame: the band set was built turned that way.
  WorldXFORM turn;
  turn.m11 = 0;
  turn.m12 = 1;
  turn.m21 = -1;
  turn.m22 = 0;
  turn.dx = static_cast<float>(top + right);
  turn.dy = static_cast<float>(top - right);
  d->ModifyWorldTransform(turn, 2);
}

POINT VerticalToFrame(const TypesetCONTEXT* ctx, int x, int y) {
  return POINT{ctx->TurnTop + ctx->TurnRight - y, ctx->TurnTop - ctx->TurnRight + x};
}

UprightDRAWING::UprightDRAWING(TypesetCONTEXT* ctx) : Context(ctx) {
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  if (!d || !ctx->Turned) return;
  // The inverse of the turn, multiplied in from the left, leaves the
  // transform that was in force before the line turned the device.
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  WorldXFORM back;
  back.m11 = 0;
  back.m12 = -1;
  back.m21 = 1;
  back.m22 = 0;
  back.dx = static_cast<float>((ctx->TurnRight - ctx->TurnTop) * k);
  back.dy = static_cast<float>((ctx->TurnTop + ctx->TurnRight) * k);
  d->SaveAndModifyTransform(back, 2, &Saved);
  ctx->Turned = 0;
  Active = true;
}

UprightDRAWING::~UprightDRAWING() {
  if (!Active) return;
  Context->Device->SetWorldTransform(Saved);
  Context->Turned = 1;
}

VerticalTURN::VerticalTURN(TypesetCONTEXT* ctx, int vertical) : Context(ctx) {
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  if (!d || !vertical || ctx->Turned) return;
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  d->GetWorldTransform(&Saved);
  TurnForVertical(d, ctx->TurnTop * k, ctx->TurnRight * k);
  ctx->Turned = 1;
  Active = true;
}

VerticalTURN::~VerticalTURN() {
  if (!Active) return;
  Context->Device->SetWorldTransform(Saved);
  Context->Turned = 0;
}

void DrawMarkString(DeviceCONTEXT* d, int x, int y, int size, const WCHAR* text, DWORD font, DWORD western,
                    int angle, DWORD colour) {
  if (!d || !text) return;
  d->ResetTextState(size, size);
  d->SetTextStyle(0, 0, 0);
  d->SetTextFonts(font, western);
  d->SetTextAngle(angle, 0, 0);
  d->SetTextColors(colour, 0xFFFFFF, 0, 0xFFFFFF);
  GlyphSPEC gs = d->text;
  gs.width = gs.height = size;
  DrawCharRun(d, x, y, text, 64, gs, ScaledSPACING{}, 0, 0);
  d->SetTextAngle(0, 0, 0);
}

void DrawControlBox(DeviceCONTEXT* d, int x, int y, int size) {
  if (!d) return;
  const int h = std::max(1, size / 32);
  d->FillRect(x - h, y - h, x + h + 1, y + h + 1, kRopCopy, 0xFF0000, 1);
}

namespace {

// The colour that underlines and emphasis marks take: the second effect
// record's first colour when it has one, else the text colour.
DWORD DecorationColour(TypesetCONTEXT* ctx, const TxtSTATUS& s) {
  const TextEFFECT& decoration = s.Fmt.Effects[1];
  return ColorWordOf(ctx, decoration.Kind && decoration.Kind != 0xFFFFFFFF && decoration.Colors[0].Flags != 0xFFFF
                              ? decoration.Colors[0]
                              : s.Fmt.Effects[0].Colors[0]);
}

// A closed polygon through n points on a circle.
void StrokeCircle(DeviceCONTEXT* d, int cx, int cy, int r, int width, DWORD colour) {
  constexpr int kPoints = 16;
  POINT pts[kPoints];
  BYTE kinds[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    const double a = i * 6.283185307179586 / kPoints;
    pts[i] = {cx + static_cast<int>(std::lround(r * std::cos(a))), cy + static_cast<int>(std::lround(r * std::sin(a)))};
    kinds[i] = i ? 2 : 6;
  }
  d->StrokePolyline(pts, kinds, kPoints, width, 0, kRopCopy, colour, 1);
}

struct DRAWLINE {
  TypesetCONTEXT* Context;
  const LayoutLINE* Line;
  bool Grey;
  int LastX;
  int Annotated;
};

// Draws a character at (x, top) in layout units, measured with the glyph
// request `gs` (a line's, or a reading's at its own size; `column` when it
// stands in a vertical line): a symbol given a whole em stands in its middle,
// drawn narrower when its face draws it wider; a Western mark in a Western
// run and a letter with an accent have their ink placed in their advance.
void DrawFittedChar(DeviceCONTEXT* d, const GlyphSPEC& request, bool column, int x, int top, WCHAR unit, int k,
                    bool western = false) {
  // A Western mark in a Western run is drawn as its face sets it, with none
  // of the places that a punctuation mode gives full-width marks.
  if (SetAsWesternMark(unit, western) && d->text.layoutMode != 0) {
    const std::uint8_t mode = d->text.layoutMode;
    d->text.layoutMode = 0;
    d->text.flags |= kGlyphFlagFontDirty;
    DrawFittedChar(d, request, column, x, top, unit, k, western);
    d->text.layoutMode = mode;
    d->text.flags |= kGlyphFlagFontDirty;
    return;
  }
  GlyphSPEC gs = request;
  if (SetAsWesternMark(unit, western)) gs.layoutMode = 0;
  // A glyph of the bitmap fonts fills its cell as it is: a fit learnt from
  // the character's outline would move it out of its em. A Western mark's
  // cell is wider than its advance: its ink is placed in the advance; an
  // accented letter's ink is moved into its advance where it comes within
  // a pixel of its ends.
  if (GlyphDrawnFromBitmap(d, unit)) {
    std::int32_t left = 0, right = 0, shift = 0;
    const bool mark = SetAsWesternMark(unit, western), letter = AccentedLetterBase(unit) != 0;
    if ((mark || letter) && !column && BitmapGlyphInkAcross(d, unit, &left, &right)) {
      const int advance = TypesetAdvance(unit, &gs, true) * k;
      if (mark || left < k || right >= advance - k) shift = (advance - (right - left + 1)) / 2 - left;
    }
    d->DrawChar(x * k + shift, top * k, unit);
    return;
  }
  // In a column a glyph that lies on its side has its width along the
  // line, an upright one its height.
  std::int32_t adjust[2];
  const bool upright = column && GetPunctuationAdjust(unit, &gs, adjust) == kPlaceUpright;
  const GlyphFIT fit = TypesetGlyphFit(unit, &gs, upright, western);
  if (fit.Width == 0x10000) {
    d->DrawChar((x + fit.Shift) * k, top * k, unit);
    return;
  }
  // The glyph's own width is the device's text height in a column.
  const int i = column ? 1 : 0;
  std::int32_t& size = i ? d->text.height : d->text.width;
  const std::int32_t was = size, fine = d->fineTextSize[i];
  auto narrow = [&](std::int32_t v) { return static_cast<std::int32_t>((static_cast<long long>(v) * fit.Width) >> 16); };
  size = std::max(narrow(was), 1);
  d->fineTextSize[i] = narrow(fine);
  d->text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
  d->DrawChar((x + fit.Shift) * k, top * k, unit);
  size = was;
  d->fineTextSize[i] = fine;
  d->text.flags |= kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
}

// The same for a character of a line, measured with the line's state.
void DrawFittedChar(DeviceCONTEXT* d, const TypesetSTATUS& status, int x, int top, WCHAR unit, int k,
                    bool western = false) {
  GlyphSPEC gs;
  status.GlyphRequest(&gs);
  DrawFittedChar(d, gs, (status.Orientation & 1) != 0, x, top, unit, k, western);
}

void DrawGroupChar(void* user, const TypesetSTATUS& scaled, int x, int top, WCHAR unit, bool western) {
  auto* s = static_cast<DRAWLINE*>(user);
  TypesetCONTEXT* ctx = s->Context;
  const int k = ctx->Scale;
  if (unit == ' ' || unit == 0x3000) return;
  if (s->Grey) {
    GlyphSPEC gs;
    scaled.GlyphRequest(&gs);
    const int advance = TypesetAdvance(unit, &gs, western);
    AddGreyRectXYWH(ctx, x * k, (top + scaled.Size / 8) * k, std::max(1, advance - 1) * k,
                    std::max(1, scaled.Size * 3 / 4) * k, 2 * k);
    return;
  }
  SetLineTextSize(ctx, scaled.Width, scaled.Size);
  ctx->Device->SetTextFonts(scaled.FontId, scaled.WesternFontId);
  DrawFittedChar(ctx->Device, scaled, x, top, unit, k, western);
}

}  // namespace

void DrawPhoneticBase(TypesetCONTEXT* ctx, int x, int y, const WCHAR* text, const WCHAR* end,
                      const TypesetSTATUS& status, const ElemMETRICS& metrics, SplitCharPROC draw, void* user) {
  GlyphSPEC gs;
  status.GlyphRequest(&gs);
  // The spread width of the annotations is shared out over the base's gaps.
  const int gaps = std::max(0, metrics.AnnotCount);
  const int spread = metrics.ExtraWidth;
  int at = x + (gaps ? 0 : spread / 2);
  int given = 0, index = 0;
  ElemMETRICS prev;
  (void)ctx;
  const TextRANGE base = PhoneticBaseText(text, end);
  for (const WCHAR* q = base.Start; q < base.End; ++q, ++index) {
    ElemMETRICS cur;
    const bool western = InWesternRun(q, base);
    cur.Class = CharClass(*q, status.Cur.Fmt.Options);
    cur.Advance = TypesetAdvance(*q, &gs, western);
    if (index > 0) {
      PairSPACING ps;
      PairSpacing(&ps, status.Cur, status.Size, prev, cur);
      const int share = static_cast<int>(static_cast<long long>(spread) * index / gaps) - given;
      given += share;
      at += ps.Nominal + share;
    }
    if (draw) draw(user, status, at, y, *q, western);
    at += cur.Advance;
    prev = cur;
  }
}

namespace {

int DrawOneChar(const TypeOutCHAR& c, void* user) {
  auto* s = static_cast<DRAWLINE*>(user);
  TypesetCONTEXT* ctx = s->Context;
  DeviceCONTEXT* d = ctx->Device;
  const int k = ctx->Scale;
  // A format switch may have changed what the text state says.
  if (c.Switched || g_ColorChangeWord & 0x80000000u || g_OutputChangeMask) {
    SetupTextOutput(ctx, *c.Status, c.Baseline, 0);
    g_ColorChangeWord &= ~0x80000000u;
    g_OutputChangeMask = 0;
  }
  s->LastX = c.X + c.Advance;
  const int top = c.Baseline + c.Status->BaselineFill;
  if (c.Element) {
    if ((ctx->Options & 0x200) && d) DrawControlBox(d, c.X * k, (top + c.Status->Size / 2) * k, c.Status->Size * k);
    switch (c.Element) {
      case TE_TAB:
      case TE_NO_SPACING: {
        // The leader fills the gap up to where the next segment starts.
        const ParaBLOCK& f = c.Status->Cur.Fmt;
        if (f.Leader > 0x20 && !s->Grey && d)
          DrawTabLeader(d, c.X, top, s->Line->Box[0] - c.X, *c.Status, f.Leader, f.LeaderGap, nullptr, k);
        break;
      }
      case TE_GROUP:
        if (c.Metrics && d)
          DrawPhoneticBase(ctx, c.X, top, c.At, c.TextEnd, *c.Status, *c.Metrics, DrawGroupChar, s);
        if (c.Phonetic && (c.Phonetic->RubyAbove || c.Phonetic->RubyBelow)) s->Annotated = 1;
        SetupTextOutput(ctx, *c.Status, c.Baseline, 0);
        break;
      case TE_TEXT_GROUP:
        if (d) DrawSplitGroup(c.At, c.TextEnd, *c.Status, c.X, c.Baseline, DrawGroupChar, s, c.Part);
        SetupTextOutput(ctx, *c.Status, c.Baseline, 0);
        break;
      case TE_FIELD:
      case TE_OBJECT:
        // Fields and inline objects close the grey-bar batch around them.
        if (!d || s->Grey) break;
        EndGreyMerge(ctx);
        if (c.Element == TE_FIELD)
          DrawField(ctx, c.At, c.TextEnd, *c.Status, c.X, c.Baseline, s->Line->Box[3] - s->Line->Box[1]);
        else
          DrawInlineObject(ctx, c.At, c.TextEnd, *c.Status, c.X, c.Baseline, s->Line->Box[3] - s->Line->Box[1]);
        BeginGreyMerge(ctx);
        SetupTextOutput(ctx, *c.Status, c.Baseline, 0);
        break;
      default:
        break;
    }
    return 0;
  }
  if (c.Unit == ' ' || c.Unit == 0x3000) return 0;
  if (c.Phonetic && ((c.Phonetic->Mode && c.Phonetic->Reading) || c.Phonetic->RubyAbove || c.Phonetic->RubyBelow))
    s->Annotated = 1;
  if (s->Grey) {
    AddGreyRectXYWH(ctx, c.X * k, (top + c.Status->Size / 8) * k, std::max(1, c.Advance - 1) * k,
                    std::max(1, c.Status->Size * 3 / 4) * k, 2 * k);
    return 0;
  }
  if (d)
    DrawFittedChar(d, *c.Status, c.X, top, c.Unit, k,
                   InWesternRun(c.At, c.Walk ? c.Walk->TextStart : c.At, c.TextEnd));
  return 0;
}

struct ANNOT {
  TypesetCONTEXT* Context;
  bool Grey;
};

}  // namespace

void DrawAnnotationText(TypesetCONTEXT* ctx, const WCHAR* text, int count, const TypeOutCHAR& c, int below,
                        int fraction, int placement, bool grey) {
  DeviceCONTEXT* d = ctx->Device;
  if (!d || !text || count <= 0) return;
  const TypesetSTATUS& st = *c.Status;
  const ParaBLOCK& f = st.Cur.Fmt;
  const int size = FixMul14(st.Size, fraction);
  const int natural = AnnotationWidth(text, count, st, fraction);
  const int diff = c.Advance - natural;
  const int gaps = count - 1;
  int x = c.X, extra = 0;
  switch (placement) {
    case 0:
    case 5:
      extra = gaps > 0 ? diff / (gaps + 1) : 0;
      x += (diff - extra * gaps) / 2;
      break;
    case 2:
      x += diff / 2;
      break;
    case 3:
      x += diff;
      break;
    case 4:
      extra = gaps > 0 ? diff / gaps : 0;
      x += (diff - extra * gaps) / 2;
      break;
    default:
      break;
  }
  const int top = c.Baseline + st.BaselineFill;
  const int gap = FixMul14(st.Size, f.AnnotGap);
  GlyphSPEC gs;
  ScaledSPACING spacing;
  AnnotationRequest(st, fraction, &gs, &spacing);
  struct PLACED {
    TypesetCONTEXT* Context;
    const GlyphSPEC* Spec;
    TextRANGE Text;
    int X, Y, Size, Extra, Index;
    bool Grey;
  } placed{ctx, &gs, {text, text + count}, x, below ? top + st.Size + gap : top - gap - size, size, extra, 0, grey};
  SetupTextOutput(ctx, st, c.Baseline, 1);
  SetLineTextSize(ctx, gs.width, size);
  WalkCharRun(text, count, gs, spacing, 0, f.Options, nullptr,
              [](void* user, WCHAR unit, int at, int advance) {
                auto* p = static_cast<PLACED*>(user);
                const int k = p->Context->Scale;
                const int index = p->Index++;
                const int x = p->X + at + p->Extra * index;
                // A reading's characters stand in their advances as they
                // do in the line: symbols in their em, accented letters in
                // their plain letter's advance.
                if (p->Grey)
                  AddGreyRectXYWH(p->Context, x * k, (p->Y + p->Size / 8) * k, std::max(1, advance - 1) * k,
                                  std::max(1, p->Size * 3 / 4) * k, 2 * k);
                else if (unit != ' ')
                  DrawFittedChar(p->Context->Device, *p->Spec, (p->Spec->orientation & 1) != 0, x, p->Y, unit, k,
                                 InWesternRun(p->Text.Start + index, p->Text));
              },
              &placed);
}

namespace {

int ToneIndex(WORD code) { return ((code >> 8) & 0x7F) % 5; }

// The zhuyin symbols of a reading at the zhuyin size, with the text state
// set for them.
struct ZHUYIN {
  WCHAR Symbols[5];
  int Offsets[5];
  int Last = 0;
  int Size = 0;
};

ZHUYIN PrepareZhuyin(TypesetCONTEXT* ctx, const TypeOutCHAR& c, WORD code, int vertical) {
  const TypesetSTATUS& st = *c.Status;
  const ParaBLOCK& f = st.Cur.Fmt;
  ZHUYIN z;
  z.Size = FixMul14(st.Size, f.ZhuyinFraction);
  z.Last = ZhuyinSymbols(z.Symbols, z.Offsets, code, vertical, z.Size);
  SetupTextOutput(ctx, st, c.Baseline, 1);
  SetLineTextSize(ctx, FixMul14(st.Width, f.ZhuyinFraction), z.Size);
  return z;
}

}  // namespace

void DrawZhuyinAbove(TypesetCONTEXT* ctx, const TypeOutCHAR& c, WORD code) {
  const TypesetSTATUS& st = *c.Status;
  const int k = ctx->Scale;
  const ZHUYIN z = PrepareZhuyin(ctx, c, code, st.Orientation & 1);
  const int top = c.Baseline + st.BaselineFill - z.Size - FixMul14(st.Size, st.Cur.Fmt.AnnotGap);
  const int x = c.X + (c.Advance - z.Offsets[4]) / 2;
  for (int i = 1; i <= z.Last; ++i) ctx->Device->DrawChar((x + z.Offsets[i]) * k, top * k, z.Symbols[i]);
  // The marks of tones 2-4 stand two thirds of a size higher.
  const int t = ToneIndex(code);
  ctx->Device->DrawChar((x + z.Offsets[0]) * k, (top - (t >= 2 ? 2 * z.Size / 3 : 0)) * k, z.Symbols[0]);
}

void DrawZhuyinRight(TypesetCONTEXT* ctx, const TypeOutCHAR& c, WORD code) {
  const TypesetSTATUS& st = *c.Status;
  const ParaBLOCK& f = st.Cur.Fmt;
  const int k = ctx->Scale;
  const ZHUYIN z = PrepareZhuyin(ctx, c, code, 1);
  // The column was added to the character's advance: the symbols stack in
  // it, the tone mark beside them.
  const int column = FixMul14(st.Width, f.ZhuyinFraction * 3 / 2 + f.AnnotGap);
  const int x = c.X + c.Advance - column + FixMul14(st.Size, f.AnnotGap);
  const int top = c.Baseline + st.BaselineFill + (st.Size - z.Offsets[4]) / 2;
  for (int i = 1; i <= z.Last; ++i) ctx->Device->DrawChar(x * k, (top + z.Offsets[i]) * k, z.Symbols[i]);
  ctx->Device->DrawChar((x + z.Size) * k, (top + z.Offsets[0]) * k, z.Symbols[0]);
}

int DrawAnnotation(const TypeOutCHAR& c, void* user) {
  auto* a = static_cast<ANNOT*>(user);
  TypesetCONTEXT* ctx = a->Context;
  const PhoneticSTATE* ph = c.Phonetic;
  if (!ctx->Device || !ph) return 0;
  const TypesetSTATUS& st = *c.Status;
  const ParaBLOCK& f = st.Cur.Fmt;
  if (c.Unit && ph->Reading && !(ph->RubyAbove || ph->RubyBelow)) {
    switch (ph->Mode) {
      case 1: {
        WCHAR pinyin[16];
        const int n = PinyinText(pinyin, ph->Reading);
        DrawAnnotationText(ctx, pinyin, n, c, 0, f.PinyinFraction, 2, a->Grey);
        break;
      }
      case 2:
        if (st.Orientation & 1) DrawZhuyinAbove(ctx, c, ph->Reading);
        else DrawZhuyinRight(ctx, c, ph->Reading);
        break;
      case 3:
        DrawZhuyinAbove(ctx, c, ph->Reading);
        break;
      case 4:
      case 5: {
        const WCHAR reading = static_cast<WCHAR>(ph->Reading);
        DrawAnnotationText(ctx, &reading, 1, c, ph->Mode == 5, f.RubyFraction, 2, a->Grey);
        break;
      }
      default:
        break;
    }
  }
  // Ruby texts stand over (and under) the phonetic group that follows them.
  if (c.Element == TE_GROUP || (c.Unit && (ph->RubyAbove || ph->RubyBelow))) {
    const WCHAR* rubies[2] = {ph->RubyAbove, ph->RubyBelow};
    for (int below = 0; below < 2; ++below)
      if (rubies[below])
        DrawAnnotationText(ctx, rubies[below], AnnotationTextLength(rubies[below]), c, below, f.RubyFraction,
                           f.RubyPlace(), a->Grey);
  }
  return 0;
}

namespace {

// Emphasis marks by mark bit 16-30: offset across the line and radius in
// 1/128 of the size (positive offsets stand above the character).
struct EMPHASIS {
  int Offset, Radius;
};
constexpr EMPHASIS kEmphasis[15] = {{64, 10},  {73, 10},  {82, 10},  {91, 10},  {91, 14}, {88, 10}, {91, 14}, {76, 0},
                                    {-64, 10}, {-73, 10}, {-82, 10}, {-91, 10}, {0, 14},  {0, 10},  {0, 10}};

struct MARKS {
  TypesetCONTEXT* Context;
  int Vertical;
  bool SkipEmphasis;
  bool BoxPending;
  LineRECT Box;
};

}  // namespace

void DrawEmphasisMark(DeviceCONTEXT* d, int cx, int cy, int size, int bit, int vertical, DWORD colour) {
  if (!d || bit < 16 || bit > 30) return;
  const EMPHASIS e = kEmphasis[bit - 16];
  const int sign = vertical ? -1 : 1;
  if (bit == 22) {
    // A small ring.
    const int r = std::max(1, size * 14 / 128);
    StrokeCircle(d, cx, cy - sign * size * 91 / 128, r, std::max(1, size * 29 / 1024), colour);
    return;
  }
  if (bit == 23) {
    // An outlined triangle.
    const int y = cy - sign * size * 76 / 128, h = std::max(1, size / 8);
    POINT pts[3] = {{cx, y - h}, {cx + h, y + h}, {cx - h, y + h}};
    const BYTE kinds[3] = {6, 2, 2};
    d->StrokePolyline(pts, kinds, 3, std::max(1, size * 29 / 1024), 0, kRopCopy, colour, 1);
    return;
  }
  const int y = cy - size * e.Offset / 128, r = std::max(1, size * e.Radius / 128);
  d->FillEllipse(cx - r, y - r, cx + r, y + r, kRopCopy, colour);
}

namespace {

// The box of the inline element in effect is gathered for a highlight that
// this player does not draw.
void FlushHighlightBox(MARKS& m) { m.BoxPending = false; }

int DrawMarksAndBoxes(const TypeOutCHAR& c, void* user) {
  auto* m = static_cast<MARKS*>(user);
  if (c.Element == TE_OBJECT || c.Element == TE_FIELD) {
    const LineRECT b{c.X, c.Baseline, c.X + c.Advance, c.Baseline + c.Status->Size};
    if (!m->BoxPending) m->Box = b;
    else UnionBounds(&m->Box, b);
    m->BoxPending = true;
    return 0;
  }
  if (m->SkipEmphasis || !c.Unit || c.Unit == ' ' || c.Unit == 0x3000) return 0;
  const DWORD marks = c.Status->Cur.MarkBits & 0x7FFF0000u;
  if (!marks) return 0;
  TypesetCONTEXT* ctx = m->Context;
  const int k = ctx->Scale;
  const int size = c.Status->Size;
  const int cx = c.X + c.Advance / 2, cy = c.Baseline + c.Status->BaselineFill + size / 2;
  const DWORD colour = DecorationColour(ctx, c.Status->Cur);
  for (int bit = 16; bit <= 30; ++bit)
    if (marks >> bit & 1) DrawEmphasisMark(ctx->Device, cx * k, cy * k, size * k, bit, m->Vertical, colour);
  return 0;
}

// Underline runs of one style bit (mark bits 0-15): a run starts at a
// character with the bit and grows to the right edge of the last one.
struct UNDERLINE {
  TypesetCONTEXT* Context;
  int Style;
  int Vertical;
  bool Open;
  int X0, X1, Y, Size;
  DWORD Colour;
};

}  // namespace

void DrawUnderlineRun(TypesetCONTEXT* ctx, int style, int vertical, int x0, int x1, int y, int size, DWORD colour) {
  DeviceCONTEXT* d = ctx->Device;
  if (!d || x1 <= x0 || style < 0 || style > 15) return;
  static const int kPositions[16] = {50, 64, 76, 76, 0, 0, 84, 84, -50, -64, -76, -76, 0, 0, 0, 0};
  int position = kPositions[style];
  if (vertical && (style == 3 || style == 6 || style == 11)) position = -position;
  const int k = ctx->Scale;
  const int at = (y + size * (position + 64) / 128) * k;
  int thickness = size * k * 29 / 1024;
  if (thickness < 1 && size > 5) thickness = 1;
  if (thickness < 1) return;
  if (style == 6 || style == 7) {
    // A wave of quadratic pieces, a quarter size long each.
    const int amplitude = size * k * 8000 / 65536;
    const int step = std::max(1, size * k / 4);
    std::vector<POINT> pts;
    std::vector<BYTE> kinds;
    pts.push_back({x0 * k, at});
    kinds.push_back(6);
    int sign = -1;
    for (int x = x0 * k; x < x1 * k; x += step, sign = -sign) {
      const int e = std::min(x + step, x1 * k);
      pts.push_back({(x + e) / 2, at + sign * 2 * amplitude});
      kinds.push_back(10);
      pts.push_back({e, at});
      kinds.push_back(8);
    }
    d->StrokePolyline(pts.data(), kinds.data(), static_cast<int>(pts.size()), thickness, 0, kRopCopy, colour, 0);
    return;
  }
  if (style == 14) {
    static const std::int32_t kDashes[3] = {1, 4096, 2048};
    d->DrawWideLine(x0 * k, at, x1 * k, at, thickness * 4, kDashes, 0, kRopCopy, colour);
    return;
  }
  const POINT pts[2] = {{x0 * k, at}, {x1 * k, at}};
  const BYTE kinds[2] = {6, 2};
  d->StrokePolyline(pts, kinds, 2, thickness, 0, kRopCopy, colour, 0);
}

namespace {

void FlushUnderline(UNDERLINE& u) {
  if (!u.Open) return;
  u.Open = false;
  DrawUnderlineRun(u.Context, u.Style, u.Vertical, u.X0, u.X1, u.Y, u.Size, u.Colour);
}

int CollectUnderline(const TypeOutCHAR& c, void* user) {
  auto* u = static_cast<UNDERLINE*>(user);
  const bool on = (c.Status->Cur.MarkBits >> u->Style) & 1;
  if (!on) {
    FlushUnderline(*u);
    return 0;
  }
  if (!c.Unit && c.Element != TE_GROUP && c.Element != TE_TEXT_GROUP) return 0;
  const int top = c.Baseline + c.Status->BaselineFill;
  const DWORD colour = DecorationColour(u->Context, c.Status->Cur);
  // A change of size or colour ends the run.
  if (u->Open && (u->Size != c.Status->Size || u->Colour != colour || u->Y != top)) FlushUnderline(*u);
  if (!u->Open) {
    u->Open = true;
    u->X0 = c.X;
    u->Y = top;
    u->Size = c.Status->Size;
    u->Colour = colour;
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
  const int k = ctx->Scale;
  TypesetSTATUS start = status;
  VerticalTURN turn(ctx, vertical);
  // Nothing of an earlier line is in force here.
  g_slanted = false;
  const bool grey = d && d->detailLevel > 0 && d->detailLevel <= ctx->DetailLimit;
  if (line.Flags & LL_PREPASS) {
    // Only the highlight boxes are gathered ahead of the characters.
    TypesetSTATUS pass = start;
    MARKS m{ctx, vertical, true, false, {0, 0, 0, 0}};
    TypeOutLine(line, pass, paragraph, end, DrawMarksAndBoxes, &m);
    FlushHighlightBox(m);
  }
  BeginGreyMerge(ctx);
  const ParaBLOCK& f = status.Para;
  if ((line.Flags & LL_START_MASK) && f.Bullet > 0x20) DrawBullet(ctx, line.StartX, line.Box[2], status);
  SetupTextOutput(ctx, status, line.Box[2], 0);
  g_ColorChangeWord &= ~0x80000000u;
  g_OutputChangeMask = 0;
  DRAWLINE s{ctx, &line, grey, line.StartX, 0};
  TypeOutLine(line, status, paragraph, end, DrawOneChar, &s);
  if ((ctx->Options & 0x100) && d) {
    // Drawn for editing: every line shows how it ends.
    const int kind = line.Flags & LL_END_MASK;
    const WCHAR mark[2] = {static_cast<WCHAR>(kind == LL_END_FORCED ? 0x21B5 : 0x00B6), 0};
    // Along a vertical column the mark turns a quarter; the line's turn on
    // the device already does that.
    DrawMarkString(d, s.LastX * k, (line.Box[2] + status.BaselineFill) * k, status.Size * k, mark, status.FontId,
                   status.WesternFontId, vertical && !ctx->Turned ? 2700000 : 0, 0x4040FF);
  }
  EndGreyMerge(ctx);
  if (s.Annotated && d) {
    // The annotations' grey bars merge among themselves.
    TypesetSTATUS pass = start;
    ANNOT a{ctx, grey};
    BeginGreyMerge(ctx);
    TypeOutLine(line, pass, paragraph, end, DrawAnnotation, &a);
    EndGreyMerge(ctx);
  }
  SetRunSmoothing(d, false);
  // Decorations stand where the characters' cells were laid out.
  RestoreLineBase(d);
  // One underline pass for each style the line holds.
  DWORD marks = 0;
  {
    TypesetSTATUS probe = start;
    TypeOutLine(line, probe, paragraph, end,
                [](const TypeOutCHAR& c, void* user) {
                  *static_cast<DWORD*>(user) |= c.Status->Cur.MarkBits;
                  return 0;
                },
                &marks);
  }
  for (int style = 0; style < 16; ++style) {
    if (!(marks >> style & 1)) continue;
    TypesetSTATUS pass = start;
    UNDERLINE u{ctx, style, vertical, false, 0, 0, 0, 0, 0};
    TypeOutLine(line, pass, paragraph, end, CollectUnderline, &u);
    FlushUnderline(u);
  }
  if (line.Flags & LL_HIGH_MARK) {
    TypesetSTATUS pass = start;
    MARKS m{ctx, vertical, false, false, {0, 0, 0, 0}};
    TypeOutLine(line, pass, paragraph, end, DrawMarksAndBoxes, &m);
    FlushHighlightBox(m);
  }
}

OutLinesSTATE::OutLinesSTATE(FrameTxtINFO* holder, int vertical) : Mode(static_cast<BYTE>(vertical ? 1 : 0)) {
  LayoutLINE* run = holder ? RunRecords(holder->m_nLayout) : nullptr;
  Record = run;
  End = run ? run + run->Slack : nullptr;
  if (run && run->Slack > 1) {
    FirstX = run[1].Box[1];
    Top = run[1].Box[2];
  }
  EndSection = holder ? static_cast<int>(holder->m_End.Section) : INT_MAX;
  FrameEnd = holder ? static_cast<int>(holder->m_End.Unit) : 0;
}

int OutLinesSTATE::GetLineEnd() const {
  if (!Paragraph) return 0;
  const int length = static_cast<int>(Paragraph->m_nLength);
  for (const LayoutLINE* q = Record + 1; q < End; ++q) {
    if (q->Kind() == LL_TEXT) return std::min(q->StartUnit, length);
    if (q->Kind() == LL_BOX) return std::min(q->StartX, length);
    if (q->Kind() == LL_PARA || q->Kind() == LL_SECTION) return length;
  }
  // The frame's last line: its paragraph's end, or where the frame's text ends.
  if ((Record->Flags & LL_END_MASK) == LL_END_PARA || EndSection == INT_MAX) return length;
  return std::min(FrameEnd, length);
}

void OutLinesSTATE::EnterParagraph(const LayoutLINE* record, TarvinDocINFO* info) {
  Paragraph = static_cast<ParaGRAPH*>(record->Node);
  if (!Paragraph) return;
  Status.SetParagraph(Paragraph, info ? &info->m_ParaFormats : nullptr, info ? &info->m_TextFormats : nullptr, Mode);
  int startUnit = 0;
  for (const LayoutLINE* q = record + 1; q < End && q->Kind() != LL_PARA && q->Kind() != LL_SECTION; ++q)
    if (q->Kind() == LL_TEXT || q->Kind() == LL_BOX) {
      startUnit = q->StartUnit;
      break;
    }
  Status.ApplyFormatCodes(Paragraph->m_pText, Paragraph->m_pText + std::min<int>(startUnit, Paragraph->m_nLength));
}

const LayoutLINE* FindDecorationGroupEnd(const LayoutLINE* line, const LayoutLINE* end) {
  for (const LayoutLINE* q = line; q < end; ++q) {
    if (q != line && (q->Kind() == LL_PARA || q->Kind() == LL_SECTION)) return q;
    if (q->Flags & LL_GROUP_END) return q + 1;
  }
  return end;
}

// Paragraph and section decorations (frames, rules between columns) are
// grouped and handed here; this player draws none.
void DrawParagraphDecoration(TypesetCONTEXT*, const LayoutLINE*, const LayoutLINE*, const LayoutLINE*, int) {}
void DrawSectionDecoration(TypesetCONTEXT*, const LayoutLINE*, int) {}

void DrawFrameText(TypesetCONTEXT* ctx, ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (!holder) return;
  const LayoutPOS& s = holder->m_Start;
  const LayoutPOS& e = holder->m_End;
  if ((s.Section || s.Paragraph || s.Unit) && s.Section == e.Section && s.Paragraph == e.Paragraph &&
      s.Unit == e.Unit)
    return;
  if (!holder->m_nLayout) LayoutFrameText(ctx, frame);
  if (!RunRecords(holder->m_nLayout)) return;
  OutLinesSTATE out(holder, frame->IsVertical() ? 1 : 0);
  TarvinDocINFO* info = ctx->Info;
  const RECT box = frame->GetPixelRect();
  FrameTurnOrigin(frame, &ctx->TurnTop, &ctx->TurnRight);
  const LayoutLINE* decorated = nullptr;
  const LayoutLINE* groupEnd = nullptr;
  for (; out.Record < out.End; ++out.Record) {
    const LayoutLINE* r = out.Record;
    if (r == groupEnd) {
      DrawParagraphDecoration(ctx, decorated, decorated + 1, groupEnd, out.Mode);
      groupEnd = nullptr;
    }
    switch (r->Kind()) {
      case LL_SECTION: {
        out.Mode = static_cast<BYTE>(r->Align ? 1 : 0);
        const auto* section = static_cast<const ParaSECTION*>(r->Node);
        if (section && section->m_nColumns > 1) DrawSectionDecoration(ctx, r, out.Mode);
        break;
      }
      case LL_PARA:
        out.EnterParagraph(r, info);
        decorated = r->Align ? r : nullptr;
        break;
      case LL_TEXT:
        if (decorated && !groupEnd) groupEnd = FindDecorationGroupEnd(r, out.End);
        if (out.Paragraph) DrawTextLine(ctx, *r, out.Status, out.Paragraph, out.GetLineEnd(), box.left, box.right);
        break;
      case LL_BOX:
        if (out.Paragraph)
          DrawBlockElement(ctx, *r, out.Paragraph, out.Status, r->StartUnit, out.GetLineEnd(), r->Segment);
        break;
      default:
        break;
    }
  }
  if (groupEnd) DrawParagraphDecoration(ctx, decorated, decorated + 1, groupEnd, out.Mode);
}
