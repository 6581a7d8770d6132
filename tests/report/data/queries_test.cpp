// Report query objects on a real connection: parameters from expressions, the change rule
// of the SQL, runs closing the query, master/detail and the failures.
#include "base/error.h"
#include "db/database.h"
#include "db/query.h"
#include "report/data/databasecomponents.h"
#include "report/bandengine/engine.h"
#include "report/model/objectmodel.h"
#include "report/model/pages.h"
#include "script/interpreter.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using test::TestDb;

namespace {

// The package row the templates read as CUST."id1".
class PackageRow : public TfrxDataSet {
    TW_OBJECT(PackageRow)
    using TfrxDataSet::TfrxDataSet;
    // Starts at 1, and tests set it before each run so that parameter expressions reading
    // <CUST."id1"> pick up the new value.
    Variant id1 = Variant(1);
    Variant GetValue(const QString &field) override
    {
        // Matching on the field name ignores case, so "ID1" also returns id1; every other field
        // reads as Null.
        return field.compare(QLatin1String("id1"), Qt::CaseInsensitive) == 0 ? id1 : Variant::null();
    }
};

} // namespace

TW_DEFINE_CLASS(PackageRow, &TfrxDataSet::staticClassInfo()) {}

namespace {

// Collects the item names in list order, so one assertion checks both the order and any
// duplicates.
QStringList names(const TfrxParams &params)
{
    QStringList out;
    for (int i = 0; i < params.Count(); ++i)
        out << params.Items(i)->Name;
    return out;
}

// Parameter lists need no database.
TEST(QueryParams, MarkersGiveItemsInOrderKeepingSettingsByName)
{
    frxRegisterClasses();
    TfrxADOQuery q;
    // The two markers differ only in case and give two items, while ':x' sits inside a quoted
    // string and gives none.
    q.SetSQL({QStringLiteral("select * from items where bill_id=:bill_id"), QStringLiteral("or parent=:BILL_ID and s=':x'")});
    ASSERT_EQ(names(q.Params()), QStringList({"bill_id", "BILL_ID"}));
    for (int i = 0; i < 2; ++i) {
        q.Params().Items(i)->DataType = db::ftInteger;
        q.Params().Items(i)->Expression = QStringLiteral("<CUST.\"id1\">");
    }

    // With duplicates ignored, setting the same SQL again rebuilds the list, and names that differ
    // only in case collapse into the first item.
    q.SetIgnoreDupParams(true);
    q.SetSQL(q.SQL());
    ASSERT_EQ(names(q.Params()), QStringList({"bill_id"}));
    // The surviving item keeps the type and expression set before the rebuild, because settings
    // are matched to markers by name.
    EXPECT_EQ(q.Params().Items(0)->DataType, db::ftInteger);
    EXPECT_EQ(q.Params().Items(0)->Expression, "<CUST.\"id1\">");

    // Renaming the marker drops the settings; the name that stays keeps them.
    q.SetSQL({QStringLiteral("select :bill_id, :other")});
    ASSERT_EQ(names(q.Params()), QStringList({"bill_id", "other"}));
    EXPECT_EQ(q.Params().Items(0)->Expression, "<CUST.\"id1\">");
    // A new marker starts bare: empty expression, ftUnknown type and a Null value.
    EXPECT_EQ(q.Params().Items(1)->Expression, "");
    EXPECT_EQ(q.Params().Items(1)->DataType, db::ftUnknown);
    EXPECT_TRUE(q.Params().Items(1)->Value.isNull());

    // Lookup ignores case and returns the same item object that the list holds.
    EXPECT_EQ(q.ParamByName(QStringLiteral("OTHER")), q.Params().Items(1));
    try {
        q.ParamByName(QStringLiteral("nope"));
        FAIL() << "no error";
    } catch (const Error &e) {
        // An unknown name throws an Error whose text quotes the name as given.
        EXPECT_EQ(e.message(), "Parameter \"nope\" not found");
    }
}

TEST(QueryParams, TemplateRoundTripKeepsParametersAndSql)
{
    frxRegisterClasses();
    TfrxReport report;
    auto *data = new TfrxDataPage(&report);
    data->SetName(QStringLiteral("Data"));
    auto *q = new TfrxADOQuery(data);
    q->SetName(QStringLiteral("Items"));
    q->SetSQL({QStringLiteral("select item from items"), QStringLiteral("where sbill_id=:sbill_id order by item")});
    TfrxParamItem *p = q->ParamByName(QStringLiteral("sbill_id"));
    p->DataType = db::ftInteger;
    p->Expression = QStringLiteral("<Bill.\"sbill_id\">");
    q->SetIgnoreDupParams(true);

    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    report.SaveToStream(&saved);
    // Both SQL lines are written as one attribute, joined by CR LF character entities.
    EXPECT_TRUE(saved.data().contains("SQL.Text=\"select item from items&#13;&#10;where sbill_id=:sbill_id order by item\""))
        << saved.data().constData();

    TfrxReport loaded;
    QBuffer in(&saved.buffer());
    in.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(&in);
    EXPECT_TRUE(loaded.Errors().isEmpty()) << loaded.Errors().join(QLatin1Char('|')).toStdString();
    auto *lq = dynamic_cast<TfrxADOQuery *>(loaded.FindObject(QStringLiteral("Items")));
    ASSERT_NE(lq, nullptr);
    EXPECT_EQ(lq->SQL(), q->SQL());
    EXPECT_TRUE(lq->IgnoreDupParams());
    // CloseDataSource is never set in this test, yet it reads true after loading.
    EXPECT_TRUE(lq->CloseDataSource);
    ASSERT_EQ(lq->Params().Count(), 1);
    EXPECT_EQ(lq->Params().Items(0)->DataType, db::ftInteger);
    EXPECT_EQ(lq->Params().Items(0)->Expression, "<Bill.\"sbill_id\">");
    // The loaded item has a Null value, while its type and expression come back as set.
    EXPECT_TRUE(lq->Params().Items(0)->Value.isNull());

    // Saving what was loaded gives the same document.
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    loaded.SaveToStream(&again);
    // Comparing the bytes shows the loaded objects write back exactly what was read.
    EXPECT_EQ(again.data(), saved.data());
}

TEST(QueryParams, MastersInACircleGiveAnErrorLineAndNoLink)
{
    frxRegisterClasses();
    TfrxReport report;
    auto *data = new TfrxDataPage(&report);
    data->SetName(QStringLiteral("Data"));
    auto *a = new TfrxADOQuery(data);
    a->SetName(QStringLiteral("A"));
    auto *b = new TfrxADOQuery(data);
    b->SetName(QStringLiteral("B"));
    a->SetMaster(b);
    // B -> A would close the circle A -> B -> A, so SetMaster throws and leaves B unlinked.
    EXPECT_THROW(b->SetMaster(a), Error);
    EXPECT_EQ(b->Master(), nullptr);

    // The same circle written in a template: the second link is refused with its message.
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    report.SaveToStream(&saved);
    QByteArray bytes = saved.data();
    // SetMaster refuses to build the circle in code, so the saved text is edited to add A as B's
    // master.
    bytes.replace("<TfrxADOQuery Name=\"B\"", "<TfrxADOQuery Name=\"B\" Master=\"A\"");
    TfrxReport loaded;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(&in);
    // Loading does not throw; the refused link becomes a single error line on the report.
    EXPECT_EQ(loaded.Errors(), QStringList({"Circular master link"}));
    auto *la = dynamic_cast<TfrxADOQuery *>(loaded.FindObject(QStringLiteral("A")));
    auto *lb = dynamic_cast<TfrxADOQuery *>(loaded.FindObject(QStringLiteral("B")));
    ASSERT_TRUE(la && lb);
    EXPECT_EQ(la->Master(), lb);
    // A's link, read first, stays in place; only B's link is dropped.
    EXPECT_EQ(lb->Master(), nullptr);
}

// ---- On a database ----

class QueryObjects : public ::testing::TestWithParam<TestDb> {
protected:
    void SetUp() override
    {
        frxRegisterClasses();
        ASSERT_TRUE(m_dir.isValid());
        test::requireTestDb(GetParam(), m_dir.path(), &m_cs);
        // An empty connection string means no test database was set up, so the fixture stops here.
        if (m_cs.isEmpty())
            return;
        m_conn.setConnectionString(m_cs);
        ASSERT_NO_THROW(m_conn.open(nullptr));
        db::Command c(&m_conn);
        // Bill 2 has no items, bill 1 has two, and bill 3 has three items shared by two bill rows;
        // the later counts (2, 3, 5) come from these rows.
        c.setCommandText(QStringLiteral(
            "create temporary table bills (bill_id integer, num varchar(20));\n"
            "insert into bills values (1, 'A-1');\n"
            "insert into bills values (2, 'B-2');\n"
            "insert into bills values (3, 'C-3');\n"
            "insert into bills values (3, 'C-3b');\n"
            "create temporary table items (sbill_id integer, item varchar(30));\n"
            "insert into items values (1, 'pen');\n"
            "insert into items values (1, 'ink');\n"
            "insert into items values (3, 'box');\n"
            "insert into items values (3, 'lid');\n"
            "insert into items values (3, 'tape');\n"));
        c.execute();
        // Queries with no database of their own use this holder's default connection.
        m_holder.SetDefaultDatabase(&m_conn);

        m_data = new TfrxDataPage(&m_report);
        m_data->SetName(QStringLiteral("Data"));
        m_cust = new PackageRow(&m_report);
        m_cust->SetName(QStringLiteral("CUST"));
        // CUST is registered with the report's data sets so that expressions naming it resolve
        // during a run.
        m_report.DataSets().Add(m_cust);
    }

