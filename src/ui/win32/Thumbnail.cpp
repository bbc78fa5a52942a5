/*
 * Expands a whole-screen RGB565 picture to 24-bit colour, reorders it in memory as a DIB and
 * stretches it centred into the box, keeping nothing between calls.
 */
#include "ui/win32/Thumbnail.h"

#include <vector>

#include "production/Download.h"
#include "production/Rgb565.h"

namespace zv::win {

void DrawPicture(HDC dc, const RECT& box, std::span<const std::uint8_t> rgb565) {
  ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
  if (rgb565.size() != static_cast<std::size_t>(kImageBytes)) return;
  // As a bottom-up DIB takes it: the bottom row first, blue first.
  const std::vector<std::uint8_t> rgb = Rgb888FromRgb565(rgb565);
  std::vector<std::uint8_t> dib(rgb.size());
  // GDI expects each DIB row to fill a multiple of four bytes; this unpadded stride matches that
  // only while kImageWidth is a multiple of four.
  const std::size_t stride = static_cast<std::size_t>(kImageWidth) * 3;
  for (std::size_t y = 0; y < static_cast<std::size_t>(kImageHeight); ++y) {
    const std::uint8_t* from = &rgb[y * stride];
    std::uint8_t* to = &dib[(static_cast<std::size_t>(kImageHeight) - 1 - y) * stride];
    for (std::size_t x = 0; x < stride; x += 3) {
      to[x] = from[x + 2];
      to[x + 1] = from[x + 1];
      to[x + 2] = from[x];
    }
  }
  const int boxW = box.right - box.left, boxH = box.bottom - box.top;
  int w = boxW, h = boxW * kImageHeight / kImageWidth;
  // Full width is tried first: a 2:1 picture in a 100x30 box gives h = 50, too tall, so h = 30 and
  // w = 60.
  if (h > boxH) h = boxH, w = boxH * kImageWidth / kImageHeight;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kImageWidth;
  // A positive height declares the rows bottom-up, matching the flip above.
  info.bmiHeader.biHeight = kImageHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetStretchBltMode(dc, HALFTONE);
  ::SetBrushOrgEx(dc, 0, 0, nullptr);
  ::StretchDIBits(dc, box.left + (boxW - w) / 2, box.top + (boxH - h) / 2, w, h, 0, 0, kImageWidth, kImageHeight,
                  dib.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace zv::win
