// Text cursors and balanced splitting.
#include "text/layout/TextCursor.h"

#include <algorithm>
#include <climits>

#include "render/FixedPoint.h"
#include "render/TextState.h"
#include "text/MbString.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TextFrame.h"
#include "text/layout/TypeOut.h"

namespace {
// Orders places in a frame's text and breaks inline multi-line groups into small stacked lines. A
// split runs in stages: GroupText finds the characters, PrepareSplitItems turns them into running
// sums with a break rule per character, BalancedSplit picks the line ends from those sums, and
// MeasureSplitLines walks the text again for widths with nominal gaps. SplitGroup,
// MeasureSplitGroup and DrawSplitGroup share these stages through a SPLIT, which must be prepared
// before it is split, and split before it is measured. Line ends are indices into SPLIT::Text,
// which may start later than the group's own text. Drawing also borrows the global spread state
// and puts it back.
int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

// Answers a positive number when the cursor lies after pos. Cursor sections count from 0 and those
// of pos from 1, so cursor section 0 matches pos.Section 1. The frame is not compared.
int ComparePosToCursor(const TextCURSOR& c, const LayoutPOS& pos) {
  if (int d = Sign(static_cast<long long>(c.Section) - (static_cast<long long>(pos.Section) - 1))) return d;
  if (int d = Sign(static_cast<long long>(c.Paragraph) - pos.Paragraph)) return d;
  if (int d = Sign(static_cast<long long>(c.Unit) - pos.Unit)) return d;
  // With the same unit, a cursor inside a group or field counts as after the position, since pos
  // has no second level to compare.
  return (c.Flags & 1) ? 1 : 0;
}

// Different frames are ordered by address, which is consistent during a run but says nothing about
// reading order. The second level decides only if both cursors have it: a cursor on a group and
// one inside that group compare equal, and so does CursorsEqual.
int CompareCursors(const TextCURSOR& a, const TextCURSOR& b) {
  if (a.Frame != b.Frame) return a.Frame < b.Frame ? -1 : 1;
  if (int d = Sign(static_cast<long long>(a.Section) - b.Section)) return d;
  if (int d = Sign(static_cast<long long>(a.Paragraph) - b.Paragraph)) return d;
  if (int d = Sign(static_cast<long long>(a.Unit) - b.Unit)) return d;
  if ((a.Flags & 1) && (b.Flags & 1)) {
    if (int d = Sign(static_cast<long long>(a.SubSection) - b.SubSection)) return d;
    if (int d = Sign(static_cast<long long>(a.SubParagraph) - b.SubParagraph)) return d;
    return Sign(static_cast<long long>(a.SubUnit) - b.SubUnit);
  }
  return 0;
}

bool CursorsEqual(const TextCURSOR& a, const TextCURSOR& b) { return CompareCursors(a, b) == 0; }

// Fills in Info only where it is still null; one that is already set stays, even if Frame would
// give another.
void FillCursorHolder(TextCURSOR& c) {
  if (!c.Info && c.Frame) c.Info = c.Frame->TextInfo();
}

// Info wins over the frame's own text info when both are there. The cursor is left unchanged, so
// FillCursorHolder need not run first. A missing holder, text or section gives null.
ParaGRAPH* CursorParagraph(const TextCURSOR& c) {
  const FrameTxtINFO* h = c.Info ? c.Info : (c.Frame ? c.Frame->TextInfo() : nullptr);
  if (!h || !h->m_pText) return nullptr;
  auto* s = static_cast<ParaSECTION*>(h->m_pText->m_Sections.GetAt(c.Section));
  return s ? static_cast<ParaGRAPH*>(s->m_Paragraphs.GetAt(c.Paragraph)) : nullptr;
}

// Answers the m_nFlags of the section, not its index; 0 also stands for a missing holder, text or
// section.
int CursorSection(const TextCURSOR& c) {
  const FrameTxtINFO* h = c.Info ? c.Info : (c.Frame ? c.Frame->TextInfo() : nullptr);
  if (!h || !h->m_pText) return 0;
  auto* s = static_cast<ParaSECTION*>(h->m_pText->m_Sections.GetAt(c.Section));
  return s ? s->m_nFlags : 0;
}

int ListLength(const VirLIST& list) { return list.GetCount(); }

NameIdNODE* FindNodeByName(const NameIdLIST& list, const WCHAR* name) {
  for (ListNODE* n = list.GetHead(); n; n = n->m_pNext) {
    auto* node = static_cast<NameIdNODE*>(n);
    if (static_cast<int>(node->m_nId) < 0) continue;
    if (TextCompare(node->m_Name, name) == 0) return node;
  }
  return nullptr;
}

// ---- splitting ---------------------------------------------------------------

namespace {

// Turns the values per item into running sums in place, so it must run exactly once after the
// items are filled. The gap before item 0 is not counted. Advances 10, 10, 10 with minimum gaps -2
// and -1 become advances 10, 20, 30 and minimums 0, -2, -3.
void MakeCumulative(SplitSET& set) {
  int a = 0, n = 0, m = 0;
  for (int j = 0; j < set.Count; ++j) {
    SplitITEM& it = set.Items[j];
    a += it.Advance;
    if (j > 0) {
      n += it.Nominal;
      m += it.Minimum;
    }
    it.Advance = a;
    it.Nominal = n;
    it.Minimum = m;
  }
}

// Item i's sum includes its own advance, so the sum before i is the one stored at i - 1; i may
// equal Count.
int AdvanceBefore(const SplitSET& s, int i) { return i > 0 ? s.Items[i - 1].Advance : 0; }
int MinimumAt(const SplitSET& s, int i) { return i > 0 && i <= s.Count ? s.Items[std::min(i, s.Count - 1)].Minimum : 0; }

}  // namespace

// For callers that have no gaps to give: Nominal and Minimum stay 0, and the hyphen and hang
// amounts of the set are left as they were. rules[0] is ignored, because the first item always
// counts as a break.
void SetSplitItems(SplitSET& set, const int* advances, const BYTE* rules, int count) {
  set.Count = std::min(count, kMaxSplitItems);
  set.Items.assign(set.Count + 1, SplitITEM{});
  for (int j = 0; j < set.Count; ++j) {
    set.Items[j].Advance = advances[j];
    set.Items[j].Rule = j == 0 ? 1 : rules[j];
  }
  MakeCumulative(set);
}

// Measures characters until limit is passed and answers how many were prepared. An answer below
// count tells the caller that the text did not all fit; text beyond kMaxSplitItems is dropped
// first.
int PrepareSplitItems(SplitSET& set, const WCHAR* text, int count, int limit, const TypesetSTATUS& status,
                      const TextRANGE& whole) {
  count = std::min(count, kMaxSplitItems);
  set.Items.assign(count + 1, SplitITEM{});
  set.Count = 0;
  GlyphSPEC gs;
  status.GlyphRequest(&gs);
  const DWORD options = status.Cur.Fmt.Options;
  int prevClass = 0, prevAdvance = 0, running = 0;
  bool needHyphen = false;
  for (int j = 0; j < count; ++j) {
    SplitITEM& it = set.Items[j];
    const WCHAR u = static_cast<WCHAR>(PairUnitShown(text[j], j > 0 ? text[j - 1] : 0));
    // The run is judged in the whole group text, so a part that starts inside a Western run is
    // measured as it would be in the full group.
    const bool western = InWesternRun(text + j, whole);
    const int cls = ClassInRun(CharClass(u, options), u, western);
    const int advance = TypesetAdvance(u, &gs, western);
    it.Hang = LineEndHang(advance, cls, 0, status.PunctMode) != 0;
    if (j == 0) {
      it.Rule = 1;
    } else {
      int rule = BreakRule(prevClass, cls) & 3;
      // Noted before OpenBreakRule may change the rule. A rule of 2 is stored as 0 for now, since
      // only the hyphenator below can tell which places inside a word are real hyphenation points.
      if (rule == 2) needHyphen = true;
      rule = OpenBreakRule(rule, cls, options);
      it.Rule = static_cast<BYTE>(rule == 2 ? 0 : rule);
      int minimum = 0;
      it.Nominal = PairNominalAndMinimum(&minimum, status.Cur, status.Size, prevAdvance, prevClass, cls);
      it.Minimum = minimum;
      if (status.Cur.Fmt.Kerning()) {
        const int k = TypesetKerning(text[j - 1], text[j], &gs);
        it.Nominal += k;
        it.Minimum += k;
      }
    }
    it.Advance = advance;
    // Only negative gaps are added, so the estimate errs on the narrow side for positive ones. The
    // item that passes the limit is still kept: with advances of 30, gaps of -2 and a limit of 100
    // the sum goes 30, 58, 86, 114 and four items are prepared.
    running += advance + (it.Minimum < 0 ? it.Minimum : 0);
    set.Count = j + 1;
    prevClass = cls;
    prevAdvance = advance;
    if (running > limit) break;
  }
  MakeCumulative(set);
  set.HangAmount = status.Size / 2;
  const int hyphen = TypesetAdvance('-', &gs);
  set.HyphenNominal = hyphen + FixMul14(status.Size, status.Cur.Fmt.SpaceNominal[1]);
  set.HyphenMinimum = hyphen + FixMul14(status.Size, status.Cur.Fmt.SpaceMin[1]);
  set.Stretch = FixMul14(status.Size, status.Cur.Fmt.SpaceMax[1]);
  if (needHyphen) {
    // Each run of letters goes to the hyphenator as one word. Breaks inside it are cleared first
    // and only the returned points become rule 2; the word's first letter keeps its rule. A word
    // at item 5 with 8 letters and the point 3 gets its hyphenation point at item 8. Without a
    // hyphenator a word has no inner break.
    HyphenatePROC hyphenate = GetHyphenator(status.Para.Language);
    for (int j = 0; j < set.Count;) {
      if ((CharClass(text[j], 0) & kClassMask) != CC_LETTER) {
        ++j;
        continue;
      }
      int e = j;
      while (e < set.Count && (CharClass(text[e], 0) & kClassMask) == CC_LETTER) ++e;
      int positions[64];
      const int n = hyphenate ? hyphenate(positions, text + j, e - j, 64) : 0;
      for (int k = j + 1; k < e; ++k) set.Items[k].Rule = 0;
      for (int i = 0; i < n; ++i)
        if (positions[i] > 0 && j + positions[i] < e) set.Items[j + positions[i]].Rule = 2;
      j = e;
    }
  }
  return set.Count;
}

// Width of the items [from, to) at their minimum gaps. The gap before `from` falls away at the
// line start, and a segment that ends at a hyphenation point includes the hyphen. With advances of
// 10 and gaps of -1, segment [1, 3) is 20 - 1 = 19.
int SegmentWidth(const SplitSET& s, int from, int to) {
  if (to <= from) return 0;
  int w = AdvanceBefore(s, to) - AdvanceBefore(s, from);
  w += MinimumAt(s, to - 1) - MinimumAt(s, from);
  if (to < s.Count && s.Items[to].Rule == 2) w += s.HyphenMinimum;
  return w;
}

// Answers the last allowed break at which a line from f still fits in width, e when everything
// fits, and f when not even the first break is reached; callers must be ready for that empty
// result. With advances of 10, no gaps, breaks everywhere and width 25 from 0, item 2 reaches 30,
// so the answer is 2.
int FindBreakFrom(const SplitSET& s, int width, int f, int e) {
  // The width is shifted into the coordinates of the running sums, so that items can be compared
  // without subtracting the start each time. The sums are long long because width may be near
  // INT_MAX.
  const long long origin = AdvanceBefore(s, f) + MinimumAt(s, f);
  const long long w = width + origin;
  int result = f;
  for (int b = f; b < e; ++b) {
    const SplitITEM& it = s.Items[b];
    if (b > f) {
      const long long upTo = AdvanceBefore(s, b) + MinimumAt(s, b - 1);
      // A hyphenation point counts only if the hyphen fits as well; a plain break needs no extra
      // room.
      if (it.Rule == 1 || (it.Rule == 2 && w >= upTo + s.HyphenMinimum)) result = b;
    }
    const long long reach = static_cast<long long>(it.Advance) + it.Minimum + (it.Hang ? s.HangAmount : 0);
    if (reach > w) return result;
  }
  return e;
}

namespace {

// The small lines of a split from f that show nothing (no advance at all).
int EmptyLines(const SplitSET& s, const int* ends, int f, int n) {
  int empty = 0;
  for (int i = 0, from = f; i < n; from = ends[i], ++i)
    if (AdvanceBefore(s, std::max(from, ends[i])) - AdvanceBefore(s, from) <= 0) ++empty;
  return empty;
}

}  // namespace

// Chooses n line ends between f and t that keep the widest line narrow, and answers that width at
// minimum gaps. The first end starts near total / n, the rest is split recursively, and then the
// first end is moved while that helps. Five items of 10 in two lines: the target 25 gives ends 2
// and 5 (widths 20 and 30), then end 3 ties at 30 and is taken, and end 4 gives 40 and stops the
// search.
int BalancedSplit(const SplitSET& s, int* ends, int f, int t, int n) {
  if (n <= 1 || t <= f) {
    for (int i = 0; i < std::max(n, 1); ++i) ends[i] = t;
    return SegmentWidth(s, f, t);
  }
  const int total = SegmentWidth(s, f, t);
  int a = FindBreakFrom(s, total / n, f, t);
  std::vector<int> rest(n), trial(n);
  // The recursion writes from index 1 on, so its ends line up with ends[1..n-1]; they are absolute
  // item indices, not relative to a.
  int best = std::max(SegmentWidth(s, f, a), BalancedSplit(s, rest.data() + 1, a, t, n - 1));
  ends[0] = a;
  for (int i = 1; i < n; ++i) ends[i] = rest[i];
  // A split whose every line shows text is taken before a narrower one that
  // leaves a line empty.
  int bestEmpty = EmptyLines(s, ends, f, n);
  auto tryEnd = [&](int b, bool strictly) {
    const int value = std::max(SegmentWidth(s, f, b), BalancedSplit(s, trial.data() + 1, b, t, n - 1));
    trial[0] = b;
    const int empty = EmptyLines(s, trial.data(), f, n);
    // Fewer empty lines beat any width. With the same number, a later end wins ties and an earlier
    // end must be strictly narrower, so ties leave the longer line first.
    const bool better = empty != bestEmpty ? empty < bestEmpty : strictly ? value < best : value <= best;
    if (!better) return false;
    best = value;
    bestEmpty = empty;
    for (int i = 0; i < n; ++i) ends[i] = trial[i];
    return true;
  };
  bool movedLater = false;
  for (int b = a + 1; b < t; ++b) {
    if (s.Items[b].Rule == 0) continue;
    if (!tryEnd(b, false)) break;
    movedLater = true;
  }
  // Earlier ends are tried only if no later one helped. The lower bound of f + 1 keeps at least
  // one character in the first line.
  if (!movedLater && a > 0) {
    for (int b = a - 1; b >= std::max(1, f + 1); --b) {
      if (s.Items[b].Rule == 0) continue;
      if (!tryEnd(b, true)) break;
    }
  }
  return best;
}

// Fills the lines one after another without balancing and answers how far it got, which may be
// less than count. If the text runs out early, the remaining lines get count as their end and are
// empty.
int FallbackSplit(const SplitSET& s, int* ends, int count, int n, int width) {
  int at = 0;
  for (int i = 0; i < n; ++i) {
    at = FindBreakFrom(s, width, at, count);
    ends[i] = at;
    if (at >= count) {
      for (int k = i + 1; k < n; ++k) ends[k] = count;
      break;
    }
  }
  return at;
}

// ---- multi-line groups -----------------------------------------------------------

const WCHAR* GroupText(const WCHAR* p, const WCHAR* end, const WCHAR** textEnd, int* lines) {
  // On null, textEnd and lines are not written, so the caller must test the answer first. A group
  // with no text gives a non-null answer equal to *textEnd.
  if (!p || p + 1 >= end || *p != TE_TEXT_GROUP) return nullptr;
  const WCHAR* ge = p + std::max(1, ElementLength(p, end));
  const int kind = p[1];
  *lines = kind >= 258 && kind <= 511 ? std::min(kind - 256, kMaxGroupLines) : 1;
  const WCHAR* g = p + 2;
  // The header runs to the separator; the text starts after the marker.
  while (g < ge && *g != TE_SEPARATOR && *g != 0xF8F1 && *g != TE_CLOSE) ++g;
  if (g < ge && *g == TE_SEPARATOR) ++g;
  if (g < ge && *g == 0xF8F1) ++g;
  const WCHAR* e = g;
  while (e < ge && *e >= 32) ++e;
  *textEnd = e;
  return g;
}

// Changes status in place and divides anew on each call, so it belongs on a copy, once, before
// GlyphRequest is asked for the small size. A ruby font id of 0 or -1 means none is set, and the
// normal font stays.
void ScaleForSplit(TypesetSTATUS& status, int n) {
  if (n > 1) {
    status.Size /= n;
    status.Width /= n;
  }
  const ParaBLOCK& f = status.Cur.Fmt;
  if (f.RubyFontId != 0 && f.RubyFontId != -1) status.FontId = static_cast<DWORD>(f.RubyFontId);
  if (f.RubyWesternFontId != 0 && f.RubyWesternFontId != -1)
    status.WesternFontId = static_cast<DWORD>(f.RubyWesternFontId);
}

namespace {

// The elements of one small line as the spacing rules see them; a line that
// ends at a hyphenation point ends with its hyphen, an element of the line
// like a written one (visited at index -1).
template <typename VISIT>
void WalkSplitLine(const WCHAR* text, int from, int to, bool hyphen, const TypesetSTATUS& s, const TextRANGE& whole,
                   VISIT visit) {
  GlyphSPEC gs;
  s.GlyphRequest(&gs);
  SpacingNEIGHBOUR spaced;
  // Shared with the lambda and set before each character. The closing hyphen therefore takes the
  // setting of the last character, and true on a line with no characters.
  bool western = true;
  auto element = [&](int j, WCHAR u) {
    ElemMETRICS cur;
    cur.Class = ClassInRun(CharClass(u, s.Cur.Fmt.Options), u, western);
    cur.Advance = TypesetAdvance(u, &gs, western);
    PairSPACING ps;
    // There is a gap only after an earlier element on the same line, so the first character brings
    // none. The neighbour is updated after the visit, since the spacing needs the previous
    // element.
    const bool gap = spaced.Present && !SpacingNEIGHBOUR::StandsOut(u, false);
    if (gap) PairSpacing(&ps, s.Cur, s.Size, spaced.Metrics, cur);
    visit(j, cur.Advance, gap, ps, western);
    spaced.Take(cur, u, false, s.Size);
  };
  for (int j = from; j < to; ++j) {
    western = InWesternRun(text + j, whole);
    element(j, static_cast<WCHAR>(PairUnitShown(text[j], j > 0 ? text[j - 1] : 0)));
  }
  if (hyphen) element(-1, L'-');
}

}  // namespace

// Widths here use nominal gaps, while SegmentWidth uses minimum ones, so a line can come out wider
// than the split assumed. The shrink, stretch, fill and letter sums cover the same gaps and are
// what DrawSplitGroup justifies with.
void MeasureSplitLine(SplitLINE* sums, const WCHAR* text, int first, int last, const TypesetSTATUS& s,
                      const TextRANGE& whole, int hyphen) {
  SplitLINE& l = *sums;
  l = SplitLINE{};
  l.From = first;
  l.To = std::max(first, last);
  l.Hyphen = hyphen;
  WalkSplitLine(text, l.From, l.To, hyphen != 0, s, whole, [&](int, int advance, bool gap, const PairSPACING& ps, bool) {
    l.Width += advance;
    if (!gap) return;
    l.Width += ps.Nominal;
    for (int k = 0; k < 5; ++k) {
      l.Shrink[k] += ps.Shrink[k];
      l.Stretch[k] += ps.Stretch[k];
    }
    l.Fill += ps.Fill;
    l.Letter[0] += ps.LetterSpace[0];
    l.Letter[1] += ps.LetterSpace[1];
  });
}

namespace {

// Whether the visible text of [from, to) ends with a hyphen or a dash: a line
// split at a soft hyphen after one shows no second hyphen.
bool EndsWithDash(const WCHAR* text, int from, int to) {
  while (to > from && text[to - 1] == 0xAD) --to;
  // Nothing but soft hyphens, or no text at all, is not a dash.
  if (to == from) return false;
  const WCHAR c = text[to - 1];
  return c == '-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D;
}

}  // namespace

int MeasureSplitLines(SplitLINE* lines, const WCHAR* text, const int* ends, int n, const TypesetSTATUS& s,
                      const TextRANGE& whole) {
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    SplitLINE& l = lines[i];
    const int from = i ? ends[i - 1] : 0, to = std::max(from, ends[i]);
    // A small line that ends inside a word, or at a soft hyphen, ends with a
    // hyphen.
    const bool splits = i + 1 < n && to > from && to < ends[n - 1];
    // `splits` is tested first because it guarantees that text[to - 1] and text[to] both lie
    // inside the split text.
    const bool inWord = splits && (CharClass(text[to - 1], 0) & kClassMask) == CC_LETTER &&
                        (CharClass(text[to], 0) & kClassMask) == CC_LETTER;
    const bool hyphen =
        inWord || (splits && (text[to - 1] == 0xAD || text[to] == 0xAD) && !EndsWithDash(text, from, to));
    MeasureSplitLine(&l, text, from, to, s, whole, hyphen ? 1 : 0);
    // The strict comparison keeps the first line when several are equally wide.
    if (l.Width > lines[widest].Width) widest = i;
  }
  return widest;
}