    TfrxADOQuery *query(const QString &name, const QString &sql)
    {
        auto *q = new TfrxADOQuery(m_data);
        q->SetName(name);
        // The text is split on newlines into SQL lines, and the query is added to the data sets so
        // that Initialize and Finalize reach it.
        q->SetSQL(sql.split(QLatin1Char('\n')));
        m_report.DataSets().Add(q);
        return q;
    }

    // The rows of one column from the first row on.
    static QStringList column(TfrxDataSet *ds, const QString &field)
    {
        QStringList out;
        // First also opens a closed query, which is how these tests trigger a run.
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->GetValue(field).toText();
        return out;
    }

    // What PrepareReport does around every run.
    void startRun()
    {
        m_report.ClearErrors();
        ASSERT_TRUE(m_report.PrepareScript()) << m_report.Errors().join(QLatin1Char('|')).toStdString();
        // Initialize leaves queries closed; each one opens lazily on its first read.
        m_report.DataSets().Initialize();
    }
    // Finalize closes the queries, so the next run evaluates their parameters again.
    void endRun() { m_report.DataSets().Finalize(); }

    QTemporaryDir m_dir;
    QString m_cs;
    db::Connection m_conn;
    TfrxADOComponents m_holder;
    TfrxReport m_report;
    TfrxDataPage *m_data = nullptr;
    PackageRow *m_cust = nullptr;
};

TEST_P(QueryObjects, EachRunTakesItsPackageValue)
{
    TfrxADOQuery *q = query(QStringLiteral("Items"), QStringLiteral("select item from items where sbill_id = :bill_id order by item"));
    TfrxParamItem *p = q->ParamByName(QStringLiteral("bill_id"));
    p->DataType = db::ftInteger;
    p->Expression = QStringLiteral("<CUST.\"id1\">");

    m_cust->id1 = Variant(1);
    startRun();
    // With id1 = 1 the marker gets 1, giving bill 1's items in item order.
    EXPECT_EQ(column(q, QStringLiteral("item")), QStringList({"ink", "pen"}));
    // After the open, CurObject holds the query's name.
    EXPECT_EQ(m_report.CurObject, "Items");
    endRun();
    EXPECT_FALSE(q->Active()) << "closed at the end of the run";

    m_cust->id1 = Variant(3);
    startRun();
    EXPECT_FALSE(q->Active()) << "closed at the start of the run";
    // id1 is now 3 and the new run evaluates the expression again, so bill 3's rows come back.
    EXPECT_EQ(column(q, QStringLiteral("item")), QStringList({"box", "lid", "tape"}));
    EXPECT_EQ(p->Value.toInt(), 3) << "the computed value is kept in the item";
    endRun();
    EXPECT_TRUE(m_report.Errors().isEmpty()) << m_report.Errors().join(QLatin1Char('|')).toStdString();
}

TEST_P(QueryObjects, DuplicateMarkersAndEmptyExpressionSendStoredValue)
{
    TfrxADOQuery *q = query(QStringLiteral("Q"),
                            QStringLiteral("select count(*) as n from items where sbill_id = :id or sbill_id = :id or sbill_id = :extra"));
    // Duplicate markers are kept by default, one item each.
    ASSERT_EQ(names(q->Params()), QStringList({"id", "id", "extra"}));
    for (int i = 0; i < 2; ++i) {
        q->Params().Items(i)->DataType = db::ftInteger;
        q->Params().Items(i)->Expression = QStringLiteral("<CUST.\"id1\">");
    }
    // Empty expression: the stored value goes (items of bill 1 or 3).
    q->Params().Items(2)->DataType = db::ftInteger;
    q->Params().Items(2)->Value = Variant(3);
    startRun();
    // The third item has an empty expression, so its stored value 3 is sent: bill 1's 2 items plus
    // bill 3's 3 gives 5.
    EXPECT_EQ(q->GetValue(QStringLiteral("n")).toInt(), 5);
    endRun();

    // Never set: Null, so the second condition matches nothing.
    q->Params().Items(2)->Value = Variant::null();
    startRun();
    // sbill_id = NULL is never true, so only the 2 items of bill 1 are counted.
    EXPECT_EQ(q->GetValue(QStringLiteral("n")).toInt(), 2);
    endRun();
}

TEST_P(QueryObjects, ScriptCloseAndOpenEvaluatesParametersAgain)
{
    TfrxADOQuery *q = query(QStringLiteral("Items"), QStringLiteral("select count(*) as n from items where sbill_id = :bill_id"));
    q->ParamByName(QStringLiteral("bill_id"))->DataType = db::ftInteger;
    q->ParamByName(QStringLiteral("bill_id"))->Expression = QStringLiteral("<CUST.\"id1\">");
    // Reopen closes and opens Items from script, which must evaluate the parameter again, then
    // reads the count.
    m_report.ScriptText = QStringLiteral(
        "function Reopen: Integer;\n"
        "begin\n"
        "  Items.Close;\n"
        "  Items.Open;\n"
        "  Result := Items.FieldByName('n').AsInteger;\n"
        "end;\n"
        "begin\n"
        "end.").split(QLatin1Char('\n'));
    m_cust->id1 = Variant(1);
    startRun();
    EXPECT_EQ(q->GetValue(QStringLiteral("n")).toInt(), 2);
    m_cust->id1 = Variant(3);
    // id1 changed inside the same run; the Close/Open in script alone brings in bill 3's count of
    // 3.
    EXPECT_EQ(m_report.Script()->CallFunction(QStringLiteral("Reopen"), Variant::arrayOf({})).toInt(), 3);
    // The script's Items and q are the same dataset, so the C++ side sees the reopened result.
    EXPECT_EQ(q->GetValue(QStringLiteral("n")).toInt(), 3);
    endRun();
    EXPECT_TRUE(m_report.Errors().isEmpty()) << m_report.Errors().join(QLatin1Char('|')).toStdString();
}

TEST_P(QueryObjects, ScriptChangesTheSqlAndReadsParameters)
{
    TfrxADOQuery *q = query(QStringLiteral("Q"), QStringLiteral("select 1 as n"));
    // Assigning SQL.Text from script rebuilds the parameters to the single marker :b before its
    // value is set.
    m_report.ScriptText = QStringLiteral(
        "function Change: String;\n"
        "begin\n"
        "  Q.SQL.Text := 'select num from bills where bill_id = :b';\n"
        "  Q.ParamByName('b').Value := 2;\n"
        "  Q.Open;\n"
        "  Result := Q.FieldByName('num').AsString + '/' + IntToStr(Q.Params.Count);\n"
        "end;\n"
        "begin\n"
        "end.").split(QLatin1Char('\n'));
    startRun();
    // Bill 2's number is B-2, and one parameter remains after the change.
    EXPECT_EQ(m_report.Script()->CallFunction(QStringLiteral("Change"), Variant::arrayOf({})).toText(), "B-2/1");
    EXPECT_EQ(names(q->Params()), QStringList({"b"}));
    endRun();
}

TEST_P(QueryObjects, DetailFollowsTheMasterRowAndIsNotRerunForTheSameValue)
{
    // Bills 3 and 3b share their key, so moving between them changes no linked value.
    TfrxADOQuery *bill = query(QStringLiteral("Bill"),
                               QStringLiteral("select bill_id as sbill_id, num from bills order by bill_id, num"));
    TfrxADOQuery *items = query(QStringLiteral("Items"),
                                QStringLiteral("select item from items where sbill_id = :sbill_id order by item"));
    TfrxParamItem *p = items->ParamByName(QStringLiteral("sbill_id"));
    p->DataType = db::ftInteger;
    p->Expression = QStringLiteral("<Bill.\"sbill_id\">");
    // Linking to the master makes the detail follow Bill's current row through the parameter
    // expression.
    items->SetMaster(bill);
    EXPECT_EQ(items->Master(), bill);
    // The bookmark's fetch value serves as a stamp for the checks below: it differs after a rerun
    // and stays equal when the detail is not run again.
    const auto fetch = [&] { return items->Query().bookmark().fetch; };

    startRun();
    // Bill 2 has no items, hence the empty list; the two bill 3 rows expect the same three items.
    const QList<QStringList> expected = {{"ink", "pen"}, {}, {"box", "lid", "tape"}, {"box", "lid", "tape"}};
    QList<quint64> fetches;
    int row = 0;
    for (bill->First(); !bill->Eof(); bill->Next(), ++row) {
        ASSERT_LT(row, expected.size());
        EXPECT_EQ(column(items, QStringLiteral("item")), expected[row]) << "bill row " << row;
        // An inactive detail is recorded as 0, so that index still lines up with the bill row.
        fetches << (items->Query().isActive() ? fetch() : 0);
    }
    EXPECT_EQ(row, 4);
    // The link is reported by the linked field name, sbill_id.
    EXPECT_EQ(items->Query().masterLinks(), "sbill_id");
    EXPECT_NE(fetches[1], fetches[0]);
    EXPECT_NE(fetches[2], fetches[1]);
    // Moving from C-3 to C-3b keeps sbill_id at 3, so no new fetch happens.
    EXPECT_EQ(fetches[3], fetches[2]) << "same linked value: the detail was not run again";
    endRun();
    EXPECT_TRUE(m_report.Errors().isEmpty()) << m_report.Errors().join(QLatin1Char('|')).toStdString();
}

TEST_P(QueryObjects, QueryWithoutConnectionNamesItself)
{
    // With no default connection and no database set on the query, opening it must fail.
    m_holder.SetDefaultDatabase(nullptr);
    TfrxADOQuery *q = query(QStringLiteral("Lonely"), QStringLiteral("select 1 as n"));
    startRun();
    try {
        q->First();
        FAIL() << "opened without a connection";
    } catch (const Error &e) {
        // The message begins with the query's name.
        EXPECT_EQ(e.message(), "Lonely: the query has no database connection");
    }
    endRun();
}

TEST_P(QueryObjects, ServerErrorPassesThroughUnchanged)
{
    // The same bad SQL is run directly to capture the server's own text, which differs between
    // databases.
    db::Query direct(&m_conn);
    direct.setSql(QStringLiteral("select nothing_here from bills"));
    QString serverText;
    try {
        direct.open();
    } catch (const Error &e) {
        serverText = e.message();
    }
    ASSERT_FALSE(serverText.isEmpty());

    TfrxADOQuery *q = query(QStringLiteral("Broken"), QStringLiteral("select nothing_here from bills"));
    startRun();
    try {
        q->First();
        FAIL() << "no error";
    } catch (const Error &e) {
        // The query passes that text on as it is, with no name added.
        EXPECT_EQ(e.message(), serverText);
    }
    endRun();
}

TEST_P(QueryObjects, ParameterExpressionErrorNamesTheQuery)
{
    TfrxADOQuery *q = query(QStringLiteral("Items"), QStringLiteral("select item from items where sbill_id = :b"));
    // The expression fails when it is evaluated, which happens on open.
    q->ParamByName(QStringLiteral("b"))->Expression = QStringLiteral("1 div 0");
    startRun();
    EXPECT_THROW(q->First(), Error);
    ASSERT_EQ(m_report.Errors().size(), 1);
    // Exactly one error line is recorded, prefixed with the query's name.
    EXPECT_TRUE(m_report.Errors().first().startsWith(QStringLiteral("Items: "))) << m_report.Errors().first().toStdString();
    endRun();
}

TEST_P(QueryObjects, TemplateDatabaseOpensItsOwnConnection)
{
    auto *database = new TfrxADODatabase(m_data);
    database->SetName(QStringLiteral("Db"));
    // The template database gets the fixture's connection string and opens a connection of its
    // own.
    database->DatabaseName = m_cs;
    TfrxADOQuery *q = query(QStringLiteral("Q"), QStringLiteral("select 42 as v"));
    q->SetDatabase(database);
    // Removing the default shows that q uses only its own database.
    m_holder.SetDefaultDatabase(nullptr);
    startRun();
    EXPECT_EQ(q->GetValue(QStringLiteral("v")).toInt(), 42);
    EXPECT_TRUE(database->Connected());
    // The query runs on a connection other than the fixture's.
    EXPECT_NE(q->Query().connection(), &m_conn);
    endRun();

    // A string naming no known provider fails with the connection layer's text.
    database->SetConnected(false);
    database->DatabaseName = QStringLiteral("Provider=Nothing.1;Data Source=x");
    startRun();
    try {
        q->First();
        FAIL() << "opened with a bad string";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Provider cannot be found: Nothing.1");
    }
    endRun();
}

// Every QueryObjects test runs once per database listed here.
const TestDb kDbs[] = {TestDb::Sqlite, TestDb::PostgresOdbc};

INSTANTIATE_TEST_SUITE_P(All, QueryObjects, ::testing::ValuesIn(kDbs), test::testDbParamName);

TEST(QueryHolders, NewestHolderIsCurrentUntilDestroyed)
{
    // Whatever holder is current before the test must be current again at its end.
    auto *outer = TfrxADOComponents::Current();
    {
        TfrxADOComponents a;
        EXPECT_EQ(TfrxADOComponents::Current(), &a);
        {
            TfrxADOComponents b;
            // The newest holder becomes current, and destroying it restores the one before, as on
            // a stack.
            EXPECT_EQ(TfrxADOComponents::Current(), &b);
        }
        EXPECT_EQ(TfrxADOComponents::Current(), &a);
        // A destroyed connection is forgotten.
        auto c = std::make_unique<db::Connection>();
        a.SetDefaultDatabase(c.get());
        c.reset();
        // Destroying the connection clears the holder's default, so no dangling pointer is
        // returned.
        EXPECT_EQ(a.DefaultDatabase(), nullptr);
    }
    EXPECT_EQ(TfrxADOComponents::Current(), outer);
}

} // namespace
