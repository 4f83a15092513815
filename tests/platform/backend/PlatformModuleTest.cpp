// The platform modules: found in the build's program folder, and a module
// that is missing or lacks its entry answers null with a reason instead of
// failing the program.
#include "platform/backend/PlatformModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/backend/sdl/SdlBackend.h"
#include "platform/dialogs/GtkDialogs.h"

namespace {

TEST(PlatformModule, AMissingModuleOrEntryAnswersNullAndSaysWhy) {
  std::string error;
  EXPECT_EQ(PlatformModuleEntry("libqz_nowhere.so", "QzEntry", &error), nullptr);
  EXPECT_NE(error.find("libqz_nowhere.so"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(PlatformModuleEntry(kSdlBackendModule, "QzNoSuchEntry", &error), nullptr);
  EXPECT_NE(error.find("QzNoSuchEntry"), std::string::npos) << error;
  // Asked again, the same module answers from the copy loaded before.
  EXPECT_NE(PlatformModuleEntry(kSdlBackendModule, "QzCreateSdlBackend", nullptr), nullptr);
  EXPECT_NE(PlatformModuleEntry(kGtkDialogsModule, "QzGtkDialogs", nullptr), nullptr);
}

}  // namespace
