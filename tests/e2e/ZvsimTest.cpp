// The simulator as the peer of every end-to-end test: its framing, model,
// downloads and faults must hold, or the tool's tests prove nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "support/SimProcess.h"

namespace {

using namespace zvtest;
using ::testing::StartsWith;

// The handshake is sent as a bare 10-byte line without padding. The simulator lists it as a
// command without its newline but with the trailing blank.
const SimBytes kConnect = ToBytes(std::string(":CONNECT \n"));
// A well-formed answer starts with R, whether it reports success or an error; the fault tests
// below rely on that first letter.
const std::string kSuccess = "Rexecu success\n";
const std::string kError = "Rexecu error\n";

// Builds a 64-byte frame: the text, a newline, filler up to byte 63 and a closing newline. For
// ":END" that is 4 + 1 + 58 + 1 bytes. The text may have at most 62 bytes, because the resize
// would cut off anything longer.
SimBytes Control64(const std::string& text, std::uint8_t fill) {
  SimBytes f = ToBytes(text);
  f.push_back('\n');
  f.resize(63, fill);
  f.push_back('\n');
  return f;
}
SimBytes EndFrame() { return Control64(":END", 0x00); }
SimBytes SetFuncFrame() { return Control64(":SETFUNC 1", 0x00); }

// Matches the layout of the simulator's wire log: two uppercase digits per byte, one blank between
// bytes and none at the ends. An empty frame gives an empty string.
std::string Hex(const SimBytes& b) {
  std::string s;
  char buf[3];
  for (std::uint8_t x : b) {
    // The buffer holds two digits and the terminating NUL.
    std::snprintf(buf, sizeof buf, "%02X", x);
    s += s.empty() ? "" : " ";
    s += buf;
  }
  return s;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link left at the path would still count as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

TEST(Zvsim, RegistersHandshakesSurvivesReconnectAndUnregistersOnTerm) {
  SimProcess sim;
  EXPECT_EQ(sim.portPath(), sim.portDir() + "/" + "zvsim-" + std::to_string(sim.pid()));
  {
    SimPort port(sim.portPath());
    EXPECT_EQ(port.Exchange(kConnect), kSuccess);
    // The disconnect frame gets no answer: the next reply read is the
    // measurement's own, not a stale line.
    SimBytes disconnect = ToBytes(std::string(":SYSTEM:LOCAL \n"));
    disconnect.push_back(0x00);
    // Pads the disconnect to a full 64-byte frame: 15 bytes of text and newline, one NUL, then 48
    // bytes of 0xCC.
    disconnect.resize(64, 0xCC);
    // Write rather than Exchange, which would wait for a reply that never comes.
    port.Write(disconnect);
    EXPECT_THAT(port.Exchange(TextFrame(":MEASure:ALL? CH1")), StartsWith("RCH1:"));
    // The measurement was answered, yet the unit still counts as disconnected: it takes a
    // handshake to change that.
    EXPECT_FALSE(sim.State().at("connected").get<bool>());
  }
  {
    // The tool closing its port is no hang-up for the instrument.
    SimPort port(sim.portPath());
    EXPECT_EQ(port.Exchange(kConnect), kSuccess);
  }
  auto state = sim.State();
  // The second port was closed without a disconnect frame, so the connection it opened is still on
  // record.
  EXPECT_TRUE(state.at("connected").get<bool>());
  // Handshake, disconnect, measurement and second handshake; the count runs on across the reopened
  // port.
  EXPECT_EQ(state.at("frames").get<double>(), 4);
  EXPECT_EQ(state.at("/commands/0"_json_pointer).get<std::string>(), ":CONNECT ");
  EXPECT_EQ(state.at("/commands/1"_json_pointer).get<std::string>(), ":SYSTEM:LOCAL ");
  ASSERT_GE(sim.WireLines().size(), 1u);
  EXPECT_EQ(sim.WireLines()[0], "3A 43 4F 4E 4E 45 43 54 20 0A");

  EXPECT_EQ(sim.Stop(), 0);
  // Checked after Stop() has returned, because the entry is expected to vanish as part of the
  // shutdown.
  EXPECT_FALSE(Exists(sim.portPath()));
}

TEST(Zvsim, FirmwareDownloadKeepsEveryByteValueAndItsDigest) {
  SimProcess sim;
  SimPort port(sim.portPath());
  // Every byte a line discipline could mangle: NUL, ENQ, LF, CR, XON/XOFF,
  // ^C, ^Z, DEL, 0xCC, 0xFF.
  SimBytes first, second;
  // Two full payloads of 62 bytes, the first counting up from 0 to 61 and the second down from 255
  // to 194. Neither needs padding, so the byte count below is exactly 2 x 62 = 124.
  for (int i = 0; i < 62; ++i) first.push_back(std::uint8_t(i)), second.push_back(std::uint8_t(255 - i));

  SimBytes update = ToBytes(std::string(":UPDATE \n"));
  // The opening command is a short frame of its own: the text line followed by a single NUL.
  update.push_back(0x00);
  EXPECT_EQ(port.Exchange(update), kSuccess);
  EXPECT_EQ(port.Exchange(DataFrame(first)), "ROK\n");
  EXPECT_EQ(port.Exchange(DataFrame(second)), "ROK\n");
  EXPECT_EQ(port.Exchange(EndFrame()), kSuccess);

  auto s = sim.State();
  EXPECT_EQ(s.at("/download/kind"_json_pointer).get<std::string>(), "firmware");
  EXPECT_FALSE(s.at("/download/active"_json_pointer).get<bool>());
  EXPECT_TRUE(s.at("/download/ended"_json_pointer).get<bool>());
  EXPECT_EQ(s.at("/download/frames"_json_pointer).get<double>(), 2);
  EXPECT_EQ(s.at("dataFrames").get<double>(), 2);
  EXPECT_EQ(s.at("/download/bytes"_json_pointer).get<double>(), 124);
  EXPECT_EQ(s.at("/download/sha256"_json_pointer).get<std::string>(),
            "f46fb9c9241b8a98a879b1cdfae66a4a68caba1122b7db6eca10ba435e1fe6c5");
  // The stored payload must be the two blocks joined in the order sent, with no frame bytes
  // between them.
  SimBytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(ToBytes(SimProcess::ReadFile(sim.payloadPath())), both);
  // Data frames are logged on the wire but not listed as commands.
  EXPECT_EQ(s.at("commands").size(), 2u);
  // Entry 0 is the opening command, so the first data frame is entry 1.
  EXPECT_EQ(sim.WireLines().at(1), Hex(DataFrame(first)));
}

// Reads a PNG made of stored deflate blocks back into its raw rows.
struct Png {
  // These stay zero if the file has no IHDR chunk, which makes the size checks fail.
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0;
  // The unpacked rows from top to bottom, each still led by its filter byte.
  SimBytes raw;
};

std::uint32_t Be32(const std::string& s, std::size_t at) {
  // Each char goes through uint8_t first, because a signed char of 0x80 or more would otherwise
  // spread its sign over the higher bytes. The bytes 00 00 01 90 give 400. The caller must make
  // sure that four bytes are there.
  return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

std::uint32_t Crc32(const std::string& s, std::size_t at, std::size_t n) {
  // The CRC that PNG uses, worked out bit by bit without a table: it starts with all bits set,
  // shifts right through the reflected polynomial and is inverted at the end.
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = at; i < at + n; ++i) {
    c ^= std::uint8_t(s[i]);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

Png ReadStoredPng(const std::string& file) {
  Png png;
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) throw std::runtime_error("no PNG signature");
  std::string idat;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so even an empty one
  // needs 12 bytes.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t len = Be32(file, at);
    std::string type = file.substr(at + 4, 4);
    // The CRC covers type and data but not the length field, hence the start at +4 and the count
    // of len + 4. The stored value follows the data.
    if (Crc32(file, at + 4, len + 4) != Be32(file, at + 8 + len)) throw std::runtime_error("bad CRC in " + type);
    if (type == "IHDR") {
      png.width = Be32(file, at + 8);
      png.height = Be32(file, at + 12);
      png.depth = std::uint8_t(file[at + 16]);
      png.colour = std::uint8_t(file[at + 17]);
    } else if (type == "IDAT") {
      // The compressed stream may be split over several IDAT chunks at any byte, so the pieces are
      // joined before the blocks are read.
      idat += file.substr(at + 8, len);
    }
    at += 12 + len;
  }
  // Starts behind the two bytes of the zlib header.
  for (std::size_t at = 2; at < idat.size();) {
    std::uint8_t header = std::uint8_t(idat[at]);
    // Bits 1 and 2 hold the block type, zero meaning stored. Stored blocks end on a byte boundary,
    // so each header can be read as a byte of its own.
    if ((header & 6) != 0) throw std::runtime_error("not a stored block");
    // The length is little-endian and is followed by its two-byte complement, which is skipped
    // unchecked; the data therefore starts at +5.
    std::size_t len = std::uint8_t(idat[at + 1]) | std::size_t(std::uint8_t(idat[at + 2])) << 8;
    png.raw.insert(png.raw.end(), idat.begin() + std::ptrdiff_t(at + 5), idat.begin() + std::ptrdiff_t(at + 5 + len));
    at += 5 + len;
    // Bit 0 marks the last block. Stopping here keeps the checksum that ends the zlib stream from
    // being read as another block.
    if (header & 1) break;
  }
  return png;
}

TEST(Zvsim, PictureDownloadStoresThePictureAndDrawsIt) {
  SimProcess sim;
  SimPort port(sim.portPath());
  // 400 x 240 pixels of two bytes each.
  SimBytes picture(192000);
  for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = std::uint8_t(k * 7 + 3);
  // Red, green, blue, (0x12,0x34,0x56) in the top row; white bottom-right.
  const std::uint8_t top[] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xAA, 0x11};
  // Pixels are RGB565 with the low byte first, so 00 F8 is 0xF800, pure red. For (0x12,0x34,0x56)
  // the channels shrink to 2, 13 and 10, which pack to 0x11AA and are sent as AA 11.
  std::memcpy(picture.data(), top, sizeof top);
  picture[191998] = picture[191999] = 0xFF;

  EXPECT_EQ(port.Exchange(ToBytes(std::string(":DOWNLOADDEFAULT\n"))), kSuccess);
  int frames = 0;
  for (std::size_t k = 0; k < picture.size(); k += 62, ++frames) {
    // The last chunk is cut at the picture's end: 3096 full frames carry 191952 bytes, which
    // leaves 48 for frame 3097.
    SimBytes chunk(picture.begin() + std::ptrdiff_t(k),
                   picture.begin() + std::ptrdiff_t(std::min(k + 62, picture.size())));
    // Stops at the first bad answer instead of reporting thousands of failures that follow from
    // it.
    ASSERT_EQ(port.Exchange(DataFrame(chunk)), "ROK\n") << "frame " << frames;
  }
  EXPECT_EQ(frames, 3097);
  EXPECT_EQ(port.Exchange(EndFrame()), kSuccess);
  EXPECT_EQ(port.Exchange(SetFuncFrame()), kSuccess);

  auto s = sim.State();
  EXPECT_EQ(s.at("/download/kind"_json_pointer).get<std::string>(), "image");
  EXPECT_EQ(s.at("/download/frames"_json_pointer).get<double>(), 3097);
  EXPECT_EQ(s.at("/download/bytes"_json_pointer).get<double>(),
            192000);  // the last frame's 14 pad bytes are no picture
  EXPECT_EQ(s.at("/download/sha256"_json_pointer).get<std::string>(),
            "e8713c6d03b41f369abd6ed76b845dc1dde6102852afeeaeec68eb8f67c40767");
  EXPECT_TRUE(s.at("/download/ended"_json_pointer).get<bool>());
  EXPECT_TRUE(s.at("/download/setfunc"_json_pointer).get<bool>());
  EXPECT_EQ(ToBytes(SimProcess::ReadFile(sim.payloadPath())), picture);

  Png png = ReadStoredPng(SimProcess::ReadFile(sim.pngPath()));
  EXPECT_EQ(png.width, 400u);
  EXPECT_EQ(png.height, 240u);
  EXPECT_EQ(png.depth, 8);
  EXPECT_EQ(png.colour, 2);
  // A row is one filter byte and 400 RGB triples, 1201 bytes, so 240 rows make 288240. The slices
  // below depend on this size.
  ASSERT_EQ(png.raw.size(), 240u * (1 + 400 * 3));
  EXPECT_EQ(png.raw[0], 0);  // filter byte of the top row
  SimBytes firstPixels(png.raw.begin() + 1, png.raw.begin() + 13);
  // The fourth pixel shows how 5 and 6 bits widen to 8 by repeating their top bits: 2 becomes 16,
  // 13 becomes 52 and 10 becomes 80 + 2 = 82. The low bits lost in packing do not come back.
  EXPECT_EQ(firstPixels, (SimBytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 52, 82}));
  SimBytes lastPixel(png.raw.end() - 3, png.raw.end());
  EXPECT_EQ(lastPixel, (SimBytes{255, 255, 255}));
}

