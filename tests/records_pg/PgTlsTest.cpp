// The line's record on a server that takes only TLS (scripts/with-postgres
// names it in ZV_TEST_PG_TLS_URL, with its certificate authority in
// ZV_TEST_PG_TLS_CA and one that signed nothing of it in
// ZV_TEST_PG_TLS_OTHER_CA): the real tool's rows reach it as sslmode and
// sslrootcert in the setting ask, and a certificate that fails the check
// is said, promptly, with the rows kept on the station.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/RecordsFixture.h"
#include "support/SimProcess.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCertificateRefused =
    "生产记录服务器的证书未通过验证（签发机构不在 sslrootcert 中或主机名不符），记录暂存本机";
constexpr const char* kLoginRefused = "生产记录服务器拒绝登录（用户名、密码或数据库错误），记录暂存本机";

class PgTls : public testing::Test {
 protected:
  void SetUp() override {
    const char* url = std::getenv("ZV_TEST_PG_TLS_URL");
    const char* ca = std::getenv("ZV_TEST_PG_TLS_CA");
    const char* other = std::getenv("ZV_TEST_PG_TLS_OTHER_CA");
    if (!url || !*url || !ca || !other)
      GTEST_SKIP() << "ZV_TEST_PG_TLS_URL is not set (scripts/test starts a TLS server and sets it)";
    ca_ = ca;
    otherCa_ = other;
    admin_ = std::string(url) + "?sslmode=require";
    static std::atomic<int> n{0};
    name_ = "zvtls_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    db_ = url;
    db_.replace(db_.rfind("/postgres"), 9, "/" + name_);
    ASSERT_TRUE(Count(admin_, "CREATE DATABASE " + name_));
  }
  void TearDown() override {
    if (!name_.empty()) Count(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }

  // The first column of the first row as a number (0 for a command); nothing on failure.
  std::optional<long> Count(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::optional<long> out;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK) out = std::atol(PQgetvalue(r, 0, 0));
      if (PQresultStatus(r) == PGRES_COMMAND_OK) out = 0;
      if (!out) ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
      PQclear(r);
    } else {
      ADD_FAILURE() << PQerrorMessage(c);
    }
    PQfinish(c);
    return out;
  }
  // The rows of the test's database; 0 before the tool made its tables.
  long Rows() {
    const std::string url = db_ + "?sslmode=require";
    if (Count(url, "SELECT count(*) FROM pg_tables WHERE tablename = 'zvtool_records'").value_or(0) == 0) return 0;
    return Count(url, "SELECT count(*) FROM zvtool_records").value_or(-1);
  }

  std::string admin_, name_, db_, ca_, otherCa_;
};

// The password of the setting, which no line shows.
std::string PasswordOf(const std::string& url) {
  const auto colon = url.find(':', url.find("://") + 3);
  return url.substr(colon + 1, url.find('@') - colon - 1);
}

TEST_F(PgTls, RowsTravelAsTheSettingsSslmodeAsksAndAFailedCertificateIsSaid) {
  ScratchDir dir;
  SimProcess sim({"--port-dir", dir / "ports"});
  std::map<std::string, std::string> env = {
      {"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "config"}, {"ZV_PORT_DIR", dir / "ports"}};
  std::string byAddress = db_;  // the certificate names localhost, not its address
  byAddress.replace(byAddress.find("@localhost:"), 11, "@127.0.0.1:");
  struct Case {
    const char* what;
    std::string url;
    const char* line;  // nullptr: the row arrives and nothing is said
  };
  const Case cases[] = {
      {"require", db_ + "?sslmode=require", nullptr},
      {"verify-full", db_ + "?sslmode=verify-full&sslrootcert=" + ca_, nullptr},
      {"verify-ca by address", byAddress + "?sslmode=verify-ca&sslrootcert=" + ca_, nullptr},
      {"another authority", db_ + "?sslmode=verify-full&sslrootcert=" + otherCa_, kCertificateRefused},
      {"another host name", byAddress + "?sslmode=verify-full&sslrootcert=" + ca_, kCertificateRefused},
      {"no authority file", db_ + "?sslmode=verify-full&sslrootcert=" + dir / "none.crt", kCertificateRefused},
      // The server takes nothing in clear: pg_hba has no line for it.
      {"without TLS", db_ + "?sslmode=disable", kLoginRefused},
  };
  long rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VerbProcess t({"send", "--port", sim.portPath(), "--records", c.url, ":MEASure:ALL?", "CH1"}, env);
    // Bounded well below the connect time-out the tool would otherwise sit out.
    ASSERT_EQ(t.Finish(20s), 0) << t.err;
    EXPECT_THAT(t.err, testing::Not(testing::HasSubstr(PasswordOf(db_))));
    const long now = Rows();
    if (!c.line) {
      EXPECT_GT(now, rows) << t.err;
      EXPECT_THAT(t.err, testing::Not(testing::HasSubstr("生产记录服务器"))) << t.err;
    } else {
      EXPECT_EQ(now, rows) << t.err;
      EXPECT_THAT(VerbProcess::Lines(t.err), testing::Contains(testing::EndsWith(c.line))) << t.err;
    }
    rows = now;
  }
}

// A settings file that names its authority by a relative name finds it
// beside itself, wherever the tool is started.
TEST_F(PgTls, ARelativeAuthorityIsTakenBesideTheSettingsFile) {
  ScratchDir dir;
  SimProcess sim({"--port-dir", dir / "ports"});
  std::filesystem::create_directories(dir / "config/zvtool");
  std::filesystem::copy_file(ca_, dir / "config/zvtool/line-ca.crt");
  std::ofstream(dir / "config/zvtool/zvtool.conf")
      << "records=" << db_ << "?sslmode=verify-full&sslrootcert=line-ca.crt\n";
  std::map<std::string, std::string> env = {
      {"XDG_DATA_HOME", dir / "data"}, {"XDG_CONFIG_HOME", dir / "config"}, {"ZV_PORT_DIR", dir / "ports"}};
  VerbProcess t({"send", "--port", sim.portPath(), ":MEASure:ALL?", "CH1"}, env);
  ASSERT_EQ(t.Finish(20s), 0) << t.err;
  EXPECT_GT(Rows(), 0) << t.err;
  EXPECT_THAT(t.err, testing::Not(testing::HasSubstr("生产记录服务器"))) << t.err;
}

}  // namespace
}  // namespace zvtest
