/*
 * Ties the common mode-page base to the IndependPage template through a constant table.
 */
#include "pages/IndependDlg.h"

#include "pages/PageTable.h"
#include "res/Templates.h"

namespace {
const PageTable kTable{&zv::res::IndependPage};
}

CIndependDlg::CIndependDlg() : CModePage(kTable) {}