namespace {

// Working data of one split. Text and Whole point into the caller's buffer, which must outlive
// this. Set.Count can be smaller than Count when preparation stopped at the width limit.
struct SPLIT {
  TypesetSTATUS Scaled;
  SplitSET Set;
  std::vector<int> Ends;
  std::vector<SplitLINE> Lines;
  const WCHAR* Text = nullptr;
  int Count = 0;  // characters of the group text
  TextRANGE Whole;  // the group's whole text, of which Text may be a part
  int N = 1;
  int Widest = 0;
};

// Prepares the split of the group at p with the given width limit (the
// balanced split of what fits).
bool PrepareSplit(SPLIT& sp, const WCHAR* p, const WCHAR* end, const TypesetSTATUS& status, long long perLine,
                  const GroupPART& part) {
  // Answers false, leaving the items and ends unprepared, when p holds no text group. Part ends
  // outside the group's text are ignored, so a part can only narrow it.
  const WCHAR* te = nullptr;
  sp.Text = GroupText(p, end, &te, &sp.N);
  if (!sp.Text) return false;
  sp.Whole = TextRANGE{sp.Text, te};
  // A part of the group: the rest after a line that split it, or what a
  // line holds before it splits.
  if (part.From && part.From > sp.Text && part.From <= te) sp.Text = part.From;
  if (part.To && part.To >= sp.Text && part.To < te) te = part.To;
  sp.Count = static_cast<int>(std::min<long long>(te - sp.Text, kMaxSplitItems));
  sp.Scaled = status;
  ScaleForSplit(sp.Scaled, sp.N);
  // PrepareSplitItems picks the hyphenator from the paragraph language, so the language of the
  // character format is put there in the scaled copy.
  sp.Scaled.Para.Language = status.Cur.Fmt.Language;
  // The product is formed in long long, because perLine may be INT_MAX with up to 255 lines, and
  // is then capped to fit the int parameter.
  const long long limit = std::min<long long>(perLine * sp.N, INT_MAX);
  PrepareSplitItems(sp.Set, sp.Text, sp.Count, static_cast<int>(limit), sp.Scaled, sp.Whole);
  sp.Ends.assign(sp.N, 0);
  sp.Lines.assign(sp.N, SplitLINE{});
  return true;
}

// The sums of the split's lines; answers the widest line's width.
int SplitLineMetrics(SPLIT& sp) {
  const int w = MeasureSplitLines(sp.Lines.data(), sp.Text, sp.Ends.data(), sp.N, sp.Scaled, sp.Whole);
  sp.Widest = sp.Lines[w].Width;
  return sp.Widest;
}

// The split of the first `last` characters into the group's lines, measured;
// answers the widest line's width.
int SplitRun(SPLIT& sp, int last) {
  BalancedSplit(sp.Set, sp.Ends.data(), 0, last, sp.N);
  return SplitLineMetrics(sp);
}

}  // namespace

