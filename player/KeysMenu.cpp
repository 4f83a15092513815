// Keys, the cursor over the client area and the title menu bar. Key
// messages reach the view without character translation; the title's
// key responses answer them with the Alt, Ctrl and Shift state added.
#include <string>

#include "platform/lexica/Resources.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "platform/user/User.h"
#include "player/KeysMenu.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

// KeyNameOf scans these rows in order until a negative code, so the {-1, nullptr} row must stay
// last and new keys go above it. Code 0 has a blank as its name, so a hot key of modifier bits
// alone, such as 0x40000000, reads "Ctrl+ ".
const KeyNAME kKeyNames[] = {
    {0x00, " "},   {0x41, "A"},        {0x42, "B"},     {0x43, "C"},     {0x44, "D"},         {0x45, "E"},
    {0x46, "F"},   {0x47, "G"},        {0x48, "H"},     {0x49, "I"},     {0x4A, "J"},         {0x4B, "K"},
    {0x4C, "L"},   {0x4D, "M"},        {0x4E, "N"},     {0x4F, "O"},     {0x50, "P"},         {0x51, "Q"},
    {0x52, "R"},   {0x53, "S"},        {0x54, "T"},     {0x55, "U"},     {0x56, "V"},         {0x57, "W"},
    {0x58, "X"},   {0x59, "Y"},        {0x5A, "Z"},     {0x30, "0"},     {0x31, "1"},         {0x32, "2"},
    {0x33, "3"},   {0x34, "4"},        {0x35, "5"},     {0x36, "6"},     {0x37, "7"},         {0x38, "8"},
    {0x39, "9"},   {0x70, "F1"},       {0x71, "F2"},    {0x72, "F3"},    {0x73, "F4"},        {0x74, "F5"},
    {0x75, "F6"},  {0x76, "F7"},       {0x77, "F8"},    {0x78, "F9"},    {0x79, "F10"},       {0x7A, "F11"},
    {0x7B, "F12"}, {0x0D, "Enter"},    {0x1B, "ESC"},   {0x20, "SpaceBar"}, {0x08, "BackSpace"}, {0x21, "PgUp"},
    {0x22, "PgDn"}, {0x23, "End"},     {0x24, "Home"},  {0x25, "Left"},  {0x27, "Right"},     {0x26, "Up"},
    {0x28, "Down"}, {0x2D, "Ins"},     {0x2E, "Del"},   {-1, nullptr},
};

const char* KeyNameOf(int code) {
  for (const KeyNAME* row = kKeyNames; row->code >= 0; ++row)
    if (row->code == code) return row->name;
  return nullptr;
}

// Joins the item's text, a tab and the hot key; Windows menus set what follows the tab in a column
// of its own. The tab is added even without a hot key. An item "Save" with HotKey 0x40000053 gives
// "Save", tab, "Ctrl+S".
std::string PlayFRAME::FormatHotKey(const MenuITEM* item) {
  std::string text = item ? static_cast<const char*>(item->String) : "";
  text += '\t';
  if (!item || !item->HotKey) return text;
  const DWORD key = static_cast<DWORD>(item->HotKey);
  if (key & kHotKeyAlt) text += "Alt+";
  if (key & kHotKeyCtrl) text += "Ctrl+";
  if (key & kHotKeyShift) text += "Shift+";
  // The low 16 bits hold the key code, below the modifier bits. A code that the table lacks adds
  // nothing, so only the modifier names remain.
  if (const char* name = KeyNameOf(static_cast<int>(key & 0xFFFF))) text += name;
  return text;
}

