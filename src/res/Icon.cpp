#include "res/Templates.h"

namespace zv::res {
const IconData& Icon() {
  static const unsigned colours[] = {0xFF1E5AA8};
  static const IconData icon{1, "a", "a", colours};
  return icon;
}
}  // namespace zv::res
