// The main window: port controls, production controls, the activity log,
// the progress bar, the tab control with the four mode pages and the console.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/pages/IndependDlg.h"
#include "app/pages/ModeCommands.h"
#include "app/pages/ParallelDlg.h"
#include "app/pages/SeriesDlg1.h"
#include "app/pages/TrackDlg.h"
#include "production/ImageLoader.h"
#include "platform/PortList.h"
#include "production/Download.h"
#include "records/Journal.h"
#include "session/Session.h"
#include "session/TransferFile.h"
#include "ui/Dialog.h"
#include "ui/Shell.h"

// Window state value.
enum : int {
  STATE_IDLE = 0,
  STATE_DISCONNECTED = 1,
  STATE_IMAGE_DOWNLOAD = 4,
  STATE_FIRMWARE_DOWNLOAD = 6,
};

// Messages the session's download worker posts to the main window.
// wParam: the position of the progress bar.
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = zv::WM_USER + 1;
// The transfer ended, accepted by the instrument (":END" answered).
inline constexpr unsigned WM_DOWNLOAD_DONE = zv::WM_USER + 2;
// The transfer ended after a cancel sent ":STOP".
inline constexpr unsigned WM_DOWNLOAD_ABORT = zv::WM_USER + 3;
// The transfer failed: a refused reply, no reply, or the port lost.
// wParam: the zv::Outcome.
inline constexpr unsigned WM_DOWNLOAD_FAILED = zv::WM_USER + 4;
// The production record's server was lost or its backlog delivered.
// wParam: the zv::records::ServerEvent.
inline constexpr unsigned WM_RECORDS_SERVER = zv::WM_USER + 5;

class CProductionDlg final : public ModeCommands {
 public:
  // `link`: how the window's session makes its port, its time-outs and the
  // wire trace.
  CProductionDlg(zv::Shell& shell, zv::ImageLoader& images, zv::LinkSetup link = {});
  ~CProductionDlg();
  CProductionDlg(const CProductionDlg&) = delete;
  CProductionDlg& operator=(const CProductionDlg&) = delete;

  bool OnInitDialog();
  // Handles one posted message on the UI thread.
  void OnMessage(unsigned msg, std::intptr_t wparam);
  // Closing by the operator ("取消", Escape, the close box): while a transfer
  // runs, asks first ("正在下载，退出将中止下载。确定退出吗？", Shell::Confirm);
  // declined, nothing changes; confirmed or idle, as CloseNow.
  void OnClose();
  // Closing without a question (a signal, the end of a script): a running
  // transfer is cancelled (":STOP") and its worker joined, then the window
  // ends.
  void CloseNow();
  // A look at the idle line, from a timer of the front end (a few times a
  // second): a port that has gone logs "串口连接已断开" and puts the window
  // in the disconnected look. Never waits.
  void OnPortProbe();
  // Context menu entry "关于 …" (the system menu's about entry elsewhere).
  void OnSysCommand(int id);

  zv::Dialog& Window() { return m_wnd; }
  const zv::Dialog& Window() const { return m_wnd; }
  zv::Dialog& Page(int tab);  // 0..3
  bool TransferRunning() const { return m_session.WorkerRunning(); }
  zv::Session& GetSession() { return m_session; }

  // --- shell operations used by every part ---
  void AddLog(const std::string& text) override;
  bool IsLinkConnected() const { return m_nState != STATE_DISCONNECTED; }
  void SetConnectedUi();
  void SetDisconnectedUi();

  // --- serial link ---
  void RefreshPortList();
  void OnSelChangePort();
  void OnConnect();
  // Where the port list comes from: the system's (ListPorts), or a test's.
  using PortLister = std::function<std::optional<std::vector<zv::PortInfo>>()>;
  void SetPortLister(PortLister lister) { m_listPorts = std::move(lister); }
  void SetPortRoots(const zv::PortRoots& roots) {
    m_listPorts = [roots] { return zv::ListPorts(roots); };
  }
  // Selects `path` in the port list as if the operator had picked it.
  bool PreselectPort(const std::string& path);