TEST(Zvsim, ConsoleLineAndTestCommandAreEachOneFrame) {
  SimProcess sim({"--load", "CH1=10ohm", "--load", "CH2=10ohm"});
  SimPort port(sim.portPath());
  ASSERT_EQ(port.Exchange(kConnect), kSuccess);
  // Same text in the 32-byte console frame and the 64-byte command frame:
  // one answer each, and the frame after them is still read right.
  EXPECT_EQ(port.Exchange(TextFrame(":SOURCE:CH2:VOLTAGE 5", 32)), kSuccess);
  EXPECT_EQ(port.Exchange(TextFrame(":SOURCE:CH2:VOLTAGE 5", 64)), kSuccess);
  EXPECT_EQ(port.Exchange(TextFrame(":SOURCE:CH2:CURRENT 1", 32)), kSuccess);
  EXPECT_EQ(port.Exchange(TextFrame(":OUTPut:STATe CH2,ON", 64)), kSuccess);
  // 5 V into 10 ohms draws 0.5 A, below the 1 A set-point, so the voltage holds.
  EXPECT_EQ(port.Exchange(TextFrame(":MEASure:ALL? CH2", 32)), "RCH2:V=5.000,I=0.500,P=2.500\n");
  // Bytes that are no frame at all get an error, and the line recovers.
  EXPECT_EQ(port.Exchange(ToBytes(std::string("\x01\x02 noise"))), kError);
  SimBytes writeInfo = ToBytes(std::string("WRITEINFO ZV2002 09311234567 \n"));
  writeInfo.push_back(0x00);
  writeInfo.push_back(0xCC);
  // Model and serial written here must come back in the identification reply that follows.
  EXPECT_EQ(port.Exchange(writeInfo), kSuccess);
  EXPECT_EQ(port.Exchange(TextFrame("*IDN?", 32)), "RZV2002,09311234567,1.0\n");

  auto s = sim.State();
  // The noise counts as a frame too: the handshake, five console or command frames, the noise,
  // WRITEINFO and the identification query.
  EXPECT_EQ(s.at("frames").get<double>(), 9);
  EXPECT_EQ(s.at("/commands/1"_json_pointer).get<std::string>(), ":SOURCE:CH2:VOLTAGE 5");
  EXPECT_EQ(s.at("/commands/2"_json_pointer).get<std::string>(), ":SOURCE:CH2:VOLTAGE 5");
  EXPECT_EQ(s.at("model").get<std::string>(), "ZV2002");
  EXPECT_EQ(s.at("serial").get<std::string>(), "09311234567");
  EXPECT_EQ(s.at("/channels/CH2/voltage"_json_pointer).get<double>(), 5);
  auto wire = sim.WireLines();
  ASSERT_EQ(wire.size(), 9u);
  // The command list shows the same text twice; the wire log is what tells the 32-byte frame from
  // the 64-byte one.
  EXPECT_EQ(wire[1], Hex(TextFrame(":SOURCE:CH2:VOLTAGE 5", 32)));
  EXPECT_EQ(wire[2], Hex(TextFrame(":SOURCE:CH2:VOLTAGE 5", 64)));
  EXPECT_EQ(wire[7], Hex(writeInfo));
}

