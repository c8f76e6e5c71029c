// The SQLite register on real files: round trip of every field, filters, the
// append-only rule, schema versions, damaged and read-only files, and two
// writer processes at once.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <set>

#include "files/temp_dir.h"
#include "register/register.h"

namespace xmca::reg {
namespace {

using xmca::test::TempDir;

MeasurementRecord sampleRecord(const std::string& sampleId, const std::string& verdict = "Below screening level") {
    MeasurementRecord r;
    r.installation = "lab-1";
    r.operatorName = "山田 太郎";
    r.sampleId = sampleId;
    r.product = "玄米";
    r.origin = "福島県";
    r.massKg = 0.8;
    r.nominalMassKg = 1.0;
    r.samplingDate = "2026-04-12";
    r.sampleFile = "/data/rice-0412.dat";
    r.sampleSha256 = std::string(64, 'a');
    r.backgroundFile = "/data/bg.dat";
    r.backgroundSha256 = std::string(64, 'b');
    r.sampleRealTimeS = 1800.0;
    r.sampleLiveTimeS = 1795.5;
    r.backgroundRealTimeS = 36000.0;
    r.csAll = {12.5, 3.25, 8.0, 17.5};
    r.cs134 = {4.0, 2.0, 5.0, 11.0};
    r.cs137 = {8.5, 2.5, std::nullopt, std::nullopt};
    r.k40 = {90.0, 12.0, std::nullopt, std::nullopt};
    r.lowerLimit = 25.0;
    r.screeningLevel = 50.0;
    r.method = "Bq Calic";
    r.gainOk = true;
    r.verdict = verdict;
    r.programVersion = "0.1.0";
    return r;
}

int rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

TEST(Register, RecordsRoundTripWithEveryFieldAndJapaneseText) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("sub/folder/register.sqlite");  // folders are made
    auto reg = openRegister(path, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_TRUE(reg->writable());
    EXPECT_EQ(reg->location(), path);

    MeasurementRecord r = sampleRecord("米-0412");
    ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
    EXPECT_GT(r.id, 0);
    EXPECT_EQ(r.uid.size(), 36u);
    EXPECT_EQ(r.uid[14], '4');
    EXPECT_EQ(r.createdUtc.size(), 20u);
    EXPECT_EQ(r.createdUtc.back(), 'Z');

    reg.reset();
    reg = openRegister(path, error);  // read back through a fresh connection
    ASSERT_TRUE(reg) << error;
    MeasurementRecord back;
    bool found = false;
    ASSERT_TRUE(reg->getMeasurement(r.id, back, found, error)) << error;
    ASSERT_TRUE(found);
    EXPECT_EQ(back.uid, r.uid);
    EXPECT_EQ(back.createdUtc, r.createdUtc);
    EXPECT_EQ(back.operatorName, "山田 太郎");
    EXPECT_EQ(back.sampleId, "米-0412");
    EXPECT_EQ(back.product, "玄米");
    EXPECT_EQ(back.origin, "福島県");
    EXPECT_EQ(back.massKg, 0.8);
    EXPECT_EQ(back.nominalMassKg, 1.0);
    EXPECT_EQ(back.samplingDate, "2026-04-12");
    EXPECT_EQ(back.sampleSha256, r.sampleSha256);
    EXPECT_EQ(back.backgroundFile, "/data/bg.dat");
    EXPECT_EQ(back.sampleLiveTimeS, 1795.5);
    EXPECT_FALSE(back.backgroundLiveTimeS.has_value());
    EXPECT_EQ(back.csAll.activity, 12.5);
    EXPECT_EQ(back.csAll.detectionLimit, 17.5);
    EXPECT_EQ(back.cs134.decisionThreshold, 5.0);
    EXPECT_EQ(back.cs137.u, 2.5);
    EXPECT_FALSE(back.cs137.decisionThreshold.has_value());
    EXPECT_EQ(back.k40.activity, 90.0);
    EXPECT_EQ(back.lowerLimit, 25.0);
    EXPECT_EQ(back.screeningLevel, 50.0);
    EXPECT_EQ(back.method, "Bq Calic");
    EXPECT_EQ(back.gainOk, true);
    EXPECT_EQ(back.verdict, "Below screening level");
    EXPECT_FALSE(back.supersedes.has_value());

    ASSERT_TRUE(reg->getMeasurement(r.id + 100, back, found, error)) << error;
    EXPECT_FALSE(found);
}

TEST(Register, FiltersListNewestFirstAndCount) {
    TempDir dir;
    std::string error;
    auto reg = openRegister(dir.file("r.sqlite"), error);
    ASSERT_TRUE(reg) << error;
    const char* days[] = {"2026-04-10T08:00:00Z", "2026-04-11T09:00:00Z", "2026-04-12T10:00:00Z",
                          "2026-04-12T23:59:59Z"};
    for (int i = 0; i < 4; ++i) {
        MeasurementRecord r = sampleRecord(i % 2 ? "B" : "A", i == 3 ? "No verdict - check gain" : "Below level");
        r.createdUtc = days[i];
        r.installation = i == 0 ? "lab-2" : "lab-1";
        ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
    }
    std::vector<MeasurementRecord> rows;
    ASSERT_TRUE(reg->listMeasurements({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_GT(rows[0].id, rows[1].id);  // newest first

    MeasurementFilter f;
    f.sampleId = "A";
    rows.clear();
    ASSERT_TRUE(reg->listMeasurements(f, rows, error));
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) EXPECT_EQ(r.sampleId, "A");

    f = {};
    f.createdFrom = "2026-04-11";
    f.createdBefore = "2026-04-13";
    std::int64_t n = 0;
    ASSERT_TRUE(reg->countMeasurements(f, n, error));
    EXPECT_EQ(n, 3);
    f.createdBefore = "2026-04-12";
    ASSERT_TRUE(reg->countMeasurements(f, n, error));
    EXPECT_EQ(n, 1);

    f = {};
    f.verdictPrefix = "No verdict";
    ASSERT_TRUE(reg->countMeasurements(f, n, error));
    EXPECT_EQ(n, 1);
    f = {};
    f.installation = "lab-2";
    ASSERT_TRUE(reg->countMeasurements(f, n, error));
    EXPECT_EQ(n, 1);

    // Paging: limit and offset over the newest-first order.
    f = {};
    f.limit = 2;
    f.offset = 1;
    rows.clear();
    ASSERT_TRUE(reg->listMeasurements(f, rows, error));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].createdUtc, days[2]);
    EXPECT_EQ(rows[1].createdUtc, days[1]);
    ASSERT_TRUE(reg->countMeasurements({}, n, error));
    EXPECT_EQ(n, 4);

    // Paging by id: the rows older than a given one.
    f = {};
    f.beforeId = rows[0].id;
    f.limit = 10;
    std::vector<MeasurementRecord> older;
    ASSERT_TRUE(reg->listMeasurements(f, older, error)) << error;
    ASSERT_EQ(older.size(), 2u);
    EXPECT_LT(older[0].id, rows[0].id);
}

TEST(Register, CorrectionsAreNewRecordsAndNothingIsChangedOrDeleted) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("r.sqlite");
    auto reg = openRegister(path, error);
    ASSERT_TRUE(reg) << error;
    MeasurementRecord first = sampleRecord("A");
    ASSERT_TRUE(reg->appendMeasurement(first, error));
    MeasurementRecord fix = sampleRecord("A");
    fix.massKg = 0.9;
    fix.supersedes = first.id;
    ASSERT_TRUE(reg->appendMeasurement(fix, error)) << error;
    EXPECT_NE(fix.uid, first.uid);

