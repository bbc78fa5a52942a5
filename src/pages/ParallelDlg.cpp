/*
 * Ties the common mode-page base to the ParallelPage template through a constant table.
 */
#include "pages/ParallelDlg.h"

#include "pages/PageTable.h"
#include "res/Templates.h"

namespace {
const PageTable kTable{&zv::res::ParallelPage};
}

CParallelDlg::CParallelDlg() : CModePage(kTable) {}