TEST(Zvsim, CommandsAreJudgedByTheLimitsOfTheMode) {
  struct Case {
    const char* text;
    // A reference, so replies given as literals are temporaries. Brace-initialising the array
    // directly keeps them alive as long as the array; a Case built by a constructor or returned
    // from a function would not have that.
    const std::string& reply;
  };
  // The order matters, as all cases run on one simulator and each mode change sets the limits for
  // those after it. The limits start at 30 V and 3 A; SERIES doubles the voltage and PARALLEL the
  // current. Protection may go a tenth higher, so 33 V and 3.3 A become 66 V in SERIES and 6.6 A
  // in PARALLEL.
  const Case cases[] = {
      {":SOURCE:CH1:VOLTAGE 30.000", kSuccess},
      {":SOURCE:CH1:VOLTAGE 30.001", kError},
      {":SOURCE:CH1:VOLTAGE 0.000", kSuccess},
      {":SOURCE:CH1:CURRENT 3.000", kSuccess},
      {":SOURCE:CH1:CURRENT 6.000", kError},
      {":SOURCE:CH1:PROTECTION:VOLTAGE 33.000", kSuccess},
      {":SOURCE:CH1:PROTECTION:CURRENT 3.3", kSuccess},
      {":SOURCE:CH1:PROTECTION:CURRENT 3.31", kError},
      {":SOURCE:CH1:VOLTAGE abc", kError},
      {":SOURCE:CH1:VOLTAGE nan", kError},
      {":SOURCE:CH1:VOLTAGE -1", kError},
      {":SOURCE:CH1:VOLTAGE 5V", kSuccess},
      {":SOURCE:CH3:VOLTAGE 5", kError},
      {":SOURCE:CH1:PROTECTION:STATE OFF", kSuccess},
      {":SOURCE:CH1:PROTECTION:STATE MAYBE", kError},
      {":OUTPut:STATe CH3,ON", kError},
      {":DISP:MODE WAVE", kSuccess},
      {":DISP:MODE 3D", kError},
      {":CONFIG:MODE SIDEWAYS", kError},
      {":FROB 1", kError},
      {":CONFIG:MODE SERIES", kSuccess},
      {":SOURCE:CH1:VOLTAGE 60.000", kSuccess},
      {":SOURCE:CH1:PROTECTION:VOLTAGE 66.000", kSuccess},
      {":SOURCE:CH1:PROTECTION:VOLTAGE 66.01", kError},
      {":SOURCE:CH1:CURRENT 3.001", kError},
      {":CONFIG:MODE PARALLEL", kSuccess},
      {":SOURCE:CH1:VOLTAGE 30.001", kError},
      {":SOURCE:CH1:CURRENT 6.000", kSuccess},
      {":SOURCE:CH1:PROTECTION:CURRENT 6.600", kSuccess},
      {":SOURCE:CH1:PROTECTION:CURRENT 6.61", kError},
      {":CONFIG:MODE TRACK", kSuccess},
      {":SOURCE:CH2:CURRENT 3.001", kError},
      {":SOURCE:CH2:VOLTAGE 18.000", kSuccess},
      {":SOURCE:CH2:CURRENT 3.000", kSuccess},
      {":MEASure:ALL? CH2", "RCH2:V=0.000,I=0.000,P=0.000\n"},
      {":OUTPut:STATe CH2,ON", kSuccess},
      {":MEASure:ALL? CH2", "RCH2:V=18.000,I=1.800,P=32.400\n"},
      {":SOURCE:CH2:CURRENT 1.000", kSuccess},  // the 10 ohm load now limits at 10 V
      {":MEASure:ALL? CH2", "RCH2:V=10.000,I=1.000,P=10.000\n"},
      {":MEASure:ALL? CH9", kError},
  };
  // The 10 ohm loads give the measured values: 18 V draws 1.8 A and 32.4 W, and while the output
  // is off all three read zero.
  SimProcess sim({"--load", "CH1=10ohm", "--load", "CH2=10ohm"});
  SimPort port(sim.portPath());
  for (const Case& c : cases) EXPECT_EQ(port.Exchange(TextFrame(c.text)), c.reply) << c.text;

  auto s = sim.State();
  EXPECT_EQ(s.at("mode").get<std::string>(), "TRACK");
  // The refused "3D" left the earlier choice in place, just as the refused "MAYBE" left the
  // protection state OFF.
  EXPECT_EQ(s.at("display").get<std::string>(), "WAVE");
  EXPECT_EQ(s.at("/channels/CH1/protect"_json_pointer).get<std::string>(), "OFF");
  EXPECT_EQ(s.at("/channels/CH1/ocp"_json_pointer).get<double>(), 3.3);  // 6.6 from PARALLEL, cut to what TRACK allows
  EXPECT_EQ(s.at("/channels/CH2/output"_json_pointer).get<std::string>(), "ON");
}