// Looks only at units before p, never before start. A separator is stepped over since it belongs
// to the group's header; any other unit below 32 means p is not in a group's text.
const WCHAR* FindGroupOpener(const WCHAR* p, const WCHAR* start) {
  while (p > start) {
    --p;
    if (*p == TE_TEXT_GROUP) return p;
    if (*p < 32 && *p != TE_SEPARATOR) return nullptr;
  }
  return nullptr;
}

int NextGroupUnit(const WCHAR** cursor, WCHAR* unit, const WCHAR** group, DWORD options, const WCHAR* end) {
  const WCHAR* p = *cursor;
  *unit = 0;
  // A 0 that leaves the cursor in place means there was no group to enter or the end was reached;
  // a 0 at a group's close moves the cursor. *unit is nonzero only when a text unit is handed out.
  // A group with empty text is entered and left in the same call.
  if (!p || p >= end) return 0;
  if (!*group) {
    if (*p != TE_TEXT_GROUP || p + 1 >= end) return 0;
    const WCHAR* after = p + std::max(1, ElementLength(p, end));
    if (p[1] >= 256 && p[1] <= 511) {
      // A multi-line group is kept whole.
      *cursor = after;
      return CC_GROUP;
    }
    const WCHAR* textEnd = nullptr;
    int lines = 0;
    const WCHAR* text = GroupText(p, end, &textEnd, &lines);
    if (!text) return 0;
    *group = p;
    p = text;
  }
  if (p >= end || *p < 32) {
    // The group's end: the cursor goes past its closing unit.
    *group = nullptr;
    while (p < end && *p != TE_CLOSE) ++p;
    *cursor = p < end ? p + 1 : end;
    return 0;
  }
  *unit = *p;
  *cursor = p + 1;
  return CharClass(*p, options);
}

