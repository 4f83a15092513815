// The layout-line store.
#include "text/layout/LayoutLines.h"

#include "text/formats/TextContainers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Holds the line records of laid-out text in blocks, one per slot of a growable table, and
// measures, compares and edits the runs kept there. A run is reached through its handle, while its
// header points back to the owner's word that holds that handle, so freeing a run can zero one
// word and correct the words of the runs moved down. Slot 0 is the scratch block: NewLayoutBlock
// does not hand it out, and CopyRunToScratch and AppendScratchRun pass runs through it.
// InitLayoutLineStore has to come before scratch use, and record pointers last only until their
// block grows, shifts or is freed.
LayoutLineStore g_store;
DecorationHOOK g_decorationHook = nullptr;
EditHOOK g_editHook = nullptr;

// New records start with Flags 0, so a fresh block already reads as empty. Answers null when
// memory runs out.
LayoutLINE* NewRecords(int count) {
  auto* r = new (std::nothrow) LayoutLINE[count];
  return r;
}

// A slot without records is a free slot, so a block number can be in range and still be refused.
bool ValidBlock(int block) {
  return block >= 0 && block < g_store.Count && g_store.Slots[block].Records;
}

// Walks the runs of a block; calls f(headerIndex, count) for each; answers
// the index after the last run.
template <class F>
int WalkRuns(int block, F f) {
  LineStoreSLOT& s = g_store.Slots[block];
  int q = 0;
  while (q < s.Capacity && s.Records[q].Flags != 0) {
    int n = s.Records[q].Slack;
    // A count below 1 or past the block is taken as reaching the block's end, which keeps the walk
    // moving and inside the array: at index 250 of 256, a count of 10 becomes 6.
    if (n < 1 || n > s.Capacity - q) n = s.Capacity - q;
    f(q, n);
    q += n;
  }
  return q;
}

// Zeroes the handle words of the block's runs. It has to run while the records still exist, and
// the owners' words must still be alive.
void ClearOwners(int block) {
  LineStoreSLOT& s = g_store.Slots[block];
  WalkRuns(block, [&](int q, int) {
    if (s.Records[q].Owner) *s.Records[q].Owner = 0;
  });
}
}  // namespace

LayoutLineStore& TheLayoutLineStore() { return g_store; }

// Can be called again, since it frees the old store first. If the table cannot be allocated, Count
// stays 0 and ValidBlock refuses each block number.
void InitLayoutLineStore() {
  FreeLayoutLineStore();
  g_store.Slots = new (std::nothrow) LineStoreSLOT[kStoreSlotStep];
  if (!g_store.Slots) return;
  g_store.Count = kStoreSlotStep;
  g_store.Slots[0].Records = NewRecords(kBlockRecords);
  if (g_store.Slots[0].Records) g_store.Slots[0].Capacity = kBlockRecords;
}

void FreeLayoutLineStore() {
  for (int i = 0; i < g_store.Count; ++i) {
    if (!g_store.Slots[i].Records) continue;
    ClearOwners(i);
    delete[] g_store.Slots[i].Records;
    g_store.Slots[i] = LineStoreSLOT{};
  }
  delete[] g_store.Slots;
  g_store.Slots = nullptr;
  g_store.Count = 0;
}

int NewLayoutBlock() {
  int slot = -1;
  for (int i = 1; i < g_store.Count; ++i)
    if (!g_store.Slots[i].Records) {
      slot = i;
      break;
    }
  if (slot < 0) {
    const int grown = g_store.Count + kStoreSlotStep;
    auto* slots = new (std::nothrow) LineStoreSLOT[grown];
    if (!slots) return -1;
    // The slots are copied with their record pointers, so the blocks keep their numbers and
    // arrays, and handles stay good; only the old table is deleted.
    for (int i = 0; i < g_store.Count; ++i) slots[i] = g_store.Slots[i];
    delete[] g_store.Slots;
    g_store.Slots = slots;
    // The first new slot is the old Count, but an empty store starts at 1 to leave slot 0 for
    // scratch.
    slot = g_store.Count ? g_store.Count : 1;
    g_store.Count = grown;
  }
  LayoutLINE* records = NewRecords(kBlockRecords);
  if (!records) return -1;
  g_store.Slots[slot].Records = records;
  g_store.Slots[slot].Capacity = kBlockRecords;
  return slot;
}

