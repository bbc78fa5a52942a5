// The main window: port controls, production controls, the activity log,
// the progress bar, the tab control with the four mode pages and the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "link/Link.h"
#include "pages/IndependDlg.h"
#include "pages/ParallelDlg.h"
#include "pages/SeriesDlg1.h"
#include "pages/TrackDlg.h"
#include "platform/ImageLoader.h"
#include "platform/PortList.h"
#include "ui/Dialog.h"
#include "ui/Shell.h"

// Window state value.
enum : int {
  STATE_IDLE = 0,
  STATE_DISCONNECTED = 1,
  STATE_IMAGE_DOWNLOAD = 4,
  STATE_FIRMWARE_DOWNLOAD = 6,
};

// Messages a download worker posts to the main window.
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = zv::WM_USER + 1;
inline constexpr unsigned WM_DOWNLOAD_DONE = zv::WM_USER + 2;
inline constexpr unsigned WM_DOWNLOAD_ABORT = zv::WM_USER + 3;
// The worker ended early: a reply not beginning with 'R', no reply, or the
// port lost. wParam: the DownloadFailure.
inline constexpr unsigned WM_DOWNLOAD_FAILED = zv::WM_USER + 4;

enum class DownloadFailure : std::intptr_t { Rejected = 0, Timeout = 1, PortLost = 2 };

class CProductionDlg {
 public:
  CProductionDlg(zv::Shell& shell, zv::ImageLoader& images);
  ~CProductionDlg();
  CProductionDlg(const CProductionDlg&) = delete;
  CProductionDlg& operator=(const CProductionDlg&) = delete;

  bool OnInitDialog();
  // Handles one posted message on the UI thread.
  void OnMessage(unsigned msg, std::intptr_t wparam);
  // Closing by any route: a running transfer is cancelled and its worker
  // joined before the window goes.
  void OnClose();
  // Context menu entry "关于 …" (the system menu's about entry elsewhere).
  void OnSysCommand(int id);

  zv::Dialog& Window() { return m_wnd; }
  const zv::Dialog& Window() const { return m_wnd; }
  zv::Dialog& Page(int tab);  // 0..3
  bool TransferRunning() const { return m_hDownloadThread.joinable(); }

  // --- shell operations used by every part ---
  void AddLog(const std::string& text);
  bool IsLinkConnected() const { return m_nState != STATE_DISCONNECTED; }
  void SetConnectedUi();
  void SetDisconnectedUi();

  // --- serial link ---
  void RefreshPortList();
  void OnSelChangePort();
  bool OpenPort(const std::string& path);
  bool ConfigurePort(std::uint32_t baud);
  bool SetPortTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
                       std::uint32_t writeMultiplier, std::uint32_t writeConstant);
  void OnConnect();
  void SetPortRoots(const zv::PortRoots& roots) { m_portRoots = roots; }
  // Selects `path` in the port list as if the operator had picked it.
  bool PreselectPort(const std::string& path);

  // --- command set, used by the pages through g_pMainDlg ---
  bool SendOutputState(std::string channel, std::string state);
  bool SendProtectionLimits(std::string channel, std::string ovp, std::string ocp);
  bool SendSourceSetpoints(std::string channel, std::string voltage, std::string current);
  bool SendProtectionSwitch(std::string channel, std::string state);
  bool SendConfigMode(std::string mode);
  bool SendDisplayMode(std::string mode);
  bool QueryMeasureAll(std::string channel);
  void OnSendConsole();

  // --- model and serial number ---
  void OnSelectModel(int radioId);
  void OnChangeSerialMiddle();
  void OnChangeSerialUnit();
  void OnNextUnit();
  void OnWriteSerialNumber();

  // --- transfers ---
  void OnOpenImage();
  void OnImageDownload();
  void OnOpenFirmware();
  void OnFirmwareDownload();
  bool ParseHexFile();
  bool LoadBmpImage();
  void OnDownloadProgress();
  void OnDownloadDone();
  void OnDownloadAbort();
  void OnDownloadFailed(DownloadFailure why);
  void OnCancelImageDownload();
  void OnCancelFirmwareDownload();
  // After the instrument accepted a transfer's opening command: clears the
  // stop flag, starts the worker, switches the controls and sets `state`
  // (STATE_IMAGE_DOWNLOAD or STATE_FIRMWARE_DOWNLOAD). False, with
  // "下载失败" logged and ":STOP" sent, when no thread could be started.
  bool BeginTransfer(int state);
  // One exchange from the UI thread. A time-out logs "仪器无应答，请检查连接";
  // a lost port logs "串口连接已断开" and puts the window in the disconnected look.
  zv::Reply Exchange(std::span<const std::uint8_t> frame, char* reply, std::size_t size,
                     std::chrono::milliseconds timeout = zv::kReplyTimeout);
  // A frame that awaits no reply.
  void Send(std::span<const std::uint8_t> frame);

  void OnClear();
  void OnSelChangeTab();

  int m_nState = STATE_DISCONNECTED;
  std::string m_strModelName;
  std::string m_strFirmwarePath;
  std::thread m_hDownloadThread;

  CTrackDlg m_dlgTrack;
  CParallelDlg m_dlgParallel;
  CSeriesDlg m_dlgSeries;
  CIndependDlg m_dlgIndepend;

 private:
  void BindHandlers();
  void OnPortLost();
  void JoinWorker();
  // Ends the running transfer on the UI thread: joins the worker, logs
  // `line`, restores the controls of its kind and returns to the idle state
  // (the disconnected look stays if the port was lost).
  void EndTransfer(const char* line);

  zv::Shell& m_shell;
  zv::ImageLoader& m_images;
  zv::Dialog m_wnd;
  zv::PortRoots m_portRoots;
  int m_transferState = STATE_IDLE;  // kind of the running transfer: 4 or 6
};

// The main window, as the pages reach it; set by the first successful connect.
extern CProductionDlg* g_pMainDlg;
