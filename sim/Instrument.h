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
};

class Instrument {
 public:
  static constexpr double kLoadOhms = 10.0;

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

  static ModeLimits LimitsOf(const std::string& mode);

 private:
  bool SetMode(const std::string& arg);
  std::string Measure(const std::string& arg) const;

  std::string mode_ = "INDEPEND";
  std::string display_ = "NORMAL";
  std::array<Channel, 2> channels_{};
  std::string model_;
  std::string serial_;
};

}  // namespace zvsim
