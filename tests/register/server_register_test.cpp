// What only the server register does: the password rule, the program's role that
// may only read and add, the local queue while the server does not answer
// (delivered in order, once), and a real outage: the server stopped during a run.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <set>

#include "files/temp_dir.h"
#include "register/measurement_columns.h"
#include "register/pending_queue.h"
#include "register/postgres_register.h"
#include "support/pg_server.h"

namespace xmca::reg {
namespace {

using xmca::test::PgServer;
using xmca::test::TempDir;

MeasurementRecord sample(const std::string& sampleId) {
    MeasurementRecord r;
    r.installation = "det-1";
    r.sampleId = sampleId;
    r.product = "しいたけ";
    r.massKg = 1.0;
    r.csAll = {30.0, 4.0, 6.0, 12.0};
    r.verdict = "Below screening level";
    return r;
}

std::int64_t countOn(Register& reg, const std::string& installation = "") {
    MeasurementFilter f;
    f.installation = installation;
    std::int64_t n = -1;
    std::string error;
    EXPECT_TRUE(reg.countMeasurements(f, n, error)) << error;
    return n;
}

// Sample IDs of every record, oldest first.
std::vector<std::string> sampleIds(Register& reg) {
    std::vector<MeasurementRecord> rows;
    std::string error;
    EXPECT_TRUE(reg.listMeasurements({}, rows, error)) << error;
    std::vector<std::string> ids;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) ids.push_back(it->sampleId);
    return ids;
}

int rawQueueExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

TEST(ServerRegisterAddress, PasswordInTheAddressIsRefusedAndNeverEchoed) {
    std::string error;
    for (const char* uri : {"postgresql://xmca_app:s3cret@db.example/xmca",
                            "postgres://xmca_app@db.example/xmca?password=s3cret"}) {
        error.clear();
        EXPECT_FALSE(openRegister(uri, error)) << uri;
        EXPECT_NE(error.find("~/.pgpass"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    }
    EXPECT_FALSE(openRegister("postgresql://db.example:notaport:x/xmca?=", error));
    EXPECT_FALSE(error.empty());
}

TEST(PendingQueuePacking, ValuesRoundTripAndDamageIsRefused) {
    const SqlParams params{std::string("V3:N"), std::nullopt, std::string(), std::string("米\n:V"), std::nullopt};
    SqlParams back;
    ASSERT_TRUE(PendingQueue::unpack(PendingQueue::pack(params), back));
    EXPECT_EQ(back, params);
    const std::string packed = PendingQueue::pack(params);
    for (std::size_t cut = 1; cut < packed.size(); ++cut) {
        // Every cut either fails or gives a different list, never the original.
        if (PendingQueue::unpack(packed.substr(0, cut), back)) {
            EXPECT_NE(back, params) << cut;
        }
    }
    for (const char* bad : {"V", "V:", "V9:ab", "Vx:a", "X", "V99999999999999:a"})
        EXPECT_FALSE(PendingQueue::unpack(bad, back)) << bad;
}

class ServerRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        XMCA_NEED_PG_SERVER();
        std::string error;
        db = server().freshDatabase(error);
        ASSERT_FALSE(db.empty()) << error;
        // The schema owner brings the new database to this program's schema.
        auto owner = openServerRegister(server().uri(server().ownerRole(), db), {dir.file("owner-queue.sqlite")},
                                        error);
        ASSERT_TRUE(owner) << error;
    }
    static PgServer& server() { return PgServer::instance(); }
    std::string appUri() const { return server().uri(server().appRole(), db); }
    std::unique_ptr<ServerRegister> openApp(const std::string& uri, const std::string& queue) {
        std::string error;
        auto reg = openServerRegister(uri, {queue}, error);
        EXPECT_TRUE(reg) << error;
        return reg;
    }

    TempDir dir;
    std::string db;
};

TEST_F(ServerRegisterTest, ProgramRoleAddsAndReadsButCannotChangeOrRemove) {
    auto reg = openApp(appUri(), dir.file("q.sqlite"));
    ASSERT_TRUE(reg);
    MeasurementRecord r = sample("keep-me");
    std::string error;
    ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
    ASSERT_GT(r.id, 0);
    QcBaseline b;
    ASSERT_TRUE(reg->appendQcBaseline(b, error)) << error;
    QcRun run;
    run.baselineId = b.id;
    ASSERT_TRUE(reg->appendQcRun(run, error)) << error;

    for (const std::string sql :
         {"UPDATE xmca.measurements SET verdict = 'Above screening level'", "DELETE FROM xmca.measurements",
          "TRUNCATE xmca.measurements", "UPDATE xmca.qc_runs SET status = 'pass'", "DELETE FROM xmca.qc_baselines",
          "UPDATE xmca.schema_version SET version = 99", "INSERT INTO xmca.schema_version VALUES (99)", "DROP TABLE xmca.measurements",
          "CREATE TABLE xmca.extra (x int)"}) {
        error.clear();
        EXPECT_FALSE(server().execAs(server().appRole(), db, sql, error)) << sql;
        EXPECT_TRUE(error.find("permission denied") != std::string::npos ||
                    error.find("must be owner") != std::string::npos)
            << sql << ": " << error;
    }
    // Not even the schema owner changes a record: the tables refuse it.
    error.clear();
    EXPECT_FALSE(server().execAs(server().ownerRole(), db, "UPDATE xmca.measurements SET sample_id = 'x'", error));
    EXPECT_NE(error.find("never changed"), std::string::npos) << error;
    EXPECT_FALSE(server().execAs(server().ownerRole(), db, "TRUNCATE xmca.measurements", error));

    MeasurementRecord back;
    bool found = false;
    ASSERT_TRUE(reg->getMeasurement(r.id, back, found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(back.verdict, "Below screening level");
    EXPECT_EQ(back.sampleId, "keep-me");
}

TEST_F(ServerRegisterTest, ProgramRoleCannotMigrateAndSaysWhoCan) {
    std::string error;
    const std::string bare = server().freshDatabase(error);  // set up, no tables yet
    ASSERT_FALSE(bare.empty()) << error;
    EXPECT_FALSE(openServerRegister(server().uri(server().appRole(), bare), {dir.file("q.sqlite")}, error));
    EXPECT_NE(error.find("schema owner"), std::string::npos) << error;
    EXPECT_NE(error.find("mcatool register migrate"), std::string::npos) << error;
}

TEST_F(ServerRegisterTest, UnansweredRecordsWaitAndArriveInOrderOnce) {
    const std::string queue = dir.file("queue.sqlite");
    const std::string dead = server().deadUri(server().appRole(), db);
    std::string error;
    {
        // The server does not answer: the register still opens, and records wait.
        auto reg = openApp(dead, queue);
        ASSERT_TRUE(reg);
        for (int i = 0; i < 5; ++i) {
            MeasurementRecord r = sample("q-" + std::to_string(i));
            ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
            EXPECT_EQ(r.id, 0);  // the server gives the id when the record arrives
            EXPECT_EQ(r.uid.size(), 36u);
        }
        QcRun run;
        run.status = "pass";
        ASSERT_TRUE(reg->appendQcRun(run, error)) << error;
        QcBaseline b;
        EXPECT_FALSE(reg->appendQcBaseline(b, error));  // a baseline needs the server
        EXPECT_EQ(reg->pendingCount(), 6);
        EXPECT_FALSE(reg->deliverPending(error));
        EXPECT_NE(error.find("wait"), std::string::npos) << error;
        std::vector<MeasurementRecord> rows;
        EXPECT_FALSE(reg->listMeasurements({}, rows, error));  // reads need the server
    }
    // The same records, now meant for the reachable address (as when the server comes back).
    ASSERT_EQ(rawQueueExec(queue, "UPDATE pending SET target = '" + appUri() + "'"), SQLITE_OK);
    // A lost reply: the server already has the first record, the queue still holds it.
    std::vector<PendingRecord> waiting;
    {
        PendingQueue q;
        ASSERT_TRUE(q.open(queue, error)) << error;
        ASSERT_TRUE(q.peek(appUri(), 1, waiting, error)) << error;
    }
    ASSERT_EQ(waiting.size(), 1u);
    auto direct = openApp(appUri(), "");
    MeasurementRecord already = sample("q-0");
    already.uid = waiting[0].uid;
    bool inserted = false;
    ASSERT_TRUE(direct->copyMeasurement(already, inserted, error)) << error;
    EXPECT_TRUE(inserted);

    auto reg = openApp(appUri(), queue);  // opening delivers what waits
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->pendingCount(), 0);
    EXPECT_EQ(sampleIds(*reg), (std::vector<std::string>{"q-0", "q-1", "q-2", "q-3", "q-4"}));
    std::vector<QcRun> runs;
    ASSERT_TRUE(reg->listQcRuns({}, runs, error)) << error;
    EXPECT_EQ(runs.size(), 1u);
    // Sending again changes nothing.
    ASSERT_TRUE(direct->copyMeasurement(already, inserted, error)) << error;
    EXPECT_FALSE(inserted);
    EXPECT_EQ(countOn(*reg), 5);
}

// The server stopped in the middle of a screening run and started again: every
// record made meanwhile arrives, in order, once; nothing is lost.
TEST_F(ServerRegisterTest, ServerStoppedDuringARunLosesNothing) {
    if (!PgServer::canControl()) {
        if (PgServer::required()) FAIL() << "XMCA_REQUIRE_PG=1 but XMCA_PG_CTL is not set";
        GTEST_SKIP() << "the outage test stops the server: set XMCA_PG_CTL (scripts/test-postgresql.sh does)";
    }
    constexpr int kBefore = 10, kDuring = 40, kAfter = 10;
    const std::string queue = dir.file("queue.sqlite");
    auto reg = openApp(appUri(), queue);
    ASSERT_TRUE(reg);
    std::string error;
    int n = 0;
    auto record = [&] {
        MeasurementRecord r = sample("run-" + std::to_string(n++));
        EXPECT_TRUE(reg->appendMeasurement(r, error)) << error;
        return r.id;
    };
    for (int i = 0; i < kBefore; ++i) EXPECT_GT(record(), 0);

    ASSERT_TRUE(PgServer::control("stop"));
    const auto down = std::chrono::steady_clock::now();
    for (int i = 0; i < kDuring; ++i) EXPECT_EQ(record(), 0);
    const double queuedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - down).count();
    EXPECT_EQ(reg->pendingCount(), kDuring);
    {
        // A second program started while the server is down also opens, and sees the queue.
        auto other = openApp(appUri(), queue);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->pendingCount(), kDuring);
    }

