// Documents built in memory for the title tests.
#pragma once

#include <string>
#include <vector>

#include "title/VelmoraDoc.h"

namespace qztest {

// A group object: its members live in its own list; in tree-layout files
// they follow its properties as inline records.
class GroupSTUB : public PropertyCLASS<GroupSTUB, ScriptBASE> {
 public:
  ~GroupSTUB() override { delete m_pMembers; }
  static const PropertyRow PropertyTable[];
  ObjectLIST* GetMemberList() override { return m_pMembers; }
  void SetMemberList(ObjectLIST* list) override { m_pMembers = list; }
  void Serialize(TitleARCHIVE& ar) override;
  // Copies the members too (clones of their nodes).
  void Assign(const ScriptBASE* source) override;
  int Tag = 0;
  ObjectLIST* m_pMembers = nullptr;
};
void RegisterGroupStub();

// An object that answers as a drawing object with fixed rectangles: the one
// in pixels and the bounding one differ.
class DrawSTUB : public PropertyCLASS<DrawSTUB, ScriptBASE> {
 public:
  static const PropertyRow PropertyTable[];
  DrawOBJ* AsDrawObject() override { return reinterpret_cast<DrawOBJ*>(this); }
  void GetDrawRect(RECT* rect, int pixels) override { *rect = pixels ? box : bound; }
  RECT box{10, 20, 30, 40};
  RECT bound{9, 19, 31, 41};
};

// Pages: "Intro" (objects "a" and "b"), "Main" with sub-page "Sub" that has
// sub-page "Deep", and "Last" with a group "g" holding "m1".
void BuildSampleDoc(VelmoraDoc& doc, bool withGroup = true);
// Names of the tree, depth first, pages and objects, with "/" for depth.
std::vector<std::string> TreeNames(VelmoraDoc& doc);

// Records the ids of the messages the readers show.
struct MessageLOG {
  MessageLOG();
  ~MessageLOG();
  std::vector<UINT> ids;
};

}  // namespace qztest
