// The link operations of the play view: page switches, pop-ups, navigation
// among sibling and sub-pages, returns through the history, and the kinds
// that leave the title (other titles, programs, web pages).
#include "player/Links.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/MessageCodes.h"
#include "platform/user/User.h"
#include "player/PageEntry.h"
#include "player/PageLayers.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/PathRoutines.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

bool IsNavigationPage(const PageNODE* page) { return page && (page->m_nFlags & LF_NAVIGATION); }

// A leading backslash marks a path searched from the whole title or layer tree. Other names are
// looked up near the given layer: among siblings, sub-pages or sub-layers, depending on the
// operation.
bool IsFullPath(const CString& name) { return !name.IsEmpty() && name[0] == '\\'; }

// The cast is unchecked, so only nodes of page lists may be passed.
PageNODE* PageOf(ListNODE* node) { return static_cast<PageNODE*>(node); }

// The first page with the navigation flag from `from` on, walking forward or
// backward; null when none.
PageNODE* NavigationFrom(ListNODE* from, bool forward) {
  // The starting node itself is tested too, so callers pass the neighbour of the current page to
  // move off it.
  for (ListNODE* n = from; n; n = forward ? n->m_pNext : n->m_pPrev)
    if (IsNavigationPage(PageOf(n))) return PageOf(n);
  return nullptr;
}

// The sub-layer of the layer that shows a navigation sub-page of the layer's
// own page, searched from the last to the first.
PlayPAGE* ShownSubPageLayer(PlayPAGE* layer) {
  if (!layer || !layer->m_pSubLayers) return nullptr;
  for (PlayPAGE* sub = layer->m_pSubLayers->GetTailNode(); sub; sub = static_cast<PlayPAGE*>(sub->m_pPrev)) {
    PageNODE* page = sub->m_pPage;
    // The parent test is needed because a pop-up named by full path can place a page from
    // elsewhere in the title among these sub-layers.
    if (page && page->m_pParent == layer->m_pPage && IsNavigationPage(page)) return sub;
  }
  return nullptr;
}

ListNODE* FirstSubPage(PageNODE* page) { return page ? page->GetFirstSubPage() : nullptr; }
ListNODE* LastSubPage(PageNODE* page) { return page ? page->GetLastSubPage() : nullptr; }

PageNODE* SubPageNamed(PageNODE* page, const CString& name) { return page ? page->FindSubPage(name) : nullptr; }

}  // namespace

void PlayFRAME::RunLink(PlayPAGE* layer, LinkSCRIPT* link) {
  if (!link) return;
  // The link may belong to an object of the page it leaves: its settings are
  // copied before a switch frees that object.
  const int type = link->Type;
  const CString page = link->PageName;
  const int state = link->GotoState;
  const CString title = link->TitleName;
  const int newWindow = link->NewWindow;
  const CString program = link->ProgramName;
  const int wait = link->bWaitForEnd;
  const CString address = link->WWWAddress;
  // The names are passed as pointers into the local copies, so they stay valid for the whole call
  // even if the link is freed. Nothing after the call may touch the link or the layer. An unknown
  // type does nothing.
  switch (type) {
    case LK_NEXT_PAGE: GotoNextPage(layer, state); break;
    case LK_PREV_PAGE: GotoPrevPage(layer, state); break;
    case LK_NAMED_PAGE: GotoNamedPage(layer, page, state); break;
    case LK_POPUP_PAGE: PopupNamedPage(layer, page, state); break;
    case LK_ERASE_PAGE: EraseNamedPage(layer, page); break;
    case LK_RETURN: ReturnFromPage(layer); break;
    case LK_NEXT_SUBPAGE: NextSubPage(layer, state); break;
    case LK_PREV_SUBPAGE: PrevSubPage(layer, state); break;
    case LK_SELECT_SUBPAGE: SelectSubPage(layer, page, state); break;
    case LK_EXIT: ExitPlaying(); break;
    case LK_OTHER_TITLE: PlayOtherTitle(title, newWindow, page, state); break;
    case LK_PROGRAM: ExecuteProgram(program, wait); break;
    case LK_WEB_PAGE: InternetWWW(address); break;
    default: break;
  }
}

// Enters the target first and closes the old layer afterwards, with one time value for both, then
// hands both results to FinishPageSwitch.
LRESULT PlayFRAME::SwitchToPage(PlayPAGE* layer, PageNODE* target, int state) {
  // Read before the entry, because EnterPage may replace the layer and the pointer could then no
  // longer be followed.
  PageNODE* current = layer ? layer->m_pPage : nullptr;
  const DWORD now = GetPlayTime();
  int total = 0;
  int entered = EnterPage(target, state, kEnterReplace, layer, &total, now, nullptr, nullptr);
  int left = 0;
  // Entering the page a layer shows already replaced that layer.
  // A page that could not be entered leaves the current one shown.
  if (entered && target != current && IsLayerInTree(m_pLayers, layer)) left = ClosePageLayer(layer, now);
  return FinishPageSwitch(entered, left, nullptr);
}