    const bool started = PgServer::control("start");
    ASSERT_TRUE(started);
    // Right after a failure new records are not held up by connection attempts:
    // they join the queue, behind the others.
    EXPECT_EQ(record(), 0);
    // The window's timer (or a later program start) delivers what waits.
    const auto up = std::chrono::steady_clock::now();
    ASSERT_TRUE(reg->deliverPending(error)) << error;
    const double deliverSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - up).count();
    EXPECT_EQ(reg->pendingCount(), 0);
    for (int i = 0; i < kAfter; ++i) EXPECT_GT(record(), 0);

    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) expected.push_back("run-" + std::to_string(i));
    EXPECT_EQ(sampleIds(*reg), expected);
    std::vector<MeasurementRecord> rows;
    ASSERT_TRUE(reg->listMeasurements({}, rows, error)) << error;
    std::set<std::string> uids;
    for (const auto& r : rows) uids.insert(r.uid);
    EXPECT_EQ(uids.size(), static_cast<std::size_t>(n));
    std::cout << "[ figures  ] outage: " << kBefore << " sent, " << kDuring << " queued in " << queuedSeconds
              << " s while stopped (+1 just after the restart); the queue of " << kDuring + 1 << " delivered in "
              << deliverSeconds << " s; " << kAfter << " more sent; server holds " << rows.size() << " of " << n
              << "\n";
}

}  // namespace
}  // namespace xmca::reg

