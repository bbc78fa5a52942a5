// Mode page, template 131.
#pragma once

#include "pages/ModePage.h"

class CParallelDlg : public CModePage {
 public:
  CParallelDlg();
};
