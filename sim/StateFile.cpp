#include "StateFile.h"

#include <cstdio>

namespace zvsim {
namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

const char* Bool(bool b) { return b ? "true" : "false"; }

std::string ChannelJson(const Channel& c) {
  return std::string("{\"voltage\":") + Number(c.voltage) + ",\"current\":" + Number(c.current) +
         ",\"ovp\":" + Number(c.ovp) + ",\"ocp\":" + Number(c.ocp) + ",\"protect\":\"" + (c.protect ? "ON" : "OFF") +
         "\",\"output\":\"" + (c.output ? "ON" : "OFF") + "\"}";
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string StateJson(const Counters& counters, const Instrument& instrument, const Download& download) {
  std::string j = "{";
  j += std::string("\"connected\":") + Bool(counters.connected);
  j += ",\"frames\":" + std::to_string(counters.frames);
  j += ",\"dataFrames\":" + std::to_string(counters.dataFrames);
  j += ",\"commands\":[";
  for (std::size_t i = 0; i < counters.commands.size(); ++i) {
    if (i) j += ",";
    j += JsonString(counters.commands[i]);
  }
  j += "]";
  j += ",\"model\":" + JsonString(instrument.model());
  j += ",\"serial\":" + JsonString(instrument.serial());
  j += ",\"mode\":" + JsonString(instrument.mode());
  j += ",\"display\":" + JsonString(instrument.display());
  j += ",\"channels\":{\"CH1\":" + ChannelJson(instrument.channel(0)) + ",\"CH2\":" + ChannelJson(instrument.channel(1)) +
       "}";
  j += ",\"download\":{\"kind\":" + JsonString(download.kindName());
  j += std::string(",\"active\":") + Bool(download.active());
  j += ",\"frames\":" + std::to_string(download.frames());
  j += ",\"bytes\":" + std::to_string(download.bytes().size());
  j += ",\"sha256\":" + JsonString(download.kind() == Download::Kind::kNone ? std::string() : download.sha256());
  j += std::string(",\"ended\":") + Bool(download.ended());
  j += std::string(",\"stopped\":") + Bool(download.stopped());
  j += std::string(",\"setfunc\":") + Bool(download.setfunc());
  j += "}}\n";
  return j;
}

}  // namespace zvsim
