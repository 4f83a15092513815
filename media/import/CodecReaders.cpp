// The TIFF and JPEG readers: the platform's decoders fill the picture.
#include <cstdint>
#include <cstring>

#include "media/import/NativeReader.h"
#include "platform/codecs/Codecs.h"

namespace {

int FromCodec(int result) {
  switch (result) {
    case 0: return 0;
    case -2: return kReadTooLarge;
    case -3: return kReadNoMemory;
    default: return kReadDamaged;
  }
}

int Take(CodecIMAGE& image, RasterPICTURE& out, bool headerOnly) {
  const int type = image.channels == kCodecGrey ? kPixel256 : image.channels == kCodecCmyk ? kPixelCmyk : kPixelBgr;
  const int r = out.SetSize(image.width, image.height, type, false, image.reduction);
  if (r) return r;
  out.xResolution = image.xResolution;
  out.yResolution = image.yResolution;
  for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  if (!headerOnly) {
    if (image.pixels.size() != out.Stride() * static_cast<std::size_t>(out.StoredHeight())) return kReadDamaged;
    out.pixels.swap(image.pixels);
  }
  return 0;
}

}  // namespace

int DecodeJpeg(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  const std::uint8_t* data = f.Peek(0, f.Size());
  if (f.Size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return kReadNotFormat;
  CodecIMAGE image;
  int r = DecodeJpegMemory(data, f.Size(), image, true, kMaxPicturePixels, true);
  if (r) return FromCodec(r);
  // A picture over the bound whose wanted part is within it is decoded in
  // that part only, at full size; otherwise it is decoded whole (reduced).
  const CodecIMAGE header = image;
  if (!headerOnly && image.reduction > 0 && out.SetSizeForRows(image.width, image.height, kPixelBgr, false) == 0 &&
      out.inPart) {
    const CodecPART part{out.partLeft, out.partTop, out.partWidth, out.partHeight};
    r = DecodeJpegMemory(data, f.Size(), image, false, kMaxPicturePixels, false, &part);
  } else {
    out.inPart = false;
    if (!headerOnly) r = DecodeJpegMemory(data, f.Size(), image, false, kMaxPicturePixels, true);
  }
  if (r) return FromCodec(r);
  if (image.width != header.width || image.height != header.height || image.channels != header.channels)
    return kReadDamaged;
  return Take(image, out, headerOnly);
}

namespace {

bool IsEpsHeader(const std::uint8_t* data, std::size_t size) {
  return size >= 30 && data[0] == 0xC5 && data[1] == 0xD0 && data[2] == 0xD3 && data[3] == 0xC6;
}

}  // namespace

int DecodeTiff(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  const std::uint8_t* data = f.Peek(0, f.Size());
  std::size_t size = f.Size();
  // A binary EPS file: the TIFF preview lies where its header says. The
  // preview is a TIFF itself; one that is an EPS header again (pointing back
  // at the file, say) is damaged, never unwrapped once more.
  if (IsEpsHeader(data, size)) {
    ByteSPAN header(data, size);
    header.Seek(20);
    const std::uint32_t at = header.U32(), length = header.U32();
    data = f.Peek(at, length);
    size = length;
    if (IsEpsHeader(data, size)) return kReadDamaged;
  }
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return kReadNotFormat;
  // The codec looks only at what the data can back; the size is for the
  // picture to take (kept reduced when it is over the pixel bound), and
  // the rows come a band at a time, into what it keeps.
  CodecIMAGE image;
  int r = DecodeTiffMemory(data, size, image, true, UINT64_MAX);
  if (r) return FromCodec(r);
  r = out.SetSizeForRows(image.width, image.height, kPixelBgr, !headerOnly);
  if (r) return r;
  out.xResolution = image.xResolution;
  out.yResolution = image.yResolution;
  for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  if (headerOnly) return 0;
  RowREDUCER rows(out);
  const CodecROWS take = [&](int y, const std::uint8_t* bgr) { rows.Add(y, bgr); };
  r = DecodeTiffMemory(data, size, image, false, UINT64_MAX, &take);
  if (r) return FromCodec(r);
  rows.Finish();
  return 0;
}
