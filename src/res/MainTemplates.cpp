#include "res/Resource.h"
#include "res/Templates.h"

namespace zv::res {
namespace {

constexpr ControlDef kMain[] = {
    // id, kind, text, shown, enabled, x, y, w, h, style
    {IDOK, Ctl::DefButton, "退出", false, true, 148, 498, 56, 14},
    {IDCANCEL, Ctl::Button, "取消", true, true, 210, 498, 56, 14},
    {kNoId, Ctl::Group, "设备连接", true, true, 10, 14, 256, 34},
    {kNoId, Ctl::Label, "串口号:", true, true, 18, 29, 34, 10},
    {IDC_PORT, Ctl::Combo, "", true, true, 54, 27, 100, 120, kEditable | kSorted | kVScroll},
    {IDC_CONNECT, Ctl::Button, "连接", true, true, 160, 26, 48, 14},
    {IDC_REFRESH, Ctl::Button, "刷新", true, true, 212, 26, 48, 14},
    {kNoId, Ctl::Group, "型号", false, true, 10, 52, 256, 40},
    {1004, Ctl::Radio, "ZV4001", false, true, 18, 63, 70, 10, kGroupStart},
    {1005, Ctl::Radio, "ZV4002", false, true, 100, 63, 70, 10},
    {1006, Ctl::Radio, "ZV4003", false, true, 182, 63, 70, 10},
    {1007, Ctl::Radio, "ZV2001", false, true, 18, 77, 70, 10},
    {1008, Ctl::Radio, "ZV2002", false, true, 100, 77, 70, 10},
    {1009, Ctl::Radio, "ZV2003", false, true, 182, 77, 70, 10},
    {kNoId, Ctl::Group, "序列号", false, true, 10, 96, 256, 52, kGroupStart},
    {kNoId, Ctl::Label, "序列号:", false, true, 18, 111, 34, 10},
    {IDC_SERIAL_CODE, Ctl::Edit, "", false, false, 54, 109, 50, 14, kBorder},
    {IDC_SERIAL_MIDDLE, Ctl::Edit, "", false, true, 108, 109, 60, 14, kBorder},
    {IDC_SERIAL_UNIT, Ctl::Edit, "", false, true, 172, 109, 40, 14, kBorder},
    {IDC_WRITE_SERIAL, Ctl::Button, "写入序列号", false, true, 196, 128, 64, 14},
    {kNoId, Ctl::Group, "默认开机界面", false, true, 10, 152, 256, 60},
    {kNoId, Ctl::Label, "图片路径:", false, true, 18, 167, 38, 10},
    {IDC_IMAGE_PATH, Ctl::Edit, "", false, false, 58, 165, 140, 14, kBorder},
    {IDC_IMAGE_PREVIEW, Ctl::Picture, "", false, true, 204, 158, 56, 30, kBorder},
    {IDC_OPEN_IMAGE, Ctl::Button, "打开图片", false, true, 58, 193, 64, 14},
    {IDC_IMAGE_DOWNLOAD, Ctl::Button, "图片下载", false, true, 127, 193, 64, 14},
    {IDC_IMAGE_CANCEL, Ctl::Button, "下载取消", false, true, 196, 193, 64, 14},
    {kNoId, Ctl::Group, "生产配置", true, true, 4, 3, 268, 515},
    {IDC_LOG, Ctl::ListBox, "", true, true, 10, 286, 256, 204, kBorder | kVScroll | kSorted | kNotify},
    {IDC_NEXT_UNIT, Ctl::Button, "下一台", false, true, 127, 128, 64, 14},
    {IDC_PROGRESS, Ctl::Progress, "", true, true, 10, 270, 256, 12, kBorder},
    {IDC_CLEAR, Ctl::Button, "清空", true, true, 10, 498, 56, 14},
    {IDC_TAB, Ctl::Tab, "", false, true, 283, 16, 246, 300},
    {kNoId, Ctl::Group, "基本测试", false, true, 277, 3, 256, 515},
    {IDC_HINT1, Ctl::Label, "\"点击'切换独立模式'按钮完成独立模式的切换", false, true, 283, 322, 246, 20},
    {IDC_HINT2, Ctl::Label, "按照手册进行参数设置测试", false, true, 283, 344, 246, 10},
    {IDC_CONSOLE, Ctl::Edit, "", false, true, 325, 362, 150, 14, kBorder},
    {kNoId, Ctl::Label, "SCPI指令:", false, true, 283, 364, 40, 10},
    {IDC_SEND, Ctl::Button, "发送", false, true, 479, 361, 50, 14},
    {kNoId, Ctl::Group, "程序更新", true, true, 10, 216, 256, 50},
    {IDC_FIRMWARE_PATH, Ctl::Edit, "", true, false, 58, 229, 202, 14, kBorder},
    {kNoId, Ctl::Label, "程序文件:", true, true, 18, 231, 38, 10},
    {IDC_FIRMWARE_CANCEL, Ctl::Button, "取消升级", false, true, 196, 247, 64, 14},
    {IDC_FIRMWARE_DOWNLOAD, Ctl::Button, "程序下载", true, true, 127, 247, 64, 14},
    {IDC_OPEN_FIRMWARE, Ctl::Button, "打开文件", true, true, 58, 247, 64, 14},
    {kNoId, Ctl::Label, "Static", false, true, 283, 384, 40, 10},
};

constexpr ControlDef kAbout[] = {
    {kNoId, Ctl::Icon, "", true, true, 11, 17, 20, 20},
    {kNoId, Ctl::Label, "ZV20生产工具 {} 版", true, true, 40, 10, 119, 8},  // {}: the version
    {kNoId, Ctl::Label, "双通道可编程直流电源的生产与维修工具", true, true, 40, 25, 160, 8},
    {IDOK, Ctl::DefButton, "确定", true, true, 178, 7, 50, 14},
};

}  // namespace

const DialogDef& MainDialog() {
  static const DialogDef def{IDD_PRODUCTION, "ZV40测试工具", "宋体", 9, 537, 521, false, kMain};
  return def;
}

AboutDialog::AboutDialog(std::string_view version) : controls_(std::begin(kAbout), std::end(kAbout)) {
  for (ControlDef& c : controls_) {
    const std::size_t at = c.text.find("{}");
    if (at == std::string_view::npos) continue;
    versionLine_ = std::string(c.text.substr(0, at)) + std::string(version) + std::string(c.text.substr(at + 2));
    c.text = versionLine_;
  }
  def_ = DialogDef{IDD_ABOUTBOX, "关于 ZV20生产工具", "宋体", 9, 235, 55, false, controls_};
}

std::string_view String(int id) {
  switch (id) {
    case IDS_ABOUTBOX: return "关于 ZV20生产工具(&A)...";
    case IDS_TOOLS: return "工具(&T)";
    case IDS_OPEN_STATION: return "工位模式…";
    case IDS_OPEN_RECORDS: return "生产记录…";
    case IDS_TIME_LEFT: return "剩余";
    case IDS_RUN_TEST_PLAN: return "运行测试计划…";
    case IDS_COPY: return "复制";
    case IDS_SELECT_ALL: return "全选";
    case IDS_OK: return "确定";
    case IDS_CANCEL: return "取消";
    case IDS_CONNECT: return "连接";
    case IDS_DISCONNECT: return "断开";
    case IDS_WAITING: return "等待仪器应答…";
    case IDS_CONNECTING: return "正在连接 %1，等待仪器应答…";
    case IDS_FOLDER: return "文件夹";
    case IDS_BYTES: return "字节";
    case IDS_KILOBYTES: return "千字节";
    case IDS_MEGABYTES: return "兆字节";
    case IDS_GIGABYTES: return "吉字节";
    case IDS_TERABYTES: return "太字节";
    default: return {};
  }
}

}  // namespace zv::res
