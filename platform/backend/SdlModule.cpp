// The way to the SDL backend: its module is loaded when a run first asks for
// a real window.
#include "platform/backend/PlatformModule.h"
#include "platform/backend/sdl/SdlBackend.h"

std::unique_ptr<Backend> CreateSdlBackend() {
  std::string error;
  using ENTRY = Backend* (*)(SdlTextCONVERT);
  auto entry = reinterpret_cast<ENTRY>(PlatformModuleEntry(kSdlBackendModule, "QzCreateSdlBackend", &error));
  if (!entry) {
    ReportMissingModule("window and sound", error, "running headless");
    return nullptr;
  }
  return std::unique_ptr<Backend>(entry(&Utf8ToTitleBytes));
}