// A supply with a load: constant voltage into the default 120 ohms until the
// current set-point holds it, a protection that trips, and the faults that
// make a unit bad.
TEST(Zvsim, PlaysASupplyIntoItsLoadWithItsFaults) {
  SimProcess sim({"--load", "CH2=24ohm", "--fault-channel", "CH1:gain=0.97"});
  SimPort port(sim.portPath());
  struct Case {
    const char* text;
    std::string reply;
  };
  // Played in order on one supply. On CH2 the 0.2 A set-point holds the voltage to 0.2 x 24 = 4.8
  // V; raised to 1 A, it lets the full 12 V through at 0.5 A.
  const Case cases[] = {
      {":SOURCE:CH1:VOLTAGE 12.000", kSuccess},
      {":SOURCE:CH1:CURRENT 1.000", kSuccess},
      {":OUTPut:STATe CH1,ON", kSuccess},
      {":MEASure:ALL? CH1", "RCH1:V=11.640,I=0.097,P=1.129\n"},  // 0.97 of 12 V into 120 ohms
      {":SOURCE:CH2:VOLTAGE 12.000", kSuccess},
      {":SOURCE:CH2:CURRENT 0.200", kSuccess},
      {":OUTPut:STATe CH2,ON", kSuccess},
      {":MEASure:ALL? CH2", "RCH2:V=4.800,I=0.200,P=0.960\n"},  // 24 ohms: the current limits it
      {":SOURCE:CH2:CURRENT 1.000", kSuccess},
      {":MEASure:ALL? CH2", "RCH2:V=12.000,I=0.500,P=6.000\n"},
      {":SOURCE:CH2:PROTECTION:CURRENT 0.4", kSuccess},  // below the 0.5 A drawn: OCP trips
      {":MEASure:ALL? CH2", "RCH2:V=0.000,I=0.000,P=0.000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(port.Exchange(TextFrame(c.text)), c.reply) << c.text;
  auto s = sim.State();
  // A trip switches the output off by itself and is recorded separately, so it can be told from an
  // output that was switched off by command.
  EXPECT_EQ(s.at("/channels/CH2/output"_json_pointer).get<std::string>(), "OFF");
  EXPECT_EQ(s.at("/channels/CH2/tripped"_json_pointer).get<bool>(), true);

  // The two faults differ in what the tool sees: a dead channel refuses each command sent here,
  // while a zero channel accepts them all and then measures nothing.
  SimProcess bad({"--fault-channel", "CH1:dead", "--fault-channel", "CH2:zero"});
  SimPort badPort(bad.portPath());
  EXPECT_EQ(badPort.Exchange(TextFrame(":SOURCE:CH1:VOLTAGE 12.000")), kError);
  EXPECT_EQ(badPort.Exchange(TextFrame(":OUTPut:STATe CH1,ON")), kError);
  EXPECT_EQ(badPort.Exchange(TextFrame(":MEASure:ALL? CH1")), kError);
  EXPECT_EQ(badPort.Exchange(TextFrame(":SOURCE:CH2:VOLTAGE 12.000")), kSuccess);
  EXPECT_EQ(badPort.Exchange(TextFrame(":SOURCE:CH2:CURRENT 1.000")), kSuccess);
  EXPECT_EQ(badPort.Exchange(TextFrame(":OUTPut:STATe CH2,ON")), kSuccess);
  EXPECT_EQ(badPort.Exchange(TextFrame(":MEASure:ALL? CH2")), "RCH2:V=0.000,I=0.000,P=0.000\n");
}

TEST(Zvsim, FaultsReplaceTheAnswerOfTheirFrameOnly) {
  struct Case {
    const char* fault;
    std::function<void(const std::string&)> check;
  };
  // Frame numbers count from 1 and the handshake is the first, so each fault hits the display
  // command that follows it.
  const Case cases[] = {
      {"notr:2", [](const std::string& r) { EXPECT_EQ(r, "Xexecu error\n"); }},
      {"long:2",
       [](const std::string& r) {
         EXPECT_EQ(r.size(), 202u);
         EXPECT_EQ(r[0], 'R');
       }},
      {"garbage:2",
       [](const std::string& r) {
         // An ASSERT inside the lambda leaves just the lambda, which is enough to keep r[0] from
         // being read on an empty reply.
         ASSERT_FALSE(r.empty());
         EXPECT_NE(r[0], 'R');
         // The first newline is also the last character, so the garbage is still one complete line
         // and cannot spill into the next reply.
         EXPECT_EQ(r.find('\n'), r.size() - 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh simulator for each fault, so that the frame count starts again.
    SimProcess sim({"--fault", c.fault});
    SimPort port(sim.portPath());
    EXPECT_EQ(port.Exchange(kConnect), kSuccess);
    c.check(port.Exchange(TextFrame(":DISP:MODE WAVE")));
    // The third frame gets its normal answer, which also shows that nothing of the faulty reply
    // was left on the line.
    EXPECT_EQ(port.Exchange(TextFrame(":DISP:MODE NORMAL")), kSuccess);
  }
}

TEST(Zvsim, HangupMidDownloadClosesTheLineKeepsWhatArrivedAndExits) {
  // Frame 3 is the second data frame, after the opening command and the first block.
  SimProcess sim({"--fault", "hangup:3"});
  SimPort port(sim.portPath());
  SimBytes update = ToBytes(std::string(":UPDATE \n"));
  update.push_back(0x00);
  EXPECT_EQ(port.Exchange(update), kSuccess);
  EXPECT_EQ(port.Exchange(DataFrame(SimBytes(62, 0x11))), "ROK\n");
  // Sent without waiting for an answer, since the line closes instead of replying.
  port.Write(DataFrame(SimBytes(62, 0x22)));
  EXPECT_FALSE(port.ReadLine().has_value());
  EXPECT_TRUE(port.hungUp());
  // The simulator ends by itself with status 0; nothing here tells it to stop.
  EXPECT_EQ(sim.WaitExit(), 0);
  EXPECT_FALSE(Exists(sim.portPath()));

  // The state can still be read after the process has gone.
  auto s = sim.State();
  EXPECT_EQ(s.at("frames").get<double>(), 3);
  // The frame that set off the hang-up is counted and its 62 bytes are kept, so the payload holds
  // both blocks although the second was never acknowledged.
  EXPECT_EQ(s.at("/download/frames"_json_pointer).get<double>(), 2);
  EXPECT_FALSE(s.at("/download/ended"_json_pointer).get<bool>());
  SimBytes expected(62, 0x11);
  expected.insert(expected.end(), 62, 0x22);
  EXPECT_EQ(ToBytes(SimProcess::ReadFile(sim.payloadPath())), expected);
}

}  // namespace
