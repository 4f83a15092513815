// The start-up picture window shows its picture, decoded through the
// picture cache, at the picture's own size; input that comes while it shows
// is for the title's window.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/LogoWND.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "platform/backend/PngFile.h"
#include "platform/user/User.h"
#include "shapes/ShapeClasses.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/SettingsScripts.h"
#include "tests/media/import/PictureFixtures.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/FrameFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XKeyboard.h"
#include "tests/support/XvfbServer.h"

namespace {

TEST(StartupPictureTEST, ThePictureFillsTheWindow) {
  SetBackend(std::make_unique<HeadlessBackend>());
  const std::string folder = qztest::MakeTempFolder("logo");
  ASSERT_TRUE(qztest::Convert({"-size", "30x20", "xc:red", "-size", "30x20", "xc:blue", "+append", "-type",
                               "TrueColor", folder + "/logo.bmp"}));
  {
    LogoWND logo;
    ASSERT_EQ(logo.Create((folder + "\\logo.bmp").c_str(), ""), 1);
    ASSERT_NE(logo.m_pPicture, nullptr);
    EXPECT_EQ(logo.m_pPicture->m_nKind, kBmpKind);
    EXPECT_EQ(logo.m_pPicture->m_nWidth, 60);
    EXPECT_EQ(logo.m_pPicture->m_nHeight, 20);
    ::UpdateWindow(logo.m_hWnd);
    const GdiSurface* s = UserWindowSurface(logo.m_hWnd);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Row(10)[10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s->Row(10)[50] & 0xFFFFFF, 0x0000FFu);
    logo.DestroyWindow();
  }
  UserResetState();
  std::filesystem::remove_all(folder);
  ResetBackend();
}

// A program folder of its own: the program itself (linked, so that it finds
// its folder there) and links to what the build puts beside it.
void MakeProgramFolder(const std::filesystem::path& folder) {
  const std::filesystem::path bin = std::filesystem::path(QZ_BINARY_DIR) / "bin";
  for (const auto& entry : std::filesystem::directory_iterator(bin)) {
    const std::string name = entry.path().filename().string();
    if (name == "qzinit.tbl") continue;
    if (name == "qzplayer")
      std::filesystem::create_hard_link(entry.path(), folder / name);
    else
      std::filesystem::create_symlink(entry.path(), folder / name);
  }
}

// A start-up table saved as Unicode (UTF-8 or UTF-16) that names its files
// by host names the title encoding cannot hold (the title Übung, the
// picture and sound 한국 and 미술, the second media folder Medien-ä): the
// start-up picture shows, then the title, whose picture comes from the
// second media folder. (Such names became "?bung" and no title opened.)
TEST(StartupPictureTEST, AUnicodeTableNamesFilesByTheirHostNames) {
  RegisterShapeClasses();
  const std::filesystem::path folder = qztest::MakeTempFolder("logohostnames");
  ASSERT_FALSE(folder.empty());
  MakeProgramFolder(folder);
  namespace fs = std::filesystem;
  ASSERT_TRUE(qztest::Convert({"-size", "60x40", "xc:blue", "-type", "TrueColor",
                               (folder / fs::u8path("\xed\x95\x9c\xea\xb5\xad.bmp")).string()}));
  ASSERT_TRUE(mediafix::WriteWave((folder / fs::u8path("\xeb\xaf\xb8\xec\x88\xa0.wav")).string(), 8000, 8000));
  const fs::path second = folder / fs::u8path("Medien-\xc3\xa4");
  fs::create_directories(second / "image");
  ASSERT_TRUE(qztest::Convert({"-size", "40x30", "xc:lime", "-type", "TrueColor", (second / "image" / "pic.bmp").string()}));
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  doc.m_pTitleScript->ImageDir = "image";
  auto* picture = new ShapeIMAGE(50, 40, 90, 70);
  picture->FileName = "pic.bmp";
  qztest::AddObject(qztest::AddTopPage(doc, "Page"), "picture", CLS_SHAPEIMAGE, picture);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / fs::u8path("\xc3\x9c" "bung.qzr")).string()));
  // The second media folder as a Windows path: drive C: is the root.
  const std::string table = "[COMMON]\r\nSetupTitleFile = \xc3\x9c" "bung\r\nNeedSetupImage=TRUE\r\n"
                            "SetupImageFile=\xed\x95\x9c\xea\xb5\xad.bmp\r\nSetupSoundFile=\xeb\xaf\xb8\xec\x88\xa0.wav\r\n"
                            "SetupPauseTime=10\r\nSourceInstallPath=C:" +
                            [&] {
                              std::string w = second.string();
                              std::replace(w.begin(), w.end(), '/', '\\');
                              return w;
                            }() +
                            "\r\n";
  std::u16string utf16;
  for (std::size_t i = 0; i < table.size();) {
    const auto c = static_cast<unsigned char>(table[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    char32_t code = n == 1 ? c : n == 2 ? c & 0x1F : c & 0x0F;
    for (int k = 1; k < n; ++k) code = code << 6 | (static_cast<unsigned char>(table[i + k]) & 0x3F);
    utf16.push_back(static_cast<char16_t>(code));
    i += n;
  }
  std::string le = "\xff\xfe";
  for (char16_t u : utf16) le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  for (const std::string& bytes : {"\xef\xbb\xbf" + table, le}) {
    SCOPED_TRACE(bytes.size() == table.size() + 3 ? "UTF-8" : "UTF-16");
    std::ofstream(folder / "qzinit.tbl", std::ios::binary) << bytes;
    const fs::path frames = folder / "frames";
    fs::remove_all(frames);
    std::string out, err;
    ASSERT_EQ(qztest::RunProgramCapture(folder, {(folder / "qzplayer").string(), "--headless", "--until", "3000",
                                                 "--every", "100", "--out", frames.string()},
                                        out, err),
              0)
        << err;
    std::vector<GdiSurface> shown;
    ASSERT_TRUE(qztest::ReadFrameFiles(frames, shown)) << err;
    ASSERT_FALSE(shown.empty()) << err;
    bool logo = false;
    for (const GdiSurface& f : shown)
      for (int y = 0; y < f.height && !logo; ++y)
        logo = (f.Row(y)[f.width / 2] & 0xFFFFFF) == 0x0000FFu;
    EXPECT_TRUE(logo) << "the start-up picture showed; " << err;
    ASSERT_EQ(shown.back().width, 200) << err;
    EXPECT_EQ(shown.back().Row(55)[70] & 0xFFFFFF, 0x00FF00u) << "the title's picture from the second folder; " << err;
  }
  fs::remove_all(folder);
}

// A title named by the start-up table beside the program, with a start-up
// picture and its sound shown for two seconds: a click, a key and a pointer
// move given while the picture shows reach the title once its window shows
// (each one's program moves a flag of its own), whether they came before the
// picture showed or while it did, with the picture's sound playing and without one.
TEST(StartupPictureTEST, InputWhileThePictureShowsReachesTheTitle) {
  RegisterShapeClasses();
  const std::filesystem::path folder = qztest::MakeTempFolder("logoinput");
  ASSERT_FALSE(folder.empty());
  MakeProgramFolder(folder);
  ASSERT_TRUE(qztest::Convert({"-size", "60x40", "xc:blue", "-type", "TrueColor", (folder / "logo.bmp").string()}));
  // Three seconds of a tone: the sound plays on while the picture shows.
  ASSERT_TRUE(mediafix::WriteWave((folder / "logo.wav").string(), 8000, 24000));
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 400, 300, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "A");
  // A flag for each kind of input, moved 100 pixels right by its program.
  const struct {
    const char* input;
    const char* flag;
    int top;
  } kinds[] = {{"click 40 40", "ClickFlag", 120}, {"key K", "KeyFlag", 170}, {"move 40 40", "MoveFlag", 220}};
  auto mover = [](const char* flag) { return "r = OffsetObject(0, \"" + std::string(flag) + "\", 100, 0)\n"; };
  for (const auto& k : kinds) qztest::AddFilledBox(page, k.flag, RECT{20, k.top, 60, k.top + 40}, 0x00FF00);
  ObjectNODE* button = qztest::AddFilledBox(page, "Btn", RECT{20, 20, 60, 60}, 0xFF00FF);
  button->GetObjectScript()->LBDown.reset(new FeedbackSCRIPT);
  button->GetObjectScript()->LBDown->ProgramText = mover("ClickFlag").c_str();
  button->GetObjectScript()->CursorEnter.reset(new FeedbackSCRIPT);
  button->GetObjectScript()->CursorEnter->ProgramText = mover("MoveFlag").c_str();
  auto* key = new KeyboardSCRIPT;
  key->Key = 'K';
  key->UseKeyDown = 1;
  key->ProgramText = mover("KeyFlag").c_str();
  page->GetPageScript()->KeyActions.reset(new ScriptARRAY(CLS_KEYBOARDSCRIPT));
  page->GetPageScript()->KeyActions->Add(key);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "demo.qzr").string()));
  for (const char* sound : {"logo.wav", "none.wav"}) {
    std::ofstream(folder / "qzinit.tbl") << "[COMMON]\nSetupTitleFile=demo\nNeedSetupImage=TRUE\n"
                                            "SetupImageFile=logo.bmp\nSetupSoundFile="
                                         << sound << "\nSetupPauseTime=20\n";
    for (const auto& k : kinds) {
      // Without the sound, the click stands for the others.
      if (sound != std::string("logo.wav") && k.flag != std::string("ClickFlag")) continue;
      for (int at : {0, 900}) {
        SCOPED_TRACE(std::string(sound) + ": " + k.input + " at " + std::to_string(at));
        std::ofstream(folder / "input.txt") << "t=" << at << " " << k.input << "\n";
        const std::filesystem::path frames = folder / "frames";
        std::filesystem::remove_all(frames);
        std::string out, err;
        ASSERT_EQ(qztest::RunProgramCapture(folder, {(folder / "qzplayer").string(), "--headless", "--events",
                                                     (folder / "input.txt").string(), "--until", "4000", "--out",
                                                     frames.string()},
                                            out, err),
                  0)
            << err;
        std::filesystem::path last;
        for (const auto& e : std::filesystem::directory_iterator(frames))
          if (last.empty() || e.path().filename() > last.filename()) last = e.path();
        ASSERT_FALSE(last.empty()) << err;
        GdiSurface frame;
        ASSERT_TRUE(ReadPngFile(last.string(), frame));
        EXPECT_EQ(frame.Row(k.top + 20)[140] & 0xFFFFFF, 0x00FF00u) << "the input reached the title; " << err;
        EXPECT_EQ(frame.Row(k.top + 20)[40] & 0xFFFFFF, 0xFFFFFFu) << err;
      }
    }
  }
  std::filesystem::remove_all(folder);
}