namespace xmca::reg {
namespace {

// The backends serving this program's connections to db, as the superuser sees them.
std::vector<int> programBackends(const std::string& db) {
    auto& server = PgServer::instance();
    std::vector<int> pids;
    PGconn* c = PQconnectdb(server.uri(server.ownerRole(), "postgres").c_str());
    const std::string sql = "SELECT pid FROM pg_stat_activity WHERE application_name = 'xmca' AND datname = '" + db + "'";
    std::string error;
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i) pids.push_back(std::atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQfinish(c);
    return pids;
}

TEST_F(ServerRegisterTest, StalledServerIsGivenUpAtTheDeadlineAndTheRecordQueued) {
    const std::string queue = dir.file("q.sqlite");
    std::string error;
    auto reg = openServerRegister(appUri(), {queue, 1500}, error);
    ASSERT_TRUE(reg) << error;
    MeasurementRecord first = sample("before");
    ASSERT_TRUE(reg->appendMeasurement(first, error)) << error;
    ASSERT_GT(first.id, 0);
    // The connection's backend stops answering, as a server hung or a network gone quiet.
    const std::vector<int> pids = programBackends(db);
    ASSERT_FALSE(pids.empty());
    for (int pid : pids) ASSERT_EQ(::kill(pid, SIGSTOP), 0) << pid;
    const auto t0 = std::chrono::steady_clock::now();
    MeasurementRecord r = sample("stalled");
    const bool kept = reg->appendMeasurement(r, error);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int pid : pids) ::kill(pid, SIGCONT);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(r.id, 0);  // not confirmed: it waits in the queue
    EXPECT_EQ(reg->pendingCount(), 1);
    EXPECT_LT(waited, 10.0);
    std::cout << "[ figures  ] a stalled server given up after " << waited << " s (deadline 1.5 s)\n";

