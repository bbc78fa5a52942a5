// Model and serial number.
#include "app/ProductionDlg.h"

// These five handlers have empty bodies: calling one returns at once, changing nothing.
void CProductionDlg::OnSelectModel(int) {}
void CProductionDlg::OnChangeSerialMiddle() {}
void CProductionDlg::OnChangeSerialUnit() {}
void CProductionDlg::OnNextUnit() {}
void CProductionDlg::OnWriteSerialNumber() {}
