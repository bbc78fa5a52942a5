#include "res/Resource.h"
#include "res/Templates.h"

namespace zv::res {
namespace {
constexpr ControlDef kIndepend[] = {{1030, Ctl::Button, "切换到独立模式", true, true, 7, 7, 174, 14}};
constexpr ControlDef kSeries[] = {{1097, Ctl::Button, "切换到串联模式", true, true, 7, 7, 174, 14}};
constexpr ControlDef kParallel[] = {{1082, Ctl::Button, "切换到并联模式", true, true, 7, 7, 174, 14}};
constexpr ControlDef kTrack[] = {{1082, Ctl::Button, "切换到正负模式", true, true, 7, 7, 174, 14}};
}  // namespace

const DialogDef& IndependPage() {
  static const DialogDef d{IDD_INDEPEND, "", "System", 10, 188, 240, true, kIndepend};
  return d;
}
const DialogDef& SeriesPage() {
  static const DialogDef d{IDD_SERIES, "", "System", 10, 183, 236, true, kSeries};
  return d;
}
const DialogDef& ParallelPage() {
  static const DialogDef d{IDD_PARALLEL, "", "System", 10, 187, 229, true, kParallel};
  return d;
}
const DialogDef& TrackPage() {
  static const DialogDef d{IDD_TRACK, "", "System", 10, 187, 246, true, kTrack};
  return d;
}
}  // namespace zv::res
