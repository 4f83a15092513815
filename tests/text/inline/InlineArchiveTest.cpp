/*
 * Checks that inline objects are stored in blocks apart from the paragraph text and that
 * recolouring a paragraph reaches them. The first test attaches two objects, writes blocks and
 * text to separate streams, reads the text back without objects, then loads the blocks onto it.
 * The order matters: LoadInlineObjects is given the units of text that is already loaded. The
 * second test counts calls through an object of its own.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TitleWriter.h"
#include "text/formats/ParaText.h"
#include "text/formats/TextContainers.h"
#include "text/formats/TextFormats.h"
#include "text/inline/InlineElements.h"
#include "title/TitleArchive.h"
#include "title/TitleStream.h"

namespace {

// Kind 0 in the line: the elements whose objects a paragraph's archive carries.
const std::u16string kObject{TE_OBJECT, 6, 0, 0, 0, 0, 0, 0, 6, TE_OBJECT};

// An inline object that counts its slot-4 calls.
struct CountingOBJ : TxtInlineOBJ {
  // Borrowed and shared with clones, so the counter must outlive the object and its copies; the
  // recolouring test declares it before the paragraph, which is then destroyed first.
  int* prepared;
  explicit CountingOBJ(int* p) : prepared(p) {}
  void Load(TitleARCHIVE&) override {}
  void Store(TitleARCHIVE&) override {}
  void GetExtent(InlineSIZE* size, InlineSIZE* gaps, int) override { *size = {10, 10}, *gaps = {0, 0}; }
  void Draw(DeviceCONTEXT*, int, int, int) override {}
  void Prepare() override { ++*prepared; }
  TxtInlineOBJ* Clone() override { return new CountingOBJ(prepared); }
};

TEST(InlineArchiveTest, StoredObjectsLoadBackAndStoredHandlesMeanNothing) {
  // Other live objects may already exist, so the checks below compare with this starting value
  // rather than with zero.
  const int before = LiveInlineObjectCount();
  std::unique_ptr<StringINFO> text(qztest::MakeFrameText({u"a" + kObject + u"b" + kObject}));
  ParaGRAPH* p = text->m_Sections.GetHeadNode()->m_Paragraphs.GetHeadNode();
  auto* first = new TxtInlineGMF;
  first->Width = 123;
  first->GapTop = 4;
  ASSERT_TRUE(AttachInlineObject(p->m_pText + 1, p->TextEnd(), first));
  auto* second = new TxtInlineGMF;
  second->Height = 456;
  // The first element fills units 1 to 10 and 'b' is unit 11, so the second element starts at 12.
  ASSERT_TRUE(AttachInlineObject(p->m_pText + 12, p->TextEnd(), second));
  // The objects' blocks follow each other in element order, 44 bytes each.
  MemoryTitleSTREAM out;
  {
    TitleARCHIVE ar(&out, 1, kTitleVersion);
    StoreInlineObjects(ar, p->m_pText, p->TextEnd());
  }
  ASSERT_EQ(out.Data().size(), 88u);
  // The paragraph record keeps the handle units, which mean nothing once read.
  const std::vector<BYTE> bytes = qztest::WriteFrameText(*text);
  MemoryTitleSTREAM stream(bytes);
  TitleARCHIVE ar(&stream, 0, kTitleVersion);
  StringINFO loaded;
  loaded.Serialize(ar);
  ParaGRAPH* q = loaded.m_Sections.GetHeadNode()->m_Paragraphs.GetHeadNode();
  EXPECT_EQ(InlineObjectOf(q->m_pText + 1, q->TextEnd()), nullptr);
  EXPECT_EQ(InlineObjectOf(q->m_pText + 12, q->TextEnd()), nullptr);
  // Still just the two originals: reading the text made no objects.
  EXPECT_EQ(LiveInlineObjectCount(), before + 2);
  // Loading the blocks makes new objects for the elements of kind 0.
  MemoryTitleSTREAM blocks(out.Data());
  TitleARCHIVE in(&blocks, 0, kTitleVersion);
  LoadInlineObjects(in, q->m_pText, q->TextEnd());
  auto* a = dynamic_cast<TxtInlineGMF*>(InlineObjectOf(q->m_pText + 1, q->TextEnd()));
  auto* b = dynamic_cast<TxtInlineGMF*>(InlineObjectOf(q->m_pText + 12, q->TextEnd()));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Width, 123);
  EXPECT_EQ(a->GapTop, 4);
  EXPECT_EQ(b->Height, 456);
  EXPECT_EQ(b->Objects->GetCount(), 0);
  EXPECT_EQ(LiveInlineObjectCount(), before + 4);
  // Frees the two originals with their paragraph; the loaded pair stays alive in the other text.
  text.reset();
  EXPECT_EQ(LiveInlineObjectCount(), before + 2);
}

TEST(InlineArchiveTest, RecolouringReachesInlineObjects) {
  int prepared = 0;
  std::u16string units = u"x" + kObject + u"y";
  ParaGRAPH p;
  ASSERT_TRUE(p.SetContent(nullptr, 0, reinterpret_cast<const WCHAR*>(units.data()), static_cast<int>(units.size())));
  ASSERT_TRUE(AttachInlineObject(p.m_pText + 1, p.TextEnd(), new CountingOBJ(&prepared)));
  ColorSPEC red;
  red.Flags = 0x200;
  red.R = 0xFFFF;
  RecolorParagraph(p, 7, red);
  EXPECT_EQ(prepared, 1);
}

}  // namespace
