// A pseudo-terminal pair for tests: the test keeps the master side and opens
// the slave path as a serial port. Closing the master is "device unplugged".
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <array>
#include <string>

#include "platform/posix/UniqueFd.h"

namespace zv::test {

class PtyPair {
 public:
  PtyPair() {
    master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_ || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) {
      master_.Reset();
      return;
    }
    std::array<char, 128> name{};
    if (::ptsname_r(master_.Get(), name.data(), name.size()) != 0) {
      master_.Reset();
      return;
    }
    slavePath_ = name.data();
    // Raw on the master side too, so what the port writes arrives unchanged.
    termios tio{};
    if (::tcgetattr(master_.Get(), &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(master_.Get(), TCSANOW, &tio);
    }
  }

  bool ok() const { return static_cast<bool>(master_); }
  int master() const { return master_.Get(); }
  const std::string& slavePath() const { return slavePath_; }
  void CloseMaster() { master_.Reset(); }

 private:
  UniqueFd master_;
  std::string slavePath_;
};

}  // namespace zv::test
