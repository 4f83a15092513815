// The way to the SDL backend: its module is loaded when a run first asks for
// a real window. Every call that reaches the window system's libraries is
// made with the room kept back for them given up (see WindowSystemRoom.h).
#include "platform/backend/PlatformModule.h"
#include "platform/backend/WindowSystemRoom.h"
#include "platform/backend/sdl/SdlBackend.h"

namespace {

// What the window system's libraries may take in one call once the rest of
// the program has taken all it may: input and replies, a resized window's
// picture (a full screen's), a pointer image.
constexpr std::size_t kWindowSystemRoom = std::size_t{32} << 20;

class RoomedBACKEND : public Backend {
  // Every call that can reach the libraries goes through here.
  template <class CALL>
  auto Call(CALL call) {
    WindowSystemROOM::OPEN open(room_);
    return call();
  }

 public:
  explicit RoomedBACKEND(Backend* inner) : inner_(inner), room_(kWindowSystemRoom) {}
  ~RoomedBACKEND() override {
    WindowSystemROOM::OPEN open(room_);
    inner_.reset();
  }

  const char* Name() const override { return inner_->Name(); }
  bool IsHeadless() const override { return inner_->IsHeadless(); }
  std::uint32_t Now() override { return inner_->Now(); }
  SIZE ScreenSize() override { return Call([&] { return inner_->ScreenSize(); }); }
  int ScreenBitsPerPixel() override { return Call([&] { return inner_->ScreenBitsPerPixel(); }); }
  std::uint32_t CreateNativeWindow(const NativeWindowSpec& spec) override {
    return Call([&] { return inner_->CreateNativeWindow(spec); });
  }
  void DestroyNativeWindow(std::uint32_t id) override { Call([&] { inner_->DestroyNativeWindow(id); }); }
  void SetNativeWindowRect(std::uint32_t id, int x, int y, int width, int height) override {
    Call([&] { inner_->SetNativeWindowRect(id, x, y, width, height); });
  }
  void ShowNativeWindow(std::uint32_t id, bool show) override { Call([&] { inner_->ShowNativeWindow(id, show); }); }
  void RaiseNativeWindow(std::uint32_t id) override { Call([&] { inner_->RaiseNativeWindow(id); }); }
  void FocusNativeWindow(std::uint32_t id) override { Call([&] { inner_->FocusNativeWindow(id); }); }
  void SetNativeWindowTitle(std::uint32_t id, const std::string& utf8) override {
    Call([&] { inner_->SetNativeWindowTitle(id, utf8); });
  }
  void Present(std::uint32_t id, const GdiSurface& image) override { Call([&] { inner_->Present(id, image); }); }
  void SetPointerImage(const CursorImage* image) override { Call([&] { inner_->SetPointerImage(image); }); }
  void WarpPointer(std::uint32_t id, int x, int y) override { Call([&] { inner_->WarpPointer(id, x, y); }); }
  bool PollEvent(BackendEvent& event) override { return Call([&] { return inner_->PollEvent(event); }); }
  std::uint64_t InputReads() const override { return inner_->InputReads(); }
  bool Wait(std::uint32_t deadline, bool infinite) override {
    return Call([&] { return inner_->Wait(deadline, infinite); });
  }
  void WatchWakeFd(int fd) override { inner_->WatchWakeFd(fd); }
  bool StartAudio(const AudioFormat& format, AudioPull pull, void* user) override {
    return Call([&] { return inner_->StartAudio(format, pull, user); });
  }
  void StopAudio() override { Call([&] { inner_->StopAudio(); }); }
  AudioFormat AudioOutFormat() const override { return inner_->AudioOutFormat(); }
  void LockAudio() override { inner_->LockAudio(); }
  void UnlockAudio() override { inner_->UnlockAudio(); }
  void Pause(std::uint32_t ms) override { inner_->Pause(ms); }
  void EmptyPoll() override { inner_->EmptyPoll(); }

 private:
  std::unique_ptr<Backend> inner_;
  WindowSystemROOM room_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend() {
  std::string error;
  using ENTRY = Backend* (*)(SdlTextCONVERT);
  auto entry = reinterpret_cast<ENTRY>(PlatformModuleEntry(kSdlBackendModule, "QzCreateSdlBackend", &error));
  if (!entry) {
    ReportMissingModule("window and sound", error, "running headless");
    return nullptr;
  }
  Backend* made = entry(&Utf8ToTitleBytes);
  if (!made) return nullptr;
  return std::make_unique<RoomedBACKEND>(made);
}
