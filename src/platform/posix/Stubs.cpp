// Temporary: replaced by the termios port, the port list and the GBK codec.
#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "platform/SerialPort.h"

namespace zv {
std::unique_ptr<SerialPort> MakeTermiosPort() { return nullptr; }
std::string DefaultRegistryDir() { return "/tmp/zv-ports"; }
std::optional<std::vector<PortInfo>> ListPorts(const PortRoots&) { return std::nullopt; }
std::string DevicePathFor(const std::string& name) { return name.find('/') == std::string::npos ? "/dev/" + name : name; }
std::string Utf8ToGbk(std::string_view s) { return std::string(s); }
std::string GbkToUtf8(std::string_view s) { return std::string(s); }
std::size_t GbkLength(std::string_view s) { return s.size(); }
}  // namespace zv
