#include "app/VelmoraApp.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/LogoWND.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/LayoutLines.h"
#include "text/layout/TextFrame.h"
#include "app/SharedResources.h"
#include "media/MediaServices.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/System.h"
#include "platform/lexica/Resources.h"
#include "platform/mediagraph/MediaGraph.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/FileDialog.h"
#include "platform/mfc/MessageMap.h"
#include "platform/user/User.h"
#include "player/PlayView.h"
#include "player/transitions/TransitionTable.h"
#include "render/BitmapDC.h"
#include "render/BitmapFont.h"
#include "render/DisplaySetup.h"
#include "render/ScratchArena.h"
#include "runclip/RunClip.h"
#include "shapes/ShapeClasses.h"
#include "shapes/parts/PartFrame.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"
#include "title/Palette.h"
#include "title/PathRoutines.h"
#include "title/ResText.h"
#include "title/SystemInfo.h"
#include "title/TitleMessages.h"
#include "title/VelmoraDoc.h"

namespace {

VelmoraApp theApp;


constexpr const char* kErrorCaption = "Error!\n";

// Substitutes the arguments for the "%s" of a resource text in order; other
// text, "%" included, stays as it is, so a resource text is never used as a
// format.
std::string FormatResText(const char* format, std::initializer_list<const char*> args) {
  std::string out;
  auto arg = args.begin();
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
      out += *arg++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

void SetUpProgramFolders(HINSTANCE program) {
  std::string folder = GetDriveAndFolder(qz::ModuleFileName(program).c_str());
  std::size_t n = folder.size();
  // No trailing backslash unless the folder is a drive root.
  if (n > 1 && (folder[n - 1] == '\\' || folder[n - 1] == '/') && !(n == 3 && folder[1] == ':')) folder.pop_back();
  SetProgramFolder(folder.c_str());
}

HINSTANCE LoadResourceLibrary() {
  const char* name = nullptr;
  switch (GetPlatformId()) {
    case 0: {
      char lang[4] = {};
      GetLocaleInfoA(GetUserDefaultLCID(), LOCALE_SABBREVLANGNAME, lang, 4);
      name = strncasecmp(lang, "CH", 2) == 0 ? "lexica_zh.dll" : "lexica_en.dll";
      break;
    }
    case 1:
    case 2: name = "lexica_zh.dll"; break;
    default: return nullptr;
  }
  // The resource library is taken from the program folder only.
  return LoadLibraryA(ProgramPath(name));
}

std::string AbsoluteTitlePath(const std::string& path) {
  bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':'));
  if (absolute || path.empty()) return path;
  DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return path;
  std::string current(size, '\0');
  DWORD n = GetCurrentDirectoryA(size, current.data());
  if (n == 0 || n >= size) return path;
  current.resize(n);
  return JoinPath(current.c_str(), path.c_str());
}

}  // namespace

VelmoraApp& TheApp() { return theApp; }

struct VelmoraAppROWS {
  static constexpr MessageRow kRows[] = {
      OnCommand<57600, &VelmoraApp::OnFileNewCommand>(),
      OnCommand<57601, &VelmoraApp::OnFileOpenCommand>(),
      OnCommand<57664, &VelmoraApp::ShowAboutBox>(),
  };
};
const MessageTable VelmoraApp::kMessages{&CWinApp::kMessages, VelmoraAppROWS::kRows,
                                         std::size(VelmoraAppROWS::kRows)};

VelmoraApp::VelmoraApp() : CWinApp("qzplayer") {}

VelmoraApp::~VelmoraApp() = default;

int VelmoraApp::AddIdleWindow(HWND hwnd) {
  if (m_nIdleWindows >= kMaxIdleWindows) return 0;
  m_IdleWindows[m_nIdleWindows++] = hwnd;
  return 1;
}

int VelmoraApp::RemoveIdleWindow(HWND hwnd) {
  for (int i = 0; i < m_nIdleWindows; ++i) {
    if (m_IdleWindows[i] != hwnd) continue;
    for (int j = i + 1; j < m_nIdleWindows; ++j) m_IdleWindows[j - 1] = m_IdleWindows[j];
    m_IdleWindows[--m_nIdleWindows] = nullptr;
    return 1;
  }
  return 0;
}

BOOL VelmoraApp::OnIdle(LONG count) {
  LRESULT sum = 0;
  // A window may unregister itself while it answers: copy the list first.
  HWND windows[kMaxIdleWindows];
  int n = m_nIdleWindows;
  std::memcpy(windows, m_IdleWindows, sizeof windows);
  for (int i = 0; i < n; ++i) sum += SendMessageA(windows[i], WM_QZ_IDLE, 0, count);
  return static_cast<BOOL>(sum + CWinApp::OnIdle(count));
}