const WCHAR* MeasureSplitGroup(const WCHAR* p, const WCHAR* end, int* width, const TypesetSTATUS& status,
                               const GroupPART& part) {
  *width = 0;
  const WCHAR* after = p + std::max(1, ElementLength(p, end));
  SPLIT sp;
  if (!PrepareSplit(sp, p, end, status, INT_MAX, part)) return after;
  *width = SplitRun(sp, sp.Set.Count);
  return after;
}

const WCHAR* SplitGroup(const WCHAR* p, const WCHAR* end, int* width, const TypesetSTATUS& status, int atLineEnd,
                        const WCHAR* from) {
  // *width carries the room in and the result out, so it is read before it is cleared.
  const int room = *width;
  *width = 0;
  SPLIT sp;
  // Preparation stops at n lines of the room.
  if (room < 0 || !PrepareSplit(sp, p, end, status, room, GroupPART{from, nullptr})) return p;
  const int count = sp.Set.Count;
  int widest = BalancedSplit(sp.Set, sp.Ends.data(), 0, count, sp.N);
  int placed = count;
  if (widest > room || atLineEnd || count < sp.Count) {
    // At a line end the target lies below the present widest line, so that the group really is
    // narrowed: with room 500 and widest 400 it becomes 399.
    const int target = atLineEnd ? std::min(room, widest - 1) : room;
    // Fills up to N lines of the target width just to learn how many characters they hold; those
    // are then balanced afresh, so the greedy ends are not kept.
    int at = 0;
    for (int i = 0; i < sp.N && at < count; ++i) {
      const int next = FindBreakFrom(sp.Set, target, at, count);
      if (next <= at) break;
      at = next;
    }
    placed = at;
    if (placed > 0) BalancedSplit(sp.Set, sp.Ends.data(), 0, placed, sp.N);
    else placed = FallbackSplit(sp.Set, sp.Ends.data(), count, sp.N, target);
  }
  if (placed <= 0) return p;
  widest = SplitLineMetrics(sp);
  // The real width, with nominal gaps and hyphens, can exceed the room although the minimum widths
  // fitted. A partial split is then refused, but if the whole remaining text was placed it stands,
  // and *width reports the excess.
  if (widest > room && placed < sp.Count) return p;
  *width = widest;
  // This position is within the group element even when all its text was placed, unlike the answer
  // of MeasureSplitGroup, which lies after the element.
  return sp.Text + placed;
}

