// The demo title of the build, toured by its own timing and a few keys.
#include <gtest/gtest.h>

#include "tests/gallery/Gallery.h"

namespace gallery {
namespace {

TEST(Gallery, DemoTour) {
  CheckTitle({"demo", [](const std::filesystem::path&) { return std::filesystem::path(QZ_BINARY_DIR) / "demo" / "demo.qzr"; },
              "", 12000, 1000, {{2, "welcome"}, {5, "shapes"}, {8, "next page"}, {11, "next page"}}});
}

}  // namespace
}  // namespace gallery
