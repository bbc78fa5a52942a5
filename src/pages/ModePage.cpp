/*
 * Builds the page window from its table's dialog function, then presets two texts.
 */
#include "pages/ModePage.h"

#include "pages/PageTable.h"

CModePage::CModePage(const PageTable& table) : m_table(table), m_wnd(table.dialog()) {}

void CModePage::OnInitDialog() {
  m_strProtectState = "ON";
  m_strChannel = "CH1";
}
