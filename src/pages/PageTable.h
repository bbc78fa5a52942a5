// The table that makes a mode page: template, texts, ids, builders, limits.
#pragma once

#include "res/Template.h"

struct PageTable {
  const zv::DialogDef& (*dialog)();
};