    // The server answers again: the record arrives once, after the one before it.
    auto again = openServerRegister(appUri(), {queue, 5000}, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->pendingCount(), 0);
    EXPECT_EQ(sampleIds(*again), (std::vector<std::string>{"before", "stalled"}));
}

TEST_F(ServerRegisterTest, ARecordRefusedForGoodIsSetAsideAndTheRestDelivered) {
    const std::string queue = dir.file("q.sqlite");
    std::string error;
    {
        // A queued record the server will refuse (it corrects a record the server never held).
        PendingQueue q;
        ASSERT_TRUE(q.open(queue, error)) << error;
        auto direct = openServerRegister(appUri(), {""}, error);
        ASSERT_TRUE(direct) << error;
        MeasurementRecord bad = sample("refused");
        bad.uid = newUuid();
        bad.createdUtc = utcNow();
        bad.supersedes = 987654;
        MeasurementRecord good = sample("queued-after");
        good.uid = newUuid();
        good.createdUtc = utcNow();
        // The insert parameters as the register queues them: the record's written columns.
        auto params = [](const MeasurementRecord& m) {
            SqlParams p;
            for (const auto& c : measurementColumns()) {
                if (c.assigned) continue;
                const ColumnValue v = c.get(m);
                if (const auto* t = std::get_if<std::string>(&v)) p.push_back(*t);
                else if (const auto* d = std::get_if<double>(&v)) p.push_back(std::to_string(*d));
                else if (const auto* i = std::get_if<std::int64_t>(&v)) p.push_back(std::to_string(*i));
                else if (const auto* b = std::get_if<bool>(&v)) p.push_back(std::string(*b ? "true" : "false"));
                else p.push_back(std::nullopt);
            }
            return p;
        };
        const std::string key = serverIdentity(appUri());
        ASSERT_TRUE(q.push(key, "measurement", bad.uid, params(bad), error)) << error;
        ASSERT_TRUE(q.push(key, "measurement", good.uid, params(good), error)) << error;
    }
    auto reg = openApp(appUri(), queue);
    ASSERT_TRUE(reg);
    MeasurementRecord now = sample("new");
    ASSERT_TRUE(reg->appendMeasurement(now, error)) << error;
    EXPECT_GT(now.id, 0);
    EXPECT_EQ(reg->pendingCount(), 0);
    EXPECT_EQ(reg->setAsideCount(), 1);
    EXPECT_EQ(sampleIds(*reg), (std::vector<std::string>{"queued-after", "new"}));
    std::vector<QueuedRecord> rows;
    ASSERT_TRUE(reg->listQueue(rows, error)) << error;
    ASSERT_EQ(rows.size(), 1u);  // kept, never dropped
    EXPECT_FALSE(rows[0].setAsideUtc.empty());
    EXPECT_NE(rows[0].reason.find("foreign key"), std::string::npos) << rows[0].reason;
}

TEST_F(ServerRegisterTest, RecordsQueuedUnderAnotherSpellingOfTheAddressArrive) {
    const std::string queue = dir.file("q.sqlite");
    const std::string uri = appUri();
    std::string error;
    {
        auto direct = openServerRegister(uri, {""}, error);
        ASSERT_TRUE(direct) << error;
    }
    // A queue row kept under the text of a spelling with the scheme in capitals.
    const std::string other = "POSTGRESQL://" + uri.substr(std::string("postgresql://").size());
    {
        PendingQueue q;
        ASSERT_TRUE(q.open(queue, error)) << error;
        MeasurementRecord m = sample("spelt-otherwise");
        SqlParams p;
        for (const auto& c : measurementColumns()) {
            if (c.assigned) continue;
            const ColumnValue v = c.get(m);
            if (const auto* t = std::get_if<std::string>(&v)) p.push_back(*t);
            else p.push_back(std::nullopt);
        }
        p[0] = newUuid();
        p[1] = utcNow();
        ASSERT_TRUE(q.push(other, "measurement", *p[0], p, error)) << error;
    }
    auto reg = openApp(uri, queue);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->pendingCount(), 0);
    EXPECT_EQ(sampleIds(*reg), (std::vector<std::string>{"spelt-otherwise"}));
}

