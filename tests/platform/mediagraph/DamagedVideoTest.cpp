// Damaged and real video files through the decoding module: the pictures
// it hands out stay inside the caller's rows, whatever sizes the file's
// pictures claim. The files are the media graph fuzzer's seeds (MJPEG in a
// QuickTime movie, MPEG-4 and raw rows in AVI, an MPEG program stream, made
// by FFmpeg's encoders), a movie whose first JPEG picture claims to be
// 300 pixels wide while the others are 64 (the stream takes the first size
// and the later pictures are stretched into it), and damaged files the
// fuzzer found (named for what they claim), which need not give pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "platform/backend/PlatformModule.h"
#include "platform/mediagraph/MediaCodecs.h"
#include "tests/support/MpegStreamEdits.h"

namespace {

TEST(DamagedVideoTest, PicturesStayInsideTheCallersRows) {
  const MediaCodecFUNCS* codecs =
      LoadModuleTable<MediaCodecFUNCS>(kMediaCodecsModule, "QzMediaCodecs", "video decoding", "no video");
  ASSERT_NE(codecs, nullptr);
  const std::filesystem::path seeds = std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/media/seeds/fuzz_media_graph";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    SCOPED_TRACE(entry.path().filename().string());
    const bool damaged = entry.path().filename().string().find("claiming") != std::string::npos;
    VideoSTREAM info;
    void* video = codecs->openVideo(entry.path().c_str(), &info);
    ASSERT_NE(video, nullptr);
    opened += !damaged;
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
    if (!damaged) {
      EXPECT_GT(pictures, 4);
      // A seek back and on again.
      EXPECT_TRUE(codecs->seekVideo(video, 0));
      EXPECT_GE(codecs->nextVideo(video, -1), 0);
    }
    codecs->closeVideo(video);
  }
  EXPECT_EQ(opened, 5);
}

// An MPEG-1 stream whose sequence headers claim 4095 x 4095 pictures in a
// file of a few kilobytes is refused as a video (decoding it would cost the
// memory and time of pictures the file cannot hold); with its real size it
// plays.
TEST(DamagedVideoTest, AStreamClaimingPicturesTheFileCannotHoldIsRefused) {
  const MediaCodecFUNCS* codecs =
      LoadModuleTable<MediaCodecFUNCS>(kMediaCodecsModule, "QzMediaCodecs", "video decoding", "no video");
  ASSERT_NE(codecs, nullptr);
  const std::filesystem::path seed = std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/media/seeds/fuzz_media_graph/mpeg1.mpg";
  std::ifstream in(seed, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  ASSERT_GT(qztest::ClaimLargestPictures(bytes), 0);
  const std::filesystem::path huge =
      std::filesystem::temp_directory_path() / ("qz-claimed-size-" + std::to_string(getpid()) + ".mpg");
  std::ofstream(huge, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  VideoSTREAM info;
  void* video = codecs->openVideo(huge.c_str(), &info);
  EXPECT_EQ(video, nullptr) << info.width << " x " << info.height;
  if (video) codecs->closeVideo(video);
  MediaPROBE probe;
  ASSERT_TRUE(codecs->probe(huge.c_str(), &probe));
  EXPECT_FALSE(probe.video);
  video = codecs->openVideo(seed.c_str(), &info);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(info.width, 32);
  codecs->closeVideo(video);
  std::filesystem::remove(huge);
}

}  // namespace
