// The machine's settings and the user's: which wins, what is said, where the
// machine's places are, and the password kept for the machine's server.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/MachineFolders.h"
#include "records/LogFile.h"
#include "records/Settings.h"
#include "station/Store.h"
#include "support/RecordsFixture.h"

namespace zvtest {
namespace {

using namespace zv::records;

// A path as a URL's query carries it.
std::string PercentEncoded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

SettingsSource Source(std::string where, std::vector<std::pair<std::string, std::string>> values,
                      std::string folder = "") {
  return {std::move(where), std::move(values), std::move(folder)};
}

TEST(SettingsLayers, TheMachinesValueWinsAndTheUsersOnlyAddsWhatItLeavesUnset) {
  struct Case {
    const char* machine;  // records= of the machine's file; nullptr: unset
    const char* user;     // records= of the user's file; nullptr: unset
    const char* url;
    bool noted;  // the user's value is said to be ignored
  };
  const Case cases[] = {
      {"postgresql://zv@line/a", "postgresql://me@mine/b", "postgresql://zv@line/a", true},
      {"postgresql://zv@line/a", nullptr, "postgresql://zv@line/a", false},
      {nullptr, "postgresql://me@mine/b", "postgresql://me@mine/b", false},
      {nullptr, nullptr, "", false},
      // The same value twice is nothing to say.
      {"postgresql://zv@line/a", "postgresql://zv@line/a", "postgresql://zv@line/a", false},
      // An empty value (what an install without the property writes) sets nothing.
      {"", "postgresql://me@mine/b", "postgresql://me@mine/b", false},
      // A user's off does not turn the machine's record off.
      {"postgresql://zv@line/a", "off", "postgresql://zv@line/a", true},
  };
  for (const Case& c : cases) {
    SettingsPlaces places;
    places.machine.push_back(Source("/etc/zvtool/zvtool.conf", {}));
    if (c.machine) places.machine[0].values.emplace_back("records", c.machine);
    places.user = Source("/home/li/.config/zvtool/zvtool.conf", {{"operator", "李四"}});
    if (c.user) places.user.values.emplace_back("records", c.user);
    const LayeredSettings got = LayerSettings(places);
    const std::string what = std::string(c.machine ? c.machine : "unset") + " / " + (c.user ? c.user : "unset");
    EXPECT_EQ(got.settings.recordsUrl, c.url) << what;
    EXPECT_FALSE(got.settings.recordsOff) << what;
    // The user's own keys the machine leaves unset are the user's.
    EXPECT_EQ(got.settings.operatorName, "李四") << what;
    if (c.noted) {
      ASSERT_EQ(got.notes.size(), 1u) << what;
      EXPECT_EQ(NoteText(got.notes[0]),
                "records= in /home/li/.config/zvtool/zvtool.conf is ignored: /etc/zvtool/zvtool.conf sets it for "
                "every user of this PC");
    } else {
      EXPECT_TRUE(got.notes.empty()) << what << ": " << NoteText(got.notes.front());
    }
  }
}

TEST(SettingsLayers, TheInstallersValuesComeBeforeTheMachinesFileAndEveryKeyIsLayered) {
  SettingsPlaces places;
  places.machine.push_back(
      Source("HKLM\\SOFTWARE\\zvtool", {{"records", "postgresql://zv@msi/line"}, {"station", "L2-07"}}));
  places.machine.push_back(Source("C:\\ProgramData\\zvtool\\zvtool.conf",
                                  {{"records", "postgresql://zv@file/line"}, {"serial_block", "20"}}));
  places.user = Source("user.conf", {{"serial_block", "500"}, {"records_lock_wait_ms", "250"}, {"station", "mine"}});
  const LayeredSettings got = LayerSettings(places);
  EXPECT_EQ(got.settings.recordsUrl, "postgresql://zv@msi/line");
  EXPECT_EQ(got.settings.recordsFrom, "HKLM\\SOFTWARE\\zvtool");
  EXPECT_EQ(got.settings.station, "L2-07");
  EXPECT_EQ(got.settings.serialBlock, 20);
  EXPECT_EQ(got.settings.lockWaitMs, 250);
  ASSERT_EQ(got.notes.size(), 2u);
  EXPECT_EQ(NoteText(got.notes[0]),
            "serial_block= in user.conf is ignored: C:\\ProgramData\\zvtool\\zvtool.conf sets it for "
            "every user of this PC");
  EXPECT_EQ(NoteText(got.notes[1]),
            "station= in user.conf is ignored: HKLM\\SOFTWARE\\zvtool sets it for every user of this PC");
}

// A relative certificate file is the one beside the place that names the
// server, also with the machine's password added.
TEST(SettingsLayers, TheServersFilesAreThoseBesideThePlaceThatNamesIt) {
  SettingsPlaces places;
  places.machine.push_back(Source("HKLM\\SOFTWARE\\zvtool",
                                  {{"records", "postgresql://zv@msi/line?sslmode=verify-full&sslrootcert=ca.crt"}},
                                  "C:\\ProgramData\\zvtool"));
  places.machinePassword = "pw";
  places.user = Source("/home/li/.config/zvtool/zvtool.conf", {{"records", "host=mine sslrootcert=my.crt"}},
                       "/home/li/.config/zvtool");
  EXPECT_EQ(LayerSettings(places).settings.recordsUrl,
            "postgresql://zv@msi/line?sslmode=verify-full&sslrootcert=C:\\ProgramData\\zvtool/ca.crt&password=pw");
  places.machine.clear();
  EXPECT_EQ(LayerSettings(places).settings.recordsUrl, "host=mine sslrootcert='/home/li/.config/zvtool/my.crt'");
}

TEST(SettingsLayers, TheMachinesPasswordGoesToTheMachinesServerOnly) {
  struct Case {
    const char* machine;
    const char* user;
    const char* url;
  };
  const Case cases[] = {
      {"postgresql://zv@line/a", nullptr, "postgresql://zv@line/a?password=p%40ss%20w%2Fo%27rd%26x"},
      {"postgresql://zv@line/a?sslmode=require", nullptr,
       "postgresql://zv@line/a?sslmode=require&password=p%40ss%20w%2Fo%27rd%26x"},
      {"host=line user=zv dbname=a", nullptr, "host=line user=zv dbname=a password='p@ss w/o\\'rd&x'"},
      // A setting with a password of its own keeps it.
      {"postgresql://zv:own@line/a", nullptr, "postgresql://zv:own@line/a"},
      // A server the user names never gets the machine's password.
      {nullptr, "postgresql://me@elsewhere/b", "postgresql://me@elsewhere/b"},
      {"off", nullptr, ""},
  };
  for (const Case& c : cases) {
    SettingsPlaces places;
    places.machine.push_back(Source("/etc/zvtool/zvtool.conf", {}));
    if (c.machine) places.machine[0].values.emplace_back("records", c.machine);
    if (c.user) places.user.values.emplace_back("records", c.user);
    places.machinePassword = "p@ss w/o'rd&x";
    const Settings got = LayerSettings(places).settings;
    EXPECT_EQ(got.recordsUrl, c.url) << (c.machine ? c.machine : c.user);
    EXPECT_EQ(MaskPassword(got.recordsUrl).find("p%40ss"), std::string::npos) << got.recordsUrl;
    EXPECT_EQ(MaskPassword(got.recordsUrl).find("p@ss"), std::string::npos) << got.recordsUrl;
  }
}

// The machine's CA certificate checks the machine's server, unless its
// setting names one; a user's server is the user's business.
TEST(SettingsLayers, TheMachinesCaCertificateIsTheMachinesServersRootCertificate) {
  struct Case {
    const char* machine;
    const char* user;
    const char* url;
  };
  const Case cases[] = {
      {"postgresql://zv@line/a?sslmode=verify-full", nullptr,
       "postgresql://zv@line/a?sslmode=verify-full&sslrootcert=C%3A%5CProgramData%5Czvtool%5Croot.crt&password=pw"},
      {"host=line sslmode=verify-full", nullptr,
       "host=line sslmode=verify-full sslrootcert='C:\\\\ProgramData\\\\zvtool\\\\root.crt' password='pw'"},
      {"postgresql://zv@line/a?sslrootcert=/own.crt", nullptr,
       "postgresql://zv@line/a?sslrootcert=/own.crt&password=pw"},
      {nullptr, "postgresql://me@mine/b", "postgresql://me@mine/b"},
  };
  for (const Case& c : cases) {
    SettingsPlaces places;
    places.machine.push_back(Source("HKLM\\SOFTWARE\\zvtool", {}));
    if (c.machine) places.machine[0].values.emplace_back("records", c.machine);
    if (c.user) places.user.values.emplace_back("records", c.user);
    places.machinePassword = "pw";
    places.machineServerCa = "C:\\ProgramData\\zvtool\\root.crt";
    EXPECT_EQ(LayerSettings(places).settings.recordsUrl, c.url) << (c.machine ? c.machine : c.user);
  }
}

// The machine's places on Linux under a stand-in root, never the real /etc.
class MachinePlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZV_MACHINE_ROOT", root.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (user / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
    std::filesystem::create_directories(root / "etc/zvtool");
    std::filesystem::create_directories(user / "config/zvtool");
  }
  void TearDown() override { unsetenv("ZV_MACHINE_ROOT"); }
  void Write(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  }
  ScratchDir root, user;
};

