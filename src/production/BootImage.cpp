// The boot-screen picture.
#include "app/ProductionDlg.h"
#include "production/Download.h"

// Exactly kImageBytes long, the bound ImageDownloadThread passes to DownloadLoop with it.
std::array<std::uint8_t, kImageBytes> g_ImageData{};
std::string g_strImagePath;

void CProductionDlg::OnOpenImage() {}
void CProductionDlg::OnImageDownload() {}
bool CProductionDlg::LoadBmpImage() { return false; }