// The given layer stays open beneath the pop-up, so there is no closing result to report and 0 is
// passed for it.
void PlayFRAME::PopupPage(PlayPAGE* layer, PageNODE* target, int state) {
  int total = 0;
  int entered = EnterPage(target, state, kEnterPopup, layer, &total, GetPlayTime(), nullptr, nullptr);
  FinishPageSwitch(entered, 0, nullptr);
}

// Moves to the next sibling with the navigation flag, wrapping round at the end. With siblings A,
// B, C and B unflagged, A leads to C and C leads to A. A page that is the only flagged one wraps
// to itself and is entered again.
void PlayFRAME::GotoNextPage(PlayPAGE* layer, int state) {
  if (!layer || !m_pDoc || !IsNavigationPage(layer->m_pPage)) return;
  VirLIST* siblings = m_pDoc->GetOwnerList(layer->m_pPage);
  if (!siblings) return;
  PageNODE* target = NavigationFrom(layer->m_pPage->m_pNext, true);
  if (!target) target = NavigationFrom(siblings->GetHead(), true);
  if (target) SwitchToPage(layer, target, state);
}

void PlayFRAME::GotoPrevPage(PlayPAGE* layer, int state) {
  if (!layer || !m_pDoc || !layer->m_pPage) return;
  VirLIST* siblings = m_pDoc->GetOwnerList(layer->m_pPage);
  if (!siblings) return;
  PageNODE* target = NavigationFrom(layer->m_pPage->m_pPrev, false);
  // Past the first flagged page the search goes on from the tail, so the walk backwards wraps as
  // well.
  if (!target) target = NavigationFrom(siblings->GetTail(), false);
  if (target) SwitchToPage(layer, target, state);
}

// A full path takes down the shown layers and builds the target's chain of pages anew. A plain
// name only switches the given layer to one of its page's siblings.
void PlayFRAME::GotoNamedPage(PlayPAGE* layer, const char* name, int state) {
  if (!m_pDoc) return;
  CString text = name ? name : "";
  if (IsFullPath(text)) {
    PageNODE* target = m_pDoc->FindPageByPath(nullptr, text);
    if (!target) return;
    const DWORD now = GetPlayTime();
    // A snapshot left from an earlier switch is freed before its handle is overwritten. The new
    // one has to be taken here, while the old layers still stand.
    if (m_hFrozenScreen) DeleteObject(m_hFrozenScreen);
    m_hFrozenScreen = SnapshotScreen();
    // The ancestors, outermost first.
    std::vector<PageNODE*> ancestors;
    // The walk up collects the innermost page first, hence the reversal: for \A\B\C it gathers B,
    // A and then enters A, B and finally C. Parents that are not pages are skipped.
    for (LayoutOBJECT* p = target->m_pParent; p; p = p->m_pParent)
      if (p->IsPage()) ancestors.push_back(static_cast<PageNODE*>(p));
    std::reverse(ancestors.begin(), ancestors.end());
    // The layer tree must be recorded before anything closes, and it must be done here because the
    // quiet entries below add no history. Filing it under the target lets ReturnFromPage find it
    // from that page.
    AddHistoryEntry(MakePageState(this, PageSTATE::LAYER_TREE, nullptr), target);
    RECT area{};
    // A pending entry is completed before its layers are closed, and the leaving is completed
    // before the new chain is built, so neither runs on into the new layers.
    if (m_pEntering) FinishEnteringPage(0, 1, nullptr);
    if (PlayPAGE* first = m_pLayers->GetHeadNode()) ClosePageLayer(first, now);
    if (m_pLeaving) FinishLeavingPage(0, &area);
    PlayPAGE* parent = nullptr;
    // Each ancestor is entered in state 0 and finished at once, so that its layer exists as the
    // parent of the next one.
    for (PageNODE* ancestor : ancestors) {
      PlayPAGE* made = nullptr;
      EnterPage(ancestor, 0, kEnterInsideQuiet, parent, nullptr, now, &made, &area);
      FinishEnteringPage(0, 0, &area);
      parent = made;
    }
    int total = 0;
    EnterPage(target, state, kEnterInsideQuiet, parent, &total, now, nullptr, &area);
    // With a nonzero total the entry is not finished here; the area so far is repainted and
    // cleared, so the last repaint does not cover it again. With zero, a pending entry is finished
    // on the spot.
    if (total) {
      RepaintRect(area);
      area = RECT{};
    } else if (m_pEntering) {
      FinishEnteringPage(1, 0, &area);
    }
    if (m_hFrozenScreen) {
      DeleteObject(m_hFrozenScreen);
      m_hFrozenScreen = nullptr;
    }
    RepaintRect(area);
    return;
  }
  if (!layer || !layer->m_pPage) return;
  PageNODE* current = layer->m_pPage;
  PageNODE* target = nullptr;
  // The search starts at the current page and runs forward, then backward from its predecessor. Of
  // two siblings with the same name, a later one therefore wins over an earlier one, and the
  // page's own name enters it again. The navigation flag plays no part.
  for (ListNODE* n = current; n && !target; n = n->m_pNext)
    if (PageOf(n)->m_strName == text) target = PageOf(n);
  for (ListNODE* n = current->m_pPrev; n && !target; n = n->m_pPrev)
    if (PageOf(n)->m_strName == text) target = PageOf(n);
  if (target) SwitchToPage(layer, target, state);
}

