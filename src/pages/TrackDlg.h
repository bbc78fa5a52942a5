// Mode page, template 132.
#pragma once

#include "pages/ModePage.h"

class CTrackDlg : public CModePage {
 public:
  CTrackDlg();
};
