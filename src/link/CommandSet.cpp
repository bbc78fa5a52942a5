// The instrument command set and the console.
#include "app/ProductionDlg.h"

bool CProductionDlg::SendOutputState(std::string, std::string) { return false; }
bool CProductionDlg::SendProtectionLimits(std::string, std::string, std::string) { return false; }
bool CProductionDlg::SendSourceSetpoints(std::string, std::string, std::string) { return false; }
bool CProductionDlg::SendProtectionSwitch(std::string, std::string) { return false; }
bool CProductionDlg::SendConfigMode(std::string) { return false; }
bool CProductionDlg::SendDisplayMode(std::string) { return false; }
bool CProductionDlg::QueryMeasureAll(std::string) { return false; }
void CProductionDlg::OnSendConsole() {}
