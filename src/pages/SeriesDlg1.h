// Mode page, template 130.
#pragma once

#include "pages/ModePage.h"

class CSeriesDlg : public CModePage {
 public:
  CSeriesDlg();
};
