// The station window: the setup, one row per slot with its port,
// instrument, progress, state and last log line, and the counters. The
// jobs run on threads of their own; this window only takes in what they
// post, so a busy line never holds up a repaint or a click.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/PortList.h"
#include "station/Station.h"

class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QGridLayout;
class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zv {

class RecordsView;

struct StationWindowOptions {
  std::optional<PortRoots> portRoots;    // unset: the system's
  std::optional<std::string> storePath;  // unset: the user's configuration folder; "": nothing remembered
  int scanIntervalMs = 1000;             // the port list is read again this often, and on every change seen
  // How each slot's session makes its port (tests); empty: serial ports.
  std::function<LinkSetup(const std::string& path)> link;
  records::Record* record = nullptr;  // the production record; null: none
  // The question before closing while units run; empty: a modal box with
  // "确定" and "取消", "取消" the default.
  std::function<bool(const std::string& question)> confirm;
  // A test plan's prompt for a slot (its port, then the plan's question);
  // empty: a modal box with "通过" and "不通过".
  std::function<std::optional<bool>(const std::string& question)> askPassFail;
  // The counters' link, today's line report of this station: where the
  // page goes (empty: the system's temporary folder), how it is opened
  // (empty: the system's browser) and the clock that says what today is.
  std::string reportFolder;
  std::function<bool(const std::string& path)> openInBrowser;
  std::function<std::int64_t()> nowMs;
  // Shown in the job's message line when the window opens, a line each
  // (what reading the settings found), until the next message.
  std::vector<std::string> startLines;
};

class StationWindow final : public QWidget, private station::StationView {
 public:
  explicit StationWindow(const StationWindowOptions& options = {}, QWidget* parent = nullptr);
  ~StationWindow() override;
  // Today's report is being written (the counters were clicked).
  bool ReportPending() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing while units run asks first; confirmed, every slot is stopped
  // as a signal stops it.
  void closeEvent(QCloseEvent* event) override;

 public:
  station::Station& Model() { return *station_; }

  // The widgets of one row, in the order of the slots.
  struct Row {
    int slot = 0;
    QLabel* port = nullptr;
    QLabel* identity = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* left = nullptr;
    QLabel* state = nullptr;
    QLabel* line = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* retry = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
  };
  const std::vector<Row>& Rows() const { return rows_; }
  QLineEdit* FirmwareEdit() const { return firmware_; }
  QLineEdit* PlanEdit() const { return plan_; }
  QPushButton* OpenFirmwareButton() const { return openFirmware_; }
  QLineEdit* PictureEdit() const { return picture_; }
  QPushButton* OpenPictureButton() const { return openPicture_; }
  // The picture as the units will show it, once read; no pixmap: none.
  QLabel* Thumbnail() const { return thumbnail_; }
  QCheckBox* SerialBox() const { return serialBox_; }
  QComboBox* ModelCombo() const { return model_; }
  QLineEdit* MiddleEdit() const { return middle_; }
  QLineEdit* UnitEdit() const { return unit_; }
  QCheckBox* AutoStartBox() const { return autoStart_; }
  QPushButton* StartAllButton() const { return startAll_; }
  QComboBox* PortCombo() const { return portCombo_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* AddAllButton() const { return addAll_; }
  QLabel* CountersLabel() const { return counters_; }
  QLabel* MessageLabel() const { return message_; }
  const std::vector<QLabel*>& HeaderTitles() const { return headerTitles_; }
  // The operator's name for the record's runs, which a badge scan fills.
  QLineEdit* OperatorEdit() const { return operator_; }

  // Reads the port list now (it is also read on a timer and on changes).
  void Rescan();

  // A termination signal: whatever box is open over the window goes, as
  // its cancel would, every slot is stopped and the window closes, without
  // a question (nobody is there to answer it).
  void CloseOnSignal();

 private:
  void BuildJobArea(QWidget* box);
  void BuildSlotArea(QWidget* box);
  void RebuildRows();
  // The column header over the rows' viewport, each title over its column.
  void PlaceHeader();
  void ShowSlot(const Row& row);
  void ShowDirtyRows();
  void ShowCounters();
  void OpenTodaysReport();
  void ShowJob();
  void JobEdited();
  void AddChosenPort();
  void ChooseFirmware();
  void ChoosePicture();
  void WatchFolders();

  // StationView
  void SlotChanged(int id) override;
  void SlotsChanged() override;
  void CountersChanged() override;
  void JobChanged() override;
  void StationMessage(const std::string& line) override;
  void FileProblem(const std::string& description) override;
  void PromptAsked(int id) override;
  void PictureChanged() override;
  // Asks the slots' questions one at a time, outside the station's events.
  void AskPrompts();
  // A question over the window, 取消 the default (or the test's answer).
  bool Ask(const std::string& question);
  std::function<std::optional<bool>(const std::string&)> askPassFail_;
  std::deque<int> prompts_;  // slots whose question waits for its box
  bool prompting_ = false;

  PortRoots roots_;
  std::unique_ptr<QSocketNotifier> wake_;  // on the station's queue
  std::unique_ptr<station::Station> station_;
  std::function<bool(const std::string&)> confirm_;
  std::vector<PortInfo> ports_;
  bool showingJob_ = false;
  bool closingOnSignal_ = false;

  QLineEdit* firmware_ = nullptr;
  QPushButton* openFirmware_ = nullptr;
  QLineEdit* picture_ = nullptr;
  QPushButton* openPicture_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  QLineEdit* plan_ = nullptr;  // the test plan; empty: no functional test
  QCheckBox* serialBox_ = nullptr;
  QComboBox* model_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* middle_ = nullptr;
  QLineEdit* unit_ = nullptr;
  QCheckBox* autoStart_ = nullptr;
  QPushButton* startAll_ = nullptr;
  QLabel* counters_ = nullptr;
  std::string reportFolder_;
  std::function<bool(const std::string& path)> openInBrowser_;
  std::function<std::int64_t()> nowMs_;
  // Today's report, written off the window's thread; its result comes in
  // through the wake-up. A new click supersedes the one before.
  std::unique_ptr<RecordsView> todays_;
  std::unique_ptr<QSocketNotifier> todaysWake_;
  QLabel* message_ = nullptr;
  QLineEdit* operator_ = nullptr;
  QComboBox* portCombo_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* addAll_ = nullptr;
  QWidget* rowsHost_ = nullptr;
  QAbstractScrollArea* scroll_ = nullptr;
  QWidget* header_ = nullptr;  // stays while the rows scroll
  std::vector<QLabel*> headerTitles_;
  std::vector<QWidget*> columnKeepers_;  // hold each column at least as wide as its title
  QGridLayout* grid_ = nullptr;
  std::vector<Row> rows_;
  std::set<int> dirty_;  // slots whose rows wait to be redrawn
  QTimer* refresh_ = nullptr;
  QTimer* scanTimer_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace zv