TEST_F(MachinePlaces, EtcIsReadFirstAndItsPasswordFileOnlyWhenNotEveryUserMayReadIt) {
  Write(root / "etc/zvtool/zvtool.conf", "records=postgresql://zv@line/prod\nstation=L1-03\n", 0644);
  Write(user / "config/zvtool/zvtool.conf", "records=postgresql://me@mine/x\noperator=王五\n", 0644);
  Write(root / "etc/zvtool/password", "s3cret\n", 0640);
  LayeredSettings got = LoadLayeredSettings();
  EXPECT_EQ(got.settings.recordsUrl, "postgresql://zv@line/prod?password=s3cret");
  Write(root / "etc/zvtool/root.crt", "-----BEGIN CERTIFICATE-----\n", 0644);
  EXPECT_EQ(
      LoadLayeredSettings().settings.recordsUrl,
      "postgresql://zv@line/prod?sslrootcert=" + PercentEncoded(root / "etc/zvtool/root.crt") + "&password=s3cret");
  std::filesystem::remove(root / "etc/zvtool/root.crt");
  EXPECT_EQ(got.settings.station, "L1-03");
  EXPECT_EQ(got.settings.operatorName, "王五");
  ASSERT_EQ(got.notes.size(), 1u);
  EXPECT_EQ(NoteText(got.notes[0]), "records= in " + (user / "config/zvtool/zvtool.conf") + " is ignored: " +
                                        (root / "etc/zvtool/zvtool.conf") + " sets it for every user of this PC");

  // Readable by every account, the file is no secret: not used, and said.
  chmod((root / "etc/zvtool/password").c_str(), 0644);
  got = LoadLayeredSettings();
  EXPECT_EQ(got.settings.recordsUrl, "postgresql://zv@line/prod");
  ASSERT_EQ(got.notes.size(), 2u);
  EXPECT_EQ(got.notes[0].kind, SettingsNote::Kind::PasswordOpenToAll);
  EXPECT_FALSE(got.notes[0].used);
  EXPECT_EQ(got.notes[1].kind, SettingsNote::Kind::UserValueIgnored);
  EXPECT_EQ(NoteText(got.notes[0]),
            root / "etc/zvtool/password" +
                " may be read by every user and is not used: it should be mode 0640, owner root, "
                "group zvtool");
}

