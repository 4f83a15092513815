// Damaged and real video files through the decoding module: the pictures
// it hands out stay inside the caller's rows, whatever sizes the file's
// pictures claim. The files are the media graph fuzzer's seeds (MJPEG in a
// QuickTime movie, MPEG-4 and raw rows in AVI, an MPEG program stream, made
// by FFmpeg's encoders) and a movie whose first JPEG picture claims to be
// 300 pixels wide while the others are 64: the stream takes the first size
// and the later pictures are stretched into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/mediagraph/MediaCodecs.h"

namespace {

TEST(DamagedVideoTest, PicturesStayInsideTheCallersRows) {
  const MediaCodecFUNCS* codecs =
      LoadModuleTable<MediaCodecFUNCS>(kMediaCodecsModule, "QzMediaCodecs", "video decoding", "no video");
  ASSERT_NE(codecs, nullptr);
  const std::filesystem::path seeds = std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/media/seeds/fuzz_media_graph";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    SCOPED_TRACE(entry.path().filename().string());
    VideoSTREAM info;
    void* video = codecs->openVideo(entry.path().c_str(), &info);
    ASSERT_NE(video, nullptr);
    ++opened;
    const std::size_t size = static_cast<std::size_t>(info.width) * info.height * 4;
    // Rows followed by a guard that must stay as it is.
    std::vector<BYTE> bits(size + 4096, 0xA5);
    int pictures = 0;
    for (LONGLONG k = -1; (k = codecs->nextVideo(video, k)) >= 0 && pictures < 200; ++pictures) {
      codecs->convertVideo(video, info.width, info.height, bits.data());
      std::size_t touched = 0;
      for (std::size_t i = size; i < bits.size(); ++i) touched += bits[i] != 0xA5;
      ASSERT_EQ(touched, 0u) << "picture " << pictures << " of " << info.width << " x " << info.height;
    }
    EXPECT_GT(pictures, 4);
    // A seek back and on again.
    EXPECT_TRUE(codecs->seekVideo(video, 0));
    EXPECT_GE(codecs->nextVideo(video, -1), 0);
    codecs->closeVideo(video);
  }
  EXPECT_EQ(opened, 5);
}

}  // namespace
