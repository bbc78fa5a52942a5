// Eight instruments upgraded at once from the station window, each through
// `zvsim --baud 115200` receiving a 524288-byte image. Prints how long the
// window waited at worst to repaint and to take a click while the eight
// jobs ran, and the station's CPU time against the wall time, per slot.
//   StationBench [SLOTS] [BYTES] [BAUD]
// The window runs in this process (offscreen unless QT_QPA_PLATFORM says
// otherwise); the simulators are processes of their own.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "BenchHex.h"
#include "support/SimProcess.h"
#include "ui/qt/StationWindow.h"

using namespace zvtest;
using zvbench::WriteHex;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// How long the UI thread spent on its longest single event: the window's
// own share of any delay, the rest being the wait for a core.
class TimedApp final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ == 0) {
      clock_.start();
      cpuStart_ = ThreadCpuNs();
    }
    const bool r = QApplication::notify(receiver, event);
    if (--depth_ == 0) {
      longest_ = std::max(longest_, clock_.nsecsElapsed());
      longestCpu_ = std::max(longestCpu_, ThreadCpuNs() - cpuStart_);
    }
    return r;
  }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
  double LongestCpuMs() const { return static_cast<double>(longestCpu_) / 1e6; }
  void Reset() { longest_ = longestCpu_ = 0; }

 private:
  static qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  int depth_ = 0;
  QElapsedTimer clock_;
  qint64 cpuStart_ = 0, longest_ = 0, longestCpu_ = 0;
};