// machine-setup keeps a password given to it where the tool reads it, for
// root and the group only, and writes through no link planted there.
TEST_F(MachinePlaces, APasswordGivenToTheSetupIsKeptForRootAndTheGroupOnly) {
  std::vector<std::string> done;
  std::string why;
  ASSERT_TRUE(zv::PrepareMachine("n3w secret", &done, &why)) << why;
  struct stat st {};
  ASSERT_EQ(stat((root / "etc/zvtool/password").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, getgrnam("zvtool") ? 0640u : 0600u) << std::oct << st.st_mode;
  EXPECT_EQ(LoadLayeredSettings().settings.recordsUrl, "");  // no records= yet: nothing to give it to
  Write(root / "etc/zvtool/zvtool.conf", "records=postgresql://zv@line/prod\n", 0644);
  EXPECT_EQ(LoadLayeredSettings().settings.recordsUrl, "postgresql://zv@line/prod?password=n3w%20secret");

  std::filesystem::remove(root / "etc/zvtool/password");
  std::filesystem::create_symlink(root / "elsewhere", root / "etc/zvtool/password");
  EXPECT_FALSE(zv::PrepareMachine("again", &done, &why));
  EXPECT_FALSE(std::filesystem::exists(root / "elsewhere"));
}

TEST_F(MachinePlaces, TheRecordAndTheSlotsAreTheMachinesWhenItsFolderIsThere) {
  EXPECT_EQ(DefaultDatabasePath(), user / "data/zvtool/records.sqlite");
  EXPECT_EQ(zv::station::DefaultStorePath(), user / "config/zvtool/station.conf");
  std::filesystem::create_directories(root / "var/lib/zvtool");
  EXPECT_EQ(DefaultDatabasePath(), root / "var/lib/zvtool/records.sqlite");
  EXPECT_EQ(DefaultLogDir(), root / "var/lib/zvtool/logs");
  EXPECT_EQ(zv::station::DefaultStorePath(), root / "var/lib/zvtool/station.conf");
  // A record the user kept before is said to be left behind.
  EXPECT_TRUE(LoadLayeredSettings().notes.empty());
  std::filesystem::create_directories(user / "data/zvtool");
  std::ofstream(user / "data/zvtool/records.sqlite") << "";
  const std::vector<SettingsNote> notes = LoadLayeredSettings().notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(NoteText(notes[0]), "the record " + (user / "data/zvtool/records.sqlite") +
                                    " is this user's from before this PC kept one for every user (" +
                                    (root / "var/lib/zvtool/records.sqlite") +
                                    "); it is no longer read, and rows in it not yet on the line's server stay there");
  // What the tool makes there stays writable by the group that shares it.
  const std::string made = root / "var/lib/zvtool/made";
  std::ofstream(made) << "x";
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWGRP) << std::oct << st.st_mode;
}

}  // namespace
}  // namespace zvtest
