/*
 * Ties the common mode-page base to the TrackPage template through a constant table.
 */
#include "pages/TrackDlg.h"

#include "pages/PageTable.h"
#include "res/Templates.h"

namespace {
const PageTable kTable{&zv::res::TrackPage};
}

CTrackDlg::CTrackDlg() : CModePage(kTable) {}
