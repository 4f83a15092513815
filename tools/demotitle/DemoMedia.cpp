// The demo's sounds: a chime (a wave file) and a short tune (a MIDI file),
// both made here sample by sample and note by note and written into the
// title's "sound" folder, and a page on which two boxes enter with them.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"
#include "tools/demotitle/DemoPages.h"

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutBe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A bell-like chime: two partials dying away over 1.5 s, 22050 Hz mono
// 16-bit PCM.
std::vector<std::uint8_t> ChimeWave() {
  const int rate = 22050;
  const int frames = rate * 3 / 2;
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe(out, 36 + frames * 2, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, rate, 4);
  PutLe(out, rate * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, frames * 2, 4);
  const double pi = 3.14159265358979;
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double v = std::exp(-3.0 * t) * (0.6 * std::sin(2 * pi * 880 * t) + 0.3 * std::sin(2 * pi * 2217 * t));
    if (i < 64) v *= i / 64.0;  // no click at the start
    PutLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 20000)), 2);
  }
  return out;
}

void PutVlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n) out.push_back(tmp[--n]);
}

// A rising and falling arpeggio on a vibraphone, 96 ticks per quarter at
// 100 beats a minute: about four seconds.
std::vector<std::uint8_t> TuneMidi() {
  std::vector<std::uint8_t> track;
  PutVlq(track, 0);
  track.insert(track.end(), {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0});  // 600000 us per quarter
  PutVlq(track, 0);
  track.insert(track.end(), {0xC0, 11});
  const int notes[] = {60, 64, 67, 72, 76, 72, 67, 64, 60};
  for (int i = 0; i < 9; ++i) {
    const int length = i == 8 ? 192 : 48;
    PutVlq(track, 0);
    track.insert(track.end(), {0x90, static_cast<std::uint8_t>(notes[i]), 96});
    PutVlq(track, static_cast<std::uint32_t>(length));
    track.insert(track.end(), {0x80, static_cast<std::uint8_t>(notes[i]), 0});
  }
  PutVlq(track, 96);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  PutBe(out, 6, 4);
  PutBe(out, 0, 2);
  PutBe(out, 1, 2);
  PutBe(out, 96, 2);
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  PutBe(out, static_cast<std::uint32_t>(track.size()), 4);
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

int Stored(int rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// A box that enters at start (tenths) with the sound of the file.
void AddSoundingBox(PageNODE* page, const char* name, RECT box, int colour, int start, const char* sound) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = name;
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
  auto* rect = new ShapeRECT(box.left, box.top, box.right, box.bottom);
  rect->BrushColor1 = Stored(colour);
  rect->PenColor = Stored(0x202020);
  rect->PenLineType = 2;
  if (rect->Fill) rect->Fill->Type = FILL_SOLID;
  node->SetObject(rect);
  if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings->EnterScript) settings->EnterScript.reset(new EnterSCRIPT);
  settings->EnterScript->StartTime = start;
  settings->EnterScript->Mode = 8;
  settings->EnterScript->During = 4;
  settings->EnterScript->NeedSound = 1;
  settings->EnterScript->Sound.reset(new SoundSCRIPT(sound));
}

PageNODE* FindTopPage(VelmoraDoc& doc, const char* name) {
  for (PageNODE* page = doc.GetFirstPage(); page; page = static_cast<PageNODE*>(page->m_pNext))
    if (page->m_strName == name) return page;
  return nullptr;
}

}  // namespace

// Writes the sounds beside the title and adds the page "Sounds", reached
// from the last page of the tour.
bool AddMediaDemo(VelmoraDoc& doc, const char* titlePath) {
  const std::filesystem::path folder = std::filesystem::path(titlePath).parent_path() / "sound";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!WriteFile(folder / "chime.wav", ChimeWave()) || !WriteFile(folder / "tune.mid", TuneMidi())) return false;
  doc.m_pTitleScript->SoundDir = "sound";

  PageNODE* page = doc.AddNewTopPage();
  page->m_strName = "Sounds";
  auto* settings = new PageSCRIPT;
  settings->BackColor = 0xF0F0E0;
  settings->PageCaption = "Sounds";
  settings->EnterOption = 2;
  page->SetPageScript(settings);
  page->m_nFlags |= LF_LOADED;
  AddSoundingBox(page, "Chime", RECT{80, 140, 300, 340}, 0xE0A020, 5, "chime.wav");
  AddSoundingBox(page, "Tune", RECT{340, 140, 560, 340}, 0x20A0E0, 20, "tune.mid");
  // What is heard cannot be seen: the heading says what plays.
  AddHeading(page, "Heading", RECT{40, 40, 600, 110}, 0x3060A0, u"Sounds: a chime (wave), then a tune (MIDI)", 24, 0, 0,
             0);

  if (PageNODE* last = FindTopPage(doc, "Colours")) {
    if (PageSCRIPT* s = last->GetPageScript()) {
      s->HoldTime = 30;
      s->AutoLink.reset(new LinkSCRIPT);
      s->AutoLink->PageName = "Sounds";
    }
  }
  return true;
}
