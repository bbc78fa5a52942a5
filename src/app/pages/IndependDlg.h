// Mode page, template 129.
#pragma once

#include "app/pages/ModePage.h"

class CIndependDlg : public CModePage {
 public:
  CIndependDlg();
};
