/*
 * Holds the process's one backend and picks the kind a run gets. GetBackend fills an empty slot
 * with a headless backend, while SetBackend and ResetBackend replace or clear it. Media waits go
 * to the hook when one is set, otherwise to the backend's Pause. Titles convert between GBK and
 * UTF-8 whole, or piece by piece when that fails.
 */
#include "platform/backend/Backend.h"

#include <cstdlib>
#include <cstring>

#include "platform/afx/CodePage.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "platform/backend/StopRequest.h"

namespace {

std::unique_ptr<Backend>& Slot() {
  static std::unique_ptr<Backend> backend;
  return backend;
}

}  // namespace

Backend& GetBackend() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<HeadlessBackend>();
  return *slot;
}

namespace {
MediaWaitHOOK g_mediaWaitHook = nullptr;
}  // namespace

MediaWaitHOOK SetMediaWaitHook(MediaWaitHOOK hook) {
  const MediaWaitHOOK previous = g_mediaWaitHook;
  g_mediaWaitHook = hook;
  return previous;
}

bool MediaWaitPause(std::uint32_t ms) {
  if (g_mediaWaitHook) return g_mediaWaitHook(ms);
  GetBackend().Pause(ms);
  return true;
}

bool HasBackend() { return Slot() != nullptr; }

// The scope keeps a reference, so the backend must not be replaced or reset while one lives.
ShowingSCOPE::ShowingSCOPE() : backend_(GetBackend()) { backend_.ShowingBegins(); }

ShowingSCOPE::~ShowingSCOPE() { backend_.ShowingEnds(); }

// Null empties the slot, and the next GetBackend then makes a headless backend.
void SetBackend(std::unique_ptr<Backend> backend) {
  if (backend) backend->WatchWakeFd(StopRequestWakeFd());
  Slot() = std::move(backend);
}

void ResetBackend() { Slot().reset(); }

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  return (x && *x) || (w && *w);
}

std::unique_ptr<Backend> ChooseBackend(bool forceHeadless) {
  if (!forceHeadless && DisplayAvailable()) {
    std::unique_ptr<Backend> sdl = CreateSdlBackend();
    if (sdl) return sdl;
  }
  return std::make_unique<HeadlessBackend>();
}

std::string TitleBytesToUtf8(const std::string& bytes) {
  std::string out;
  if (qz::ConvertEncoding(bytes, "GBK", "UTF-8", out)) return out;
  out.clear();
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two-byte UTF-8 form: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToTitleBytes(const std::string& utf8) {
  std::string out;
  if (qz::ConvertEncoding(utf8, "UTF-8", "GBK", out)) return out;
  // Characters GBK cannot hold become '?' one by one.
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xE4 >> 4 is 14, so 3 bytes. A stray trail byte counts as 1,
    // so the loop still advances.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut short by the string's end takes just the bytes left.
    if (i + len > utf8.size()) len = utf8.size() - i;
    std::string one;
    if (qz::ConvertEncoding(utf8.substr(i, len), "UTF-8", "GBK", one)) {
      out += one;
    } else {
      out.push_back('?');
    }
    i += len;
  }
  return out;
}