// Every 50 ms a repaint is asked for and a click is queued as the window
// system would queue it; the delay until each is handled is recorded.
class Probe : public QObject {
 public:
  Probe(QWidget* paintTarget, QAbstractButton* clickTarget) : paint_(paintTarget), click_(clickTarget) {
    paint_->installEventFilter(this);
    QObject::connect(click_, &QAbstractButton::clicked, this, [this] {
      if (clickAsked_ < 0) return;
      const qint64 d = clock_.nsecsElapsed() - clickAsked_;
      maxClick_ = std::max(maxClick_, d);
      clickDelays_.push_back(d);
      clickAsked_ = -1;
      ++clicks_;
    });
    clock_.start();
    QObject::connect(&tick_, &QTimer::timeout, this, [this] { Ask(); });
    tick_.start(50);
  }
  double MaxPaintMs() const { return static_cast<double>(maxPaint_) / 1e6; }
  double MaxClickMs() const { return static_cast<double>(maxClick_) / 1e6; }
  int Paints() const { return paints_; }
  // The delay that this share of the clicks stayed under.
  double ClickPercentileMs(double share) {
    if (clickDelays_.empty()) return 0;
    std::sort(clickDelays_.begin(), clickDelays_.end());
    const auto i = static_cast<std::size_t>(share * static_cast<double>(clickDelays_.size() - 1));
    return static_cast<double>(clickDelays_[i]) / 1e6;
  }
  int Clicks() const { return clicks_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == paint_ && e->type() == QEvent::Paint && paintAsked_ >= 0) {
      maxPaint_ = std::max(maxPaint_, clock_.nsecsElapsed() - paintAsked_);
      paintAsked_ = -1;
      ++paints_;
    }
    return false;
  }

 private:
  void Ask() {
    if (paintAsked_ < 0) {
      paintAsked_ = clock_.nsecsElapsed();
      paint_->update();
    }
    if (clickAsked_ < 0) {
      clickAsked_ = clock_.nsecsElapsed();
      const QPointF at = QPointF(click_->rect().center());
      QCoreApplication::postEvent(click_, new QMouseEvent(QEvent::MouseButtonPress, at, click_->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(click_, new QMouseEvent(QEvent::MouseButtonRelease, at, click_->mapToGlobal(at),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
  }

  QWidget* paint_;
  QAbstractButton* click_;
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 paintAsked_ = -1, clickAsked_ = -1, maxPaint_ = 0, maxClick_ = 0;
  int paints_ = 0, clicks_ = 0;
  std::vector<qint64> clickDelays_;
};

}  // namespace

int main(int argc, char** argv) {
  const int units = argc > 1 ? std::stoi(argv[1]) : 8;
  const std::size_t bytes = argc > 2 ? std::stoul(argv[2]) : 524288;
  const std::string baud = argc > 3 ? argv[3] : "115200";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qargc = 1;
  TimedApp app(qargc, argv);

  std::vector<std::uint8_t> image(bytes);
  std::mt19937 rng(42);
  for (auto& b : image) b = static_cast<std::uint8_t>(rng());

  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--baud", baud}));
  const std::string registry = sims[0]->portDir();
  for (int i = 1; i < units; ++i)
    sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--baud", baud, "--port-dir", registry}));
  const std::string hex = sims[0]->dir() + "/ZV40bench.hex";
  WriteHex(hex, image);

  zv::StationWindowOptions options;
  options.portRoots = zv::PortRoots{.sysClassTty = "/nonexistent/zv-station-bench",
                                    .usbSerialDir = "/nonexistent/zv-station-bench",
                                    .registryDir = registry,
                                    .devDir = "/dev",
                                    .byIdDir = ""};
  options.storePath = "";
  zv::StationWindow window(options);
  window.show();
  window.Rescan();
  for (auto& sim : sims) window.Model().AddSlot(sim->portPath());
  window.FirmwareEdit()->setText(QString::fromStdString(hex));
  QApplication::processEvents();

  auto running = [&window] {
    return std::any_of(window.Model().Slots().begin(), window.Model().Slots().end(),
                       [](const zv::station::Slot& s) { return s.Running(); });
  };
  const double cpuBefore = CpuSeconds();
  const double uiBefore = CpuSeconds(RUSAGE_THREAD);
  const auto start = Clock::now();
  window.StartAllButton()->click();
  app.Reset();
  // The probe repaints the counters and clicks the auto-start box (harmless
  // here: nothing plugs in); small widgets, so that the probe's own drawing
  // does not weigh on the CPU figure.
  Probe probe(window.CountersLabel(), window.AutoStartBox());
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &app, [&] {
    if (!running()) app.quit();
  });
  check.start(100);
  app.exec();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuBefore;
  const double ui = CpuSeconds(RUSAGE_THREAD) - uiBefore;

  int done = 0;
  for (const zv::station::Slot& s : window.Model().Slots()) done += s.state == zv::station::SlotState::Done;
  const std::size_t frames = (bytes + 61) / 62;
  const std::size_t onWire = 10 + 15 + frames * (64 + 4) + 64 + 15 + 10 + 15 + 64;  // with the greeting and release
  const double limit = static_cast<double>(onWire) * 10.0 / std::stod(baud);
  std::printf("units                 %d, %zu bytes each (%zu data frames), %s baud\n", units, bytes, frames,
              baud.c_str());
  std::printf("units done            %d of %d\n", done, units);
  std::printf("wall time             %.2f s (line-rate limit of one unit %.2f s)\n", wall, limit);
  std::printf("longest repaint delay %.2f ms (%d repaints asked)\n", probe.MaxPaintMs(), probe.Paints());
  std::printf("longest click delay   %.2f ms (%d clicks; 99 %% under %.2f ms, 99.9 %% under %.2f ms)\n",
              probe.MaxClickMs(), probe.Clicks(), probe.ClickPercentileMs(0.99), probe.ClickPercentileMs(0.999));
  std::printf(
      "longest UI event      %.2f ms wall, %.2f ms of CPU (the window's own work in one go; the rest of\n"
      "                      a delay is the wait for a core)\n",
      app.LongestMs(), app.LongestCpuMs());
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("machine load average  %.1f (over the last minute)\n", load[0]);
  std::printf("station CPU time      %.3f s = %.2f %% of wall time, %.3f %% per slot\n", cpu, 100.0 * cpu / wall,
              100.0 * cpu / wall / units);
  std::printf("  of it the UI thread %.3f s (window, port scans and the probes), the job threads %.3f s\n", ui,
              cpu - ui);
  return done == units ? 0 : 1;
}
