/*
 * Brings a title page onto the view as a new layer and keeps the lookups and stops its play nodes
 * need. EnterPage notes the present state in the history, closes an older layer of the same page,
 * makes layer and nodes, and leaves an EnterPAGE record in m_pEntering for later steps to work
 * off. Whatever can run out of memory is made before that slot is filled, so AbandonEntering can
 * undo a half-made page. Media nodes move between the shown list, the sound channels, the windowed
 * and Flash lists, the waiting list and the release queue, and StopPlayNode picks the destination.
 */
#include "player/PageEntry.h"

#include "player/PageLayers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/backend/Backend.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"
#include "media/MediaServices.h"
#include "media/import/EpsFilter.h"
#include "player/MediaNodes.h"
#include "player/PagePaint.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "render/BitmapDC.h"
#include "render/WinDC.h"
#include "title/PageTree.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

// The record owns its two bitmaps and its region, but not the nodes in m_aItems: AbandonEntering
// frees those before it deletes the record.
EnterPAGE::~EnterPAGE() {
  if (m_hSavedScreen) DeleteObject(m_hSavedScreen);
  if (m_hPicture) DeleteObject(m_hPicture);
  if (m_hStillShown) DeleteObject(m_hStillShown);
}

// The product is taken in 64 bits and cut to INT_MAX: 5 gives 500, 0 or a negative time gives 10,
// and 21474837 would give 2147483700 and so comes back as 2147483647.
int DurationOfTenths(int tenths) {
  std::int64_t ms = static_cast<std::int64_t>(tenths) * 100;
  if (ms < 9) return 10;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

namespace {

EnterSCRIPT* EnterScriptOf(PlayNODE* node) {
  ObjectSCRIPT* settings = node->GetObjectScript();
  return settings ? settings->EnterScript.get() : nullptr;
}

int EnterTenths(ObjectNODE* object) {
  ObjectSCRIPT* settings = object ? object->GetObjectScript() : nullptr;
  EnterSCRIPT* enter = settings ? settings->EnterScript.get() : nullptr;
  return enter ? enter->During : 0;
}

// Animations are left out on purpose of this test; EnterPage asks for CLS_ANIMATION_OBJECT
// separately because they count as page items even when hidden.
bool IsMediaClass(int code) {
  return code == CLS_SOUND_OBJECT || code == CLS_VIDEO_OBJECT || code == CLS_FLASH_OBJECT;
}

RECT BoundsOf(PlayNODE* node) { return DrawObjectBoundRect(node->GetDrawObject()); }

// UnionRect passes over empty rectangles, so an all-zero area can be the start value: joined with
// (10,10,50,40) it becomes just that box, without stretching to the origin.
void Unite(RECT& into, const RECT& r) {
  RECT u{};
  UnionRect(&u, &into, &r);
  into = u;
}

bool InList(VirLIST* list, ListNODE* node) { return list && node && list->IndexOf(node) >= 0; }

void FillState(PageSTATE& state, PlayPAGE* layer) {
  state.m_nKind = PageSTATE::LAYER_TREE;
  state.m_pPage = layer->m_pPage;
  state.m_nPageState = layer->m_nPageState;
  if (!layer->m_pSubLayers) return;
  for (PlayPAGE* sub = layer->m_pSubLayers->GetHeadNode(); sub; sub = PlayPageLIST::Next(sub)) {
    // The reference from back() stays good during the recursion, since the inner call grows the
    // child's own vector and this one grows again after it has returned.
    state.m_aChildren.emplace_back();
    FillState(state.m_aChildren.back(), sub);
  }
}

}  // namespace

// The caller owns the result. A null result for an empty tree is no failure: AddHistoryEntry takes
// it as nothing to note.
PageSTATE* MakePageState(PlayFRAME* view, int kind, PlayPAGE* layer) {
  if (kind == PageSTATE::ONE_LAYER) {
    auto* state = new PageSTATE;
    state->m_nKind = kind;
    if (layer) {
      state->m_pPage = layer->m_pPage;
      state->m_nPageState = layer->m_nPageState;
    }
    return state;
  }
  if (kind == PageSTATE::LAYER_TREE) {
    PlayPAGE* first = view && view->m_pLayers ? view->m_pLayers->GetHeadNode() : nullptr;
    if (!first) return nullptr;
    auto* state = new PageSTATE;
    FillState(*state, first);
    return state;
  }
  auto* state = new PageSTATE;
  state->m_nKind = kind;
  return state;
}

// Sub-layers are searched before their parent, so when a page shows at two depths of one branch
// the inner layer is found.
PlayPAGE* PlayFRAME::FindLayerOfPage(PlayPageLIST* list, PageNODE* page) {
  if (!list) return nullptr;
  for (PlayPAGE* layer = list->GetHeadNode(); layer; layer = PlayPageLIST::Next(layer)) {
    if (PlayPAGE* found = FindLayerOfPage(layer->m_pSubLayers, page)) return found;
    if (layer->m_pPage == page) return layer;
  }
  return nullptr;
}

// Compares addresses and does not read through the layer pointer, so EnterPage may ask about a
// given layer that could have gone with the page just closed.
int PlayFRAME::IsLayerInTree(PlayPageLIST* list, PlayPAGE* layer) {
  if (!list || !layer) return 0;
  for (PlayPAGE* l = list->GetHeadNode(); l; l = PlayPageLIST::Next(l)) {
    if (l == layer) return 1;
    if (IsLayerInTree(l->m_pSubLayers, layer)) return 1;
  }
  return 0;
}

// For whole pages the page's own enter time decides; otherwise the objects' times do, as a sum or
// as the largest. Objects with 3 and 5 tenths give 800 ms one by one and 500 ms together, so
// either way the answer is 0. A page without settings needs no time.
int PlayFRAME::PageNeedsNoEnterTime(PageNODE* page) {
  PageSCRIPT* settings = page ? page->GetPageScript() : nullptr;
  if (!settings) return 1;
  if (settings->EnterOption == EO_WHOLE_PAGE)
    return !settings->EnterScript || static_cast<std::int64_t>(settings->EnterScript->During) * 100 == 0;
  std::int64_t sum = 0, largest = 0;
  if (ObjectLIST* objects = page->GetObjectList()) {
    for (int i = 0; i < objects->GetCount(); ++i) {
      std::int64_t ms = static_cast<std::int64_t>(EnterTenths(objects->ObjectAt(i))) * 100;
      sum += ms;
      largest = std::max(largest, ms);
    }
  }
  return (settings->EnterOption == EO_ONE_BY_ONE ? sum : largest) == 0;
}

namespace {

// The lookup shared by object and name: the first shown node of the title
// node (null when only shown nodes count and it is not shown), else the
// sound channels, windowed animations and Flash nodes.
template <typename IsWanted>
PlayNODE* FindNode(PlayFRAME& view, int shownOnly, IsWanted wanted) {
  if (view.m_pShown) {
    for (PlayNODE* node = view.m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node)) {
      if (!wanted(node->m_pTitleNode)) continue;
      if (!shownOnly || (node->m_nFlags & PN_SHOWN)) return node;
      return nullptr;
    }
  }
  // From here on shownOnly plays no part: a node in a channel or in one of these lists is returned
  // whatever its flags. Nodes in the waiting list are not looked at; FindWaitingMedia does that.
  for (MciNODE* channel : {view.m_pWaveChannel, view.m_pMidiChannel, view.m_pMpegChannel, view.m_pCdChannel})
    if (channel && wanted(channel->m_pTitleNode)) return channel;
  for (MciLIST* list : {view.m_pWindowedAnims, view.m_pFlashNodes}) {
    if (!list) continue;
    for (MciNODE* node = list->GetHeadNode(); node; node = MciLIST::Next(node))
      if (wanted(node->m_pTitleNode)) return node;
  }
  return nullptr;
}

}  // namespace