    // A correction must name a record that exists.
    MeasurementRecord dangling = sampleRecord("A");
    dangling.supersedes = 9999;
    EXPECT_FALSE(reg->appendMeasurement(dangling, error));
    EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;

    // Even SQL from outside cannot change or remove a record.
    EXPECT_NE(rawExec(path, "UPDATE measurements SET verdict = 'x'"), SQLITE_OK);
    EXPECT_NE(rawExec(path, "DELETE FROM measurements"), SQLITE_OK);
    std::int64_t n = 0;
    ASSERT_TRUE(reg->countMeasurements({}, n, error));
    EXPECT_EQ(n, 2);
    MeasurementRecord back;
    bool found = false;
    ASSERT_TRUE(reg->getMeasurement(fix.id, back, found, error));
    EXPECT_EQ(back.supersedes, first.id);
}

TEST(Register, QcBaselinesAndRuns) {
    TempDir dir;
    std::string error;
    auto reg = openRegister(dir.file("r.sqlite"), error);
    ASSERT_TRUE(reg) << error;
    QcBaseline none;
    bool found = true;
    ASSERT_TRUE(reg->latestQcBaseline("lab-1", none, found, error));
    EXPECT_FALSE(found);

    QcBaseline b1{0, "", "", "lab-1", 10, "new detector"};
    QcBaseline b2{0, "", "", "lab-1", 20, "after repair"};
    QcBaseline other{0, "", "", "lab-2", 5, ""};
    ASSERT_TRUE(reg->appendQcBaseline(b1, error)) << error;
    ASSERT_TRUE(reg->appendQcBaseline(b2, error));
    ASSERT_TRUE(reg->appendQcBaseline(other, error));
    QcBaseline latest;
    ASSERT_TRUE(reg->latestQcBaseline("lab-1", latest, found, error));
    ASSERT_TRUE(found);
    EXPECT_EQ(latest.id, b2.id);
    EXPECT_EQ(latest.note, "after repair");
    EXPECT_EQ(latest.nRequired, 20);

    for (int i = 0; i < 3; ++i) {
        QcRun run;
        run.installation = i == 2 ? "lab-2" : "lab-1";
        run.baselineId = i == 0 ? b1.id : b2.id;
        run.operatorName = "佐藤";
        run.checkFile = "check.dat";
        run.peakChannel = 660.5 + i;
        run.fwhmPercent = 7.5;
        run.netRateCps = 120.0;
        run.status = i == 1 ? "action" : "ok";
        ASSERT_TRUE(reg->appendQcRun(run, error)) << error;
    }
    QcRun bad;
    bad.baselineId = 777;  // no such baseline
    EXPECT_FALSE(reg->appendQcRun(bad, error));

    std::vector<QcRun> runs;
    QcRunFilter f;
    f.installation = "lab-1";
    ASSERT_TRUE(reg->listQcRuns(f, runs, error)) << error;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].status, "action");
    EXPECT_EQ(runs[1].peakChannel, 660.5);
    EXPECT_EQ(runs[1].operatorName, "佐藤");
    EXPECT_FALSE(runs[1].backgroundRateCps.has_value());
    runs.clear();
    f = {};
    f.baselineId = b2.id;
    ASSERT_TRUE(reg->listQcRuns(f, runs, error));
    EXPECT_EQ(runs.size(), 2u);
    runs.clear();
    ASSERT_TRUE(reg->listQcRuns({}, runs, error));
    EXPECT_EQ(runs.size(), 3u);
}

