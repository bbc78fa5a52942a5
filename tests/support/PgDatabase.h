// A database of its own on the tests' throw-away PostgreSQL server
// (ZV_TEST_PG_URL, which scripts/test sets), made for one test and dropped
// after it. Without a server the test is skipped.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace zvtest {

class PgDatabaseTest : public testing::Test {
 protected:
  // Makes `prefix`_PID_N; afterwards url_ reaches it and admin_ the server.
  void MakeDatabase(const std::string& prefix) {
    const char* url = std::getenv("ZV_TEST_PG_URL");
    if (!url || !*url) GTEST_SKIP() << "ZV_TEST_PG_URL is not set (scripts/test starts a server and sets it)";
    admin_ = url;
    const auto slash = admin_.rfind("/postgres");
    ASSERT_NE(slash, std::string::npos);
    static std::atomic<int> n{0};
    name_ = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(n++);
    url_ = admin_;
    url_.replace(slash, 9, "/" + name_);
    ASSERT_TRUE(Admin("CREATE DATABASE " + name_));
  }
  void DropDatabase() {
    if (!name_.empty()) Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  void TearDown() override { DropDatabase(); }
  // One statement on the server's own database; a failure is the test's.
  bool Admin(const std::string& sql) {
    PGconn* c = PQconnectdb(admin_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    return ok;
  }

  std::string admin_, name_, url_;
};

}  // namespace zvtest
