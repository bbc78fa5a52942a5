// What a mode page asks of the window that hosts it: the commands its rows
// send and the activity log. Each call returns whether the instrument
// accepted; the window has logged what went wrong on the line itself.
#pragma once

#include <string>

class ModeCommands {
 public:
  virtual void AddLog(const std::string& text) = 0;
  virtual bool SendOutputState(std::string channel, std::string state) = 0;
  virtual bool SendProtectionLimits(std::string channel, std::string ovp, std::string ocp) = 0;
  virtual bool SendSourceSetpoints(std::string channel, std::string voltage, std::string current) = 0;
  virtual bool SendProtectionSwitch(std::string channel, std::string state) = 0;
  virtual bool SendConfigMode(std::string mode) = 0;
  virtual bool SendDisplayMode(std::string mode) = 0;
  // Logs the measurement line itself on success.
  virtual bool QueryMeasureAll(std::string channel) = 0;

 protected:
  ~ModeCommands() = default;
};