void FreeLayoutBlock(int block) {
  if (!ValidBlock(block)) return;
  ClearOwners(block);
  delete[] g_store.Slots[block].Records;
  g_store.Slots[block] = LineStoreSLOT{};
}

// Removes one run and closes the gap. The index must be that of a run's header, because its Slack
// is read as the record count. With runs at 0, 10 and 15 and the end at 23, freeing the 5 records
// at 10 moves the last run to 10 and puts the end mark at 18.
void FreeRun(int block, int index) {
  if (!ValidBlock(block)) return;
  LineStoreSLOT& s = g_store.Slots[block];
  if (index < 0 || index >= s.Capacity || s.Records[index].Flags == 0) return;
  int n = s.Records[index].Slack;
  if (n < 1 || n > s.Capacity - index) n = s.Capacity - index;
  if (s.Records[index].Owner) *s.Records[index].Owner = 0;
  int q = index + n;
  while (q < s.Capacity && s.Records[q].Flags != 0) {
    int m = s.Records[q].Slack;
    if (m < 1 || m > s.Capacity - q) m = s.Capacity - q;
    // The index is in the handle's low bits, so taking off n moves it down without touching the
    // block number.
    if (s.Records[q].Owner) *s.Records[q].Owner -= n;
    q += m;
  }
  std::copy(s.Records + index + n, s.Records + q, s.Records + index);
  s.Records[q - n].Flags = 0;
}

void ClearBlockRuns(int block) {
  if (!ValidBlock(block)) return;
  // Owners go first: the walk that finds them stops at a zero Flags word, which the next step
  // writes into the first record.
  ClearOwners(block);
  g_store.Slots[block].Records[0].Flags = 0;
}

int FindFreeRecord(int block) {
  if (!ValidBlock(block)) return 0;
  const int end = WalkRuns(block, [](int, int) {});
  const int capacity = g_store.Slots[block].Capacity;
  return capacity - end < 3 ? capacity - 2 : end;
}

int GrowBlock(int block, int needed) {
  if (!ValidBlock(block)) return needed;
  LineStoreSLOT& s = g_store.Slots[block];
  // Rounds up to a multiple of 16 with at least three records to spare: needed 300 gives 304.
  const int capacity = ((needed + 2) & ~15) + 16;
  if (capacity <= s.Capacity) return needed;
  LayoutLINE* grown = NewRecords(capacity);
  // On failure the old block stays as it was and the answer is a smaller index, so callers compare
  // it with what they asked for.
  if (!grown) return s.Capacity - 2;
  std::copy(s.Records, s.Records + s.Capacity, grown);
  delete[] s.Records;
  s.Records = grown;
  s.Capacity = capacity;
  return needed;
}

LayoutLINE* BlockRecords(int block) { return ValidBlock(block) ? g_store.Slots[block].Records : nullptr; }

int BlockCapacity(int block) { return ValidBlock(block) ? g_store.Slots[block].Capacity : 0; }

// Block 2, index 5 is handle 65541. The count is checked against the capacity, so callers can walk
// from the result up to its Slack. Zero means no run.
LayoutLINE* RunRecords(int handle) {
  if (handle <= 0) return nullptr;
  const int block = handle >> 15, index = handle & 0x7FFF;
  if (!ValidBlock(block) || index >= g_store.Slots[block].Capacity) return nullptr;
  LayoutLINE* r = g_store.Slots[block].Records + index;
  if (r->Flags == 0 || r->Slack < 1 || r->Slack > g_store.Slots[block].Capacity - index) return nullptr;
  return r;
}

// Packs a distance into a byte as a count of units, in steps of 1, 4, 16 and then 64 units.
// Rounding goes up, so the decoded reach is not smaller than the real one: 655 with unit 10 is 66
// units, code 65, which decodes to 680. From 5313 units on the code is 255.
int EncodeOverhang(int a, int u) {
  if (u <= 0) return 255;
  const long long n = (static_cast<long long>(a) + u - 1) / u;
  if (n <= 0) return 0;
  if (n <= 64) return static_cast<int>(n);
  if (n <= 320) return static_cast<int>(((n + 3) >> 2) + 48);
  if (n <= 1344) return static_cast<int>(((n + 15) >> 4) + 108);
  if (n < 5313) return static_cast<int>(((n - 1281) >> 6) + 192);
  return 255;
}

