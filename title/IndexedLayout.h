// The indexed page-tree layout of titles before version 0x10030: lists of
// index entries in the index, each node's body at its content offset, and
// each node's child lists at index offsets of their own.
#pragma once

#include <vector>

#include "title/PageTree.h"

class VelmoraDoc;

struct TreeStreamINFO {
  TreeStreamINFO(VelmoraDoc* doc, TitleSTREAM* index, TitleSTREAM* content, DWORD base, DWORD version);

  VelmoraDoc* m_pDoc;
  TitleSTREAM* m_pIndex;
  TitleSTREAM* m_pContent;
  TitleSTREAM* m_pIndexOut = nullptr;
  int m_bStoring = 0;
  int m_bWriteAll = 0;
  DWORD m_nBase;  // start of the index part (runtime files), else 0
  TitleARCHIVE m_IndexAr;
  TitleARCHIVE m_ContentAr;
  // Damaged pages reported so far (messages stop at 10).
  int m_nFailures = 0;
  // Index offsets of the lists being read, outermost first: a list that
  // names one of them again is a cycle.
  std::vector<DWORD> m_Path;
  // Nodes made so far; a file cannot hold more than its index has entries.
  DWORD m_nNodes = 0;
  DWORD m_nMaxNodes = 0;

  // Seeks the index to base + offset for reading a child list, refusing
  // cycles and nesting beyond the limit.
  void EnterList(DWORD offset, int depth);
  void LeaveList();
  void CountNode();
};
