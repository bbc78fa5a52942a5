// The two-channel supply as the test commands see it: output mode, display,
// and per channel set-points, protection limits and switches. Each command
// text gets the reply line a real unit would give.
#pragma once

#include <array>
#include <string>

namespace zvsim {

struct ModeLimits {
  double voltage, current, ovp, ocp;
};

struct Channel {
  double voltage = 0;
  double current = 0;
  double ovp = 33.0;
  double ocp = 3.3;
  bool protect = true;
  bool output = false;
  bool tripped = false;  // OVP or OCP switched the output off
};

// What makes a unit on the bed good or bad, per channel.
enum class ChannelFault {
  kNone,
  kDead,  // every command for the channel is refused ("Rexecu error")
  kZero,  // takes every command, but its output stays at 0 V
};

// The bench: the resistive load on each output and the unit's faults.
struct ChannelSetup {
  // 120 ohms draws 0.1 A at 12 V.
  double loadOhms = 120.0;
  double gain = 1.0;  // the output's voltage against its set-point
  ChannelFault fault = ChannelFault::kNone;
};

// What a channel's output delivers into its load.
struct Output {
  double voltage = 0, current = 0;
};

class Instrument {
 public:
  explicit Instrument(std::array<ChannelSetup, 2> bench = {}) : bench_(bench) {}

  // Answers one test command or console line (text without its ENQ). The
  // reply ends with LF.
  std::string Execute(const std::string& text);

  // Stores the model and serial number of a WRITEINFO frame; false when the
  // frame does not carry both.
  bool WriteInfo(const std::string& text);

  const std::string& mode() const { return mode_; }
  const std::string& display() const { return display_; }
  const Channel& channel(int i) const { return channels_[std::size_t(i)]; }
  const std::string& model() const { return model_; }
  const std::string& serial() const { return serial_; }

  const ChannelSetup& bench(int i) const { return bench_[std::size_t(i)]; }
  // What the output delivers now (0 while it is off).
  Output Delivered(int i) const;

  static ModeLimits LimitsOf(const std::string& mode);

 private:
  bool SetMode(const std::string& arg);
  std::string Measure(const std::string& arg) const;
  std::string Command(const std::string& head, const std::string& arg);
  // An output whose voltage or current passes its protection limit, while
  // the protection is on, is switched off.
  void Protect();

  std::string mode_ = "INDEPEND";
  std::string display_ = "NORMAL";
  std::array<ChannelSetup, 2> bench_;
  std::array<Channel, 2> channels_{};
  std::string model_;
  std::string serial_;
};

}  // namespace zvsim
