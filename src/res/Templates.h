// The dialog templates and the string table of the tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "res/Template.h"

namespace zv::res {

const DialogDef& MainDialog();  // template 102

// Template 100, the about box, naming the build's version ("1.1.303") in
// its first line. It holds the texts its template points to: not copied.
class AboutDialog {
 public:
  explicit AboutDialog(std::string_view version);
  AboutDialog(const AboutDialog&) = delete;
  AboutDialog& operator=(const AboutDialog&) = delete;
  const DialogDef& Def() const { return def_; }

 private:
  std::string versionLine_;
  std::vector<ControlDef> controls_;
  DialogDef def_{};
};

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
