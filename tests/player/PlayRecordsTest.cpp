/*
 * Checks the records the player keeps while a page plays: nodes for the objects shown, effects
 * that are running, media nodes, drag settings and page layers. Most tests build a small title
 * object in memory, derive a play record from it and compare flags, rectangles or pointers.
 * Pointer comparisons matter here, since some records must refer to the title's own scripts and
 * others to private copies. The shape classes are registered once before the first test, and the
 * two helpers at the top build the nodes and shapes that the capability and rectangle tests share.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/MotionTrack.h"
#include "player/PictureCache.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "shapes/MediaObjects.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"

namespace {

// A play node whose copy is an object node of the class code with settings.
std::unique_ptr<PlayNODE> MakeNode(int classCode, ScriptBASE* object = nullptr) {
  auto node = std::make_unique<PlayNODE>();
  node->m_pCopy = new ObjectNODE;
  node->m_pCopy->m_nClassCode = static_cast<WORD>(classCode);
  node->m_pCopy->SetObject(object);
  node->m_pCopy->SetObjectScript(new ObjectSCRIPT);
  return node;
}

// A drawing object with a pen type and a fill type (-1: no fill).
ScriptBASE* Shape(int classCode, int penLineType, int fillType) {
  ScriptBASE* shape = CreateTitleObject(classCode);
  // A null result passes on to MakeNode, which accepts a node without an object.
  if (!shape) return nullptr;
  shape->SetInt("PenLineType", penLineType);
  ScriptBASE* fill = nullptr;
  if (fillType < 0) {
    // A null object given with the class code leaves the shape with no fill record at all, which
    // is a different case from a fill of type 0.
    shape->SetObject("Fill", nullptr, CLS_FILLSTRUCT);
  } else {
    fill = CreateTitleObject(CLS_FILLSTRUCT);
    fill->SetInt("Type", fillType);
    shape->SetObject("Fill", fill, CLS_FILLSTRUCT);
    // The fill made here is still the helper's to delete after SetObject, so nothing may go on
    // using this pointer.
    delete fill;
  }
  return shape;
}

class PlayRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterShapeClasses(); }
};

TEST_F(PlayRecordsTest, EventCodesFindTheirResponseSlots) {
  FeedbackSCRIPT* slots[8];
  // The values index both slots and mine, so the three orders must agree. NONE is 8, one past the
  // last slot, and is tested for before any indexing.
  enum { LBDOWN, LBUP, LBDBL, RBDOWN, RBUP, RBDBL, ENTER, LEAVE, NONE };
  struct {
    int event, classCode, slot;
  } cases[] = {
      {EV_LBUTTONDOWN, CLS_SHAPEGROUP, LBDOWN},
      {EV_LBUTTONUP, 302, LBUP},
      {EV_LBUTTONDBLCLK, 302, LBDBL},
      {EV_RBUTTONDOWN, 302, RBDOWN},
      {EV_CURSOR_ENTER, 302, ENTER},
      {EV_CURSOR_LEAVE, 302, LEAVE},
      {EV_BUTTON_ON, CLS_BUTTON_OBJECT, RBUP},
      {EV_BUTTON_ON, CLS_PICTURE_OBJECT, NONE},
      {EV_BUTTON_OFF, CLS_BUTTON_OBJECT, RBDBL},
      {EV_BUTTON_OFF, 302, NONE},
      {EV_ANIM_END, CLS_ANIMATION_OBJECT, RBUP},
      {EV_ANIM_END, CLS_VIDEO_OBJECT, RBUP},
      {EV_ANIM_END, CLS_BUTTON_OBJECT, NONE},
      {EV_SOUND_END, CLS_SOUND_OBJECT, LBDOWN},
      {EV_SOUND_END, CLS_ANIMATION_OBJECT, NONE},
      {EV_DRAG, 302, NONE},  // no drag settings
      {EV_DROP, 302, NONE},
      {0x205, 302, NONE},
      {0x111, 302, NONE},
  };
  // The table shows that a slot's meaning depends on the class: RBUp answers EV_BUTTON_ON for a
  // button and EV_ANIM_END for an animation or a video, while EV_SOUND_END is found in LBDown of a
  // sound object.
  for (auto& c : cases) {
    auto node = MakeNode(c.classCode);
    ObjectSCRIPT* settings = node->GetObjectScript();
    ObjectPTR<FeedbackSCRIPT>* mine[8] = {&settings->LBDown, &settings->LBUp,    &settings->LBDbClk,
                                          &settings->RBDown, &settings->RBUp,    &settings->RBDbClk,
                                          &settings->CursorEnter, &settings->CursorOuter};
    for (int i = 0; i < 8; ++i) {
      // Every slot gets a response of its own, so the pointer that comes back tells exactly which
      // slot was chosen, and a wrong choice can't pass as the right one.
      slots[i] = new FeedbackSCRIPT;
      mine[i]->reset(slots[i]);
    }
    FeedbackSCRIPT* want = c.slot == NONE ? nullptr : slots[c.slot];
    EXPECT_EQ(FindObjectResponse(c.event, node.get()), want) << std::hex << c.event << " " << std::dec << c.classCode;
    // With interaction off nothing is found, the end of a medium included.
    node->m_nInteractEnabled = 0;
    EXPECT_EQ(FindObjectResponse(c.event, node.get()), nullptr);
  }
}

TEST_F(PlayRecordsTest, DragCodesUseTheDragSettings) {
  auto node = MakeNode(302);
  node->m_pDrag = new DragINFO;
  // The responses live on the stack and are destroyed before the node, so the drag record may only
  // point at them and must not delete them.
  FeedbackSCRIPT drag, drop;
  node->m_pDrag->m_pDragResponse = &drag;
  node->m_pDrag->m_pDropResponse = &drop;
  EXPECT_EQ(FindObjectResponse(EV_DRAG, node.get()), &drag);
  EXPECT_EQ(FindObjectResponse(EV_DROP, node.get()), &drop);
  auto bare = std::make_unique<PlayNODE>();  // no copy, no settings
  EXPECT_EQ(FindObjectResponse(EV_LBUTTONDOWN, bare.get()), nullptr);
}

// Compares the whole flag word, so a flag too many fails as well as one missing. Each node holds a
// 302 shape whatever its class code, so rows with equal pen and fill show what the class alone
// decides: with pen 1 and fill 4, class 302 gets no flag and a line gets PN_DRAW_STRAIGHT.
TEST_F(PlayRecordsTest, CapabilityTestsByClassAndFill) {
  constexpr DWORD NOTHING = PN_NOTHING_TO_DRAW, STRAIGHT = PN_DRAW_STRAIGHT, HOLLOW = PN_HOLLOW;
  struct {
    int classCode, pen, fill;
    DWORD flags;
  } cases[] = {
      {302, 1, 1, STRAIGHT},                 // pen and solid fill
      {302, 1, 0, STRAIGHT | HOLLOW},        // pen, empty fill
      {302, 1, -1, STRAIGHT | HOLLOW},       // pen, no fill record
      {302, 0, 0, NOTHING | HOLLOW},         // neither pen nor fill
      {302, 0, 1, STRAIGHT},                 // fill only
      {302, 1, 4, 0},                        // gradient: through cached bitmaps
      {302, 0, 2, 0},                        // pattern fill
      {CLS_LINE_OBJECT, 1, 4, STRAIGHT},     // lines draw straight whatever their fill
      {CLS_POLYLINE_OBJECT, 2, -1, STRAIGHT | HOLLOW},
      {CLS_PICTURE_OBJECT, 0, -1, 0},        // pictures always have an image
      {CLS_TEXTFRAME_OBJECT, 0, 0, 0},
      {CLS_BUTTON_OBJECT, 0, 0, 0},
      {CLS_FRAME_OBJECT, 0, 0, STRAIGHT | HOLLOW},
      {CLS_SOUND_OBJECT, 0, 1, NOTHING | HOLLOW},
  };
  for (auto& c : cases) {
    auto node = MakeNode(c.classCode, Shape(302, c.pen, c.fill));
    // The value 2 leaves the shown bit as it was, here clear, so PN_SHOWN doesn't disturb the
    // comparison.
    SetNodeCapabilities(nullptr, node.get(), 2);
    EXPECT_EQ(node->m_nFlags, c.flags) << c.classCode << " pen " << c.pen << " fill " << c.fill;
  }
}

TEST_F(PlayRecordsTest, VideoHasAnImageOnlyWhenOverlaidAndShown) {
  ScriptBASE* video = CreateTitleObject(CLS_VIDEO_OBJECT);
  if (!video) GTEST_SKIP() << "video objects are not built yet";
  struct {
    int canOverlay, hideImage;
    bool image;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  // One video object serves all the rows, so both settings are written each time. An image needs
  // CanOverlay set and HideImage clear; either one wrong is enough to lose it.
  for (auto& c : cases) {
    video->SetInt("CanOverlay", c.canOverlay);
    video->SetInt("HideImage", c.hideImage);
    EXPECT_EQ(ObjectHasImage(CLS_VIDEO_OBJECT, video), c.image);
  }
  delete video;
}

TEST_F(PlayRecordsTest, GroupsTakeTheirMembersTests) {
  ScriptBASE* empty = CreateTitleObject(CLS_SHAPEGROUP);
  ASSERT_NE(empty, nullptr);
  // With no members there is nothing to give an image, while drawn straight and hollow hold
  // because no member speaks against them.
  EXPECT_FALSE(ObjectHasImage(CLS_SHAPEGROUP, empty));
  EXPECT_TRUE(ObjectDrawnStraight(CLS_SHAPEGROUP, empty));
  EXPECT_TRUE(ObjectIsHollow(CLS_SHAPEGROUP, empty));
  delete empty;

  struct {
    std::vector<int> memberFills;
    bool image, straight, hollow;
  } cases[] = {
      {{1}, true, true, false},
      {{0, 0}, true, true, true},      // pens give the image
      {{0, 4}, true, false, false},
      {{0, 1}, true, true, false},
  };
  // A group is drawn straight, or is hollow, only if every member is. With fills 0 and 4 the first
  // member is both, but the gradient is neither, so both tests fail for the group; with 0 and 1
  // only hollow is lost.
  for (auto& c : cases) {
    ScriptBASE* group = CreateTitleObject(CLS_SHAPEGROUP);
    auto* members = new ObjectLIST;
    for (int fill : c.memberFills) {
      auto* member = static_cast<ObjectNODE*>(members->AddNew());
      member->m_nClassCode = 302;
      // Each member has pen 1, so even a group of empty fills has something to draw.
      member->SetObject(Shape(302, 1, fill));
    }
    group->SetMemberList(members);
    EXPECT_EQ(ObjectHasImage(CLS_SHAPEGROUP, group), c.image);
    EXPECT_EQ(ObjectDrawnStraight(CLS_SHAPEGROUP, group), c.straight);
    EXPECT_EQ(ObjectIsHollow(CLS_SHAPEGROUP, group), c.hollow);
    delete group;
  }
}

TEST_F(PlayRecordsTest, ShownBitAndMouseFlag) {
  auto button = MakeNode(CLS_BUTTON_OBJECT);
  button->GetObjectScript()->RBUp.reset(new FeedbackSCRIPT);
  SetNodeCapabilities(nullptr, button.get(), 1);
  // The mask leaves out the drawing flags, which this test isn't about.
  EXPECT_EQ(button->m_nFlags & (PN_SHOWN | PN_MOUSE), PN_SHOWN | PN_MOUSE);
  // The last argument sets the shown bit with 1, clears it with 0 and keeps it with 2. The bit was
  // set just before, so it must still be there.
  SetNodeCapabilities(nullptr, button.get(), 2);
  EXPECT_TRUE(button->m_nFlags & PN_SHOWN);
  SetNodeCapabilities(nullptr, button.get(), 0);
  EXPECT_FALSE(button->m_nFlags & PN_SHOWN);

  // RBUp is a mouse response of buttons only.
  auto picture = MakeNode(CLS_PICTURE_OBJECT);
  picture->GetObjectScript()->RBUp.reset(new FeedbackSCRIPT);
  SetNodeCapabilities(nullptr, picture.get(), 1);
  EXPECT_FALSE(picture->m_nFlags & PN_MOUSE);
  // Drag settings alone make the picture take the mouse, even with no response in them; its RBUp
  // still counts for nothing.
  picture->GetObjectScript()->DragDrop.reset(new DragAndDROP);
  SetNodeCapabilities(nullptr, picture.get(), 1);
  EXPECT_TRUE(picture->m_nFlags & PN_MOUSE);
}

// The rectangle to repaint is the bounding rectangle of the drawing, empty for a node with nothing
// to draw. Twinkling overrides that and adds 25 on each side.
TEST_F(PlayRecordsTest, UpdateRectangle) {
  auto node = MakeNode(302, Shape(302, 1, 1));
  DrawOBJ* draw = node->GetDrawObject();
  ASSERT_NE(draw, nullptr);
  const RECT bound = DrawObjectBoundRect(draw);
  RECT r = GetNodeUpdateRect(node.get());
  EXPECT_EQ(r.left, bound.left);
  EXPECT_EQ(r.bottom, bound.bottom);
  node->m_nFlags = PN_NOTHING_TO_DRAW;
  r = GetNodeUpdateRect(node.get());
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
  // PN_NOTHING_TO_DRAW stays set beside the new flag, so this shows that twinkling wins over it.
  node->m_nFlags |= PN_TWINKLE;
  r = GetNodeUpdateRect(node.get());
  EXPECT_EQ(r.left, bound.left - 25);
  EXPECT_EQ(r.top, bound.top - 25);
  EXPECT_EQ(r.right, bound.right + 25);
  EXPECT_EQ(r.bottom, bound.bottom + 25);
}

TEST_F(PlayRecordsTest, DragSettingsFromDragAndDrop) {
  auto node = MakeNode(302, Shape(302, 1, 1));
  // Without DragDrop settings there is no drag record, and callers must expect null.
  EXPECT_EQ(MakeDragInfo(node.get()), nullptr);
  auto* dd = new DragAndDROP;
  node->GetObjectScript()->DragDrop.reset(dd);
  dd->DragFeedback.reset(new FeedbackSCRIPT);
  auto* range = new SimpleMOVE;
  dd->MoveRange.reset(range);
  // In range mode 1 the first point is a corner and the second a width and height. From (50, 60)
  // with -20 by 30, x runs from 50 back to 30 and y from 60 to 90, so left and right are swapped
  // to give 30, 60, 50, 90.
  range->InsertPathPoint(0, 50, 60);
  range->InsertPathPoint(1, -20, 30);  // width -20: normalised

  dd->RangeMode = 1;
  std::unique_ptr<DragINFO> info(MakeDragInfo(node.get()));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_pNode, node.get());
  EXPECT_EQ(info->m_nRangeMode, 1);
  EXPECT_EQ(info->m_rcRange.left, 30);
  EXPECT_EQ(info->m_rcRange.top, 60);
  EXPECT_EQ(info->m_rcRange.right, 50);
  EXPECT_EQ(info->m_rcRange.bottom, 90);
  // The record refers to the response held by the settings, not to a copy, so the settings must
  // outlive it. No drop response was set, hence the null below.
  EXPECT_EQ(info->m_pDragResponse, dd->DragFeedback.get());
  EXPECT_EQ(info->m_pDropResponse, nullptr);

  // In mode 2 the same two points are a path to follow, not a rectangle, and go into a track
  // unchanged.
  dd->RangeMode = 2;
  info.reset(MakeDragInfo(node.get()));
  ASSERT_NE(info->m_pTrack, nullptr);
  EXPECT_EQ(info->m_nRangeMode, 2);
  EXPECT_EQ(info->m_pTrack->GetCount(), 2);
  EXPECT_EQ(info->m_pTrack->m_aPoints[0].x, 50);

  // The settings still say mode 2, but without a range the record falls back to mode 0 and has no
  // track.
  dd->MoveRange.reset();
  info.reset(MakeDragInfo(node.get()));
  EXPECT_EQ(info->m_nRangeMode, 0);
  EXPECT_EQ(info->m_pTrack, nullptr);
}

TEST_F(PlayRecordsTest, EffectListsCursorAndForgottenNodes) {
  EffectLIST list;
  PlayPAGE layerA, layerB;
  FeedbackSCRIPT r1, r2, r3;
  EffectNODE* e[3];
  FeedbackSCRIPT* responses[3] = {&r1, &r2, &r3};
  // The first and third effects share a layer, so that after the second is removed, deleting the
  // effects of layerA must empty the list.
  PlayPAGE* layers[3] = {&layerA, &layerB, &layerA};
  for (int i = 0; i < 3; ++i) {
    e[i] = static_cast<EffectNODE*>(list.AddNew());
    e[i]->m_pResponse = responses[i];
    e[i]->m_pLayer = layers[i];
  }
  EXPECT_EQ(IsEffectRunning(&list, &r2), 1);
  // The cursor stands on the effect about to go. Removing it moves the cursor to the next one, so
  // a walk along the list can go on; without that the cursor would point at a freed node.
  list.m_pCursor = e[1];
  list.RemoveEffect(e[1]);
  EXPECT_EQ(list.m_pCursor, e[2]);
  EXPECT_EQ(IsEffectRunning(&list, &r2), 0);
  // RemoveEffect only unlinks the node, so deleting it is left to the caller.
  delete e[1];

  // A rotation about a node that is freed keeps no pointer to it.
  auto centre = std::make_unique<PlayNODE>();
  auto other = std::make_unique<PlayNODE>();
  e[0]->m_aSteps.resize(2);
  e[0]->m_aSteps[0].m_pRotation = new RotateINFO;
  e[0]->m_aSteps[0].m_pRotation->m_pCenter = centre.get();
  e[0]->m_aSteps[0].m_pTarget = other.get();
  e[0]->m_aSteps[0].m_nTargetCount = 1;
  e[0]->m_aSteps[1].m_pTarget = centre.get();
  e[0]->m_aSteps[1].m_nTargetCount = 1;
  // Both places that can name a node are covered: the centre of a rotation and the target of a
  // step. Step 0 loses its centre but keeps its other target; step 1 loses its target, and its
  // count drops to 0 with it.
  list.ForgetNode(centre.get());
  EXPECT_EQ(e[0]->m_aSteps[0].m_pRotation->m_pCenter, nullptr);
  EXPECT_EQ(e[0]->m_aSteps[0].m_pTarget, other.get());
  EXPECT_EQ(e[0]->m_aSteps[1].m_pTarget, nullptr);
  EXPECT_EQ(e[0]->m_aSteps[1].m_nTargetCount, 0);

  // The cursor is on an effect that is deleted along with its layer's others, so it must end as
  // null. The pointers in e are dead after this call.
  list.m_pCursor = e[2];
  list.DeleteLayerEffects(&layerA);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.m_pCursor, nullptr);
}

TEST_F(PlayRecordsTest, EffectNodeCopiesTheResponse) {
  FeedbackSCRIPT response;
  auto* effect = new EffectSCRIPT;
  response.EffectScript.reset(effect);
  effect->Effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  effect->Effects->Add(new SimpleEFFECT);
  effect->Effects->Add(new SimpleEFFECT);
  response.LinkScript.reset(new LinkSCRIPT);
  response.LinkScript->PageName = "next";
  EffectNODE node;
  // The node takes its own copies of the effect and link scripts, and each step's action points
  // into the copied array. A running effect therefore doesn't depend on the response it came from.
  node.SetResponse(&response);
  ASSERT_EQ(node.GetStepCount(), 2);
  ASSERT_NE(node.m_pEffect, nullptr);
  EXPECT_NE(node.m_pEffect, effect);
  EXPECT_EQ(node.m_aSteps[1].m_pAction, node.m_pEffect->Effects->GetObjectAt(1));
  EXPECT_EQ(node.m_aSteps[1].m_bBegun, 0);
  ASSERT_NE(node.m_pLink, nullptr);
  EXPECT_NE(node.m_pLink, response.LinkScript.get());
  EXPECT_STREQ(node.m_pLink->PageName, "next");

  // A damaged file may declare its actions array of another class: steps
  // without an action.
  effect->Effects.reset(new ScriptARRAY(CLS_SIMPLEMOVE));
  effect->Effects->Add(new SimpleMOVE);
  // The second call replaces the steps of the first: the count is 1, not 3.
  node.SetResponse(&response);
  ASSERT_EQ(node.GetStepCount(), 1);
  EXPECT_EQ(node.m_aSteps[0].m_pAction, nullptr);
}

TEST_F(PlayRecordsTest, MediaNodeReset) {
  auto node = std::make_unique<MciNODE>();
  EXPECT_EQ(node->m_nState, PS_NEW);
  EXPECT_EQ(node->m_nMediaKind, MK_NONE);
  EXPECT_EQ(node->m_nMediaHandle, kNoMediaHandle);
  EXPECT_EQ(node->m_nMediaFlags, MF_CONDITION_HOLDS);
  EXPECT_EQ(node->m_nInteractEnabled, 1);
  // Every playing field gets a value different from its reset value, so a field that ResetMedia
  // skips would show up below.
  node->m_nState = PS_HOLDING;
  node->m_nStart = 700;
  node->m_nMediaKind = MK_AVI;
  node->m_nMediaHandle = 0x9001;
  node->m_nPlayCount = 3;
  node->m_nHeldFrame = 12;
  node->m_nWriteBack = 1;
  node->m_rcFrame = {1, 2, 3, 4};
  node->m_nMediaFlags = MF_CONDITION_HOLDS | MF_FLASH_PAUSED;
  node->m_bWindowed = 1;
  node->ResetMedia();
  // A reset node is in PS_APPEARING, not in the PS_NEW of a node just made.
  EXPECT_EQ(node->m_nState, PS_APPEARING);
  EXPECT_EQ(node->m_nStart, 0u);
  EXPECT_EQ(node->m_nMediaKind, MK_NONE);
  EXPECT_EQ(node->m_nMediaHandle, kNoMediaHandle);
  EXPECT_EQ(node->m_nPlayCount, 0);
  EXPECT_EQ(node->m_nHeldFrame, 0);
  EXPECT_EQ(node->m_nWriteBack, 0u);
  EXPECT_EQ(node->m_rcFrame.right, 0);
  // Resetting restores the initial flags rather than clearing them all: the pause mark goes and
  // MF_CONDITION_HOLDS stays.
  EXPECT_EQ(node->m_nMediaFlags, MF_CONDITION_HOLDS);
  EXPECT_EQ(node->m_bWindowed, 1);  // not a playing state
}

TEST_F(PlayRecordsTest, MediaNodeFactories) {
  ObjectNODE title;
  title.m_nClassCode = CLS_FLASH_OBJECT;
  title.SetObject(new ObjectFLASH("movie.swf"));
  title.SetObjectScript(new ObjectSCRIPT);
  PlayFRAME view;
  // The node keeps a pointer back to the title's node but works on a copy of it, and m_pSettings
  // is the object inside that copy. Changes made to it while playing leave the title as it was. No
  // medium is open yet, so the handle is still kNoMediaHandle.
  std::unique_ptr<MciNODE> flash(view.CreateFlashNode(&title, 1));
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->m_pTitleNode, &title);
  ASSERT_NE(flash->m_pCopy, nullptr);
  EXPECT_NE(flash->m_pCopy, &title);
  EXPECT_EQ(flash->m_pSettings, flash->m_pCopy->GetObject());
  EXPECT_NE(flash->m_pSettings, title.GetObject());
  EXPECT_EQ(flash->m_bWindowed, 1);
  EXPECT_EQ(flash->m_nMediaHandle, kNoMediaHandle);
  EXPECT_TRUE(flash->m_nFlags & PN_SHOWN);

  // An animation whose file has no known animation kind gets no node.
  title.m_nClassCode = CLS_ANIMATION_OBJECT;
  // The old object is freed by hand before its pointer is replaced. The flash node above isn't
  // touched, as it has its own object.
  delete title.GetObject();
  title.SetObject(new ObjectANIMATE("intro.txt"));
  EXPECT_EQ(view.CreateAnimNode(&title, 1), nullptr);
  EXPECT_EQ(view.CreateAnimNode(nullptr, 1), nullptr);
}

// A video node lets go of the first-frame picture its copy shares with the
// title's object (it never draws it); the title's object keeps its own.
TEST_F(PlayRecordsTest, AVideoNodeReleasesItsFirstFrame) {
  ObjectNODE title;
  title.m_nClassCode = CLS_VIDEO_OBJECT;
  auto* video = new ObjectANIMATE("clip.avi");
  title.SetObject(video);
  title.SetObjectScript(new ObjectSCRIPT);
  auto* frame = new ImageBuffNODE;
  // One use stands for the title's object. The count is 1 again once the node exists, so the copy
  // holds no use of the picture.
  frame->m_nUseCount = 1;
  video->FirstFrame = frame;
  PlayFRAME view;
  std::unique_ptr<MciNODE> node(view.CreateVideoNode(&title, 1));
  ASSERT_NE(node, nullptr);
  auto* copy = dynamic_cast<ObjectANIMATE*>(node->m_pSettings);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->FirstFrame, nullptr);
  EXPECT_EQ(video->FirstFrame, frame);
  EXPECT_EQ(frame->m_nUseCount, 1);
  // The node goes first, then the title's object lets go of the picture, and only then is it
  // deleted; otherwise the title would be destroyed at the end still pointing at a freed picture.
  node.reset();
  video->FirstFrame = nullptr;
  delete frame;
}

TEST_F(PlayRecordsTest, LayerOfALoadedPage) {
  PageNODE page;
  page.m_strName = "intro";
  auto* settings = new PageSCRIPT;
  page.SetPageScript(settings);
  // Marked as loaded, the page is taken from memory, so the layer has no content of its own to
  // load and m_bContentLoaded stays 0.
  page.m_nFlags |= LF_LOADED;
  settings->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  for (int key : {65, 13}) {
    auto* k = new KeyboardSCRIPT;
    k->Key = key;
    settings->KeyActions->Add(k);
  }
  PlayPAGE layer;
  EXPECT_TRUE(layer.SetPage(&page, 33));
  EXPECT_EQ(layer.m_bContentLoaded, 0);  // it was in memory already
  // The layer makes one record per key action, in the same order, with the count of each starting
  // at 0.
  ASSERT_EQ(layer.m_aKeys.size(), 2u);
  EXPECT_EQ(layer.m_aKeys[1].m_nKey, 13);
  EXPECT_EQ(layer.m_aKeys[1].m_nCount, 0);
  // State 33 hides objects whose state mask has bit 1 set.
  EXPECT_TRUE(layer.IsObjectHidden(0x2));
  EXPECT_FALSE(layer.IsObjectHidden(0x1));
  EXPECT_TRUE(page.IsLoaded());

  // A damaged file may declare the key array of another class: one record
  // per entry, with no key.
  settings->KeyActions.reset(new ScriptARRAY(CLS_SIMPLEMOVE));
  settings->KeyActions->Add(new SimpleMOVE);
  settings->TimeActions.reset(new ScriptARRAY(CLS_SIMPLEMOVE));
  settings->TimeActions->Add(new SimpleMOVE);
  PlayPAGE damaged;
  // Both arrays hold moves where key and time actions belong. SetPage must still succeed, and the
  // key record keeps 0 instead of reading a move as a key action.
  EXPECT_TRUE(damaged.SetPage(&page, 0));
  ASSERT_EQ(damaged.m_aKeys.size(), 1u);
  EXPECT_EQ(damaged.m_aKeys[0].m_nKey, 0);
}

}  // namespace