// A plain name means a sub-page of the layer's page, so it needs a layer; a full path is found
// without one.
void PlayFRAME::PopupNamedPage(PlayPAGE* layer, const char* name, int state) {
  if (!m_pDoc) return;
  CString text = name ? name : "";
  PageNODE* target = IsFullPath(text) ? m_pDoc->FindPageByPath(nullptr, text)
                                      : (layer ? SubPageNamed(layer->m_pPage, text) : nullptr);
  if (target) PopupPage(layer, target, state);
}

// Searches the layers on show, not the title's pages, so naming a page that is not shown does
// nothing.
void PlayFRAME::EraseNamedPage(PlayPAGE* layer, const char* name) {
  CString text = name ? name : "";
  PlayPAGE* found = IsFullPath(text) ? FindLayerByPath(m_pLayers, text)
                                     : (layer ? FindChildLayer(layer->m_pSubLayers, text) : nullptr);
  if (!found) return;
  int left = ClosePageLayer(found, GetPlayTime());
  FinishPageSwitch(0, left, nullptr);
}

// Takes the newest history entry filed under the layer's page and restores the state saved in it.
// Newer entries for other pages stay in the history.
void PlayFRAME::ReturnFromPage(PlayPAGE* layer) {
  if (!layer || !m_pHistory) return;
  HistoryNODE* entry = m_pHistory->GetTailNode();
  while (entry && entry->m_pPage != layer->m_pPage) entry = static_cast<HistoryNODE*>(entry->m_pPrev);
  if (!entry) return;
  // The entry leaves the history before anything is entered.
  m_pHistory->Detach(entry);
  // This refers into the entry, so the entry must live until the restoring is done.
  const PageSTATE& state = entry->m_State;
  const DWORD now = GetPlayTime();
  switch (state.m_nKind) {
    // The saved page is entered quietly, so that returning does not itself become a step to return
    // from. The old layer is closed under the same conditions as in SwitchToPage.
    case PageSTATE::ONE_LAYER:
      if (state.m_pPage) {
        PageNODE* current = layer->m_pPage;
        int total = 0;
        int entered = EnterPage(state.m_pPage, state.m_nPageState, kEnterReplaceQuiet, layer, &total, now, nullptr,
                                nullptr);
        int left = 0;
        if (entered && state.m_pPage != current && IsLayerInTree(m_pLayers, layer))
          left = ClosePageLayer(layer, now);
        FinishPageSwitch(entered, left, nullptr);
      }
      break;
    // This kind restores no page; closing the layer is the whole return.
    case PageSTATE::KIND_ONLY: {
      int left = ClosePageLayer(layer, now);
      FinishPageSwitch(0, left, nullptr);
      break;
    }
    case PageSTATE::LAYER_TREE: {
      RECT area{};
      // The standing layers must be closed and the leaving finished before the saved tree is
      // rebuilt. All steps share one area, which is repainted once at the end.
      if (PlayPAGE* first = m_pLayers->GetHeadNode()) ClosePageLayer(first, now);
      if (m_pLeaving) FinishLeavingPage(0, &area);
      RestoreLayers(state, nullptr, now, &area);
      RepaintRect(area);
      break;
    }
    default: break;
  }
  // Detached above, the entry no longer belongs to the list and is freed here.
  delete entry;
}