  // --- command set, used by the pages through ModeCommands ---
  bool SendOutputState(std::string channel, std::string state) override;
  bool SendProtectionLimits(std::string channel, std::string ovp, std::string ocp) override;
  bool SendSourceSetpoints(std::string channel, std::string voltage, std::string current) override;
  bool SendProtectionSwitch(std::string channel, std::string state) override;
  bool SendConfigMode(std::string mode) override;
  bool SendDisplayMode(std::string mode) override;
  bool QueryMeasureAll(std::string channel) override;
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
  // Read the chosen file into the window's buffer; the result says what
  // the log says of it.
  zv::TransferFile ParseHexFile();
  zv::TransferFile LoadBmpImage();
  void OnDownloadProgress(int pos);
  void OnDownloadDone();
  void OnDownloadAbort();
  void OnDownloadFailed(zv::Outcome why);
  void OnCancelImageDownload();
  void OnCancelFirmwareDownload();
  // After the instrument accepted a transfer's opening command: starts the
  // session's worker on the loaded picture or firmware image, switches the
  // controls and sets `state` (STATE_IMAGE_DOWNLOAD or
  // STATE_FIRMWARE_DOWNLOAD). False, with "下载失败" logged and ":STOP"
  // sent, when no thread could be started.
  bool BeginTransfer(int state);
  // Sends the transfer's opening command, then BeginTransfer(state); refused
  // or unanswered, the transfer has failed and its row ends.
  void OpenTransfer(zv::TransferKind kind, int state);
  // The log lines of an operation's outcome on the line: no reply logs
  // "仪器无应答，请检查连接"; a lost port logs "串口连接已断开" and puts the
  // window in the disconnected look. True for Success.
  bool Report(zv::Outcome outcome);
  // Runs one operation on the line through Shell::RunBlocking, so the window
  // keeps painting while it waits; returns what `op` returns.
  template <class Op>
  auto OnLine(Op&& op) {
    using R = decltype(op());
    if constexpr (std::is_void_v<R>) {
      m_shell.RunBlocking(op);
    } else {
      std::optional<R> result;
      m_shell.RunBlocking([&] { result.emplace(op()); });
      return std::move(*result);
    }
  }

  void OnClear();
  void OnSelChangeTab();

  // --- production record (Records.cpp) ---
  // Every operation adds a row when it ends, holding the log lines it
  // produced, and every log line goes to the daily log file. Null (the
  // default) keeps no record. The journal outlives the window.
  void SetJournal(zv::records::Journal* journal);
  zv::records::Journal* GetJournal() const { return m_journal; }

  int m_nState = STATE_DISCONNECTED;
  std::string m_strModelName;
  std::string m_strFirmwarePath;
  // The parsed firmware image and its length (what ParseHexFile left).
  std::vector<std::uint8_t> m_FirmwareData;
  int m_nFirmwareLength = 0;
  // The converted picture and the file it came from.
  std::array<std::uint8_t, kImageBytes> m_ImageData{};
  std::string m_strImagePath;

  CTrackDlg m_dlgTrack;
  CParallelDlg m_dlgParallel;
  CSeriesDlg m_dlgSeries;
  CIndependDlg m_dlgIndepend;

 private:
  // The operation that a handler runs start to end, and the transfer that
  // runs on until its worker's message.
  void BeginRecord(zv::records::Operation op);
  zv::records::UsbIds PortUsbIds(const std::string& path) const;
  void EndRecord(zv::Outcome outcome);
  void EndRecord(zv::records::Outcome outcome);
  void AbandonRecord();
  void BeginTransferRecord(zv::records::Operation op);
  void TransferRecordFile(const std::string& path, std::span<const std::uint8_t> data);
  void EndTransferRecord(zv::records::Outcome outcome);
  // The transfer's worker has been joined: the row takes its outcome and frames.
  void EndTransferRecord(const zv::TransferResult& result);

  void BindHandlers();
  void OnPortLost();
  void JoinWorker();
  // Ends the running transfer on the UI thread: joins the worker, logs
  // `line`, restores the controls of its kind and returns to the idle state
  // (the disconnected look stays if the port was lost).
  void EndTransfer(const char* line);

  // The worker's reports become posted messages, handled on the UI thread.
  class WorkerReport final : public zv::TransferObserver {
   public:
    explicit WorkerReport(zv::Shell& shell) : shell_(shell) {}
    void Progress(std::size_t sent, std::size_t total) override;
    void Ended(const zv::TransferResult& result) override;
    // How the last transfer ended; read on the UI thread after the join.
    const zv::TransferResult& Last() const { return last_; }

   private:
    zv::Shell& shell_;
    zv::TransferResult last_;
  };

  zv::Shell& m_shell;
  zv::ImageLoader& m_images;
  zv::Dialog m_wnd;
  PortLister m_listPorts = [] { return zv::ListPorts(); };
  int m_transferState = STATE_IDLE;  // kind of the running transfer: 4 or 6
  WorkerReport m_report;
  zv::Session m_session;  // after m_report: its worker is joined first
  zv::records::Journal* m_journal = nullptr;
  int m_serverListener = 0;  // its id in m_journal
  zv::records::Journal::Handle m_record = 0;          // 0: none
  zv::records::Journal::Handle m_transferRecord = 0;  // 0: none
  std::string m_portPath;  // the port connected last (or tried)
  zv::records::UsbIds m_portUsb;
};
