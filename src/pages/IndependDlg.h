// Mode page, template 129.
#pragma once

#include "pages/ModePage.h"

class CIndependDlg : public CModePage {
 public:
  CIndependDlg();
};
