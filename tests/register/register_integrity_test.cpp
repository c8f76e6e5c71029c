// What makes the local register defensible: the hash chain that shows a record
// changed or removed behind the program's back, the refusal to write to a damaged
// file, text checked at the door, locations that keep records nowhere refused,
// and reading a register a record at a time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "files/temp_dir.h"
#include "register/csv_export.h"
#include "register/postgres_register.h"
#include "register/record_chain.h"
#include "register/register.h"
#include "support/first_schema.h"

namespace xmca::reg {
namespace {

using xmca::test::TempDir;

MeasurementRecord rec(const std::string& sampleId) {
    MeasurementRecord r;
    r.installation = "lab-1";
    r.operatorName = "山田 太郎";
    r.sampleId = sampleId;
    r.product = "玄米";
    r.massKg = 1.0;
    r.csAll = {12.5, 3.25, 8.0, 17.5};
    r.method = "Bq Calic";
    r.verdict = "Below screening level";
    return r;
}

int rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

std::unique_ptr<Register> registerWith(const std::string& path, int n) {
    std::string error;
    auto reg = openRegister(path, error);
    EXPECT_TRUE(reg) << error;
    for (int i = 1; reg && i <= n; ++i) {
        MeasurementRecord r = rec("S" + std::to_string(i));
        EXPECT_TRUE(reg->appendMeasurement(r, error)) << error;
    }
    return reg;
}

// SQL that takes a register back to before the review columns (what a register of
// schema 2 holds), so that it is brought forward again on opening.
IntegrityReport check(Register& reg) {
    IntegrityReport report;
    std::string error;
    EXPECT_TRUE(reg.checkIntegrity(report, error)) << error;
    return report;
}

TEST(RegisterChain, ContentChangedOrRecordRemovedNamesTheFirstBrokenRecord) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    auto reg = registerWith(path, 4);
    ASSERT_TRUE(reg);
    IntegrityReport report = check(*reg);
    EXPECT_TRUE(report.ok()) << report.chainProblem;
    EXPECT_EQ(report.records, 4);
    reg.reset();

    // The keep-triggers dropped and an operator changed in record 3.
    const std::string changed = dir.file("changed.sqlite");
    std::filesystem::copy_file(path, changed);
    ASSERT_EQ(rawExec(changed, "DROP TRIGGER measurements_keep_u; UPDATE measurements SET operator = 'someone' "
                               "WHERE id = 3"),
              SQLITE_OK);
    std::string error;
    reg = openRegister(changed, error);
    ASSERT_TRUE(reg) << error;
    report = check(*reg);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.brokenId, 3);
    EXPECT_NE(report.chainProblem.find("record 3"), std::string::npos) << report.chainProblem;

    // Record 2 removed: record 3 no longer follows the one before it.
    const std::string removed = dir.file("removed.sqlite");
    std::filesystem::copy_file(path, removed);
    ASSERT_EQ(rawExec(removed, "DROP TRIGGER measurements_keep_d; DELETE FROM measurements WHERE id = 2"), SQLITE_OK);
    reg = openRegister(removed, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_EQ(check(*reg).brokenId, 3);

    // A figure changed in its last digit shows too.
    const std::string figure = dir.file("figure.sqlite");
    std::filesystem::copy_file(path, figure);
    ASSERT_EQ(rawExec(figure, "DROP TRIGGER measurements_keep_u; UPDATE measurements SET cs_all_activity = "
                              "cs_all_activity + 1e-12 WHERE id = 1"),
              SQLITE_OK);
    reg = openRegister(figure, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_EQ(check(*reg).brokenId, 1);
}

TEST(RegisterChain, ARegisterOfTheFirstSchemaIsChainedWhenBroughtForward) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    registerWith(path, 0).reset();
    // Back to the first schema (no chain column, none of the review columns), with more records than one batch of the migration.
    std::string error;
    ASSERT_EQ(xmca::test::backToFirstSchema(path, error), SQLITE_OK) << error;
    ASSERT_EQ(rawExec(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2105) "
                            "INSERT INTO measurements (uid, created_utc, sample_id, cs_all_activity) "
                            "SELECT 'u-' || i, '2026-04-12T10:00:00Z', 'S' || i, i * 0.5 FROM n"),
              SQLITE_OK);
    auto reg = openRegister(path, error);
    ASSERT_TRUE(reg) << error;
    const IntegrityReport report = check(*reg);
    EXPECT_TRUE(report.ok()) << report.chainProblem;
    EXPECT_EQ(report.records, 2105);
    MeasurementRecord next = rec("after");
    ASSERT_TRUE(reg->appendMeasurement(next, error)) << error;
    EXPECT_TRUE(check(*reg).ok());
    reg.reset();
    // The keep-trigger is back once the hashes are in.
    EXPECT_NE(rawExec(path, "UPDATE measurements SET operator = 'x' WHERE id = 1"), SQLITE_OK);
}