// Rebuilds the saved tree from the outside in: a page is entered and finished first, and its new
// layer becomes the parent of its children. A state without a page ends its branch, children
// included.
void PlayFRAME::RestoreLayers(const PageSTATE& state, PlayPAGE* parent, DWORD now, RECT* area) {
  if (!state.m_pPage) return;
  PlayPAGE* made = nullptr;
  EnterPage(state.m_pPage, state.m_nPageState, kEnterInsideQuiet, parent, nullptr, now, &made, area);
  FinishEnteringPage(0, 0, area);
  for (const PageSTATE& child : state.m_aChildren) RestoreLayers(child, made, now, area);
}

// Starts at the neighbour of the shown sub-page and wraps at the ends. With flagged sub-pages S1,
// S2, S3, forward from S3 gives S1; with none shown, forward gives S1 and backward S3.
PageNODE* PlayFRAME::SubPageTarget(PlayPAGE* layer, PlayPAGE* shown, bool forward) {
  if (!layer) return nullptr;
  PageNODE* target = nullptr;
  if (shown) target = NavigationFrom(forward ? shown->m_pPage->m_pNext : shown->m_pPage->m_pPrev, forward);
  if (!target)
    target = NavigationFrom(forward ? FirstSubPage(layer->m_pPage) : LastSubPage(layer->m_pPage), forward);
  return target;
}

void PlayFRAME::StepSubPage(PlayPAGE* layer, int state, bool forward) {
  PlayPAGE* shown = ShownSubPageLayer(layer);
  PageNODE* target = SubPageTarget(layer, shown, forward);
  // A single flagged sub-page wraps to itself; it is then left alone and not entered again.
  if (!target || (shown && shown->m_pPage == target)) return;
  // A sub-page already on show is replaced in its own layer, while the first one opens as a new
  // sub-layer of the given layer.
  if (shown) {
    SwitchToPage(shown, target, state);
  } else {
    PopupPage(layer, target, state);
  }
}

void PlayFRAME::NextSubPage(PlayPAGE* layer, int state) { StepSubPage(layer, state, true); }

void PlayFRAME::PrevSubPage(PlayPAGE* layer, int state) { StepSubPage(layer, state, false); }

// Returns 1 once the target page is found, even if entering it fails, and 0 otherwise. Choosing
// the sub-page already shown enters it again.
int PlayFRAME::SelectSubPage(PlayPAGE* layer, const char* name, int state) {
  if (!layer || !m_pDoc) return 0;
  CString text = name ? name : "";
  PlayPAGE* shown = ShownSubPageLayer(layer);
  PageNODE* target = IsFullPath(text) ? m_pDoc->FindPageByPath(nullptr, text) : SubPageNamed(layer->m_pPage, text);
  if (!target) return 0;
  if (!shown) {
    PopupPage(layer, target, state);
    return 1;
  }
  // Kept before the entry for the same reason as in SwitchToPage: the shown layer may be gone
  // afterwards.
  PageNODE* showing = shown->m_pPage;
  const DWORD now = GetPlayTime();
  int total = 0;
  int entered = EnterPage(target, state, kEnterReplace, shown, &total, now, nullptr, nullptr);
  int left = 0;
  if (entered && target != showing && IsLayerInTree(m_pLayers, shown)) left = ClosePageLayer(shown, now);
  FinishPageSwitch(entered, left, nullptr);
  return 1;
}

void PlayFRAME::ExitPlaying() {
  // Posting lets the running response return first; the close is handled later, from the message
  // loop.
  if (m_hWnd) PostMessage(WM_CLOSE);
}

// Tries the text as a command line, then below the title's MainDir, then as a document with an
// associated program. With MainDir C:\T, "tool.exe" is tried as C:\T\tool.exe second. The first
// program that starts ends the attempts.
void PlayFRAME::ExecuteProgram(const char* program, int wait) {
  // Only the first 256 characters of the program text count.
  std::string text = program ? std::string(program).substr(0, kProgramTextChars) : "";
  // The trimming works on the raw buffer and cannot change the string's own length. The resize
  // cuts it at the new terminator; otherwise leftover characters would count in the empty test and
  // the joined path.
  TrimBlanks(text.data(), 1, 0, 0);
  text.resize(std::strlen(text.c_str()));
  if (text.empty()) return;
  if (RunExternalProgram(this, text, SW_SHOWNORMAL, wait)) return;
  if (m_pDoc && m_pDoc->m_pTitleScript) {
    std::string inFolder = std::string(m_pDoc->m_pTitleScript->MainDir) + "\\" + text;
    if (RunExternalProgram(this, inFolder, SW_SHOWNORMAL, wait)) return;
  }
  OpenWithAssociation(this, text, wait);
}

// A null address becomes an empty one, which OpenInBrowser refuses.
void PlayFRAME::InternetWWW(const char* address) { OpenInBrowser(address ? address : ""); }
