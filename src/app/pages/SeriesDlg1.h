// Mode page, template 130.
#pragma once

#include "app/pages/ModePage.h"

class CSeriesDlg : public CModePage {
 public:
  CSeriesDlg();
};
