// The dialog templates and the string table of the tool.
#pragma once

#include <string_view>

#include "res/Template.h"

namespace zv::res {

const DialogDef& MainDialog();    // template 102
const DialogDef& AboutDialog();   // template 100
const DialogDef& IndependPage();  // template 129
const DialogDef& SeriesPage();    // template 130
const DialogDef& ParallelPage();  // template 131
const DialogDef& TrackPage();     // template 132

std::string_view String(int id);  // the string table; empty when absent

// Icon 128, our own: a small pixel map with its palette (see Icon.cpp).
struct IconData {
  int size;                 // square, pixels
  std::string_view pixels;  // size*size palette keys, row by row
  std::string_view keys;    // palette keys
  const unsigned* colours;  // 0xAARRGGBB per key
};
const IconData& Icon();

}  // namespace zv::res