TEST(RegisterChain, ChainedRecordsKeepTheirHashesWhenTheReviewColumnsComeAndTheColumnsAreCovered) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    registerWith(path, 3).reset();
    // The register as a program before the review columns left it: chained, schema 2.
    std::string error;
    ASSERT_EQ(xmca::test::backToSchema(path, 2, error), SQLITE_OK) << error;
    auto reg = openRegister(path, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_TRUE(check(*reg).ok()) << check(*reg).chainProblem;
    MeasurementRecord fix = rec("S2");
    fix.supersedes = 2;
    fix.correctionReason = "operator name";
    fix.qcRunId = 7;
    fix.qcStatus = "ok";
    fix.measurementStart = "2026-04-12T09:30:00+09:00";
    ASSERT_TRUE(reg->appendMeasurement(fix, error)) << error;
    const IntegrityReport report = check(*reg);
    EXPECT_TRUE(report.ok()) << report.chainProblem;
    EXPECT_EQ(report.records, 4);
    reg.reset();

    // A review field changed behind the program's back breaks the chain at that record,
    // whether it was given (the reason, the QC run) or not (an old record made simulated).
    for (const auto& [sql, broken] : std::vector<std::pair<std::string, std::int64_t>>{
             {"UPDATE measurements SET correction_reason = 'other' WHERE id = 4", 4},
             {"UPDATE measurements SET qc_run_id = NULL WHERE id = 4", 4},
             {"UPDATE measurements SET simulated = 1 WHERE id = 1", 1},
             {"UPDATE measurements SET achieved_lower_limit = 20 WHERE id = 2", 2}}) {
        const std::string copy = dir.file("changed.sqlite");
        std::filesystem::remove(copy);
        std::filesystem::copy_file(path, copy);
        ASSERT_EQ(rawExec(copy, "DROP TRIGGER measurements_keep_u; " + sql), SQLITE_OK) << sql;
        reg = openRegister(copy, error);
        ASSERT_TRUE(reg) << error;
        EXPECT_EQ(check(*reg).brokenId, broken) << sql;
        reg.reset();
    }
}

TEST(RegisterChain, TheMethodARecordNamesIsCoveredOnceItIsGiven) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    std::string error;
    {
        auto reg = registerWith(path, 1);  // no method named: its hash is as before the method columns
        MeasurementRecord r = rec("kombu");
        r.methodName = "marinelli";
        r.methodVersion = 2;
        ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
        EXPECT_TRUE(check(*reg).ok());
    }
    MeasurementRecord plain = rec("x"), named = plain;
    named.methodName = "marinelli";
    EXPECT_NE(canonicalMeasurement(plain), canonicalMeasurement(named));
    EXPECT_EQ(canonicalMeasurement(plain).find("method_name="), std::string::npos);
    // Another version named behind the program's back breaks the chain at that record.
    const std::string other = dir.file("other.sqlite");
    std::filesystem::copy_file(path, other);
    ASSERT_EQ(rawExec(other, "DROP TRIGGER measurements_keep_u; UPDATE measurements SET method_version = 1 "
                             "WHERE id = 2"),
              SQLITE_OK);
    auto reg = openRegister(other, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_EQ(check(*reg).brokenId, 2);
    // So does a method name given to a record that had none.
    const std::string added = dir.file("added.sqlite");
    std::filesystem::copy_file(path, added);
    ASSERT_EQ(rawExec(added, "DROP TRIGGER measurements_keep_u; UPDATE measurements SET method_name = 'm' "
                             "WHERE id = 1"),
              SQLITE_OK);
    reg = openRegister(added, error);
    ASSERT_TRUE(reg) << error;
    EXPECT_EQ(check(*reg).brokenId, 1);
}

