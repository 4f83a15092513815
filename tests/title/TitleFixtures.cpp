/*
 * Builds title documents in memory and gives the tests two plain views of a result: the tree as a
 * list of names and the shown messages as a list of ids. BuildSampleDoc creates its objects
 * through the class registry, so RegisterGroupStub has to run before a sample with a group is
 * built. The message log works through one file-level pointer that the hook reads, so the log
 * constructed last receives the messages.
 */
#include "tests/title/TitleFixtures.h"

#include "title/TitleMessages.h"

namespace qztest {

const PropertyRow GroupSTUB::PropertyTable[] = {QZ_ROW(GroupSTUB, Tag, PT_INT, 0), QZ_END_ROWS};
const PropertyRow DrawSTUB::PropertyTable[] = {QZ_END_ROWS};

void GroupSTUB::Serialize(TitleARCHIVE& ar) {
  ScriptBASE::Serialize(ar);
  // Before the tree layout the members are not part of this record, so the list is neither written
  // nor touched here.
  if (ar.m_nVersion < kFirstTreeLayoutVersion) return;
  if (ar.IsStoring()) {
    // The flag lets the reader tell a missing list (0) from a list that is present but empty (1).
    ar.WriteDword(m_pMembers ? 1 : 0);
    if (m_pMembers) m_pMembers->SerializeInline(nullptr, ar);
    return;
  }
  // The old list goes first, so reading into a used object neither leaks nor mixes members, and a
  // flag of 0 leaves null.
  delete m_pMembers;
  m_pMembers = nullptr;
  if (ar.ReadDword()) {
    m_pMembers = new ObjectLIST;
    m_pMembers->SerializeInline(nullptr, ar);
  }
}

void GroupSTUB::Assign(const ScriptBASE* source) {
  ScriptBASE::Assign(source);
  delete m_pMembers;
  m_pMembers = nullptr;
  // The cast is unchecked: the source must be a GroupSTUB.
  auto* other = static_cast<const GroupSTUB*>(source);
  if (other->m_pMembers) {
    m_pMembers = new ObjectLIST;
    m_pMembers->CopyFrom(*other->m_pMembers);
  }
}

void RegisterGroupStub() {
  ResetTitleClassRegistry();
  RegisterTitleClasses(CLS_SHAPEGROUP, CLS_SHAPEGROUP, [](int) -> ScriptBASE* { return new GroupSTUB; });
}

namespace {

ObjectNODE* AddObject(LayoutOBJECT* parent, const char* name, int code) {
  auto* node = static_cast<ObjectNODE*>(parent->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(code);
  node->m_pObject = CreateTitleObject(code);
  node->m_nStateMask = 0x5;
  return node;
}

// Marks the page loaded because its content was made here. The hold differs from page to page, so
// a test can tell whose settings were read.
PageNODE* Loaded(PageNODE* page, const char* name, int hold) {
  page->m_strName = name;
  page->SetPageScript(new PageSCRIPT);
  page->m_pPageScript->HoldTime = hold;
  page->m_pPageScript->PageCaption = CString("caption of ") + name;
  page->m_nFlags |= LF_LOADED;
  return page;
}

// The prefix grows by one slash per level and holds no parent names: "Main", "/Sub", "//c",
// "//Deep". Objects come before sub-pages.
void Walk(LayoutOBJECT* node, std::string prefix, std::vector<std::string>& out) {
  out.push_back(prefix + static_cast<LPCSTR>(node->m_strName));
  for (LayoutOBJECT* child = node->GetFirstChild(); child; child = child->Next()) Walk(child, prefix + "/", out);
  if (node->IsPage())
    for (PageNODE* sub = static_cast<PageNODE*>(node)->GetFirstSubPage(); sub;
         sub = static_cast<PageNODE*>(sub->m_pNext))
      Walk(sub, prefix + "/", out);
}

std::vector<UINT>* g_log = nullptr;

}  // namespace

void BuildSampleDoc(VelmoraDoc& doc, bool withGroup) {
  doc.m_strTitleText = "Sample";
  doc.m_pTitleScript->TitleCaption = "Sample title";
  doc.m_pTitleScript->SoundDir = "sound";
  doc.m_strScriptText = "PUBLIC x";
  PageNODE* intro = Loaded(doc.AddNewTopPage(), "Intro", 11);
  ObjectNODE* a = AddObject(intro, "a", CLS_SOUNDSCRIPT);
  static_cast<SoundSCRIPT*>(a->m_pObject)->SoundFile = "ding.wav";
  a->m_pObjectScript->CursorIndex = 3;
  AddObject(intro, "b", CLS_SIMPLEMOVE);
  PageNODE* main = Loaded(doc.AddNewTopPage(), "Main", 22);
  PageNODE* sub = Loaded(main->AddNewSubPage(), "Sub", 33);
  AddObject(sub, "c", CLS_LINKSCRIPT);
  Loaded(sub->AddNewSubPage(), "Deep", 44);
  PageNODE* last = Loaded(doc.AddNewTopPage(), "Last", 55);
  if (withGroup) {
    ObjectNODE* g = AddObject(last, "g", CLS_SHAPEGROUP);
    AddObject(g, "m1", CLS_SIMPLEDELAY);
  }
}

std::vector<std::string> TreeNames(VelmoraDoc& doc) {
  std::vector<std::string> out;
  for (PageNODE* p = doc.GetFirstPage(); p; p = static_cast<PageNODE*>(p->m_pNext)) Walk(p, "", out);
  return out;
}

MessageLOG::MessageLOG() {
  g_log = &ids;
  // The hook has no captures, so it reaches the log through g_log. It answers 1, which is IDOK and
  // so neither yes nor no.
  SetTitleMessageHook([](UINT id, const char*, UINT) {
    if (g_log) g_log->push_back(id);
    return 1;
  });
}

MessageLOG::~MessageLOG() {
  SetTitleMessageHook(nullptr);
  g_log = nullptr;
}

}  // namespace qztest