// The start-up picture in a real window (Xvfb, no window manager): its close
// button and Alt+F4 typed on it end the player with status 0 as on the
// title's window, and the title never plays (it would play on for ever).
// The close button is pressed as soon as the picture shows, Alt+F4 typed as
// soon as it has the keyboard, 29 rounds each: one lost one time in ten
// would pass them all by luck less than one time in twenty.
TEST(StartupPictureTEST, ClosingThePictureEndsThePlayer) {
  qztest::XvfbSERVER x{640, 480};
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  qztest::XKEYBOARD desk(x.Display());
  if (!desk.Ready()) GTEST_SKIP() << "no X library here";
  RegisterShapeClasses();
  const std::filesystem::path folder = qztest::MakeTempFolder("logoclose");
  ASSERT_FALSE(folder.empty());
  MakeProgramFolder(folder);
  ASSERT_TRUE(qztest::Convert({"-size", "120x80", "xc:blue", "-type", "TrueColor", (folder / "logo.bmp").string()}));
  ASSERT_TRUE(mediafix::WriteWave((folder / "logo.wav").string(), 8000, 24000));
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 400, 300, 0xFFFFFF);
  qztest::AddFilledBox(qztest::AddTopPage(doc, "A"), "box", RECT{20, 20, 60, 60}, 0x00FF00);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "demo.qzr").string()));
  std::ofstream(folder / "qzinit.tbl") << "[COMMON]\nSetupTitleFile=demo\nNeedSetupImage=TRUE\n"
                                          "SetupImageFile=logo.bmp\nSetupSoundFile=logo.wav\nSetupPauseTime=40\n";
  const std::vector<std::string> env = {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  for (const bool byKey : {false, true}) {
    for (int round = 0; round < 29; ++round) {
      SCOPED_TRACE(std::string(byKey ? "Alt+F4" : "the close button") + ", round " + std::to_string(round));
      qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {(folder / "qzplayer").string()}, env);
      ASSERT_GT(p.pid, 0);
      unsigned long window = 0;
      for (int tries = 0; tries < 120000 && !window; ++tries) {
        window = desk.ShownWindowOf(p.pid);
        if (!window) usleep(1000);
      }
      ASSERT_NE(window, 0u) << qztest::ReadWholeFile(p.errFile);
      if (byKey) {
        // Keys go to the window that has the keyboard: the player gives it
        // to the picture as it shows it.
        for (int looks = 0; looks < 100000 && desk.Focus() != window; ++looks) usleep(100);
        desk.Chord({"Alt_L", "F4"});
      } else {
        desk.PressCloseButton(window);
      }
      const int status = qztest::WaitProgramEnd(p, 200);
      const std::string err = qztest::ReadWholeFile(p.errFile);
      if (status == -1) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, nullptr, 0);
      }
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
