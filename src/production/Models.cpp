/*
 * Finds a model by exact, case-sensitive name; the result points into the constant table.
 */
#include "production/Models.h"

namespace zv {

const ModelRow* FindModel(std::string_view name) {
  for (const ModelRow& m : kModels)
    if (name == m.name) return &m;
  return nullptr;
}

}  // namespace zv
