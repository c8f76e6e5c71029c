// mcatool register and screen on what a laboratory must be able to defend: dates
// that exist, a register that is not made by reading it, exports that never
// overwrite, tampering found by verify, verdicts withheld for QC judged by the QC
// state of their time, and addresses that keep records nowhere refused.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "analysis/check_source_qc.h"
#include "files/temp_dir.h"
#include "register/register.h"
#include "support/simulated_spectra.h"
#include "tools/screening_lab.h"
#include "tools/tool_run.h"

namespace xmca {
namespace {

using test::quote;
using test::TempDir;

struct Lab : test::ScreeningLab {
    Lab() : ScreeningLab(31, true) {}
};

QJsonObject object(const std::string& json) { return test::jsonObject(json); }
QJsonArray array(const std::string& json) { return test::jsonArray(json); }

int rawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

TEST(McatoolRegister, DatesMustExistAndReadingMakesNoRegister) {
    Lab lab;
    EXPECT_EQ(lab.screen("--sample-id a --sampling-date 2026-02-31").code, 2);
    EXPECT_EQ(lab.screen("--sample-id a --sampling-date 2026-02-29").code, 2);
    EXPECT_FALSE(std::filesystem::exists(lab.db));
    EXPECT_EQ(lab.screen("--sample-id a --sampling-date 2028-02-29").code, 0);
    EXPECT_EQ(lab.run("register list --since 2026-13-45 --register " + quote(lab.db)).code, 2);
    EXPECT_EQ(lab.run("register list --since 2026-04-31 --register " + quote(lab.db)).code, 2);
    EXPECT_EQ(lab.run("register list --since 2026-04-30 --register " + quote(lab.db)).code, 0);

    const std::string missing = lab.dir.file("nowhere/none.sqlite");
    for (const char* sub : {"list", "verify", "export --csv out.csv"}) {
        const auto r = lab.run(std::string("register ") + sub + " --register " + quote(missing));
        EXPECT_EQ(r.code, 1) << sub;
        EXPECT_EQ(r.err.rfind("Error !", 0), 0u) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(lab.dir.file("nowhere")));
}

TEST(McatoolRegister, ListStreamsWithALimitAndExportNeverOverwritesUnasked) {
    Lab lab;
    for (const char* id : {"a", "b", "c"}) ASSERT_EQ(lab.screen(std::string("--sample-id ") + id).code, 0);
    auto r = lab.run("register list --limit 2 --register " + quote(lab.db));
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonArray rows = array(r.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["sample_id"].toString(), "c");
    EXPECT_EQ(lab.run("register list --limit x --register " + quote(lab.db)).code, 2);

    const std::string csv = lab.dir.file("out.csv");
    test::writeAll(csv, "keep me");
    r = lab.run("register export --csv " + quote(csv) + " --register " + quote(lab.db));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(test::readAll(csv), "keep me");
    r = lab.run("register export --force --csv " + quote(csv) + " --register " + quote(lab.db));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(object(r.out)["records"].toInt(), 3);
    EXPECT_NE(test::readAll(csv).find(",c,"), std::string::npos);

    // A spectrum the register names is never the export's target, not even with --force.
    const std::string spectrum = test::readAll(lab.sample);
    r = lab.run("register export --force --csv " + quote(lab.sample) + " --register " + quote(lab.db));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("spectrum"), std::string::npos) << r.err;
    EXPECT_EQ(test::readAll(lab.sample), spectrum);
    r = lab.run("register export --force --csv " + quote(lab.db) + " --register " + quote(lab.db));
    EXPECT_EQ(r.code, 1);
}

TEST(McatoolRegister, VerifyNamesTheFirstRecordChangedBehindTheProgramsBack) {
    Lab lab;
    for (const char* id : {"a", "b", "c"}) ASSERT_EQ(lab.screen(std::string("--sample-id ") + id).code, 0);
    auto v = lab.run("register verify --register " + quote(lab.db));
    ASSERT_EQ(v.code, 0) << v.err << v.out;
    EXPECT_TRUE(object(v.out)["integrity"].toObject()["chain_ok"].toBool());
    // The operator of record 2 changed, the figures left alone: only the chain can tell.
    ASSERT_EQ(rawExec(lab.db, "DROP TRIGGER measurements_keep_u; UPDATE measurements SET operator = 'other' "
                              "WHERE id = 2"),
              SQLITE_OK);
    v = lab.run("register verify --register " + quote(lab.db));
    EXPECT_EQ(v.code, 1) << v.out;
    EXPECT_EQ(object(v.out)["integrity"].toObject()["first_broken_record"].toInt(), 2) << v.out;
    EXPECT_NE(v.err.find("record 2"), std::string::npos) << v.err;
}

TEST(McatoolRegister, AVerdictWithheldForQcIsJudgedByTheQcStateOfItsTime) {
    Lab lab;
    ASSERT_EQ(lab.screen("--sample-id before").code, 0);
    auto r = lab.run("register list --register " + quote(lab.db));
    const std::string installation = array(r.out)[0].toObject()["installation"].toString().toStdString();
    std::string error;
    {
        auto reg = reg::openRegister(lab.db, error);
        ASSERT_TRUE(reg) << error;
        reg::QcBaseline b;
        b.installation = installation;
        b.nRequired = 2;
        ASSERT_TRUE(reg->appendQcBaseline(b, error)) << error;
        reg::QcRun run;
        run.installation = installation;
        run.baselineId = b.id;
        run.status = qc::statusName(qc::Status::Action);
        ASSERT_TRUE(reg->appendQcRun(run, error)) << error;
    }
    r = lab.screen("--sample-id locked");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(object(r.out)["screening"].toObject()["verdict"].toString(), "No verdict - QC action required")
        << r.out;
    {
        // Recalibrated: a new baseline lifts the lock-out for what follows.
        auto reg = reg::openRegister(lab.db, error);
        ASSERT_TRUE(reg) << error;
        reg::QcBaseline b;
        b.installation = installation;
        b.nRequired = 2;
        ASSERT_TRUE(reg->appendQcBaseline(b, error)) << error;
    }
    auto v = lab.run("register verify --register " + quote(lab.db));
    EXPECT_EQ(v.code, 0) << v.err << v.out;
    EXPECT_EQ(object(v.out)["checked"].toInt(), 2);
    EXPECT_TRUE(object(v.out)["differing"].toArray().isEmpty()) << v.out;
}

TEST(McatoolRegister, TextAndLocationsThatKeepNothingOrLeakAPasswordAreRefused) {
    Lab lab;
    auto r = lab.screen("--sample-id a --product \"$(printf '\\377\\376')\"");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("UTF-8"), std::string::npos) << r.err;
    for (const char* loc : {":memory:", "file:reg?mode=memory"}) {
        r = lab.run(std::string("screen ") + quote(lab.sample) + " " + quote(lab.bg) + " --sample-id a --register " +
                    quote(loc));
        EXPECT_EQ(r.code, 2) << loc << r.err;
    }
    for (const char* loc : {"POSTGRESQL://lab:Pw9secret@localhost:1/xmca", "host=localhost password=Pw9secret dbname=x",
                            "postgresql://lab@localhost:abc/xmca", "postgresql://lab@localhost/x?sslmode=bogus"}) {
        r = lab.run(std::string("register list --register ") + quote(loc));
        EXPECT_EQ(r.code, 2) << loc;
        EXPECT_EQ(r.err.find("Pw9secret"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Pw9secret"), std::string::npos) << r.out;
    }
    // Nothing was made under the name of an address.
    for (const auto& e : std::filesystem::recursive_directory_iterator(lab.dir.path()))
        EXPECT_EQ(e.path().string().find("Pw9secret"), std::string::npos) << e.path();
    EXPECT_EQ(lab.run("register queue --register " + quote(lab.db)).code, 2);
}

}  // namespace
}  // namespace xmca
