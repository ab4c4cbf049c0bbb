#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>

// The PostgreSQL cluster that the test command starts for the whole run (the CTest fixture
// "postgres", see pg_test_cluster.sh): the superuser's connection string, read from the file
// that the fixture's set-up wrote into DELIVERY_TEST_PG_STATE. Stops the test with a message
// when it runs without the fixture.
std::string sharedClusterConninfo();
// The server log of that cluster, which its statements go to when a database logs them.
std::string sharedClusterLogFile();

// The first column of the first row a query yields, as a number; -1 when the database cannot
// be reached or does not answer it. For tests that look into a server's database themselves.
long long pgFirstNumber(const std::string& conninfo, const char* query);

// A fresh, empty database on the shared cluster, owned by one test and dropped with this object.
class PgTestDatabase {
public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    // The connection string of this database.
    const std::string& conninfo() const { return conninfo_; }
    // Its name: letters, digits and underscores.
    const std::string& name() const { return name_; }

private:
    std::string adminConninfo_;
    std::string name_;
    std::string conninfo_;
};

// A cluster of a test's own, for tests that stop and start the server (an outage must not hit
// the tests that share the fixture's cluster). Created in the constructor, removed with this
// object; both throw nothing, check ok(). Its state folder sits beside the shared cluster's when
// the fixture runs, so the fixture's sweep removes it even if the test is killed.

class PrivatePgCluster {
public:
    PrivatePgCluster();
    ~PrivatePgCluster();
    PrivatePgCluster(const PrivatePgCluster&) = delete;
    PrivatePgCluster& operator=(const PrivatePgCluster&) = delete;

    bool ok() const { return !conninfo_.empty(); }
    const std::string& conninfo() const { return conninfo_; }
    // The server stops (fast shutdown: every connection is closed) or starts again on the same
    // data. True when the script succeeded.
    bool stop();
    bool start();

private:
    bool run(const char* command);

    std::unique_ptr<QTemporaryDir> stateDir_;
    std::string conninfo_;
};