int DecodeOverhang(int v, int u) {
  if (v <= 64) return v * u;
  if (v <= 128) return (4 * v - 192) * u;
  if (v <= 192) return (16 * v - 1728) * u;
  // The overflow code stands for a very large reach whatever the unit.
  if (v == 255) return 0x10000000;
  return (64 * v - 10944) * u;
}

void SetDecorationHook(DecorationHOOK hook) { g_decorationHook = hook; }

void ComputeParagraphSpans(TarvinDocINFO* info, int handle) {
  LayoutLINE* run = RunRecords(handle);
  if (!run) return;
  LayoutLINE* end = run + run->Slack;
  bool decorated = false;
  int vertical = 0;
  for (LayoutLINE* r = run; r < end; ++r) {
    if (r->Kind() != LL_PARA) continue;
    LayoutLINE* q = r + 1;
    while (q < end && q->Kind() != LL_PARA && q->Kind() != LL_SECTION) ++q;
    // The span counts the paragraph record itself, so it is at least 1; the second pass uses it to
    // find where the paragraph stops.
    r->StartX = static_cast<int>(q - r);
    if (r->Align) decorated = true;
  }
  if (!decorated) return;
  for (LayoutLINE* r = run; r < end;) {
    if (r->Kind() == LL_SECTION) vertical = r->Align;
    if (r->Kind() != LL_PARA || !r->Align) {
      ++r;
      continue;
    }
    LayoutLINE* stop = r + (r->StartX > 0 ? r->StartX : 1);
    if (stop > end) stop = end;
    LayoutLINE* first = r + 1;
    while (first < stop) {
      LayoutLINE* q = first;
      while (q < stop && !(q->Flags & LL_GROUP_END)) ++q;
      // The record that carries the group end belongs to its group. A last group without one ends
      // with the paragraph.
      if (q < stop) ++q;
      if (g_decorationHook) g_decorationHook(info, r, first, q, vertical);
      first = q;
    }
    r = stop;
  }
}

// Takes the free width off the side where the alignment leaves it. For a span of 100 to 500 with
// Slack 80, case 0 gives 140 to 460, case 1 gives 180 to 500 and case 15 gives 100 to 420;
// justified text keeps the full span.
void GetLineInkSpan(const LayoutLINE& line, int* x0, int* x1) {
  int s = line.StartX, e = line.Box[0];
  // A segment that ends at a tab reaches to where the next segment starts:
  // its text and the leader that fills the gap are ink up to there, so the
  // slack of its alignment is not taken off its end.
  const bool tab = (line.Flags & LL_END_MASK) == LL_END_TAB;
  switch (line.Align & 15) {
    case 0:
      s += line.Slack / 2;
      e -= line.Slack / 2;
      break;
    case 1:
      s += line.Slack;
      break;
    case 15:
      if (!tab) e -= line.Slack;
      break;
    default:
      break;
  }
  *x0 = s;
  *x1 = std::max(s, e);
}

// Widens the given box, so the caller must fill it first, with an inverted rectangle if it is to
// start empty. The shift applies to text records only.
void GetLineInkRect(LineRECT* box, const LayoutLINE* first, const LayoutLINE* end, int leftShift) {
  for (const LayoutLINE* r = first; r < end; ++r) {
    LineRECT b{};
    if (r->Kind() == LL_TEXT) {
      int x0, x1;
      GetLineInkSpan(*r, &x0, &x1);
      x0 += leftShift;
      // Must be the same unit FillLine encodes with, a 32nd of the line's height rounded up; a
      // height of 400 gives 13.
      const int u = (r->Box[3] - r->Box[1] + 31) / 32;
      b = {x0 - DecodeOverhang(r->Overhang[0], u), r->Box[1] - DecodeOverhang(r->Overhang[1], u),
           x1 + DecodeOverhang(r->Overhang[2], u), r->Box[3] + DecodeOverhang(r->Overhang[3], u)};
    } else if (r->Kind() == LL_BOX) {
      b = {r->Box[0], r->Box[1], r->Box[2], r->Box[3]};
    } else {
      // A section would add the strip of its rule between columns, but a
      // section's record carries no rule (nor its width), so sections add
      // nothing; paragraph records have no ink.
      continue;
    }
    box->x0 = std::min(box->x0, b.x0);
    box->y0 = std::min(box->y0, b.y0);
    box->x1 = std::max(box->x1, b.x1);
    box->y1 = std::max(box->y1, b.y1);
  }
}

