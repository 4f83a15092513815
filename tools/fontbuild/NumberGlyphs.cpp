#include "NumberGlyphs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Piece {
  const OutlineSource* face;
  std::uint32_t code;
};

struct Box {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  void Add(const Outline& o) {
    for (const auto& c : o.contours) {
      for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
    }
  }
  bool Empty() const { return x1 < x0; }
};

// Lays pieces side by side by their advances.
bool Lay(const std::vector<Piece>& pieces, double baseline, Outline* out) {
  out->contours.clear();
  double pen = 0;
  for (const Piece& pc : pieces) {
    Outline g;
    if (!pc.face->Get(pc.code, baseline, &g)) return false;
    TransformOutline(&g, 1, 1, pen, 0);
    pen += g.advance;
    for (auto& c : g.contours) out->contours.push_back(std::move(c));
  }
  out->advance = pen;
  return true;
}

// Scales an outline (keeping its proportions, narrowing it when it is too
// wide) so that its ink fits the box centred in it.
void FitInto(Outline* o, double cx, double cy, double w, double h) {
  Box b;
  b.Add(*o);
  if (b.Empty()) return;
  double bw = b.x1 - b.x0, bh = b.y1 - b.y0;
  double s = h / bh;
  double sx = bw * s > w ? w / bw : s;
  TransformOutline(o, sx, s, 0, 0);
  TransformOutline(o, 1, 1, cx - (b.x0 + bw / 2) * sx, cy - (b.y0 + bh / 2) * s);
}

// Orientation of an outline: the sign of its largest contour's area.
int Orientation(const Outline& o) {
  double best = 0;
  for (const auto& c : o.contours) {
    double a = ContourArea(c);
    if (std::fabs(a) > std::fabs(best)) best = a;
  }
  return best >= 0 ? 1 : -1;
}

void OrientAs(Outline* o, int orientation) {
  if (Orientation(*o) != orientation) ReverseContours(o);
}

std::vector<Piece> Digits(int n, bool ideographic, const OutlineSource& digits, const OutlineSource& ideo) {
  static const std::uint32_t kIdeo[10] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB,
                                          0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
  std::vector<Piece> v;
  for (char ch : std::to_string(n)) {
    int d = ch - '0';
    if (ideographic) v.push_back({&ideo, kIdeo[d]});
    else v.push_back({&digits, static_cast<std::uint32_t>(ch)});
  }
  return v;
}

}  // namespace

bool IsFormulaGlyph(std::uint32_t code) { return code == 0x21F1 || (code >= 0x23F1 && code <= 0x23F8); }

bool FormulaGlyph(std::uint32_t code, const OutlineSource& face, double baseline, Outline* out) {
  static const std::uint32_t kSource[6] = {'(', ')', '[', ']', '{', '}'};
  if (code == 0x21F1) return face.Get('|', baseline, out);
  if (code >= 0x23F2 && code <= 0x23F7) return face.Get(kSource[code - 0x23F2], baseline, out);
  if (code == 0x23F1) {
    // The fraction, overbar and division rule: a band across the whole cell
    // at its top. Formulas place the cell's top where the bar belongs (the
    // middle of the gap of 16/256 em between a numerator and a denominator
    // lies 4/256 em below it), so the ink must start at the top edge.
    out->contours = {RectContour(0, 0, 1.0, kFormulaRuleThickness, true)};
    out->advance = 1.0;
    return true;
  }
  if (code == 0x23F8) {
    // The long-division bracket: a closing parenthesis under a bar at the top
    // of the cell, where the rule over the divisor continues it. The cell is
    // drawn 281/256 of the size tall, so the bar is thinner by that much.
    if (!face.Get(')', baseline, out)) return false;
    Box b;
    b.Add(*out);
    int orient = Orientation(*out);
    const double thickness = kFormulaRuleThickness * 256 / 281;
    TransformOutline(out, 1, (1.0 - thickness) / (b.y1 - b.y0) * 0.98, 0, 0);
    Box moved;
    moved.Add(*out);
    TransformOutline(out, 1, 1, 0, thickness * 0.5 - moved.y0);
    Outline bar;
    bar.contours = {RectContour(b.x0, 0, b.x0 + 1.0, thickness, true)};
    OrientAs(&bar, orient);
    out->contours.push_back(bar.contours[0]);
    out->advance = std::max(out->advance, b.x1 + 0.05);
    return true;
  }
  return false;
}

bool NumberGlyph(int style, int n, const OutlineSource& digits, const OutlineSource& ideo, double baseline,
                 Outline* out) {
  if (style < kFirstNumberStyle || style > kLastNumberStyle || n < 0 || n > 99) return false;
  bool ideographic = style >= 17;
  std::vector<Piece> pieces = Digits(n, ideographic, digits, ideo);
  const double cx = 0.5, cy = baseline - 0.35;  // centre of the enclosures
  out->contours.clear();
  out->advance = 1.0;
  Outline text;
  enum { kCircle, kParen, kNegCircle, kBox, kNegBox, kStop, kComma } kind;
  static const int kKinds[12] = {kCircle, kParen,     kNegCircle, kBox,   kNegBox,   kStop,
                                 kComma,  kCircle,    kParen,     kNegCircle, kComma, kBox};
  kind = static_cast<decltype(kind)>(kKinds[style - kFirstNumberStyle]);
  switch (kind) {
    case kParen:
      pieces.insert(pieces.begin(), {&digits, '('});
      pieces.push_back({&digits, ')'});
      if (!Lay(pieces, baseline, &text)) return false;
      FitInto(&text, cx, cy, 0.94, 0.86);
      *out = text;
      out->advance = 1.0;
      return true;
    case kStop:
    case kComma: {
      if (!Lay(pieces, baseline, &text)) return false;
      FitInto(&text, 0.36, cy, 0.62, 0.66);
      Outline mark;
      if (kind == kStop) {
        if (!digits.Get('.', baseline, &mark)) return false;
        TransformOutline(&mark, 1, 1, 0.72, 0);
      } else {
        if (!ideo.Get(0x3001, baseline, &mark)) return false;
        TransformOutline(&mark, 0.5, 1, 0.58, 0);
      }
      for (auto& c : text.contours) out->contours.push_back(c);
      for (auto& c : mark.contours) out->contours.push_back(c);
      return true;
    }
    default:
      break;
  }
  if (!Lay(pieces, baseline, &text)) return false;
  bool round = kind == kCircle || kind == kNegCircle;
  bool negative = kind == kNegCircle || kind == kNegBox;
  double r = 0.46;
  Outline frame;
  if (round) {
    frame.contours.push_back(CircleContour(cx, cy, r, true));
    if (!negative) frame.contours.push_back(CircleContour(cx, cy, r - 0.06, false));
    FitInto(&text, cx, cy, n >= 10 ? 0.62 : 0.5, 0.5);
  } else {
    frame.contours.push_back(RectContour(cx - r, cy - r, cx + r, cy + r, true));
    if (!negative) frame.contours.push_back(RectContour(cx - r + 0.06, cy - r + 0.06, cx + r - 0.06, cy + r - 0.06, false));
    FitInto(&text, cx, cy, 0.68, 0.56);
  }
  int outer = ContourArea(frame.contours[0]) >= 0 ? 1 : -1;
  OrientAs(&text, negative ? -outer : outer);
  out->contours = frame.contours;
  for (auto& c : text.contours) out->contours.push_back(c);
  return true;
}