TEST(RegisterChain, CanonicalContentTellsFieldsApart) {
    MeasurementRecord a = rec("x");
    MeasurementRecord b = a;
    // The same characters moved from one field to the next must not hash alike.
    a.product = "ab";
    a.origin = "";
    b.product = "a";
    b.origin = "b";
    EXPECT_NE(canonicalMeasurement(a), canonicalMeasurement(b));
    MeasurementRecord c = rec("x");
    MeasurementRecord d = c;
    d.massKg.reset();  // unset is not zero
    c.massKg = 0.0;
    EXPECT_NE(chainHash(kChainStart, c), chainHash(kChainStart, d));
    EXPECT_NE(chainHash(kChainStart, c), chainHash(std::string(64, '1'), c));
    EXPECT_EQ(chainHash(kChainStart, c).size(), 64u);
}

TEST(RegisterIntegrity, DamagedFileIsNotWrittenTo) {
    TempDir dir;
    const std::string path = dir.file("r.sqlite");
    {
        auto reg = registerWith(path, 0);
        ASSERT_TRUE(reg);
        // Enough records for several pages of the table.
        std::string error;
        for (int i = 0; i < 300; ++i) {
            MeasurementRecord r = rec("S" + std::to_string(i));
            r.origin = std::string(200, 'o');
            ASSERT_TRUE(reg->appendMeasurement(r, error)) << error;
        }
    }
    ASSERT_EQ(rawExec(path, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE"), SQLITE_OK);
    const auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 40000u);
    {
        // The headers of pages 4 to 8 (table and index pages) overwritten with noise.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        const std::string noise(24, '\x5a');
        for (int page = 3; page < 8; ++page) {
            f.seekp(4096 * page);
            f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
        }
    }
    std::string error;
    auto reg = openRegister(path, error);
    if (!reg) {
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        return;
    }
    const std::string before = xmca::test::readAll(path);
    MeasurementRecord r = rec("new");
    EXPECT_FALSE(reg->appendMeasurement(r, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path + "-wal") && std::filesystem::file_size(path + "-wal") > 0);
    EXPECT_EQ(xmca::test::readAll(path), before);
    EXPECT_FALSE(check(*reg).databaseOk);
}

TEST(RegisterIntegrity, TextWithNulOrBrokenUtf8IsRefused) {
    TempDir dir;
    auto reg = registerWith(dir.file("r.sqlite"), 0);
    ASSERT_TRUE(reg);
    std::string error;
    for (const std::string& bad : {std::string("det\0-2", 6), std::string("\xff\xfe"), std::string("\xe7\xb1"),
                                  std::string("\xc0\xaf"), std::string("\xed\xa0\x80")}) {
        MeasurementRecord r = rec("S1");
        r.installation = bad;
        EXPECT_FALSE(reg->appendMeasurement(r, error));
        EXPECT_NE(error.find("installation"), std::string::npos) << error;
    }
    std::int64_t n = -1;
    ASSERT_TRUE(reg->countMeasurements({}, n, error));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(textIsClean("玄米 𠮷 ok"));
}

TEST(RegisterLocation, InMemoryAndMissingRegistersAreNotMade) {
    TempDir dir;
    std::string error;
    for (const char* loc : {":memory:", "file:reg?mode=memory", "FILE:x.sqlite", ""}) {
        EXPECT_FALSE(checkRegisterLocation(loc, error)) << loc;
        EXPECT_FALSE(openRegister(loc, error)) << loc;
    }
    const std::string missing = dir.file("sub/none.sqlite");
    EXPECT_FALSE(openRegister(missing, error, OpenMode::Existing));
    EXPECT_NE(error.find("no such register"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("sub")));
    EXPECT_TRUE(checkRegisterLocation(dir.file("r.sqlite"), error));
}

TEST(RegisterLocation, EveryServerSpellingIsAServerAndAPasswordIsNeverRepeated) {
    std::string error;
    for (const char* loc : {"POSTGRESQL://lab:Pw9secret@db.example/xmca", "Postgres://lab@db.example/xmca",
                            "host=db.example password=Pw9secret dbname=xmca", " dbname=xmca user=lab"})
        EXPECT_TRUE(isServerLocation(loc)) << loc;
    for (const char* loc : {"register.sqlite", "/data/a=b.sqlite", "my register.sqlite"})
        EXPECT_FALSE(isServerLocation(loc)) << loc;
    for (const char* loc : {"POSTGRESQL://lab:Pw9secret@db.example/xmca",
                            "host=db.example password=Pw9secret dbname=xmca",
                            "postgresql://lab:Pw9secret@db.example:abc/xmca"}) {
        error.clear();
        EXPECT_FALSE(checkRegisterLocation(loc, error)) << loc;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("Pw9secret"), std::string::npos) << error;
        EXPECT_FALSE(openRegister(loc, error));
        EXPECT_EQ(error.find("Pw9secret"), std::string::npos) << error;
    }
    for (const char* loc : {"postgresql://lab@db.example:abc/xmca", "postgresql://lab@db.example:70000/xmca",
                            "postgresql://lab@db.example/xmca?sslmode=bogus", "host=db port=x1 dbname=xmca",
                            "postgresql:///xmca?service=nosuch-xmca-service", "postgresql://lab@db/x?connect_timeout=a"}) {
        error.clear();
        EXPECT_FALSE(checkRegisterLocation(loc, error)) << loc;
        EXPECT_FALSE(error.empty()) << loc;
    }
    for (const char* loc : {"postgresql://lab@db.example/xmca?sslmode=verify-full", "host=db port=5433 dbname=x",
                            "postgresql://lab@db1:5432,db2:5433/xmca"})
        EXPECT_TRUE(checkRegisterLocation(loc, error)) << loc << ": " << error;
}

