// The firmware upgrade.
#include "app/ProductionDlg.h"
#include "production/Download.h"

// FirmwareDownloadThread spans no more than this vector's size, even if g_nDownloadTotal is
// larger.
std::vector<std::uint8_t> g_FirmwareData;

void CProductionDlg::OnOpenFirmware() {}
void CProductionDlg::OnFirmwareDownload() {}
bool CProductionDlg::ParseHexFile() { return false; }
