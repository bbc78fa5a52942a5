// The main window: port controls, production controls, the activity log,
// the progress bar, the tab control with the four mode pages and the console.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "app/ScanReader.h"
#include "app/TransferState.h"
#include "app/pages/IndependDlg.h"
#include "app/pages/ModeCommands.h"
#include "app/pages/ParallelDlg.h"
#include "app/pages/SeriesDlg1.h"
#include "app/pages/TrackDlg.h"
#include "dialog/Dialog.h"
#include "dialog/Shell.h"
#include "job/FileRead.h"
#include "job/Job.h"
#include "job/ProgressGate.h"
#include "job/UnitRunner.h"
#include "platform/PortList.h"
#include "production/Download.h"
#include "production/ImageLoader.h"
#include "records/OpenRow.h"
#include "records/Record.h"
#include "session/Session.h"

// Messages the session's download worker posts to the main window.
// wParam: the position of the progress bar.
inline constexpr unsigned WM_DOWNLOAD_PROGRESS = zv::WM_USER + 1;
// The transfer ended, accepted by the instrument (":END" answered).
// wParam: the zv::Outcome (Success).
inline constexpr unsigned WM_DOWNLOAD_DONE = zv::WM_USER + 2;
// The transfer ended otherwise: stopped (":STOP" sent), refused, no
// reply, or the port lost. wParam: the zv::Outcome.
inline constexpr unsigned WM_DOWNLOAD_ABORT = zv::WM_USER + 3;
// The production record's server was lost or its backlog delivered.
// wParam: the zv::records::ServerEvent.
inline constexpr unsigned WM_RECORDS_SERVER = zv::WM_USER + 5;
// The transfer's job logged a line (it waits in the window's queue).
inline constexpr unsigned WM_JOB_LINE = zv::WM_USER + 6;
// A test plan's prompt waits for the operator's answer (Shell::AskPassFail).
inline constexpr unsigned WM_TEST_PROMPT = zv::WM_USER + 7;
// The test plan's run ended.
inline constexpr unsigned WM_TEST_DONE = zv::WM_USER + 8;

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
  // A close that must not wait (a signal) while the window waits on the
  // instrument: the exchange in progress ends at once instead of at its
  // time-out, with no line of its own; the front end closes the window as
  // soon as the wait has returned. Any thread; never waits.
  void StopWaiting() { m_session.Cancel(); }
  // A look at the idle line, from a timer of the front end (a few times a
  // second): a port that has gone logs "串口连接已断开" and puts the window
  // in the disconnected look. Never waits.
  void OnPortProbe();
  // Context menu entry "关于 …" (the system menu's about entry elsewhere).
  void OnSysCommand(int id);

  zv::Dialog& Window() { return m_wnd; }
  const zv::Dialog& Window() const { return m_wnd; }
  zv::Dialog& Page(int tab);  // 0..3
  // The page behind tab `tab` (0..3): independent, series, parallel, track.
  CModePage& ModePage(int tab);
  const CModePage& ModePage(int tab) const;
  bool TransferRunning() const { return m_unit.Joinable(); }
  // The progress bar tells of a transfer that failed (not one cancelled)
  // until the next transfer starts or a new file is chosen.
  bool BarFailed() const { return m_barFailed; }
  zv::Session& GetSession() { return m_session; }
  const TransferState& State() const { return m_state; }
  // The model chosen last, as its serial number row names it.
  const std::string& ModelName() const { return m_strModelName; }

  // For tests: what a transfer starts from, put in place without the file
  // chooser or a parse (no log line, no control changes).
  void SetFirmwarePath(std::string path) { m_state.SetFirmwarePath(std::move(path)); }
  void LoadFirmware(std::vector<std::uint8_t> image);
  void SetImagePath(std::string path) { m_state.SetImagePath(std::move(path)); }
  // Fills the picture from its first byte; the screen's bytes beyond
  // `converted` stay as they were.
  void LoadPicture(std::span<const std::uint8_t> converted);
  // For tests: the state value alone, without the controls or the line that
  // go with it.
  void ForceState(int value);

  // --- shell operations used by every part ---
  void AddLog(const std::string& text) override;
  bool IsLinkConnected() const { return m_state.IsConnected(); }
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

  // --- a barcode scanner (SerialNumber.cpp) ---
  // While a model is chosen, the front end hands every key pressed in the
  // window to Scanner() and does what it says; a scan it reports goes to
  // OnScannedSerial, wherever the focus was.
  bool ScannerArmed() const { return !m_strModelName.empty(); }
  zv::ScanReader& Scanner() { return m_scanner; }
  // The middle field and the unit number as one scan: both fields take it,
  // whatever they held, and it is written as "写入序列号" writes. Anything
  // but 7 characters is refused ("序列号格式错误，请重新检查序列号") and
  // nothing is written.
  void OnScannedSerial(const std::string& chars);

  // --- transfers ---
  void OnOpenImage();
  void OnImageDownload();
  void OnOpenFirmware();
  void OnFirmwareDownload();
  // Reads the chosen firmware or picture file for its transfer, once: its
  // lines show in the log; refused, it is its one row in the record (of no
  // unit and no run) and a firmware image read before is gone; taken, its
  // payload is what the transfer of its kind sends, shared, never copied.
  zv::job::FileRead ReadChosenFile(zv::TransferKind kind);
  void OnDownloadProgress(int pos);
  // A new file is chosen: the bar no longer shows the last transfer.
  void ResetBar();
  // The picture beside its path as the unit will show it, once its file is
  // read; none once a file is refused.
  void ShowPicture(const zv::job::FileRead& read);
  // WM_DOWNLOAD_DONE and WM_DOWNLOAD_ABORT, with the outcome they carry.
  void OnDownloadEnded(zv::Outcome how);
  void OnCancelImageDownload();
  void OnCancelFirmwareDownload();
  // Starts the transfer's worker on the loaded picture or firmware image:
  // the opening command, the data, the end, as the unit's job runs them.
  // Switches the controls and sets `state` (STATE_IMAGE_DOWNLOAD or
  // STATE_FIRMWARE_DOWNLOAD). `read`: the file was read for this transfer
  // (ReadChosenFile), so the transfer's row begins with its lines. False,
  // with "下载失败" logged, when no thread could be started.
  bool BeginTransfer(int state, const zv::job::FileRead* read = nullptr);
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

  // --- the functional test (TestPlan.cpp) ---
  // "运行测试计划…": a plan chosen with the file chooser, read (a refused
  // plan logs why), then run by the unit's job on the connected unit on a
  // worker; each step's line shows as it comes, its prompts ask through
  // Shell::AskPassFail. Nothing while disconnected or busy.
  void OnRunTestPlan();
  // The same with the plan's path given.
  void RunTestPlan(const std::string& path);
  bool TestRunning() const { return m_testRunning; }
  // Whether "运行测试计划…" may be chosen now.
  bool CanRunTestPlan() const { return m_state.IsConnected() && m_state.IsIdle() && !TransferRunning(); }

  // --- production record (Records.cpp) ---
  // Every operation adds a row when it ends, holding the log lines it
  // produced, and every log line goes to the daily log file. Null (the
  // default) keeps no record. The record outlives the window.
  void SetRecord(zv::records::Record* record);
  // Lines the log shows first when the window opens (what reading the
  // settings found); before OnInitDialog.
  void SetStartLines(std::vector<std::string> lines) { m_startLines = std::move(lines); }
  zv::records::Record* GetRecord() const { return m_record; }
  // Who works at the window (a badge scan, or typed): the runs begun from
  // now on keep the name. Empty without a record.
  void SetOperator(const std::string& name);
  std::string Operator() const;

  // A line shown in the log only: the job has put it into its row and the
  // daily log already.
  void ShowLog(const std::string& text);

 private:
  // The window's own operations (the mode switch, a serial number refused
  // before the line) take a row here; the job's steps take their own.
  zv::records::UsbIds PortUsbIds(const std::string& path) const;
  // The port connected last (or tried): the unit's rows name it.
  void SetPort(std::string path, zv::records::UsbIds usb);
  // A step of the unit's job on the UI thread, for the port connected last.
  zv::job::Job MakeJob() { return m_unit.MakeJob(m_events); }
  // Runs `body` with the unit's job on the worker; false when no thread
  // could be started.
  bool StartWorker(zv::job::UnitRunner::Body body);
  // The record cannot be written: says so ("生产记录无法写入，…" and
  // SQLite's reason) and is true; nothing that changes a unit may start.
  bool RecordRefuses();
  // Before `serial` is written: when the record holds it for another unit,
  // the operator is asked whether this is its rework (取消 the default), and
  // the job's question gets that answer.
  void AskRework(const std::string& serial);
  // Shows what the job reported on the UI thread: its lines (a lost port
  // puts the window in the disconnected look), the console's reply, the
  // transfer's progress and end.
  void DeliverJobEvents();

  void OnTestPrompt();
  void OnTestDone();

  void BindHandlers();
  // `logged`: the line "串口连接已断开" is in the record already.
  void OnPortLost(bool logged = false);
  void JoinWorker();
  // Ends the running transfer on the UI thread: joins the worker, restores
  // the controls of its kind and returns to the idle state (the
  // disconnected look stays if the port was lost).
  void EndTransfer();

  // What the job reports, from whichever thread runs it: queued, then
  // shown by the UI thread. The worker's events also post a message.
  class UnitEvents final : public zv::job::Sink {
   public:
    struct Event {
      enum class Kind { Line, Reply } kind;
      std::string text;
    };
    explicit UnitEvents(zv::Shell& shell) : shell_(shell) {}
    void Line(std::string_view line) override;
    void Reply(std::string_view reply) override;
    void Progress(zv::job::Step, std::size_t sent, std::size_t total) override;
    void StepEnded(const zv::job::StepResult& r) override;
    void RecordError(const std::string& why) override;
    void TestStepEnded(const zv::plan::Step&, const zv::plan::StepOutcome&) override;
    // The answer the operator gave before the write (AskRework).
    bool ConfirmRework(const zv::records::SerialHolder&) override { return rework_.exchange(false); }
    void SetRework(bool yes) { rework_ = yes; }
    std::deque<Event> Take();

   private:
    zv::Shell& shell_;
    std::mutex mu_;
    std::deque<Event> queue_;
    zv::job::ProgressGate progress_;  // whole percents
    std::atomic<bool> rework_{false};
  };

  // Asks a running test's prompts on the UI thread: the worker posts
  // WM_TEST_PROMPT and waits for the answer, or for a stop.
  class TestPrompter final : public zv::plan::Prompter {
   public:
    explicit TestPrompter(zv::Shell& shell) : shell_(shell) {}
    zv::plan::Answer Ask(const zv::plan::Step& step) override;
    // The question waiting, if any (UI thread).
    std::optional<std::string> Question();
    void Answer(zv::plan::Answer answer);
    // Ends a wait with no answer; the next run starts afresh with Reset.
    void Cancel();
    void Reset();

   private:
    zv::Shell& shell_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<std::string> question_;
    std::optional<zv::plan::Answer> answer_;
    bool cancelled_ = false;
  };

  zv::Shell& m_shell;
  std::vector<std::string> m_startLines;
  zv::ImageLoader& m_images;
  zv::Dialog m_wnd;
  CTrackDlg m_dlgTrack;
  CParallelDlg m_dlgParallel;
  CSeriesDlg m_dlgSeries;
  CIndependDlg m_dlgIndepend;
  PortLister m_listPorts = [] { return zv::ListPorts(); };
  TransferState m_state;
  std::string m_strModelName;
  zv::ScanReader m_scanner;
  UnitEvents m_events;
  // The connected unit: its session (the window's line), the worker that
  // runs its transfers and tests, their stop flag, and what its rows name.
  zv::job::UnitRunner m_unit;
  zv::Session& m_session;
  zv::records::Record* m_record = nullptr;
  int m_serverListener = 0;    // its id in m_record
  zv::records::OpenRow m_row;  // the window's own operation in progress
  std::string m_portPath;      // the port connected last (or tried)
  zv::records::UsbIds m_portUsb;
  bool m_barFailed = false;
  // The test plan's run on the unit's worker.
  std::shared_ptr<const zv::plan::TestPlan> m_testPlan;
  TestPrompter m_prompter{m_shell};
  bool m_testRunning = false;
};
