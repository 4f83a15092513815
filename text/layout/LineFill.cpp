// Line filling and breaking.
#include <algorithm>
#include <climits>
#include <cstring>

#include "render/TextState.h"
#include "text/inline/InlineElements.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TextCursor.h"
#include "text/layout/Typesetter.h"

namespace {

struct SUMS {
  int Used = 0;
  int Shrink[5] = {0, 0, 0, 0, 0};
  int Stretch[5] = {0, 0, 0, 0, 0};
  int Fill = 0;
  int Letter[2] = {0, 0};
};

// An over-full line goes back to its last break point when the overflow is
// more than the room left there, or more than all the compression its spaces
// and punctuation allow (kept, it would be drawn past its span).
bool GoBackToBreak(const SUMS& sums, int avail, int room) {
  const long long overflow = static_cast<long long>(sums.Used) - avail;
  long long shrink = 0;
  for (int k : sums.Shrink) shrink -= k;
  return overflow > room || overflow > shrink;
}

struct BREAKPOINT {
  SUMS Sums;
  int At = 0;        // unit offset of the break
  int Hang = 0;
  int Room = 0;      // width left at the break
  int Split = 0;     // inside a group
  int PrevExtra = 0;
  bool Hyphen = false;  // after a soft hyphen: the line ends with a hyphen
};

void AddSpacing(SUMS& s, const PairSPACING& ps, int advance) {
  for (int i = 0; i < 5; ++i) {
    s.Shrink[i] += ps.Shrink[i];
    s.Stretch[i] += ps.Stretch[i];
  }
  s.Fill += ps.Fill;
  s.Letter[0] += ps.LetterSpace[0];
  s.Letter[1] += ps.LetterSpace[1];
  s.Used += advance + ps.Nominal;
}

WCHAR Substitute(WCHAR u, int style) {
  if (style == 1 || style == 3) {
    if (u == 0xFF0C) return 0x3001;
    if (u == 0xFF0E) return 0x3002;
  }
  if (style == 2 || style == 3) {
    if (u == 0x201C || u == 0x201F) return 0x301D;
    if (u == 0x201D || u == 0x201E) return 0x301F;
  }
  if (style == 4) {
    switch (u) {
      case 0x2018: return 0x300E;
      case 0x2019: return 0x300F;
      case 0x201C: return 0x300C;
      case 0x201D: return 0x300D;
      default: break;
    }
  }
  return u;
}

int g_runWidth = 0;  // width of the last run walked

// The longest run of letters handed to a hyphenator as one word.
constexpr int kLongestWord = 128;

bool IsWesternLetter(WCHAR u) { return (CharClass(u, 0) & kClassMask) == CC_LETTER; }

// A straight quote (" or ') at text[at] that opens a quotation: it starts the
// text or follows a space or an opening bracket. Its class is a western
// symbol's, after which the table allows a break; a line must not end on it.
bool OpensQuotation(const WCHAR* text, int at) {
  if (text[at] != '"' && text[at] != '\'') return false;
  if (at == 0 || text[at - 1] < 32) return true;
  const int before = CharClass(text[at - 1], 0) & kClassMask;
  return before == CC_SPACE || before == CC_IDEO_SPACE || before == CC_OPEN;
}

}  // namespace

int MeasureGroupElement(const TypesetSTATUS& status, const WCHAR* p, const WCHAR* end, int* consumed,
                        PhoneticSTATE* phon, ElemMETRICS* metrics) {
  *consumed = std::max(1, ElementLength(p, end));
  if (*p == TE_TEXT_GROUP) {
    int width = 0;
    MeasureSplitGroup(p, end, &width, status);
    return width;
  }
  ElemMETRICS e;
  PhoneticSTATE none;
  MeasurePhoneticGroup(&e, phon ? *phon : none, status, p, end);
  if (metrics) *metrics = e;
  return e.Advance;
}

bool AnnotatesCharacter(const PhoneticSTATE& phon, WCHAR u) {
  return phon.RubyAbove || phon.RubyBelow || (phon.Mode && u >= 0x4E00 && u <= 0x9FA5);
}

void ScaleSpacing(ScaledSPACING* out, const int* nominals, int size, int extra) {
  for (int k : {0, 1, 2, 4}) out->Kind[k] = FixMul14(size, nominals[k]) + extra;
  out->Kind[3] = nominals[3];
  out->Size = size;
}