// Turns the flat item list into nested menus by each item's Level, 0 to 2. Returns null without a
// document, script or items. The popups hang on the bar, so destroying the bar destroys them too.
HMENU PlayFRAME::BuildTitleMenu() {
  ScriptARRAY* items = m_pDoc && m_pDoc->m_pTitleScript ? m_pDoc->m_pTitleScript->Menus.get() : nullptr;
  if (!items || items->GetSize() == 0) return nullptr;
  HMENU bar = CreateMenu();
  HMENU menu = nullptr, submenu = nullptr;
  // A negative ID marks a separator. Other IDs are overwritten with the item's index plus 100, so
  // the item at index 3 becomes command 103, and building the menu again yields the same numbers.
  auto command = [&](HMENU into, MenuITEM* item, int i) {
    if (item->ID >= 0) {
      item->ID = i + kMenuCommandBase;
      AppendMenuA(into, MF_STRING, static_cast<UINT_PTR>(item->ID), FormatHotKey(item).c_str());
    } else {
      AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
    }
  };
  for (int i = 0; i < items->GetSize(); ++i) {
    auto* item = dynamic_cast<MenuITEM*>(items->GetObjectAt(i));
    // An object that is no menu item is passed over but still counts in the index, so command ids
    // follow positions in the list.
    if (!item) continue;
    if (item->Level == 0) {
      // The last submenu stays current: a level-2 item further on still
      // goes into it, wherever it now stands.
      menu = CreatePopupMenu();
      AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), item->String);
    } else if (item->Level == 1) {
      // Only the following item tells whether a level-1 item opens a submenu or is a command.
      // Levels 0, 1, 2, 2, 1 give a popup holding a submenu of two commands, then one plain
      // command.
      auto* next = i + 1 < items->GetSize() ? dynamic_cast<MenuITEM*>(items->GetObjectAt(i + 1)) : nullptr;
      if (next && next->Level == 2 && menu) {
        submenu = CreatePopupMenu();
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), item->String);
      } else if (menu) {
        command(menu, item, i);
      }
    } else if (item->Level == 2 && submenu) {
      command(submenu, item, i);
    }
  }
  return bar;
}

// StepEnteredPage runs before the events check, so it happens even while events are disabled. The
// key is recorded and looked up only after that check.
void PlayFRAME::OnKeyDown(UINT key, UINT, UINT) {
  StepEnteredPage();
  if (!m_bEventsEnabled) return;
  m_nLastKey = static_cast<int>(key);
  FeedbackSCRIPT* response = nullptr;
  PlayPAGE* layer = nullptr;
  LookupEvent(0x100, static_cast<int>(key), nullptr, &response, nullptr, &layer);
  if (response) RunResponse(response, layer, nullptr);
}

void PlayFRAME::OnKeyUp(UINT key, UINT, UINT) {
  StepEnteredPage();
  if (!m_bEventsEnabled) return;
  FeedbackSCRIPT* response = nullptr;
  PlayPAGE* layer = nullptr;
  LookupEvent(0x101, static_cast<int>(key), nullptr, &response, nullptr, &layer);
  if (response) RunResponse(response, layer, nullptr);
}

void PlayFRAME::OnSysKeyUp(UINT key, UINT repeat, UINT flags) { OnKeyUp(key, repeat, flags); }

// Only this window's own client area gets the title's cursor; borders and child windows keep the
// default handling. TRUE tells Windows that the cursor is set.
BOOL PlayFRAME::OnSetCursor(CWnd* window, UINT hitTest, UINT) {
  if (!window || window->m_hWnd != m_hWnd || hitTest != HTCLIENT) return static_cast<BOOL>(Default());
  ShowCursorOfId();
  return TRUE;
}

// An id of -1 means the arrow, which also stands in when the resource cannot be loaded.
void PlayFRAME::ShowCursorOfId() {
  HCURSOR cursor = m_nCursorId == -1 ? UserStockCursor(IDC_ARROW)
                                     : LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nCursorId));
  ::SetCursor(cursor ? cursor : UserStockCursor(IDC_ARROW));
}

// The low word is the command id that BuildTitleMenu stored in the item, so the lookup can match
// on it.
BOOL PlayFRAME::OnCommand(WPARAM wParam, LPARAM) {
  FeedbackSCRIPT* response = nullptr;
  PlayPAGE* layer = nullptr;
  LookupEvent(0x111, static_cast<int>(LOWORD(wParam)), nullptr, &response, nullptr, &layer);
  if (response) RunResponse(response, layer, nullptr);
  return TRUE;
}