BOOL VelmoraApp::PumpMessage() { return CWinApp::PumpMessage(); }

void VelmoraApp::ShowAboutBox() {
  CAboutDlg about;
  about.DoModal();
}

void DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PumpMessagesUntil(DWORD start, DWORD ms) {
  // The time already spent since start counts: only what is left is waited.
  DWORD spent = GetTickCount() - start;
  if (spent >= ms) return;
  // A timer makes the wait end on the backend's clock (headless, waiting
  // moves the virtual clock to the next timer).
  UINT_PTR timer = SetTimer(nullptr, 0, ms - spent, nullptr);
  MSG msg;
  while (GetTickCount() - start < ms) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      WaitMessage();
    }
  }
  if (timer) KillTimer(nullptr, timer);
}

BOOL VelmoraApp::InitInstance() {
  // Title classes of the drawing objects join the object factory before any
  // title is read.
  RegisterShapeClasses();
  RegisterPartClasses();
  RegisterTextClasses();
  SetUpProgramFolders(m_hInstance);
  Enable3dControls();
  ReadPlatformVersion();

  HINSTANCE library = LoadResourceLibrary();
  if (!library) {
    ShowFixedMessage("Can not load UI resource.", kErrorCaption, MB_OK);
    return FALSE;
  }
  m_hResource = library;
  AfxSetResourceHandle(library);
  m_hProgram = m_hInstance;

  HDC screen = GetDC(nullptr);
  int bits = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  if (bits < 8) {
    ShowFixedMessage(LoadResText(8884), LoadResText(8576), MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  AfxEnableControlContainer();

  SetupSTRUCT setup;
  bool usingSetup = false;
  std::string path = m_lpCmdLine ? m_lpCmdLine : "";
  if (path.empty()) {
    g_pSetup = &setup;
    usingSetup = true;
    ReadSetupTable(ProgramPath("qzinit.tbl"), &OnSetupSection, nullptr);
    g_pSetup = nullptr;
    if (setup.SetupTitleFile) path = std::string(JoinPath(GetProgramFolder(), setup.SetupTitleFile)) + ".qzr";
  }
  if (path.empty()) {
    std::string filter = FormatResText(LoadResText(4104), {".qzl", ".qzr", ".qzl", ".qzr"});
    CFileDialog dialog(TRUE, ".qzl", nullptr, 0x1004, filter.c_str());
    // A cancelled dialog ends the program quietly.
    if (dialog.DoModal() != IDOK) return TRUE;
    path = static_cast<LPCSTR>(dialog.GetPathName());
  }

  // A relative title path names a file of the folder the program was
  // started in, not of the program folder that becomes current below.
  path = AbsoluteTitlePath(path);
  SetCurrentDirectoryA(GetProgramFolder());
  LoadPictureExtensionLists();

  // Screen bitmaps of 8 bits take the title palette's halftone colours.
  SetHalftoneTableSource(&CopyHalftoneColorTable);
  int display = InitGdiResources();
  m_bColor = display & 1;
  if (display == 0) {
    if (const char* text = TheScratchArena().lastErrorMessage) ShowFixedMessage(text, "ORVEX V1.00", MB_OK);
    return FALSE;
  }

  m_nMovieInstalled = IsAMovieInstalled();
  if (AMRegMyFilter(ProgramPath("filmsieve.dll")) >= 0) {
    m_bFilterRegistered = 1;
    CoInitialize(nullptr);
  }
  SetMediaStartupFlags(m_nMovieInstalled, m_bFilterRegistered);
  ResetImportOptions(0);

  VelmoraDoc* doc = nullptr;
  if (setup.NeedSetupImage) {
    doc = ShowSplashAndLoad(setup, path.c_str());
    if (m_bClosedAtStart) return TRUE;
  }
  if (!doc) {
    doc = LoadStartTitle(path.c_str());
    if (!doc) return FALSE;
    PumpMessagesUntil(GetTickCount(), 500);
  }
  if (usingSetup && setup.SourceInstallPath) doc->m_strAltMediaRoot = setup.SourceInstallPath;

  m_pStartDoc = doc;
  PlayerHOST& host = ThePlayerHost();
  host.addIdleWindow = [](HWND hwnd) { return TheApp().AddIdleWindow(hwnd); };
  host.removeIdleWindow = [](HWND hwnd) { return TheApp().RemoveIdleWindow(hwnd); };
  host.runIdle = [] { TheApp().OnIdle(0); };
  host.playerClosed = &NotifyPlayerClosed;
  std::copy(std::begin(TheSharedGDI().ditherBrushes), std::end(TheSharedGDI().ditherBrushes), host.fadeBrushes);
  CWnd* view = CreatePlayView(doc);
  if (view) {
    // The play view owns the document from here on.
    m_pStartDoc = nullptr;
  } else {
    std::fprintf(stderr, "qzplayer: opened %s (%d top-level pages); the play window could not be made\n",
                 path.c_str(), doc->GetTopPageCount());
    return FALSE;
  }
  m_pMainWnd = view;
  // Keys typed on the start-up picture go to the title's window first.
  GiveHeldKeys(view->m_hWnd);
  return TRUE;
}

int VelmoraApp::ExitInstance() {
  // The fade brushes the player borrowed go with the shared resources.
  ThePlayerHost() = PlayerHOST{};
  DeleteSharedGdiResources();
  delete g_pTextDefaults;
  g_pTextDefaults = g_pTextDefaults2 = nullptr;
  FreeSystemFonts();
  FreeFontTable();
  FreeLayoutLineStore();
  FreePictureExtensionLists();
  delete m_pStartDoc;
  m_pStartDoc = nullptr;
  if (m_hResource) {
    AfxSetResourceHandle(nullptr);
    FreeLibrary(m_hResource);
    m_hResource = nullptr;
  }
  FreeTransitionOrders();
  if (m_bFilterRegistered) {
    AMUnregMyFilter(nullptr);
    CoUninitialize();
    m_bFilterRegistered = 0;
  }
  return CWinApp::ExitInstance();
}

VelmoraDoc* LoadStartTitle(const char* path) {
  const char* moduleName = LoadResText(5408);
  if (!LoadCodePageModule(ProgramPath(moduleName))) {
    std::string text = FormatResText("Can not load %s!", {moduleName});
    ShowFixedMessage(text.c_str(), kErrorCaption, MB_OK);
    return nullptr;
  }
  InitFontTable();
  SetTextUiSettings(TheDisplay().uiFontHeight, TheDisplay().labelFontHeight, GetUIFontSizeClass(),
                    IsWindows95() != 0);
  if (!g_pTextDefaults) g_pTextDefaults = new TarvinDocINFO;
  g_pTextDefaults2 = g_pTextDefaults;
  InitLayoutLineStore();
  DeleteSharedGdiResources();
  CreateSharedGdiResources();
  BuildGlobalHalftonePalette();
  InitTransitionOrders();

  auto* doc = new VelmoraDoc;
  // An index file names its pair: the content file of the same name is
  // opened with it (a missing one is reported as such), never the index
  // taken for a runtime file.
  std::string ext = GetFileExt(path);
  std::string content = path;
  if (strcasecmp(ext.c_str(), ".idx") == 0) {
    content = ChangeFileExt(path, ".qzl");
    ext = ".qzl";
  }
  int ok = strcasecmp(ext.c_str(), ".qzl") == 0 ? doc->OpenTitle(content.c_str(), 0, nullptr)
                                                 : doc->OpenRuntimeTitle(content.c_str());
  if (!ok) {
    delete doc;
    return nullptr;
  }
  return doc;
}

VelmoraDoc* ShowSplashAndLoad(SetupSTRUCT& setup, const char* path) {
  if (!setup.SetupImageFile || !setup.SetupSoundFile) return nullptr;
  auto* logo = new LogoWND;
  std::string picture = JoinPath(GetProgramFolder(), setup.SetupImageFile);
  std::string sound = JoinPath(GetProgramFolder(), setup.SetupSoundFile);
  VelmoraDoc* doc = nullptr;
  if (logo->Create(picture.c_str(), sound.c_str())) {
    logo->ShowWindow(SW_SHOW);
    DispatchWaitingMessages();
    DWORD start = GetTickCount();
    doc = LoadStartTitle(path);
    // A negative pause waits nothing.
    int pause = setup.SetupPauseTime > 0 ? setup.SetupPauseTime : 0;
    if (!logo->m_bCloseAsked) PumpMessagesUntil(start, static_cast<DWORD>(pause) * 100u);
    // A close given while a load longer than the pause went on is heard.
    if (!logo->m_bCloseAsked) DispatchWaitingMessages();
    logo->DestroyWindow();
    if (logo->m_bCloseAsked) {
      delete doc;
      doc = nullptr;
      TheApp().m_bClosedAtStart = true;
    }
  }
  delete logo;
  return doc;
}

void NotifyPlayerClosed(VelmoraDoc*, int) {}
HBITMAP GetClassBitmap(int, int) { return nullptr; }
const char* GetClassCodeName(int) { return nullptr; }
int QueryConstantTwo() { return 2; }
