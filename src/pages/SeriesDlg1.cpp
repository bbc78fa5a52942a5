/*
 * Ties the common mode-page base to the SeriesPage template through a constant table.
 */
#include "pages/SeriesDlg1.h"

#include "pages/PageTable.h"
#include "res/Templates.h"

namespace {
const PageTable kTable{&zv::res::SeriesPage};
}

CSeriesDlg::CSeriesDlg() : CModePage(kTable) {}
