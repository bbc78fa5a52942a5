// Writes icon 128 (src/res/Icon.cpp) as a Windows .ico file for the
// resource compiler: 16 to 256 pixels, 32-bit colour with alpha, each size
// scaled from the pixel map by nearest neighbour so that it stays crisp.
// Built with the build machine's compiler, also in a cross build.
//   MakeIco OUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "res/Templates.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

std::uint32_t PixelAt(const zv::res::IconData& icon, int x, int y) {
  std::size_t at = static_cast<std::size_t>(y * icon.size + x);
  std::size_t key = at < icon.pixels.size() ? icon.keys.find(icon.pixels[at]) : std::string_view::npos;
  return key == std::string_view::npos ? 0u : icon.colours[key];
}

// One image of the icon file: a bottom-up 32-bit DIB whose header states
// twice the height (colour, then the AND mask), then the 1-bit AND mask.
Bytes Image(const zv::res::IconData& icon, int size) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(size));
  Put32(b, static_cast<std::uint32_t>(size * 2));
  Put16(b, 1);
  Put16(b, 32);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t argb = PixelAt(icon, x * icon.size / size, y * icon.size / size);
      b.push_back(static_cast<std::uint8_t>(argb));        // blue
      b.push_back(static_cast<std::uint8_t>(argb >> 8));   // green
      b.push_back(static_cast<std::uint8_t>(argb >> 16));  // red
      b.push_back(static_cast<std::uint8_t>(argb >> 24));  // alpha
    }
  }
  const int maskRow = (size + 31) / 32 * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRow), 0);
    for (int x = 0; x < size; ++x) {
      if ((PixelAt(icon, x * icon.size / size, y * icon.size / size) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeIco OUT.ico\n");
    return 2;
  }
  const zv::res::IconData& icon = zv::res::Icon();
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<Bytes> images;
  for (int s : sizes) images.push_back(Image(icon, s));

  Bytes out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));  // 0 means 256
    out.push_back(static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits a pixel
    Put32(out, static_cast<std::uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());

  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "MakeIco: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
