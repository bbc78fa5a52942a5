#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

class MainWindowTest : public DialogFixture {};

TEST_F(MainWindowTest, StartsDisconnected) {
  EXPECT_EQ(dlg->State().Value(), STATE_DISCONNECTED);
  EXPECT_EQ(W().Text(IDC_CONNECT), "连接");
  EXPECT_TRUE(W().Enabled(IDC_CONNECT)) << "no port list read: the connect button keeps its state";
  for (int id : {IDC_WRITE_SERIAL, IDC_IMAGE_DOWNLOAD, IDC_TAB, IDC_FIRMWARE_DOWNLOAD})
    EXPECT_FALSE(W().Enabled(id)) << id;
  EXPECT_EQ(W().CurSel(IDC_TAB), 0);
  EXPECT_TRUE(dlg->Page(0).Visible());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(dlg->Page(i).Visible());
  EXPECT_EQ(W().Items(IDC_PORT), std::vector<std::string>{"请选择串口"});
}

}  // namespace
}  // namespace zvtest