PlayNODE* PlayFRAME::FindPlayNode(ObjectNODE* object, int shownOnly) {
  return FindNode(*this, shownOnly, [object](ObjectNODE* n) { return n == object; });
}

PlayNODE* PlayFRAME::FindPlayNodeByName(const char* name, int shownOnly) {
  if (!name) return nullptr;
  return FindNode(*this, shownOnly, [name](ObjectNODE* n) {
    // The title node may be null, as StopLayerMedia clears it for MPEG audio that outlives its
    // layer.
    return n && std::strcmp(static_cast<LPCSTR>(n->m_strName), name) == 0;
  });
}

// With detach set the node leaves the waiting list and the caller has to place or free it. The
// walk ends at once, so it does not go on from a detached node.
MciNODE* PlayFRAME::FindWaitingMedia(ObjectNODE* object, int detach) {
  if (!m_pWaitingMedia) return nullptr;
  for (MciNODE* node = m_pWaitingMedia->GetHeadNode(); node; node = MciLIST::Next(node)) {
    if (node->m_pTitleNode != object) continue;
    if (detach) m_pWaitingMedia->Detach(node);
    return node;
  }
  return nullptr;
}

// Takes a node out of play without deleting it here: it ends in the waiting list for reuse or in
// the release queue. The view's pointers to it are cleared first, so that none outlives the node.
void PlayFRAME::StopPlayNode(PlayNODE* node) {
  if (!node) return;
  if (ThePlayerGuards().lastCursorEnter == node) ThePlayerGuards().lastCursorEnter = nullptr;
  if (m_pPressedButton == node) m_pPressedButton = nullptr;
  if (m_pDragged == node) m_pDragged = nullptr;
  if (InList(m_pWindowedAnims, node) || InList(m_pFlashNodes, node)) {
    // Read before the Detach below, after which neither list would still show where the node came
    // from.
    const bool windowed = InList(m_pWindowedAnims, node);
    (windowed ? m_pWindowedAnims : m_pFlashNodes)->Detach(node);
    auto* media = static_cast<MciNODE*>(node);
    // A media window may have taken the keyboard focus: it goes back.
    HWND focus = ::GetFocus();
    if (windowed) {
      CloseNodeMedia(m_hWnd, media);
    } else {
      ReleaseNodeFlash(media);
    }
    m_pWaitingMedia->Append(node);
    ::SetFocus(focus && ::IsWindow(focus) ? focus : m_hWnd);
    return;
  }
  for (MciNODE** channel : {&m_pWaveChannel, &m_pMidiChannel, &m_pMpegChannel, &m_pCdChannel}) {
    if (*channel != node) continue;
    if ((*channel)->m_nMediaHandle != kNoMediaHandle) CloseSound((*channel)->m_nMediaHandle);
    (*channel)->m_nMediaHandle = kNoMediaHandle;
    *channel = nullptr;
    // A page's sound waits for its next play; one whose page has gone, or
    // an action's, is released.
    if (node->m_pCopy && node->m_pLayer) {
      m_pWaitingMedia->Append(node);
    } else {
      m_pReleaseQueue->Append(node);
    }
    return;
  }
  for (int i = 0; i < m_nHovered; ++i) {
    if (m_Hovered[i] != node) continue;
    // Closes the gap and keeps the order: with three hovered nodes and i = 1, the third moves to
    // slot 1, the count drops to 2 and slot 2 becomes null.
    std::copy(m_Hovered + i + 1, m_Hovered + m_nHovered, m_Hovered + i);
    m_Hovered[--m_nHovered] = nullptr;
    break;
  }
  auto* media = AsMedia(node);
  const int code = node->GetClassCode();
  // Windowed animations and videos have returned above, so what gets here is drawn in the page
  // itself. The handle is reset after closing so that it is not closed twice.
  if (media && (code == CLS_ANIMATION_OBJECT || code == CLS_VIDEO_OBJECT) && media->m_nMediaHandle != kNoMediaHandle) {
    CloseAnim(media->m_nMediaHandle, media->m_nMediaKind);
    media->m_nMediaHandle = kNoMediaHandle;
  }
  if (InList(m_pShown, node)) {
    node->m_nFlags |= PN_RELEASING;
    m_pShown->Detach(node);
    m_pReleaseQueue->Append(node);
  }
}

