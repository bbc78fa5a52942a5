// Control and resource ids of the main window, the about box and the strings.
// The mode pages keep their own ids (they are local to each page).
#pragma once

namespace zv::res {

inline constexpr int IDD_ABOUTBOX = 100;
// Names an entry for String(), not a dialog, although its number sits between two template ids.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_PRODUCTION = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_INDEPEND = 129;
inline constexpr int IDD_SERIES = 130;
inline constexpr int IDD_PARALLEL = 131;
inline constexpr int IDD_TRACK = 132;

inline constexpr int IDM_ABOUTBOX = 0x0010;
// The window's menu "工具" and its entries, and the progress bar's time left.
inline constexpr int IDS_TOOLS = 140;
inline constexpr int IDS_OPEN_STATION = 141;
inline constexpr int IDS_OPEN_RECORDS = 142;
inline constexpr int IDS_TIME_LEFT = 143;
// The service view's entry of "工具" that runs a test plan on the unit.
inline constexpr int IDS_RUN_TEST_PLAN = 144;
// The log's context menu, the buttons of the window's questions, the
// connect button's two captions, and what the status line says while the
// window waits on the instrument (IDS_CONNECTING: %1 is the port).
inline constexpr int IDS_COPY = 145;
inline constexpr int IDS_SELECT_ALL = 146;
inline constexpr int IDS_OK = 147;
inline constexpr int IDS_CANCEL = 148;
inline constexpr int IDS_CONNECT = 149;
inline constexpr int IDS_DISCONNECT = 150;
inline constexpr int IDS_WAITING = 151;
inline constexpr int IDS_CONNECTING = 152;
// The file chooser's columns: a folder's kind, and the units of sizes.
inline constexpr int IDS_FOLDER = 153;
inline constexpr int IDS_BYTES = 154;
inline constexpr int IDS_KILOBYTES = 155;
inline constexpr int IDS_MEGABYTES = 156;
inline constexpr int IDS_GIGABYTES = 157;
inline constexpr int IDS_TERABYTES = 158;

// IDOK and IDCANCEL have the values winuser.h gives them. There they are macros, so with that
// header included first this line would read "int 1 = 1" and not compile.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int IDC_PORT = 1001;
inline constexpr int IDC_CONNECT = 1002;
inline constexpr int IDC_REFRESH = 1003;
inline constexpr int IDC_MODEL_FIRST = 1004;  // 1004 to 1009
inline constexpr int IDC_MODEL_LAST = 1009;
inline constexpr int IDC_SERIAL_CODE = 1011;
inline constexpr int IDC_SERIAL_MIDDLE = 1012;
inline constexpr int IDC_SERIAL_UNIT = 1014;
inline constexpr int IDC_WRITE_SERIAL = 1015;
inline constexpr int IDC_IMAGE_PATH = 1017;
inline constexpr int IDC_OPEN_IMAGE = 1018;
inline constexpr int IDC_IMAGE_DOWNLOAD = 1019;
inline constexpr int IDC_IMAGE_CANCEL = 1020;
inline constexpr int IDC_LOG = 1021;
inline constexpr int IDC_NEXT_UNIT = 1022;
inline constexpr int IDC_PROGRESS = 1023;
inline constexpr int IDC_IMAGE_PREVIEW = 1024;  // the picture beside its path
inline constexpr int IDC_CLEAR = 1025;
inline constexpr int IDC_TAB = 1026;
inline constexpr int IDC_SEND = 1082;
inline constexpr int IDC_HINT1 = 1089;
inline constexpr int IDC_HINT2 = 1090;
inline constexpr int IDC_CONSOLE = 1103;
inline constexpr int IDC_FIRMWARE_PATH = 1105;
inline constexpr int IDC_OPEN_FIRMWARE = 1106;
inline constexpr int IDC_FIRMWARE_DOWNLOAD = 1107;
inline constexpr int IDC_FIRMWARE_CANCEL = 1108;

}  // namespace zv::res