const WCHAR* DrawSplitGroup(const WCHAR* p, const WCHAR* end, const TypesetSTATUS& status, int x, int top,
                            SplitCharPROC draw, void* user, const GroupPART& part) {
  const WCHAR* after = p + std::max(1, ElementLength(p, end));
  SPLIT sp;
  if (!PrepareSplit(sp, p, end, status, INT_MAX, part)) return after;
  const int widest = SplitRun(sp, sp.Set.Count);
  // The spread state of the line being drawn is kept around the group.
  const int amountLeft = SpreadAmountLeft(), unitsLeft = SpreadUnitsLeft();
  GlyphSPEC gs;
  sp.Scaled.GlyphRequest(&gs);
  for (int i = 0; i < sp.N; ++i) {
    const SplitLINE& l = sp.Lines[i];
    int slack = widest - l.Width, amount = 0, level = -1;
    // A line needs at least two elements, the hyphen included, to have a gap that can take up
    // slack. Otherwise level stays -1 and the gaps keep their nominal width.
    if (slack != 0 && l.To - l.From + l.Hyphen > 1) {
      level = ChooseJustifyLevel(l.Shrink, l.Stretch, l.Fill, l.Letter, &slack, &amount);
      // Must be set before the walk below, where GapWidthByLevel is asked for the gaps of this
      // line.
      SetSpreadState(slack, amount);
    }
    int at = x;
    const int lineTop = top + sp.Scaled.BaselineFill + i * sp.Scaled.Size;
    // The same walk as in the measuring, so the gaps drawn are the ones that were summed. Index -1
    // stands for the added hyphen, which has no unit in the text.
    WalkSplitLine(sp.Text, l.From, l.To, l.Hyphen != 0, sp.Scaled, sp.Whole,
                  [&](int j, int advance, bool gap, const PairSPACING& ps, bool western) {
      if (gap) at += level >= 0 ? GapWidthByLevel(level, ps) : ps.Nominal;
      if (draw) draw(user, sp.Scaled, at, lineTop, j < 0 ? L'-' : sp.Text[j], western);
      at += advance;
    });
  }
  // Gives the surrounding line its spread state back, so that its own justification continues
  // where it was. The early return above comes before any change and needs no restoring.
  SetSpreadState(amountLeft, unitsLeft);
  return after;
}