const WCHAR* WalkCharRun(const WCHAR* units, int count, const GlyphSPEC& spec, const ScaledSPACING& spacing,
                         int kerning, DWORD options, int* breaks, RunVisitPROC visit, void* user) {
  int x = 0, prevClass = 0, n = 0;
  WCHAR prev = 0;
  const WCHAR* p = units;
  for (; p && n < count && *p >= 32; ++p, ++n) {
    const WCHAR u = static_cast<WCHAR>(PairUnitShown(*p, n > 0 ? p[-1] : 0));
    const bool western = InWesternRun(p, units, units + count);
    const int cls = ClassInRun(CharClass(u, options), u, western);
    int advance = TypesetAdvance(u, &spec, western);
    // A space is as wide as its advance times the western-space fraction.
    if ((cls & kClassMask) == CC_SPACE && spacing.Kind[3]) advance = FixMul14(advance, spacing.Kind[3]);
    if (n > 0) {
      x += PairNominalScaled(spacing, prevClass, cls, spec.layoutMode);
      if (kerning && u != ' ' && prev != ' ') x += TypesetKerning(prev, u, &spec);
      if (breaks && (BreakRule(prevClass & kClassMask, cls & kClassMask) & 3) == 1) ++*breaks;
    }
    if (visit) visit(user, u, x, advance);
    x += advance;
    prevClass = cls;
    prev = u;
  }
  if (breaks) *breaks = std::max(0, *breaks);
  g_runWidth = x;
  return p;
}

int MeasureRun(const WCHAR* units, int count, const GlyphSPEC& spec, const ScaledSPACING& spacing, int kerning,
               DWORD options, int* breaks) {
  if (breaks) *breaks = 0;
  WalkCharRun(units, count, spec, spacing, kerning, options, breaks, nullptr, nullptr);
  return g_runWidth;
}

WCHAR PunctuationSubstitute(WCHAR unit, DWORD options, int vertical) {
  return vertical ? Substitute(unit, static_cast<int>((options >> 16) & 7)) : unit;
}

int ChooseJustifyLevel(const int* shrink, const int* stretch, int fill, const int* letter, int* slack, int* amount) {
  int cum = 0;
  if (*slack >= 0) {
    if (fill) {
      *amount = fill;
      return 5;
    }
    for (int k = 0; k < 5; ++k) {
      if (cum + stretch[k] >= *slack && stretch[k] > 0) {
        *slack -= cum;
        *amount = stretch[k];
        return k;
      }
      cum += stretch[k];
    }
    *slack -= cum;
    if (letter[0]) {
      *amount = letter[0];
      return 6;
    }
    if (letter[1]) {
      *amount = letter[1];
      return 7;
    }
    *amount = 0;
    return 5;
  }
  for (int k = 0; k < 5; ++k) {
    if (cum + shrink[k] <= *slack && shrink[k] < 0) {
      *slack -= cum;
      *amount = shrink[k];
      return 8 + k;
    }
    cum += shrink[k];
  }
  *amount = 0;
  return 13;
}

int AddPairSpacing(int* used, const PairSPACING& ps, int advance) {
  *used += advance + ps.Nominal;
  return *used;
}