int CopyRunToScratch(int handle) {
  LayoutLINE* run = RunRecords(handle);
  if (!run || !ValidBlock(0)) return 0;
  const int n = run->Slack;
  if (n + 1 > g_store.Slots[0].Capacity && GrowBlock(0, n + 1) != n + 1) return 0;
  std::copy(run, run + n, g_store.Slots[0].Records);
  // The copy must not keep the owner, or clearing the scratch block would zero the handle of the
  // original run.
  g_store.Slots[0].Records[0].Owner = nullptr;
  g_store.Slots[0].Records[n].Flags = 0;
  return n;
}

int AppendScratchRun(int block, int* owner) {
  if (!ValidBlock(0) || !ValidBlock(block) || block == 0) return 0;
  LayoutLINE* scratch = g_store.Slots[0].Records;
  const int n = scratch[0].Flags ? scratch[0].Slack : 0;
  if (n < 1) return 0;
  int at = FindFreeRecord(block);
  if (at + n + 1 > g_store.Slots[block].Capacity && GrowBlock(block, at + n + 1) != at + n + 1) return 0;
  // Fetched after the growth, which may have replaced the array.
  LayoutLINE* r = g_store.Slots[block].Records;
  std::copy(scratch, scratch + n, r + at);
  r[at].Owner = owner;
  r[at + n].Flags = 0;
  // From here the owner's word names the new run: block 3, index 12 is 98316.
  if (owner) *owner = block << 15 | at;
  return 1;
}

// Compares record by record from index 1, leaving out the headers. Records past the shorter run
// count as changed. The box joins old and new ink, and stays inverted when nothing differs.
int CompareRuns(LineRECT* out, const LayoutLINE* a, int countA, const LayoutLINE* b, int countB) {
  *out = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  int changed = 0;
  const int n = std::max(countA, countB);
  for (int i = 1; i < n; ++i) {
    const LayoutLINE* x = i < countA ? a + i : nullptr;
    const LayoutLINE* y = i < countB ? b + i : nullptr;
    const bool same = x && y && x->Flags == y->Flags && x->StartX == y->StartX && x->StartUnit == y->StartUnit &&
                      std::memcmp(x->Box, y->Box, sizeof x->Box) == 0 && x->Slack == y->Slack;
    if (same) continue;
    changed = 1;
    if (x) GetLineInkRect(out, x, x + 1, 0);
    if (y) GetLineInkRect(out, y, y + 1, 0);
  }
  return changed;
}

// With lines starting at 0, 40 and 80, an insertion of 3 at unit 50 marks the line at 40 with
// LL_EDIT_B and moves the last to 83 with LL_EDIT_A.
void MarkEditedLines(int handle, int paragraph, int unit, int delta) {
  LayoutLINE* run = RunRecords(handle);
  if (!run) return;
  int current = -1;
  for (LayoutLINE* r = run; r < run + run->Slack; ++r) {
    if (r->Kind() == LL_PARA) current = r->Amount;
    if (r->Kind() != LL_TEXT || current != paragraph) continue;
    if (r->StartUnit > unit) {
      r->StartUnit += delta;
      r->Flags |= LL_EDIT_A;
    } else if (r + 1 < run + run->Slack && (r + 1)->StartUnit >= unit) {
      r->Flags |= LL_EDIT_B;
    }
  }
}

// The edit hook is kept for the authoring side; nothing here calls it.
void SetEditHook(EditHOOK hook) { g_editHook = hook; }

void AdjustEditPositions(FrameTxtINFO* holder, int section, int paragraph, int unit, int delta) {
  if (!holder) return;
  MarkEditedLines(holder->m_nLayout, paragraph, unit, delta);
  // The laid-out part's start and end follow the change when they lie
  // after it in the same paragraph; a deletion pulls them back to its start.
  for (LayoutPOS* pos : {&holder->m_Start, &holder->m_End}) {
    // Positions count sections from 1, the argument from 0. A position at or before the change
    // stays.
    if (pos->Section == static_cast<DWORD>(INT_MAX) || static_cast<int>(pos->Section) - 1 != section ||
        static_cast<int>(pos->Paragraph) != paragraph || static_cast<int>(pos->Unit) <= unit)
      continue;
    // A position at 100 with 20 units deleted at 90 would land on 80 and is held at 90.
    pos->Unit = static_cast<DWORD>(std::max<long long>(unit, static_cast<long long>(pos->Unit) + delta));
  }
}
