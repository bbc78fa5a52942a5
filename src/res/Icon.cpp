#include "res/Templates.h"

namespace zv::res {
namespace {

// A bench supply seen from the front: read-out, knob, power key and the two
// channels' output terminals (red +, black -). One key per pixel.
constexpr char kPixels[] =
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk."
    ".kllllllllllllllllllllllllllllk."
    ".klggggggggggggggggggggggggggsk."
    ".klgkkkkkkkkkkkkkkkkgggmwmgggsk."
    ".klgkddddddddddddddkggmmwmmggsk."
    ".klgkdddcdcccdddccckggmmmmmggsk."
    ".klgkdddcdcdcdddcdckggmmmmmggsk."
    ".klgkdddcdcccdddcdckgggmmmgggsk."
    ".klgkdddcdcdcdddcdckgggggggggsk."
    ".klgkdddcdcccdcdccckgggggggggsk."
    ".klgkkkkkkkkkkkkkkkkggkGGGkggsk."
    ".klgggggggggggggggggggkkkkkggsk."
    ".klggggggggggggggggggggggggggsk."
    ".klgrrrgggbbbggsggrrrgggbbbggsk."
    ".klrrrrrgbbbbbgsgrrrrrgbbbbbgsk."
    ".klrrwrrgbbwbbgsgrrwrrgbbwbbgsk."
    ".klrrrrrgbbbbbgsgrrrrrgbbbbbgsk."
    ".klgrrrgggbbbggsggrrrgggbbbggsk."
    ".klggggggggggggsgggggggggggggsk."
    ".klggggggggggggggggggggggggggsk."
    ".kssssssssssssssssssssssssssssk."
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk."
    "...kkkk..................kkkk..."
    "...kkkk..................kkkk..."
    "................................"
    "................................"
    "................................";

constexpr char kKeys[] = ".kglsdcmwGrb";
constexpr unsigned kColours[] = {
    0x00000000,  // . transparent
    0xFF1C1F24,  // k outline
    0xFFB9BEC6,  // g case
    0xFFE8EBEF,  // l highlight
    0xFF7C838D,  // s shadow
    0xFF0E2A3A,  // d read-out
    0xFF3FE0F0,  // c digits
    0xFF4A5059,  // m knob
    0xFFFFFFFF,  // w white
    0xFF34C759,  // G power lamp
    0xFFD7262B,  // r positive terminal
    0xFF2B2B2B,  // b negative terminal
};
static_assert(sizeof kPixels - 1 == 32 * 32);
static_assert(sizeof kKeys - 1 == sizeof kColours / sizeof kColours[0]);

}  // namespace

const IconData& Icon() {
  static const IconData icon{32, {kPixels, sizeof kPixels - 1}, {kKeys, sizeof kKeys - 1}, kColours};
  return icon;
}

}  // namespace zv::res