int FillLine(TypesetCONTEXT* ctx, int block, int index, TypesetSTATUS& status, ParaGRAPH* paragraph,
             LinePlacePROC place, int* next, int bandX0, LineRECT* extent) {
  (void)ctx;
  LayoutLINE* rec = BlockRecords(block) + index;
  const int base = status.BaseSize();
  int above = 0, below = 0;
  if (rec->Segment > 0 && index > 0) {
    const LayoutLINE& prev = rec[-1];
    above = prev.Box[2] - prev.Box[1];
    below = prev.Box[3] - prev.Box[2] - base;
    if (below < 0) below = 0;
  }
  LineSPAN span;
  span.Top = 0;
  place(&span, base + above + below, 0);
  int avail = span.x1 - span.x0;
  if (avail < 0) return 0;
  auto setBox = [&]() {
    rec->StartX = span.x0;
    rec->Box[0] = span.x1;
    rec->Box[1] = span.Top;
    rec->Box[2] = span.Top + above;
    rec->Box[3] = span.Top + base + above + below;
  };
  setBox();

  DupTypesetSTATUS dup = status;
  const WCHAR* text = paragraph->m_pText;
  const int length = static_cast<int>(paragraph->m_nLength);
  const int start = std::min(rec->StartUnit, length);
  int p = start;
  const int vertical = status.Orientation & 1;
  const int segment = rec->Segment;
  const bool lineStartKind = (rec->Flags & LL_START_MASK) != 0;
  const TabSTOP* tab = segment > 0 && segment <= status.Para.TabCount ? &status.Para.Tabs[segment - 1] : nullptr;
  const int tabX = tab ? bandX0 + tab->Position : 0;
  // A stop whose kind is above 31 aligns the segment on that character: the
  // width before its first occurrence, and the unit where it stands.
  const int decimal = tab && tab->Kind > 31 ? tab->Kind : 0;
  int decimalX = 0, decimalAt = -1;

  SUMS sums;
  BREAKPOINT brk;
  bool haveBreak = false;
  ElemMETRICS prev, cur;
  bool havePrev = false, prevElement = false;
  int prevAt = -1;  // where the previous unit stands in the text
  WCHAR prevUnit = 0;
  SpacingNEIGHBOUR spaced;
  int maxAbove = above, maxBelow = below;
  int marks = 0;
  int placed = 0;
  PhoneticSTATE phon;
  ElemMETRICS group;
  enum { END_BREAK, END_FORCED, END_TAB, END_TEXT, END_OBJECT, END_HYPHEN, END_GROUP } endKind = END_TEXT;
  // A line that continues a split group starts inside its text.
  const WCHAR* opener = (rec->Flags & LL_CONTINUES) ? FindGroupOpener(text + start, text) : nullptr;
  if (opener && opener + ElementLength(opener, text + length) <= text + start + 1) opener = nullptr;
  int endAt = length;
  bool atLineStart = true, paragraphEnd = false;

  auto spec = [&](GlyphSPEC* g) { dup.GlyphRequest(g); };

  for (;;) {
    if (p >= length) {
      endKind = END_TEXT;
      endAt = length;
      break;
    }
    WCHAR u = text[p];
    if (u >= 6 && u <= 15) {
      p = static_cast<int>(ScanFormatRun(text + p, text + length, dup, phon) - text);
      continue;
    }
    // The line separator ends the line as a forced break does, the
    // paragraph separator as the paragraph's end does.
    if (u == TE_LINE_BREAK || u == 0x2028 || u == 0x2029) {
      endKind = END_FORCED;
      endAt = p + 1;
      paragraphEnd = u == 0x2029;
      break;
    }
    if (u == TE_TAB) {
      endKind = END_TAB;
      endAt = p + 1;
      break;
    }
    const bool partial = opener && p == start;
    if (partial) u = TE_TEXT_GROUP;
    const bool element = u < 32;
    int cls;
    int advance = 0;
    int consumed = 1;
    bool isInline = false;
    InlineMEASURE inlineMetrics;
    const WCHAR* groupAt = partial ? opener : text + p;
    if (element) {
      if (partial) {
        // The rest of the group that the previous line split.
        const WCHAR* after = MeasureSplitGroup(opener, text + length, &advance, dup, GroupPART{text + p, nullptr});
        consumed = static_cast<int>(after - (text + p));
        cls = CC_GROUP;
      } else if (u == TE_NO_SPACING) {
        cls = CC_NO_SPACING;
      } else if (u == TE_TEXT_GROUP || u == TE_GROUP) {
        // A group is measured whole: its text runs without breaks.
        advance = MeasureGroupElement(dup, text + p, text + length, &consumed, &phon, &group);
        cls = u == TE_GROUP ? group.Class : CC_GROUP;
      } else if (u == TE_OBJECT || u == TE_FIELD || u == 16) {
        cls = (u == TE_FIELD && p + 1 < length && text[p + 1] == 7200) ? CC_FORMULA : CC_OBJECT;
        if (IsBlockElement(text + p, text + length)) {
          // A block stands as a line of its own; elsewhere the line ends before it.
          if (placed == 0 && !tab)
            return PlaceBlockLine(rec, status, dup, paragraph->m_pText, start, p, length, place, next, extent);
          endKind = END_OBJECT;
          endAt = p;
          break;
        }
        consumed = MeasureInlineElement(text + p, text + length, dup, 1, &inlineMetrics);
        advance = inlineMetrics.Advance;
        isInline = true;
      } else {
        p += std::max(1, ElementLength(text + p, text + length));
        continue;
      }
    } else {
      u = static_cast<WCHAR>(PairUnitShown(u, p > 0 ? text[p - 1] : 0));
      u = PunctuationSubstitute(u, dup.Cur.Fmt.Options, vertical);
      if (atLineStart && !lineStartKind && segment == 0 && u == ' ' && p > 0 && text[p - 1] != ' ') {
        ++p;
        continue;
      }
      cls = ClassInRun(ClassifyForLine(phon, dup, text + p, text, text + length, false, vertical), u,
                       InWesternRun(text + p, text, text + length));
    }
    atLineStart = false;
    cur = u == TE_GROUP ? group : ElemMETRICS{};
    cur.Class = cls;
    // Break test between the previous element and this one.
    if (havePrev) {
      int rule = BreakRule(prev.Class, cls) & 3;
      if (rule == 2) rule = (element || prevElement) ? 1 : 0;
      rule = OpenBreakRule(rule, cls, dup.Cur.Fmt.Options);
      if (rule == 1 && prevUnit == ' ' && p >= 2 && text[p - 2] != ' ') rule = 0;
      // Where the line-breaking rules are on, a quote goes with the word it opens.
      if (rule == 1 && (dup.Cur.Fmt.Options & 15) && !prevElement && prevAt >= 0 && OpensQuotation(text, prevAt))
        rule = 0;
      // A soft hyphen offers a break after it, where the line shows a
      // hyphen; a hyphen that would not fit takes the break away.
      int shown = 0;
      if (rule == 1 && !prevElement && prevUnit == 0xAD) {
        GlyphSPEC gs;
        spec(&gs);
        shown = TypesetAdvance('-', &gs);
        if (sums.Used + shown > avail) rule = 0;
      }
      if (rule) {
        const bool overfull = sums.Used > avail;
        if (overfull && haveBreak && GoBackToBreak(sums, avail, brk.Room)) {
          endKind = END_BREAK;
          break;
        }
        brk.Sums = sums;
        brk.Sums.Used += shown;
        brk.At = p;
        brk.Hang = LineEndHang(prev.Advance, prev.Class, 0, dup.PunctMode);
        brk.Room = avail - sums.Used - shown;
        brk.PrevExtra = prev.ExtraWidth;
        brk.Hyphen = shown > 0;
        haveBreak = true;
        if (overfull) {
          endKind = END_BREAK;
          break;
        }
      }
    }
    if (isInline) cur.Class = inlineMetrics.Class;
    // Measuring.
    const SUMS before = sums;
    if (!element) {
      GlyphSPEC gs;
      spec(&gs);
      advance = TypesetAdvance(u, &gs, InWesternRun(text + p, text, text + length));
      if (AnnotatesCharacter(phon, u)) {
        cur.Advance = advance;
        AnnotationMetrics(dup, phon, &cur, advance);
        advance = cur.Advance;
      }
    }
    cur.Advance = advance;
    // A phonetic group takes the ruby texts that precede it.
    if (u == TE_GROUP) phon.RubyAbove = phon.RubyBelow = nullptr;
    // Height.
    if (!element || cls == CC_ANNOTATED || isInline) {
      const int c = base / 2 - (base + 15) / 16;
      const bool annotations = (dup.Cur.Fmt.Options & 0x400) != 0;
      const int a = isInline ? inlineMetrics.Above
                             : std::max(c, annotations ? cur.AboveExcess * 5 / 4 : 0) - dup.BaselineFill;
      const int b = isInline ? inlineMetrics.Below
                             : dup.BaselineFill + dup.Size - base +
                                   std::max(c, annotations ? cur.BelowExcess * 5 / 4 : 0);
      if (a > above || b > below) {
        above = std::max(above, a);
        below = std::max(below, b);
        LineSPAN again;
        place(&again, base + above + below, 0);
        // The taller line has no room left in the bands (the column or the
        // trial ends above it): it is refused here, as a line that finds no
        // room at first, so that it goes to the next column or trial.
        if (again.x1 - again.x0 < 0) return 0;
        // The segment keeps its start: the placement begins where the
        // previous segment ended (at a left stop, the stop itself), so that
        // right, centre and decimal stops can still move the text back.
        span = again;
        avail = span.x1 - span.x0;
        setBox();
      }
      maxAbove = std::max(maxAbove, above);
      maxBelow = std::max(maxBelow, below);
    }
    // Spacing.
    if (spaced.Present && cls != CC_NO_SPACING && !SpacingNEIGHBOUR::StandsOut(u, element)) {
      PairSPACING ps;
      PairSpacing(&ps, dup.Cur, (spaced.Size + dup.Size) / 2, spaced.Metrics, cur);
      int kern = 0;
      if (dup.Cur.Fmt.Kerning() && !element && !spaced.Element && u != ' ' && spaced.Unit != ' ') {
        GlyphSPEC gs;
        spec(&gs);
        kern = TypesetKerning(spaced.Unit, u, &gs);
      }
      AddSpacing(sums, ps, advance + kern);
    } else {
      sums.Used += advance;
    }
    if (decimal && decimalAt < 0 && !element && u == decimal) {
      decimalX = sums.Used - advance;
      decimalAt = p;
    }
    if (dup.Cur.MarkBits & 0x7FFF0000u) marks = 1;
    if (u == TE_TEXT_GROUP && sums.Used > avail) {
      // An over-full multi-line group is split to what the line holds.
      int room = avail - (sums.Used - advance);
      const WCHAR* from = partial ? text + p : nullptr;
      const WCHAR* at = SplitGroup(groupAt, text + length, &room, dup, 0, from);
      if (at > (from ? from : groupAt) && at < text + p + consumed - 1 && room > 0) {
        sums.Used += room - advance;
        endAt = static_cast<int>(at - text);
        endKind = END_GROUP;
        break;
      }
    }
    prev = cur;
    prevUnit = u;
    prevAt = p;
    prevElement = element;
    spaced.Take(cur, u, element, dup.Size);
    havePrev = true;
    p += consumed;
    ++placed;
    if (sums.Used > avail && !haveBreak) {
      // No break point: a western word is hyphenated where its language
      // allows. A word that an earlier line already broke goes to the
      // hyphenator whole (its positions are those of the word, not of the
      // piece this line starts with); only positions past the line start count.
      // A run of letters longer than any word is taken in a window of
      // kLongestWord letters around the line start.
      int wordStart = p - consumed;
      while (wordStart > 0 && wordStart > start - kLongestWord && IsWesternLetter(text[wordStart - 1])) --wordStart;
      int wordEnd = p;
      while (wordEnd < length && wordEnd < wordStart + 2 * kLongestWord && IsWesternLetter(text[wordEnd])) ++wordEnd;
      bool done = false;
      if (IsWesternLetter(u) && wordEnd - wordStart > 1) {
        int positions[64];
        HyphenatePROC hyphenate = GetHyphenator(status.Para.Language);
        const int n = hyphenate ? hyphenate(positions, text + wordStart, wordEnd - wordStart, 64) : 0;
        GlyphSPEC gs;
        spec(&gs);
        const int hyphen = TypesetAdvance('-', &gs);
        for (int i = n - 1; i >= 0 && !done; --i) {
          const int at = positions[i];
          if (i == 0 && at == 1) continue;
          if (at <= 0 || at >= wordEnd - wordStart || wordStart + at <= start) continue;
          int w = 0;
          for (int k = start; k < wordStart + at; ++k)
            if (text[k] >= 32) w += TypesetAdvance(text[k], &gs, InWesternRun(text + k, text, text + length));
          if (w + hyphen <= avail) {
            sums = SUMS{};
            sums.Used = w + hyphen;
            endKind = END_HYPHEN;
            endAt = wordStart + at;
            done = true;
          }
        }
      }
      if (done) break;
      if (placed > 1) {
        // Nothing allows a break and nothing hyphenates: the word is cut
        // before the character that overflows, so that the text goes on.
        brk.Sums = before;
        brk.At = p - consumed;
        brk.Room = 0;
        brk.Hang = 0;
        haveBreak = true;
        endKind = END_BREAK;
        break;
      }
      if (span.x1 - span.x0 < advance) return 1;
    }
  }

  // ---- finishing
  // A line that ends over-full goes back to its last break point as above.
  if (endKind != END_BREAK && endKind != END_HYPHEN && sums.Used > avail && haveBreak &&
      GoBackToBreak(sums, avail, brk.Room))
    endKind = END_BREAK;
  int hang = 0;
  if (endKind == END_BREAK) {
    sums = brk.Sums;
    endAt = brk.At;
    hang = brk.Hang - brk.PrevExtra;
    if (hang < 0 && brk.Hang >= 0) hang = 0;
    if (brk.Hyphen) endKind = END_HYPHEN;
  }
  if (hang > 0) {
    sums.Used += hang;
    sums.Shrink[2] -= hang;
  } else if (hang < 0) {
    sums.Stretch[2] -= hang;
  }
  int result = 2;
  WORD endBits = LL_END_BREAK;
  BYTE align = static_cast<BYTE>(status.Para.Align & 15);
  if (tab && sums.Used < avail) {
    const int kind = tab->Kind;
    if (kind == 1) {
      int x = tabX - sums.Used / 2;
      if (x + sums.Used > span.x1) x = span.x1 - sums.Used;
      span.x0 = std::max(span.x0, x);
    } else if (kind == 2 || kind > 31) {
      // A right stop ends the text at the stop; a decimal stop puts its
      // character there, or ends the text there when the segment lacks it.
      const int lead = decimalAt >= start && decimalAt < endAt ? decimalX : sums.Used;
      if (span.x0 + lead < tabX) span.x0 = std::min(tabX - lead, span.x1 - sums.Used);
    }
    avail = span.x1 - span.x0;
    rec->StartX = span.x0;
  }
  switch (endKind) {
    case END_OBJECT:
      result = 3;
      endBits = LL_END_OBJECT;
      break;
    case END_FORCED:
      result = 5;
      endBits = LL_END_FORCED;
      break;
    case END_TEXT:
      result = 6;
      endBits = LL_END_PARA;
      break;
    case END_HYPHEN:
      result = 2;
      endBits = LL_END_HYPHEN;
      break;
    case END_GROUP:
      result = 2;
      rec->Flags |= LL_SPLIT;
      break;
    case END_TAB: {
      const TabSTOP* nextTab = segment < status.Para.TabCount ? &status.Para.Tabs[segment] : nullptr;
      const int nextX = nextTab ? bandX0 + nextTab->Position : 0;
      if (nextTab && nextX > span.x0 && nextX <= span.x1) {
        if (nextTab->Kind == 0 || nextTab->Kind == 3) {
          if (span.x0 + sums.Used <= nextX) {
            result = 4;
            endBits = LL_END_TAB;
            align = nextTab->Kind == 3 ? 2 : 15;
            span.x1 = nextX;
            avail = span.x1 - span.x0;
          }
        } else {
          result = 4;
          endBits = LL_END_TAB;
          align = 15;
          span.x1 = span.x0 + sums.Used;
          avail = sums.Used;
        }
      }
      if (result != 4) {
        result = 2;
        endBits = LL_END_BREAK;
      }
      break;
    }
    default:
      break;
  }
  rec->Box[0] = span.x1;
  int slack = avail - sums.Used;
  int amount = 0;
  if (slack == 0) {
    align = 15;
  } else if (slack < 0 || status.Para.NoLoose()) {
    align = 2;
  }
  if (align == 3) align = 2;
  if (align == 2 && ((endKind == END_FORCED && !paragraphEnd) || endKind == END_OBJECT ||
                     (slack > 0 && sums.Used < FixMul14(avail, status.Para.JustifyFraction))))
    align = 15;
  if (align == 2) {
    const int level = ChooseJustifyLevel(sums.Shrink, sums.Stretch, sums.Fill, sums.Letter, &slack, &amount);
    align = static_cast<BYTE>(level << 4 | 2);
  } else if ((align == 0 || align == 15) && hang > 0) {
    slack += hang;
  }
  rec->Slack = slack;
  rec->Amount = amount;
  rec->Align = align;
  rec->Flags = static_cast<WORD>((rec->Flags & ~LL_END_MASK) | endBits | (marks ? LL_HIGH_MARK : 0));
  if (RangeHoldsNotedElement(text + start, text + std::min(endAt, length))) rec->Flags |= LL_NOTE;
  *next = endAt;
  status.ApplyFormatCodes(text + start, text + std::min(endAt, length));
  // Ink extent.
  const int baseline = rec->Box[2];
  int ix0, ix1;
  GetLineInkSpan(*rec, &ix0, &ix1);
  LineRECT e{ix0, baseline - maxAbove, ix1, baseline + base + maxBelow};
  if (endBits == LL_END_FORCED) e.x1 += dup.Size;
  if (endBits == LL_END_PARA) e.x1 += dup.Size / 2;
  if ((rec->Flags & LL_START_MASK) && status.Para.Bullet > 32)
    e.x0 = std::min(e.x0, ix0 - FixMul14(status.Width, status.Para.BulletIndent) - dup.Size / 2);
  const int unit = (rec->Box[3] - rec->Box[1] + 31) >> 5;
  rec->Overhang[0] = static_cast<BYTE>(EncodeOverhang(ix0 - e.x0, unit));
  rec->Overhang[1] = static_cast<BYTE>(EncodeOverhang(rec->Box[1] - e.y0, unit));
  rec->Overhang[2] = static_cast<BYTE>(EncodeOverhang(e.x1 - ix1, unit));
  rec->Overhang[3] = static_cast<BYTE>(EncodeOverhang(e.y1 - rec->Box[3], unit));
  if (extent) *extent = e;
  return result;
}