TEST(RegisterLocation, OneServerHasOneIdentityWhateverTheSpelling) {
    unsetenv("PGPORT");
    unsetenv("PGHOST");
    const std::string a = serverIdentity("postgresql://lab@localhost/xmca");
    EXPECT_EQ(serverIdentity("postgresql://lab@localhost:5432/xmca"), a);
    EXPECT_EQ(serverIdentity("host=localhost port=5432 dbname=xmca user=lab"), a);
    EXPECT_EQ(serverIdentity("postgresql://lab@LOCALHOST:5432/xmca?application_name=z"), a);
    EXPECT_NE(serverIdentity("postgresql://lab@localhost:5433/xmca"), a);
    EXPECT_NE(serverIdentity("postgresql://other@localhost/xmca"), a);
    EXPECT_NE(serverIdentity("postgresql://lab@localhost/xmca2"), a);
}

TEST(RegisterStreaming, RecordsComeOneAtATimeInEitherOrderAndStopOnRequest) {
    TempDir dir;
    auto reg = registerWith(dir.file("r.sqlite"), 5);
    ASSERT_TRUE(reg);
    std::string error;
    std::vector<std::string> seen;
    MeasurementFilter f;
    f.oldestFirst = true;
    ASSERT_TRUE(reg->forEachMeasurement(f, [&](const MeasurementRecord& r) {
        seen.push_back(r.sampleId);
        return seen.size() < 3;
    }, error)) << error;
    EXPECT_EQ(seen, (std::vector<std::string>{"S1", "S2", "S3"}));
    seen.clear();
    f = {};
    f.limit = 2;
    ASSERT_TRUE(reg->forEachMeasurement(f, [&](const MeasurementRecord& r) {
        seen.push_back(r.sampleId);
        return true;
    }, error));
    EXPECT_EQ(seen, (std::vector<std::string>{"S5", "S4"}));
}

TEST(CsvFormulaGuard, EveryTextCellThatASpreadsheetWouldRunIsKeptText) {
    MeasurementRecord r;
    r.id = 1;
    r.sampleId = "-2+3";
    r.product = "\tcmd";
    r.origin = "\r=1";
    r.operatorName = "+SUM(A1)";
    r.installation = "@x";
    r.verdict = "=HYPERLINK(\"x\")";
    r.sampleFile = "-file.dat";
    r.csAll.activity = -3.5;
    const std::string line = csvLine(r);
    EXPECT_NE(line.find(",'-2+3,"), std::string::npos) << line;
    EXPECT_NE(line.find(",'\tcmd,"), std::string::npos) << line;
    EXPECT_NE(line.find(",\"'\r=1\","), std::string::npos) << line;
    EXPECT_NE(line.find(",'+SUM(A1),"), std::string::npos) << line;
    EXPECT_NE(line.find(",'@x,"), std::string::npos) << line;
    EXPECT_NE(line.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << line;
    EXPECT_NE(line.find(",'-file.dat,"), std::string::npos) << line;
    EXPECT_NE(line.find(",-3.5,"), std::string::npos) << line;  // a figure stays a number
}

}  // namespace
}  // namespace xmca::reg
