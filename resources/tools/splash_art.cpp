// Draws the console's start-up picture (bitmap 211, 400 by 267 pixels) in
// the look of the About page: the blue band with the shield, the product's
// name, the version of the console's version table, and a quiet network
// motif on the page's pale sky. Run at build time:
//   rlx_splash_art <output.png> <version text>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/ui/colour.h"
#include "platform/ui/drawing.h"

// Fontconfig keeps its configuration for the life of the process; in
// builds with LeakSanitizer that is not a leak of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using platform::ui::Colour;
using platform::ui::DrawingContext;
using platform::ui::Font;
using platform::ui::Rect;
using platform::ui::Rgb;

constexpr int kWidth = 400;
constexpr int kHeight = 267;
constexpr int kBand = 78;

const Colour kBlue = Rgb(0x1f, 0x4f, 0x8f);
const Colour kGold = Rgb(0xf2, 0xb6, 0x32);
const Colour kInk = Rgb(0x1c, 0x2b, 0x3a);
const Colour kMuted = Rgb(0x4c, 0x55, 0x76);
const Colour kLine = Rgb(0xc4, 0xd5, 0xea);

Colour Blend(Colour a, Colour b, double t) {
  auto channel = [&](int shift) {
    const double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<Colour>(std::lround(x)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

// The shield of the About page, filled row by row: straight sides for the
// upper part, then a curve down to the point.
void Shield(DrawingContext& dc, int cx, int top, int half_width, int height, Colour colour) {
  const int straight = height * 2 / 5;
  for (int y = 0; y < height; ++y) {
    int half = half_width;
    if (y < 6) half = half_width - (6 - y) * half_width / 14;
    if (y >= straight) {
      const double t = static_cast<double>(y - straight) / (height - straight);
      half = static_cast<int>(std::lround(half_width * std::sqrt(std::max(0.0, 1.0 - t * t))));
    }
    if (half > 0) dc.FillRect(Rect{cx - half, top + y, cx + half, top + y + 1}, colour);
  }
}

void Dot(DrawingContext& dc, int x, int y, int r, Colour colour) {
  for (int dy = -r; dy <= r; ++dy) {
    const int half = static_cast<int>(std::lround(std::sqrt(static_cast<double>(r * r - dy * dy))));
    dc.FillRect(Rect{x - half, y + dy, x + half + 1, y + dy + 1}, colour);
  }
}

void Text(DrawingContext& dc, int x, int y, const std::string& text, int height, bool bold, Colour colour) {
  Font font;
  font.family = "Verdana, DejaVu Sans, Sans";
  font.height = height;
  font.bold = bold;
  dc.SetFont(font);
  dc.SetTextColour(colour);
  dc.TextOut(x, y, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rlx_splash_art OUTPUT.png VERSION\n");
    return 2;
  }
  platform::ui::Bitmap bitmap(kWidth, kHeight);
  DrawingContext dc(bitmap);

  // The page's sky, pale blue to white.
  for (int y = kBand; y < kHeight; ++y) {
    dc.FillRect(Rect{0, y, kWidth, y + 1},
                Blend(Rgb(0xdf, 0xe9, 0xf5), Rgb(0xff, 0xff, 0xff), static_cast<double>(y - kBand) / (kHeight - kBand)));
  }
  // The band, a shade lighter towards its lower edge.
  for (int y = 0; y < kBand; ++y) {
    dc.FillRect(Rect{0, y, kWidth, y + 1}, Blend(kBlue, Rgb(0x2c, 0x64, 0xab), static_cast<double>(y) / kBand));
  }
  dc.FillRect(Rect{0, kBand, kWidth, kBand + 2}, kGold);

  // The shield with its check mark.
  Shield(dc, 46, 12, 25, 56, Rgb(0xff, 0xff, 0xff));
  Shield(dc, 46, 15, 22, 50, kGold);
  dc.SetPen(kBlue, 5);
  dc.MoveTo(34, 38);
  dc.LineTo(43, 48);
  dc.LineTo(60, 28);

  Text(dc, 86, 14, "NORVANE", 12, true, Rgb(0xcf, 0xe0, 0xf5));
  Text(dc, 86, 32, "Vudizevi Zadozazo", 24, true, Rgb(0xff, 0xff, 0xff));

  // A quiet network: hosts joined by links, on the right of the sky.
  const int nodes[][2] = {{262, 112}, {318, 100}, {366, 128}, {300, 150}, {352, 176}, {276, 190}, {334, 214}};
  const int links[][2] = {{0, 1}, {1, 2}, {1, 3}, {0, 3}, {3, 4}, {2, 4}, {3, 5}, {4, 6}, {5, 6}};
  dc.SetPen(kLine, 2);
  for (const auto& link : links) {
    dc.MoveTo(nodes[link[0]][0], nodes[link[0]][1]);
    dc.LineTo(nodes[link[1]][0], nodes[link[1]][1]);
  }
  for (const auto& node : nodes) Dot(dc, node[0], node[1], 5, Rgb(0xa9, 0xc3, 0xe3));
  Dot(dc, nodes[3][0], nodes[3][1], 7, kBlue);
  Dot(dc, nodes[3][0], nodes[3][1], 3, kGold);

  Text(dc, 28, 104, "Personal Firewall", 19, true, kInk);
  Text(dc, 28, 134, std::string("Version ") + argv[2], 12, false, kMuted);
  dc.FillRect(Rect{28, 162, 200, 163}, kLine);
  Text(dc, 28, 172, "Watching your programs and", 12, false, kMuted);
  Text(dc, 28, 190, "your network connections.", 12, false, kMuted);

  // The console's status line of the start-up steps lies at (28, 226),
  // 344 by 16 pixels: the sky stays plain there, below the network and
  // above the copyright line.
  Text(dc, 250, 248, "Copyright (C) Norvane", 10, false, kMuted);
  dc.FillRect(Rect{0, kHeight - 4, kWidth, kHeight}, kBlue);

  if (!bitmap.SavePng(argv[1])) {
    std::fprintf(stderr, "rlx_splash_art: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