TEST_F(ServerRegisterTest, ChainShowsARecordChangedOnTheServerAndIdsAreTheServers) {
    auto reg = openApp(appUri(), dir.file("q.sqlite"));
    ASSERT_TRUE(reg);
    std::string error;
    for (int i = 0; i < 3; ++i) {
        MeasurementRecord r = sample("c-" + std::to_string(i));
        ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
    }
    IntegrityReport report;
    ASSERT_TRUE(reg->checkIntegrity(report, error)) << error;
    EXPECT_TRUE(report.ok()) << report.chainProblem;
    EXPECT_EQ(report.records, 3);
    std::vector<MeasurementRecord> rows;
    ASSERT_TRUE(reg->listMeasurements({}, rows, error));
    const std::int64_t second = rows[1].id;
    // The superuser sets the triggers aside and changes the operator.
    ASSERT_TRUE(server().exec(db, "ALTER TABLE xmca.measurements DISABLE TRIGGER measurements_keep; "
                                  "UPDATE xmca.measurements SET operator = 'x' WHERE id = " + std::to_string(second),
                              error))
        << error;
    ASSERT_TRUE(reg->checkIntegrity(report, error)) << error;
    EXPECT_EQ(report.brokenId, second);

    // The program's role cannot slip a record in with an id of its choosing.
    EXPECT_FALSE(server().execAs(server().appRole(), db,
                                 "INSERT INTO xmca.measurements (id, uid, created_utc) VALUES (999999, 'u-x', 'now')",
                                 error));
    EXPECT_NE(error.find("GENERATED ALWAYS"), std::string::npos) << error;
    // NUL in a text field is refused before it reaches the server (libpq would cut the text there).
    MeasurementRecord nul = sample("nul");
    nul.installation = std::string("det\0-2", 6);
    EXPECT_FALSE(reg->appendMeasurement(nul, error));
    EXPECT_NE(error.find("installation"), std::string::npos) << error;
}

}  // namespace
}  // namespace xmca::reg
