// Windows and enhanced metafiles built record by record for the players'
// tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace qztest {

using MetaBytes = std::vector<std::uint8_t>;

inline void Put16(MetaBytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(MetaBytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A Windows metafile: records of 16-bit parameters; Bytes() adds the header
// and the end record; Placeable() also the 22-byte placeable header.
class WmfWriter {
 public:
  explicit WmfWriter(unsigned objects = 8) : m_objects(objects) {}
  // A record with parameters in the order they are stored.
  WmfWriter& Record(unsigned function, std::initializer_list<int> params) {
    Put32(m_records, static_cast<std::uint32_t>(3 + params.size()));
    Put16(m_records, function);
    for (int p : params) Put16(m_records, static_cast<unsigned>(p) & 0xFFFF);
    return *this;
  }
  // A record with raw parameter bytes (padded to whole words).
  WmfWriter& Raw(unsigned function, MetaBytes params) {
    if (params.size() % 2) params.push_back(0);
    Put32(m_records, static_cast<std::uint32_t>(3 + params.size() / 2));
    Put16(m_records, function);
    m_records.insert(m_records.end(), params.begin(), params.end());
    return *this;
  }
  // A record header with any word size and no parameters behind it.
  WmfWriter& Bad(std::uint32_t words, unsigned function) {
    Put32(m_records, words);
    Put16(m_records, function);
    return *this;
  }
  WmfWriter& WindowOrg(int x, int y) { return Record(0x020B, {y, x}); }
  WmfWriter& WindowExt(int x, int y) { return Record(0x020C, {y, x}); }
  WmfWriter& SolidBrush(std::uint32_t colour) {
    return Record(0x02FC, {0, static_cast<int>(colour & 0xFFFF), static_cast<int>(colour >> 16), 0});
  }
  WmfWriter& Pen(int style, int width, std::uint32_t colour) {
    return Record(0x02FA, {style, width, 0, static_cast<int>(colour & 0xFFFF), static_cast<int>(colour >> 16)});
  }
  WmfWriter& Select(int index) { return Record(0x012D, {index}); }
  WmfWriter& Rect(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }

  MetaBytes Bytes() const {
    MetaBytes b;
    Put16(b, 1);
    Put16(b, 9);
    Put16(b, 0x0300);
    const std::uint32_t words = static_cast<std::uint32_t>(9 + m_records.size() / 2 + 3);
    Put32(b, words);
    Put16(b, m_objects);
    Put32(b, 64);
    Put16(b, 0);
    b.insert(b.end(), m_records.begin(), m_records.end());
    Put32(b, 3);
    Put16(b, 0);
    return b;
  }
  MetaBytes Placeable(int l, int t, int r, int b, unsigned inch) const {
    MetaBytes out;
    Put32(out, 0x9AC6CDD7u);
    Put16(out, 0);
    for (int v : {l, t, r, b}) Put16(out, static_cast<unsigned>(v) & 0xFFFF);
    Put16(out, inch);
    Put32(out, 0);
    Put16(out, 0);
    const MetaBytes body = Bytes();
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

 private:
  unsigned m_objects;
  MetaBytes m_records;
};

// An enhanced metafile: records of 32-bit values; Bytes() puts the header
// (bounds, record count, handle count) first and the end record last.
class EmfWriter {
 public:
  EmfWriter(int l, int t, int r, int b, unsigned handles = 8) : m_bounds{l, t, r, b}, m_handles(handles) {}
  EmfWriter& Record(std::uint32_t type, std::initializer_list<std::int32_t> values) {
    Put32(m_records, type);
    Put32(m_records, static_cast<std::uint32_t>(8 + 4 * values.size()));
    for (std::int32_t v : values) Put32(m_records, static_cast<std::uint32_t>(v));
    ++m_count;
    return *this;
  }
  EmfWriter& Raw(std::uint32_t type, const MetaBytes& body) {
    Put32(m_records, type);
    Put32(m_records, static_cast<std::uint32_t>(8 + body.size()));
    m_records.insert(m_records.end(), body.begin(), body.end());
    ++m_count;
    return *this;
  }
  EmfWriter& SolidBrush(int index, std::uint32_t colour) { return Record(39, {index, 0, static_cast<std::int32_t>(colour), 0}); }
  EmfWriter& Pen(int index, int style, int width, std::uint32_t colour) {
    return Record(38, {index, style, width, 0, static_cast<std::int32_t>(colour)});
  }
  EmfWriter& Select(std::uint32_t index) { return Record(37, {static_cast<std::int32_t>(index)}); }
  EmfWriter& Rect(int l, int t, int r, int b) { return Record(43, {l, t, r, b}); }
  // SETWORLDTRANSFORM with the transform's six values (eM11, eM12, eM21, eM22, eDx, eDy).
  EmfWriter& WorldTransform(std::initializer_list<float> values) {
    MetaBytes body;
    for (float v : values) {
      std::uint32_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      Put32(body, bits);
    }
    return Raw(35, body);
  }

  // The reference device: its size in pixels and in millimetres.
  EmfWriter& Device(int px, int py, int mmx, int mmy) {
    m_device[0] = px, m_device[1] = py, m_device[2] = mmx, m_device[3] = mmy;
    return *this;
  }

  MetaBytes Bytes() const {
    MetaBytes b;
    Put32(b, 1);
    Put32(b, 88);
    for (int v : m_bounds) Put32(b, static_cast<std::uint32_t>(v));
    // The frame (0.01 mm): the bounds over the reference device, or 0.26 mm a
    // pixel where it has none.
    for (int k = 0; k < 4; ++k) {
      const int px = m_device[k % 2], mm = m_device[2 + k % 2];
      const double frame = px > 0 && mm > 0 ? m_bounds[k] * 100.0 * mm / px : m_bounds[k] * 26.0;
      Put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(frame < 0 ? frame - 0.5 : frame + 0.5)));
    }
    Put32(b, 0x464D4520u);
    Put32(b, 0x10000);
    Put32(b, static_cast<std::uint32_t>(88 + m_records.size() + 20));
    Put32(b, m_count + 2);
    Put16(b, m_handles);
    Put16(b, 0);
    while (b.size() < 72) Put32(b, 0);
    for (int v : m_device) Put32(b, static_cast<std::uint32_t>(v));
    b.insert(b.end(), m_records.begin(), m_records.end());
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(b, v);  // end of file
    return b;
  }

 private:
  int m_bounds[4];
  int m_device[4] = {0, 0, 0, 0};
  unsigned m_handles;
  std::uint32_t m_count = 0;
  MetaBytes m_records;
};

}  // namespace qztest