TEST(Register, SchemaVersionWalAndForeignFiles) {
    TempDir dir;
    std::string error;
    const std::string path = dir.file("r.sqlite");
    {
        auto reg = openRegister(path, error);
        ASSERT_TRUE(reg) << error;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto pragma = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        std::string v;
        if (sqlite3_step(st) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return v;
    };
    EXPECT_EQ(pragma("PRAGMA user_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
    sqlite3_close(db);

    // A register from a newer program is refused, and left as it was.
    ASSERT_EQ(rawExec(path, "PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)), SQLITE_OK);
    auto reg = openRegister(path, error);
    EXPECT_FALSE(reg);
    EXPECT_NE(error.find("newer program version"), std::string::npos) << error;

    // Another program's database is not taken over.
    const std::string foreign = dir.file("other.sqlite");
    ASSERT_EQ(rawExec(foreign, "CREATE TABLE t(x)"), SQLITE_OK);
    error.clear();
    EXPECT_FALSE(openRegister(foreign, error));
    EXPECT_NE(error.find("another program"), std::string::npos) << error;

    // A server location goes to the server backend, which refuses a password in it.
    error.clear();
    EXPECT_FALSE(openRegister("postgresql://xmca_app:secret@db.example/xmca", error));
    EXPECT_NE(error.find("password"), std::string::npos) << error;
}

TEST(Register, DamagedFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    const std::string junk(8192, 'x');
    xmca::test::writeAll(path, junk);
    std::string error;
    EXPECT_FALSE(openRegister(path, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(xmca::test::readAll(path), junk);

    // A folder where the file should be.
    error.clear();
    EXPECT_FALSE(openRegister(dir.path().string(), error));
    EXPECT_FALSE(error.empty());
}

// The checks run in a child that is not root when the test runs as root (root
// writes read-only files); the child reports the first failed check.
int runUnprivileged(const std::function<std::string()>& checks) {
    const pid_t kid = ::fork();
    if (kid < 0) return -1;
    if (kid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        const std::string failure = checks();
        if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
        ::_exit(failure.empty() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(kid, &status, 0) != kid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Register, ReadOnlyFileListsButWritesNothing) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    std::string error;
    {
        auto reg = openRegister(path, error);
        ASSERT_TRUE(reg) << error;
        MeasurementRecord r = sampleRecord("A");
        ASSERT_TRUE(reg->appendMeasurement(r, error));
    }
    ASSERT_EQ(rawExec(path, "PRAGMA journal_mode = DELETE"), SQLITE_OK);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::string before = xmca::test::readAll(path);
    const int rc = runUnprivileged([&]() -> std::string {
        std::string err;
        auto reg = openRegister(path, err);
        if (!reg) return "open: " + err;
        if (reg->writable()) return "a read-only file reported writable";
        std::int64_t n = 0;
        if (!reg->countMeasurements({}, n, err) || n != 1) return "count: " + err;
        MeasurementRecord r = sampleRecord("B");
        if (reg->appendMeasurement(r, err)) return "a record was written to a read-only file";
        if (err.find("read-only") == std::string::npos) return "unclear message: " + err;
        if (r.id != 0) return "the record got an id";
        return {};
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xmca::test::readAll(path), before);
}

// Two processes appending at once: every record arrives, none twice.
TEST(Register, TwoWriterProcessesLoseNoRecord) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    std::string error;
    ASSERT_TRUE(openRegister(path, error)) << error;
    constexpr int kEach = 1000;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            std::string err;
            auto reg = openRegister(path, err);
            if (!reg) ::_exit(2);
            for (int i = 0; i < kEach; ++i) {
                MeasurementRecord r = sampleRecord("w" + std::to_string(k) + "-" + std::to_string(i));
                if (!reg->appendMeasurement(r, err)) {
                    std::fprintf(stderr, "writer %d: %s\n", k, err.c_str());
                    ::_exit(3);
                }
            }
            ::_exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto reg = openRegister(path, error);
    ASSERT_TRUE(reg) << error;
    std::vector<MeasurementRecord> rows;
    ASSERT_TRUE(reg->listMeasurements({}, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u * kEach);
    std::set<std::string> ids, uids;
    for (const auto& r : rows) {
        ids.insert(r.sampleId);
        uids.insert(r.uid);
    }
    EXPECT_EQ(ids.size(), 2u * kEach);
    EXPECT_EQ(uids.size(), 2u * kEach);
}

}  // namespace
}  // namespace xmca::reg
