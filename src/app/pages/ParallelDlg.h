// Mode page, template 131.
#pragma once

#include "app/pages/ModePage.h"

class CParallelDlg : public CModePage {
 public:
  CParallelDlg();
};
