#include "station/Store.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/MachineFolders.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"

namespace zv::station {
namespace {

namespace fs = std::filesystem;

// Values are one line each; a line break or tab inside one cannot be kept.
bool Storable(const std::string& v) { return v.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

// Beside the machine's record when the PC has one: the slots are the
// bench's, whoever works at it.
std::string DefaultStorePath() {
  const std::string machine = MachineDataFolder();
  return (machine.empty() ? ConfigFolder() : machine) + "/station.conf";
}

StoredStation LoadStation(const std::string& path) {
  StoredStation s;
  std::ifstream in(PathFromUtf8(path));
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "firmware")
      s.setup.firmwarePath = value;
    else if (key == "picture")
      s.setup.picturePath = value;
    else if (key == "test_plan")
      s.setup.testPlanPath = value;
    else if (key == "serial")
      s.setup.writeSerial = value == "1";
    else if (key == "model")
      s.setup.model = value;
    else if (key == "middle")
      s.setup.middle = value;
    else if (key == "unit")
      s.setup.firstUnit = value;
    else if (key == "autostart")
      s.autoStart = value == "1";
    else if (key == "slot") {
      // slot=usb<TAB>SERIAL<TAB>PATH or slot=path<TAB>PATH
      std::istringstream fields(value);
      std::string kind, a, b;
      std::getline(fields, kind, '\t');
      std::getline(fields, a, '\t');
      std::getline(fields, b, '\t');
      if (kind == "usb" && !a.empty())
        s.slotList.push_back({true, a, b});
      else if (kind == "path" && !a.empty())
        s.slotList.push_back({false, a, a});
    }
  }
  return s;
}

bool SaveStation(const std::string& path, const StoredStation& s) {
  if (path.empty()) return false;
  std::ostringstream out;
  out << "# zvtool station\n";
  auto put = [&out](const char* key, const std::string& v) {
    if (Storable(v)) out << key << '=' << v << '\n';
  };
  put("firmware", s.setup.firmwarePath);
  put("picture", s.setup.picturePath);
  put("test_plan", s.setup.testPlanPath);
  put("serial", s.setup.writeSerial ? "1" : "0");
  put("model", s.setup.model);
  put("middle", s.setup.middle);
  put("unit", s.setup.firstUnit);
  put("autostart", s.autoStart ? "1" : "0");
  for (const StoredSlot& slot : s.slotList) {
    if (!Storable(slot.key) || !Storable(slot.path)) continue;
    if (slot.byUsbSerial)
      out << "slot=usb\t" << slot.key << '\t' << slot.path << '\n';
    else
      out << "slot=path\t" << slot.key << '\n';
  }
  std::error_code ec;
  fs::create_directories(PathFromUtf8(path).parent_path(), ec);
  const std::string tmp = path + ".new";
  {
    std::ofstream f(PathFromUtf8(tmp), std::ios::trunc);
    if (!(f << out.str()) || !f.flush()) return false;
  }
  fs::rename(PathFromUtf8(tmp), PathFromUtf8(path), ec);
  return !ec;
}

}  // namespace zv::station
