// Mode page, template 132.
#pragma once

#include "app/pages/ModePage.h"

class CTrackDlg : public CModePage {
 public:
  CTrackDlg();
};