// Gives null for a class that is not media or when the create call yields nothing. The layer is
// set on the node because StopLayerMedia finds a page's media by it.
MciNODE* PlayFRAME::MakeMediaNode(ObjectNODE* object, PlayPAGE* layer, bool visible) {
  MciNODE* node = nullptr;
  switch (object->m_nClassCode) {
    case CLS_SOUND_OBJECT: node = CreateSoundNode(this, object, nullptr, layer); break;
    case CLS_VIDEO_OBJECT: node = CreateVideoNode(object, visible ? 1 : 0); break;
    case CLS_FLASH_OBJECT: node = CreateFlashNode(object, visible ? 1 : 0); break;
    case CLS_ANIMATION_OBJECT: node = CreateAnimNode(object, visible ? 1 : 0); break;
    default: break;
  }
  if (node) node->m_pLayer = layer;
  return node;
}

// Takes ownership of the state, which is freed even if making the entry throws. The entry is made
// before the oldest one is dropped, so a shortage at that point leaves the history as it was; with
// 500 entries, entry 0 goes and the count stays 500.
void PlayFRAME::AddHistoryEntry(PageSTATE* state, PageNODE* page) {
  if (!state) return;
  std::unique_ptr<PageSTATE> owned(state);
  auto* entry = NewNode<HistoryNODE>();
  entry->m_State = std::move(*owned);
  entry->m_pPage = page;
  if (m_pHistory->GetCount() >= kMaxHistoryEntries) m_pHistory->DeleteAt(0);
  m_pHistory->Append(entry);
}

// Undoes a page entry that ran out of memory; each argument may be null. The loose node and the
// items go first, then the layer's waiting media, and the layer last, because the nodes point to
// it.
void PlayFRAME::AbandonEntering(PlayPAGE* layer, EnterPAGE* entering, PlayNODE* node) {
  delete node;
  if (entering) {
    for (PlayNODE* item : entering->m_aItems) FreeNode(item);
    delete entering;
  }
  if (!layer) return;
  StopLayerMedia(layer, LM_WINDOWED_ANIMS | LM_SOUND_CHANNELS | LM_FLASH);
  // DetachLayer searches from the top-level list and also drops effects and commands of the layer.
  // A layer it does not reach is taken from its owner list, and one not yet inserted has no owner.
  if (!DetachLayer(m_pLayers, layer) && layer->m_pOwner) layer->m_pOwner->Detach(layer);
  delete layer;
}

// Returns 0 when memory ran out, 1 when the page needs no enter time (also for a null page), and 2
// when its entering takes time. totalTime, if given, receives that time in ms, cut to INT_MAX.
int PlayFRAME::EnterPage(PageNODE* page, int pageState, int mode, PlayPAGE* given, int* totalTime,
                         DWORD closeStart, PlayPAGE** newLayer, RECT* outRect) {
  if (!page) return 1;
  // The page's nodes are made with the room kept for showing pages, so that
  // a title holding all the memory still enters its pages whole.
  ShowingSCOPE showing;
  if (!(mode & EM_NO_HISTORY)) {
    // A page change that cannot be noted in the history for lack of memory
    // is not made.
    try {
      // The state is taken before any layer changes, so the entry holds the layers as they were
      // before this page came.
      AddHistoryEntry(MakePageState(this, mode & EM_KIND_MASK, given), page);
    } catch (const std::bad_alloc&) {
      ReportMemoryShortage();
      if (newLayer) *newLayer = nullptr;
      return 0;
    }
  }
  // The view has one slot for entering, so a page still coming in is finished before the slot is
  // used again.
  if (m_pEntering) FinishEnteringPage(0, 1, nullptr);

  // A page shown already loses its old layer first; when that took the
  // given layer with it, the new layer takes the old one's place.
  PlayPageLIST* intoList = nullptr;
  if (PlayPAGE* old = FindLayerOfPage(m_pLayers, page)) {
    // Read while the old layer still exists; after the two calls below it is gone.
    PlayPageLIST* former = old->m_pOwner ? old->m_pOwner : m_pLayers;
    ClosePageLayer(old, closeStart);
    FinishLeavingPage(0, outRect);
    if (given && !IsLayerInTree(m_pLayers, given)) {
      given = nullptr;
      intoList = former;
    }
  }

  // A page whose layer or play nodes cannot all be made for lack of memory
  // is not entered: what was made of it goes, the pages shown stay, and the
  // shortage is said once.
  PlayPAGE* layer = nullptr;
  EnterPAGE* entering = nullptr;
  PlayNODE* node = nullptr;
  PageSCRIPT* settings = nullptr;
  int option = EO_WHOLE_PAGE;
  std::int64_t total = 0;
  bool damaged = false;
  try {
    layer = NewNode<PlayPAGE>();
    damaged = !layer->SetPage(page, pageState);
    int kind = mode & EM_KIND_MASK;
    // Kinds 2 and 3 put the layer inside the given one, other kinds right after it. InsertLayer
    // sets the owner itself; when it finds no place, the layer is appended and its owner set here,
    // since AbandonEntering relies on it.
    if (!given || !InsertLayer(m_pLayers, given, layer, kind == 2 || kind == 3 ? IL_INSIDE : IL_AFTER)) {
      PlayPageLIST* target = intoList ? intoList : m_pLayers;
      target->Append(layer);
      layer->m_pOwner = target;
    }
    layer->m_nPageState = pageState;
    layer->m_strPath = GetPagePath(page);

    // The page's settings are read once the layer has it (a page kept in
    // the title file is read then).
    settings = page->GetPageScript();
    option = settings ? settings->EnterOption : EO_WHOLE_PAGE;
    entering = new EnterPAGE;
    entering->m_pLayer = layer;
    entering->m_nOption = option;
    // The page's PostScript pictures share one small budget of the
    // interpreter's time, so that the page shows soon whatever they hold.
    ResetPostScriptBudget();
    if (ObjectLIST* objects = page->GetObjectList()) {
      // Room for every item first: a node once made is always held.
      entering->m_aItems.reserve(static_cast<std::size_t>(std::max(0, objects->GetCount())));
      for (int i = 0; i < objects->GetCount(); ++i) {
        ObjectNODE* object = objects->ObjectAt(i);
        // An object that already has a node in play, such as a sound running on in a channel, does
        // not get a second one.
        if (!object || FindPlayNode(object, 0)) continue;
        bool visible = !layer->IsObjectHidden(object->m_nStateMask);
        int code = object->m_nClassCode;
        if (IsMediaClass(code) || code == CLS_ANIMATION_OBJECT) {
          MciNODE* media = MakeMediaNode(object, layer, visible);
          if (!media) continue;
          // Hidden sounds, Flash movies and windowed videos wait; the rest
          // enter with the page.
          bool item = visible || (code == CLS_VIDEO_OBJECT && !media->m_bWindowed) || code == CLS_ANIMATION_OBJECT;
          if (!item) {
            m_pWaitingMedia->Append(media);
            // A waiting sound adds nothing to the enter time, while a waiting Flash movie or
            // hidden windowed video goes on to the sum below.
            if (code == CLS_SOUND_OBJECT) continue;
          } else {
            // The node is stored before its images load, so a shortage during loading finds it
            // among the items to be freed.
            entering->m_aItems.push_back(media);
            if (code == CLS_ANIMATION_OBJECT) LoadNodeImages(media, 0);
          }
          std::int64_t ms = static_cast<std::int64_t>(EnterTenths(object)) * 100;
          // Objects with 5 and 8 tenths make 1300 ms one by one and 800 ms together. For a whole
          // page the total stays 0 here and is set from the page's own script later.
          if (option == EO_ONE_BY_ONE) total += ms;
          if (option == EO_TOGETHER) total = std::max(total, ms);
          continue;
        }
        node = NewNode<PlayNODE>();
        node->m_pTitleNode = object;
        if (!node->MakeCopy(object)) {
          delete node;
          node = nullptr;
          continue;
        }
        node->m_pLayer = layer;
        SetNodeCapabilities(this, node, visible ? 1 : 0);
        if (!(node->m_nFlags & PN_DRAW_STRAIGHT)) LoadNodeImages(node, 0);
        entering->m_aItems.push_back(node);
        Unite(entering->m_rcArea, BoundsOf(node));
        // The record holds the node now; were the pointer kept, a later shortage in this loop
        // would make AbandonEntering free it a second time.
        node = nullptr;
        std::int64_t ms = static_cast<std::int64_t>(EnterTenths(object)) * 100;
        if (option == EO_ONE_BY_ONE) total += ms;
        if (option == EO_TOGETHER) total = std::max(total, ms);
      }
    }
  } catch (const std::bad_alloc&) {
    AbandonEntering(layer, entering, node);
    ReportMemoryShortage();
    if (newLayer) *newLayer = nullptr;
    return 0;
  }
  if (newLayer) *newLayer = layer;
  // A page whose stored content is damaged plays with what could be read of
  // it; the user is told once, not at every visit.
  if (damaged && NoteDamagedPage(m_pDoc ? static_cast<LPCSTR>(m_pDoc->GetPathName()) : "", page))
    ShowTitleMessage(IDS_BAD_PAGE_OBJECTS, page->m_strName, MB_OK | MB_ICONWARNING);
  DWORD t0 = GetPlayTime();
  entering->m_nStart = t0;
  m_pEntering = entering;
  m_bPageUnstepped = 1;

  int background = settings ? settings->Background : 0;
  RECT client{};
  GetClientRect(&client);
  if (background == 1 || option == EO_WHOLE_PAGE) RepaintRect(client);
  if (background == 1) {
    // A frozen screen is handed over rather than copied. The view's pointer is cleared because the
    // record's destructor deletes the bitmap.
    if (m_hFrozenScreen) {
      entering->m_hSavedScreen = m_hFrozenScreen;
      m_hFrozenScreen = nullptr;
    } else {
      entering->m_hSavedScreen = SnapshotScreen();
    }
    if (outRect) Unite(*outRect, client);
  }

  // Where objects come singly, a second image load is made just for nodes whose enter script has a
  // transition mode.
  if (option != EO_WHOLE_PAGE) {
    for (PlayNODE* node : entering->m_aItems) {
      EnterSCRIPT* enter = node ? EnterScriptOf(node) : nullptr;
      if (enter && enter->Mode) LoadNodeImages(node, 1);
    }
  } else {
    EnterSCRIPT* enter = settings ? settings->EnterScript.get() : nullptr;
    int duration = enter ? static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(enter->During) * 100,
                                                                    INT_MAX))
                         : 0;
    total = duration;
    entering->m_nDuration = duration;
    if (enter) {
      entering->m_nTransition = enter->Mode;
      entering->m_nFade = enter->Fade;
      entering->m_nParameter = enter->BlockRate;
    }
    // The page's sounds, windowed videos and Flash movies start with it.
    for (PlayNODE*& item : entering->m_aItems) {
      auto* media = AsMedia(item);
      if (!media || !IsMediaClass(media->GetClassCode())) continue;
      if (media->GetClassCode() == CLS_VIDEO_OBJECT && !media->m_bWindowed) continue;
      media->m_nState = PS_APPEARING;
      media->m_nStart = t0;
      if (!StartMediaItem(media, t0)) delete media;
      item = nullptr;
    }
    if (enter && enter->NeedSound && enter->Sound) StartActionSound(enter->Sound.get(), layer, t0);
    RECT area{};
    IntersectRect(&area, &entering->m_rcArea, &client);
    entering->m_rcArea = area;
    // Made after the media entries were emptied, and just when there is both time and a visible
    // area for a transition.
    if (duration && !IsRectEmpty(&area)) entering->m_hPicture = MakeEnteringPicture(entering);
  }
  if (totalTime) *totalTime = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
  return total ? 2 : 1;
}
