/*
 * Tests loading and saving report templates through TfrxReport. Covered are file loading and its
 * failures, which engine and preview options survive a load, the data page a load adds, and error
 * reporting under simSilent, simReThrow and simMessageBoxes. Also covered are password checks,
 * inherited templates resolved by path or by a host callback, and collections written as child
 * elements versus PropData lists. The TemplateTest fixture registers the model test classes and
 * collects each message box as "caption: text" in boxes, so tests can assert what would have been
 * shown. Round-trip tests save, reload and save again, then compare bytes. Host gives the
 * collection tests an owning component with its own user dataset, so references that resolve
 * outside the report can be checked.
 */
#include "model_support.h"

#include "base/datetime.h"
#include "base/formatsettings.h"
#include "report/data/datasets.h"
#include "report/xml/resources.h"
#include "report/xml/xmlserializer.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// XML declaration put in front of every in-memory template, so the loader sees a normal document
// start.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// Joins the declaration and body with nothing between them; doc("<TfrxReport/>") gives the
// declaration immediately followed by <TfrxReport/>.
QByteArray doc(const char *body)
{
    return QByteArray(kHeader) + body;
}

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerModelTestClasses();
        // The lambda captures this, so the handler is valid only while this fixture object lives.
        frxSetMessageBoxHandler([this](const QString &caption, const QString &text) {
            boxes.append(caption + QLatin1String(": ") + text);
        });
    }
    // Clearing the handler keeps later code from calling a lambda whose captured fixture has been
    // destroyed.
    void TearDown() override { frxSetMessageBoxHandler(nullptr); }
    // Creates missing parent folders first, so names such as "tpl/child.fr3" work; returns the
    // full path inside the temporary directory.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeBytes(path, bytes);
        return path;
    }

    // Removed with the fixture unless a test turns auto-removal off, as the round-trip test does
    // on a mismatch.
    QTemporaryDir dir;
    QStringList boxes;
};

TEST_F(TemplateTest, LoadFromFileReportsWhetherTheFileExists)
{
    TfrxReport report;
    // Added only so the failed load can be seen to clear the report's objects.
    new TfrxReportPage(&report);
    report.SetFileName(QStringLiteral("old.fr3"));
    // A missing file returns false without throwing, yet still clears the objects and the file
    // name set just before.
    EXPECT_FALSE(report.LoadFromFile(dir.filePath(QStringLiteral("missing.fr3"))));
    EXPECT_TRUE(report.Objects().isEmpty());
    EXPECT_TRUE(report.FileName().isEmpty());
    try {
        // With the second argument true, the same missing file raises EFOpenError instead; the
        // message begins with the quoted path.
        report.LoadFromFile(dir.filePath(QStringLiteral("missing.fr3")), true);
        // Reached only if no exception was thrown, which fails the test.
        ADD_FAILURE();
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot open file \"") + dir.filePath("missing.fr3") + "\". "))
            << e.message().toStdString();
    }
    const QString path = write("a.fr3", doc("<TfrxReport><TfrxReportPage Name=\"Page1\"/></TfrxReport>"));
    EXPECT_TRUE(report.LoadFromFile(path, true));
    EXPECT_EQ(report.FileName(), path);
    EXPECT_NE(report.FindObject("Page1"), nullptr);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(TemplateTest, VersionAndNameAreNeverTakenFromTheFile)
{
    TfrxReport report;
    report.SetName(QStringLiteral("frxReport1"));
    loadReport(report, doc("<TfrxReport Name=\"Other\" Version=\"3.2\"/>"));
    // The version is fixed by the library, and the name set before the load is kept even though
    // the file gives others.
    EXPECT_EQ(report.Version(), QStringLiteral("4.14"));
    EXPECT_EQ(report.Name(), QStringLiteral("frxReport1"));
}

TEST_F(TemplateTest, EngineOptionsKeptFromBeforeTheLoadExceptThreeTakenFromTheFile)
{
    TfrxReport report;
    report.EngineOptions()->MaxMemSize = 20;
    report.EngineOptions()->DoublePass = true;
    report.EngineOptions()->ConvertNulls = false;
    report.PreviewOptions()->Zoom = 3;
    report.PreviewOptions()->PagesInCache = 7;
    report.ShowProgress = false;
    // The file sets MaxMemSize, IgnoreDevByZero, TempDir, Zoom, ShowProgress and Copies; the
    // checks below show which of these the report takes.
    loadReport(report, doc("<TfrxReport EngineOptions.MaxMemSize=\"5\" EngineOptions.IgnoreDevByZero=\"True\""
                           " EngineOptions.TempDir=\"/x\" PreviewOptions.Zoom=\"2\" ShowProgress=\"True\""
                           " PrintOptions.Copies=\"4\"/>"),
               simSilent);
    // MaxMemSize keeps 20 from before the load, TempDir ignores "/x", and NewSilentMode is the
    // mode passed to loadReport.
    EXPECT_EQ(report.EngineOptions()->MaxMemSize, 20);
    EXPECT_TRUE(report.EngineOptions()->TempDir.isEmpty());
    EXPECT_EQ(report.EngineOptions()->NewSilentMode, simSilent);
    EXPECT_FALSE(report.EngineOptions()->DoublePass); // the file has none
    // ConvertNulls was set false before the load but is true afterwards, so it follows the file,
    // and the file's default when absent.
    EXPECT_TRUE(report.EngineOptions()->ConvertNulls);
    EXPECT_TRUE(report.EngineOptions()->IgnoreDevByZero);
    // Zoom keeps 3 and ShowProgress stays false, both set before the load, while
    // PrintOptions.Copies comes from the file.
    EXPECT_EQ(report.PreviewOptions()->Zoom, 3);
    EXPECT_EQ(report.PreviewOptions()->PagesInCache, 50); // from the file (its default)
    EXPECT_FALSE(report.ShowProgress);
    EXPECT_EQ(report.PrintOptions()->Copies, 4);

    // A file that does give DoublePass sets it, confirming the earlier false came from the file
    // and not from the previous value.
    loadReport(report, doc("<TfrxReport EngineOptions.DoublePass=\"True\"/>"), simSilent);
    EXPECT_TRUE(report.EngineOptions()->DoublePass);

    // The same through a file: the clearing before the load keeps them too.
    const QString path = write("opts.fr3", doc("<TfrxReport EngineOptions.MaxMemSize=\"5\"/>"));
    // Loading from disk clears the report first, and that clearing must also leave MaxMemSize and
    // the silent mode untouched.
    report.LoadFromFile(path);
    EXPECT_EQ(report.EngineOptions()->MaxMemSize, 20);
    EXPECT_EQ(report.EngineOptions()->NewSilentMode, simSilent);
    EXPECT_FALSE(report.EngineOptions()->DoublePass);
}

TEST_F(TemplateTest, TemplateWithoutDataPageGetsOneHoldingItsDataComponents)
{
    TfrxReport report;
    loadReport(report, doc("<TfrxReport><TfrxReportPage Name=\"Page1\">"
                           "<TTestDataSet Name=\"Q1\"/><TfrxMasterData Name=\"M\"><TTestDataSet Name=\"Q2\"/>"
                           "</TfrxMasterData></TfrxReportPage></TfrxReport>"));
    // One page in the file plus the inserted data page gives two objects, and the data page comes
    // first.
    ASSERT_EQ(report.Objects().size(), 2);
    auto *data = dynamic_cast<TfrxDataPage *>(report.Objects()[0]);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name(), QStringLiteral("Data"));
    // Both datasets move to the data page, including Q2, which sat inside the master band.
    ASSERT_EQ(data->Objects().size(), 2);
    EXPECT_EQ(data->Objects()[0]->Name(), QStringLiteral("Q1"));
    // The first component is placed at 60,20 and the next at Left 124, so each one sits 64 units
    // to the right of the one before.
    EXPECT_DOUBLE_EQ(data->Objects()[0]->Left(), 60);
    EXPECT_DOUBLE_EQ(data->Objects()[0]->Top(), 20);
    EXPECT_DOUBLE_EQ(data->Objects()[1]->Left(), 124);

    // "Data" taken by another object: a generated name.
    TfrxReport other;
    // Here the page already uses the name "Data", so the inserted data page at index 0 is named
    // "Page1".
    loadReport(other, doc("<TfrxReport><TfrxReportPage Name=\"Data\"/></TfrxReport>"));
    ASSERT_EQ(other.Objects().size(), 2);
    EXPECT_EQ(other.Objects()[0]->Name(), QStringLiteral("Page1"));
}

TEST_F(TemplateTest, ErrorsAreReportedBySilentMode)
{
    // The unknown class appears twice, and once with a known child inside it; a known page sits
    // between the two.
    const QByteArray bad = doc("<TfrxReport><TfrxNoSuchView Name=\"X\"><TfrxMemoView Name=\"Y\"/></TfrxNoSuchView>"
                               "<TfrxReportPage Name=\"Page1\"/><TfrxNoSuchView Name=\"Z\"/></TfrxReport>");
    {
        TfrxReport report;
        loadReport(report, bad, simSilent);
        // Both unknown elements give one entry, the page beside them still loads, and the memo
        // nested in the unknown element is skipped.
        EXPECT_EQ(report.Errors(), QStringList{"Cannot find class TfrxNoSuchView"});
        EXPECT_NE(report.FindObject("Page1"), nullptr);
        EXPECT_EQ(report.FindObject("Y"), nullptr);
        EXPECT_TRUE(boxes.isEmpty());
    }
    {
        TfrxReport report;
        try {
            // simReThrow still loads what it can, then raises one Error whose message joins the
            // errors with CRLF.
            loadReport(report, bad, simReThrow);
            ADD_FAILURE();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("The following error(s) have occured:\r\nCannot find class TfrxNoSuchView\r\n"));
        }
        EXPECT_NE(report.FindObject("Page1"), nullptr);
    }
    {
        TfrxReport report;
        // simMessageBoxes shows the same joined text once, under the caption "Error".
        loadReport(report, bad, simMessageBoxes);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], QStringLiteral("Error: The following error(s) have occured:\r\nCannot find class TfrxNoSuchView\r\n"));
    }
}

TEST_F(TemplateTest, DatasetListGivenTwiceKeepsTheLastAndResolvesIt)
{
    // Two Datasets entries: the first list's items are replaced while their references
    // are still pending.
    const QString item = QStringLiteral(" DataSet=\"Q1\" DataSetName=\"Q1\"");
    // Builds a binary PropData block in which each pass writes a "Datasets" list with one item
    // holding an attribute string.
    TfrxComponentWriter w;
    for (int i = 0; i < 2; ++i) {
        w.WriteName(QStringLiteral("Datasets"));
        w.WriteListBegin();
        w.WriteListBegin();
        // The leading space in item matches the item strings written for PropData elsewhere in
        // this file.
        w.WriteString(item);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    // The block is stored hex-encoded in the PropData attribute; Q1 exists only in the data page
    // that follows it.
    const QByteArray bytes = doc("<TfrxReport PropData=\"") + BytesToHex(w.Data()).toLatin1()
        + "\"><TfrxDataPage Name=\"Data\"><TTestDataSet Name=\"Q1\"/></TfrxDataPage></TfrxReport>";
    TfrxReport report;
    loadReport(report, bytes);
    EXPECT_TRUE(report.Errors().isEmpty());
    // Only the second list's item remains, and its pending reference still resolves to the loaded
    // Q1.
    ASSERT_EQ(report.DataSets().Count(), 1);
    EXPECT_EQ(report.DataSets().Items(0)->DataSet(), report.FindObject("Q1"));
}

TEST_F(TemplateTest, MalformedXmlLeavesOnlyTheDataPage)
{
    TfrxReport report;
    new TfrxReportPage(&report);
    // The root element is never closed, so the XML cannot be parsed.
    loadReport(report, doc("<TfrxReport><TfrxReportPage Name=\"P\""), simSilent);
    EXPECT_EQ(report.Errors(), QStringList{"Invalid file format"});
    // The page added before the load is gone; only the data page that every load adds is left.
    ASSERT_EQ(report.Objects().size(), 1);
    EXPECT_NE(dynamic_cast<TfrxDataPage *>(report.Objects()[0]), nullptr);
}

TEST_F(TemplateTest, PasswordIsStoredLoweredByTenAndChecked)
{
    TfrxReport report;
    report.ReportOptions()->Password = QStringLiteral("pass");
    // The saved attribute holds an encoded form, while the in-memory Password and PrevPassword
    // both stay plain.
    const QByteArray bytes = saveReport(report);
    EXPECT_TRUE(bytes.contains("ReportOptions.Password=\"fWii\"")) << bytes.constData();
    EXPECT_EQ(report.ReportOptions()->Password, QStringLiteral("pass"));
    EXPECT_EQ(report.ReportOptions()->PrevPassword, QStringLiteral("pass"));

    // Refused without a prompt: the report is cleared.
    new TfrxReportPage(&report);
    // Without OnGetPassword or HiddenPassword the load is refused, and every object is removed,
    // even the data page.
    loadReport(report, bytes, simSilent);
    EXPECT_EQ(report.Errors(), QStringList{"Invalid password"});
    EXPECT_TRUE(report.Objects().isEmpty());

    // The host's answer.
    int asked = 0;
    // The callback fills the answer and returns true; asked counts how often the loader calls it.
    report.OnGetPassword = [&](TfrxReport *, QString &answer) {
        ++asked;
        answer = QStringLiteral("pass");
        return true;
    };
    // The right answer loads normally, and the callback is asked only once.
    loadReport(report, bytes, simSilent);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(report.Errors().isEmpty());
    EXPECT_EQ(report.ReportOptions()->Password, QStringLiteral("pass"));
    EXPECT_FALSE(report.Objects().isEmpty()); // the data page

    // A wrong answer in simReThrow raises and still clears.
    report.OnGetPassword = [](TfrxReport *, QString &answer) {
        answer = QStringLiteral("nope");
        return true;
    };
    // A wrong answer under simReThrow raises Error, and the report is still left empty.
    EXPECT_THROW(loadReport(report, bytes, simReThrow), Error);
    EXPECT_TRUE(report.Objects().isEmpty());

    // Given in advance: no prompt.
    report.OnGetPassword = nullptr;
    // HiddenPassword supplies the password up front, so the load succeeds without any callback.
    report.ReportOptions()->HiddenPassword = QStringLiteral("pass");
    loadReport(report, bytes, simSilent);
    EXPECT_TRUE(report.Errors().isEmpty());
}

TEST_F(TemplateTest, RelativeParentReportIsLookedUpBesideTheChildFirst)
{
    const QByteArray parent = doc("<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"MasterData1\""
                                  " Height=\"20\" Left=\"0\" Top=\"0\" Width=\"100\" RowCount=\"1\"/>"
                                  "</TfrxReportPage></TfrxReport>");
    const QByteArray appParent = doc("<TfrxReport><TfrxReportPage Name=\"AppPage\"/></TfrxReport>");
    // The same file name exists both in the application folder and beside the child; which page
    // appears shows which copy was used.
    write("app/base.fr3", appParent);
    write("tpl/base.fr3", parent);
    // The child overrides MasterData1's height from 20 to 40 and adds Memo1, all inside inherited
    // elements.
    const QString child = write("tpl/child.fr3",
                                doc("<inherited ParentReport=\"base.fr3\"><inherited Name=\"Page1\">"
                                    "<inherited Name=\"MasterData1\" Height=\"40\"/>"
                                    "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"10\" Height=\"10\" Text=\"x\"/>"
                                    "</inherited></inherited>"));
    // The application directory is static and shared, so it is reset to empty at the end of the
    // test.
    TfrxReport::SetApplicationDir(dir.filePath("app"));
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    EXPECT_TRUE(report.LoadFromFile(child));
    EXPECT_TRUE(report.Errors().isEmpty()) << report.Errors().join('\n').toStdString();
    EXPECT_EQ(report.FileName(), child);
    // ParentReport keeps the relative name exactly as written in the child.
    EXPECT_EQ(report.ParentReport(), QStringLiteral("base.fr3"));
    // AppPage is absent, so the copy beside the child was preferred over the application
    // directory's copy.
    EXPECT_EQ(report.FindObject("AppPage"), nullptr);
    auto *band = dynamic_cast<TfrxMasterData *>(report.FindObject("MasterData1"));
    ASSERT_NE(band, nullptr);
    EXPECT_DOUBLE_EQ(band->Height(), 40);
    // Objects that come from the parent are marked ancestor, and renaming them throws Error.
    EXPECT_TRUE(band->IsAncestor());
    EXPECT_THROW(band->SetName(QStringLiteral("Renamed")), Error);
    TfrxComponent *memo = report.FindObject("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->IsAncestor());

    // Written back as inherited elements carrying only what differs.
    const QString saved = QString::fromUtf8(saveReport(report));
    EXPECT_TRUE(saved.contains(QLatin1String("<inherited ParentReport=\"base.fr3\""))) << saved.toStdString();
    // Only the changed Height is written for the inherited band; the new memo is written as a full
    // element.
    EXPECT_TRUE(saved.contains(QLatin1String("<inherited Name=\"MasterData1\" Height=\"40\"/>"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QLatin1String("<TfrxMemoView Name=\"Memo1\"")));

    // Without the file beside it, the application directory's copy is used.
    QFile::remove(dir.filePath("tpl/base.fr3"));
    TfrxReport again;
    again.EngineOptions()->NewSilentMode = simSilent;
    again.LoadFromFile(child);
    EXPECT_NE(again.FindObject("AppPage"), nullptr);
    TfrxReport::SetApplicationDir(QString());
}

TEST_F(TemplateTest, ThreadSafeLoadOfAnInheritedTemplateCompletes)
{
    write("base.fr3", doc("<TfrxReport><TfrxReportPage Name=\"Page1\"/></TfrxReport>"));
    const QString child = write("child.fr3", doc("<inherited ParentReport=\"base.fr3\"/>"));
    TfrxReport report;
    // EnableThreadSafe takes another load path; the test checks that the parent's page still
    // arrives through it.
    report.EngineOptions()->EnableThreadSafe = true;
    report.EngineOptions()->NewSilentMode = simSilent;
    report.LoadFromFile(child);
    EXPECT_NE(report.FindObject("Page1"), nullptr);
}

TEST_F(TemplateTest, InfoLoadKeepsOnlyTheDescriptiveOptions)
{
    TfrxReport report;
    // Info set before the load asks for descriptive options only.
    report.ReportOptions()->Info = true;
    loadReport(report, doc("<TfrxReport ReportOptions.Author=\"Ivanov\" ReportOptions.Name=\"Sales\">"
                           "<TfrxReportPage Name=\"Page1\"/></TfrxReport>"));
    EXPECT_EQ(report.ReportOptions()->Author, QStringLiteral("Ivanov"));
    // Author is taken but Name is not, and no objects are created at all, not even the data page.
    EXPECT_TRUE(report.ReportOptions()->Name.isEmpty());
    EXPECT_TRUE(report.Objects().isEmpty());
}

TEST_F(TemplateTest, HostCanLoadTheParentTemplate)
{
    TfrxReport report;
    QString asked;
    // The host gets the parent name exactly as written and builds the parent itself by adding a
    // page to the report.
    report.OnLoadTemplate = [&](TfrxReport *r, const QString &name) {
        asked = name;
        auto *p = new TfrxReportPage(r);
        p->SetName(QStringLiteral("FromHost"));
    };
    loadReport(report, doc("<inherited ParentReport=\"lib/base.fr3\"/>"));
    EXPECT_EQ(asked, QStringLiteral("lib/base.fr3"));
    ASSERT_NE(report.FindObject("FromHost"), nullptr);
    // Objects the host adds while loading the parent count as ancestors, just like those read from
    // a parent file.
    EXPECT_TRUE(report.FindObject("FromHost")->IsAncestor());
}

TEST_F(TemplateTest, TemplateNamingItselfAsParentDoesNotRecurseForever)
{
    const QString path = write("self.fr3", doc("<inherited ParentReport=\"self.fr3\"/>"));
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    report.LoadFromFile(path);
    // A file that names itself as parent ends the load with at least one error instead of loading
    // forever.
    EXPECT_FALSE(report.Errors().isEmpty());
}

TEST_F(TemplateTest, SaveToFileMakesAnAbsoluteParentRelative)
{
    write("lib/base.fr3", doc("<TfrxReport/>"));
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    report.SetParentReport(dir.filePath("lib/base.fr3"));
    const QString target = dir.filePath("out/child.fr3");
    QDir().mkpath(dir.filePath("out"));
    // The absolute ParentReport is rewritten relative to the target's folder: from out/ the path
    // lib/base.fr3 becomes ../lib/base.fr3.
    report.SaveToFile(target);
    EXPECT_EQ(report.ParentReport(), QStringLiteral("../lib/base.fr3"));
    // The rewritten value is kept both in the report object and in the written file.
    EXPECT_TRUE(readBytes(target).contains("ParentReport=\"../lib/base.fr3\""));
}

// Every band and view class, a script, datasets, variables, styles and a picture.
TEST_F(TemplateTest, FullTemplateLoadsWithoutErrorsAndSavesStably)
{
    TfrxReport report;
    report.EngineOptions()->NewSilentMode = simSilent;
    // The second argument makes a missing fixture throw rather than return false.
    ASSERT_TRUE(report.LoadFromFile(fixturePath(QStringLiteral("report/model/full.fr3")), true));
    EXPECT_TRUE(report.Errors().isEmpty()) << report.Errors().join('\n').toStdString();

    for (const char *name : {"Data", "Page1", "ReportTitle1", "ReportSummary1", "PageHeader1", "PageFooter1",
                             "Header1", "Footer1", "MasterData1", "DetailData1", "SubdetailData1", "Data4_1",
                             "Data5_1", "Data6_1", "GroupHeader1", "GroupFooter1", "Child1", "ColumnHeader1",
                             "ColumnFooter1", "Overlay1", "NullBand1", "Memo1", "SysMemo1", "Line1", "Shape1",
                             "Picture1", "Subreport1", "CheckBox1", "Page2", "Dialog1", "Q1"})
        EXPECT_NE(report.FindObject(QString::fromLatin1(name)), nullptr) << name;
    // ScriptText is checked by line count: four lines.
    EXPECT_EQ(report.ScriptText.size(), 4);
    EXPECT_EQ(report.Styles().Count(), 2);
    EXPECT_EQ(report.Variables().Count(), 2);
    ASSERT_EQ(report.DataSets().Count(), 1);
    // The one dataset entry must point at the Q1 component after loading.
    EXPECT_EQ(report.DataSets().Items(0)->DataSet(), report.FindObject("Q1"));
    auto *title = dynamic_cast<TfrxReportTitle *>(report.FindObject("ReportTitle1"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Child(), report.FindObject("Child1"));
    auto *picture = dynamic_cast<TfrxPictureView *>(report.FindObject("Picture1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Picture()->GraphicClass(), QStringLiteral("TPngImage"));

    // Save, reload and save again; byte-equal output means nothing is lost or reordered in a round
    // trip.
    const QByteArray first = saveReport(report);
    TfrxReport again;
    loadReport(again, first, simSilent);
    EXPECT_TRUE(again.Errors().isEmpty()) << again.Errors().join('\n').toStdString();
    const QByteArray second = saveReport(again);
    if (first != second) {
        writeBytes(dir.filePath("first.fr3"), first);
        writeBytes(dir.filePath("second.fr3"), second);
        // On a mismatch both saves are kept on disk and the folder is not removed, so they can be
        // compared.
        dir.setAutoRemove(false);
        ADD_FAILURE() << "saves differ, see " << dir.path().toStdString();
    }
}

// Damaged templates: the loader lists what it could not read and never crashes.
TEST_F(TemplateTest, MutatedTemplatesLoadWhatTheyCan)
{
    const QByteArray base = readBytes(fixturePath(QStringLiteral("report/model/full.fr3")));
    ASSERT_FALSE(base.isEmpty());
    // A fixed seed makes every run apply the same edits, so any failing round can be reproduced.
    QRandomGenerator rng(20261210);
    // The characters that matter most to XML and to the fixture's names; sizeof - 1 leaves out the
    // terminating NUL.
    const char alphabet[] = "<>/\"=& #;0123456789.,-_abcXYZTfrx\r\n";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = base;
        // Each round makes 1 to 8 edits to a fresh copy of the fixture.
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits; ++e) {
            const int pos = int(rng.bounded(bytes.size()));
            switch (rng.bounded(3)) {
            case 0: bytes[pos] = alphabet[rng.bounded(int(sizeof(alphabet) - 1))]; break;
            // Removes 1 to 20 bytes; QByteArray::remove stops at the end when fewer bytes are
            // left.
            case 1: bytes.remove(pos, 1 + int(rng.bounded(20))); break;
            // Inserts a copy of up to 39 bytes taken from a random place in the same data.
            default: bytes.insert(pos, bytes.mid(int(rng.bounded(bytes.size())), int(rng.bounded(40)))); break;
            }
        }
        TfrxReport report;
        // Nothing is asserted: the round passes if loading under simSilent neither crashes nor
        // throws.
        loadReport(report, bytes, simSilent);
        // Whatever loaded can be saved and read again.
        TfrxReport again;
        // Whatever survived the damage must save and load again without throwing.
        loadReport(again, saveReport(report), simSilent);
    }
    SUCCEED();
}

// ---------------------------------------------------------------------------------------
// Collections written as child elements

// The export's set-up: a window owns the report and the program's CUST.
struct Host {
    // The form owns both CUST and the report, so the report can resolve CUST through its owner
    // even though the template does not hold it.
    Host()
    {
        form.SetName(QStringLiteral("Form1"));
        cust = new TfrxUserDataSet(&form);
        cust->SetName(QStringLiteral("CUST"));
        // Only the field id1 gets a value, "777"; any other field leaves v unchanged.
        cust->OnGetValue = [](const QString &field, Variant &v) {
            if (field == QLatin1String("id1"))
                v = Variant(QStringLiteral("777"));
        };
        report = new TfrxReport(&form);
        // simReThrow turns any load error in the collection tests into an exception.
        report->EngineOptions()->NewSilentMode = simReThrow;
    }
    Component form;
    TfrxUserDataSet *cust = nullptr;
    TfrxReport *report = nullptr;
};

QString listFormsFixture()
{
    return fixturePath(QStringLiteral("report/model/listforms.fr3"));
}

// Runs one print of a memo as the engine would: prepare, evaluate against the current record, read
// the text, then restore the memo.
QString shownText(TfrxCustomMemoView *memo)
{
    memo->BeforePrint();
    memo->GetData();
    const QString text = memo->Text();
    memo->AfterPrint();
    return text;
}

TEST_F(TemplateTest, ListFormsFillDatasetsVariablesStylesAndMemoFormats)
{
    // Fixed number and date settings make the formatted output below independent of the machine's
    // locale.
    SettingsScope settings(FormatSettings::usEnglish());
    Host host;
    TfrxReport &report = *host.report;
    ASSERT_NO_THROW(report.LoadFromFile(listFormsFixture(), true));
    EXPECT_TRUE(report.Errors().isEmpty()) << report.Errors().join('\n').toStdString();

    // Datasets: one of the template, and the host's CUST through the owner's container.
    auto *orders = dynamic_cast<TfrxUserDataSet *>(report.FindObject(QStringLiteral("OrdersData")));
    ASSERT_NE(orders, nullptr);
    ASSERT_EQ(report.DataSets().Count(), 2);
    EXPECT_EQ(report.DataSets().Items(0)->DataSet(), orders);
    // The second entry is the host's CUST, found through the report's owner rather than in the
    // template.
    EXPECT_EQ(report.DataSets().Items(1)->DataSet(), host.cust);
    // The dataset is also found by a name other than its component name.
    EXPECT_EQ(report.GetDataset(QStringLiteral("orders")), orders);

    // The data band reaches the listed dataset and its rows.
    auto *band = dynamic_cast<TfrxDataBand *>(report.FindObject(QStringLiteral("MasterData1")));
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->DataSet(), orders);
    const QList<QList<Variant>> rows = {{Variant(2), Variant(3.5), Variant(encodeDate(2024, 3, 9)), Variant(7.0)},
                                        {Variant(5), Variant(1.24), Variant(encodeDate(2024, 3, 10)), Variant(6.2)},
                                        {Variant(1), Variant(10.0), Variant(encodeDate(2024, 3, 11)), Variant(10.0)}};
    const QStringList fields = {QStringLiteral("n"), QStringLiteral("price"), QStringLiteral("day"), QStringLiteral("sum")};
    // Each field name maps to a column of the current row; once RecNo passes the rows, v is left
    // unchanged.
    orders->OnGetValue = [&](const QString &field, Variant &v) {
        if (orders->RecNo < rows.size() && fields.contains(field))
            v = rows[orders->RecNo][fields.indexOf(field)];
    };
    auto *total = dynamic_cast<TfrxCustomMemoView *>(report.FindObject(QStringLiteral("Total")));
    auto *who = dynamic_cast<TfrxCustomMemoView *>(report.FindObject(QStringLiteral("Who")));
    ASSERT_NE(total, nullptr);
    ASSERT_NE(who, nullptr);
    QStringList printed;
    // Datasets are initialized before the manual walk and finalized after it, bracketing the rows
    // the way a run would.
    report.DataSets().Initialize();
    TfrxDataSet *ds = band->DataSet();
    // The cap of ten rows ends the loop even if Eof were never reached; three rows are expected.
    for (ds->First(); !ds->Eof() && printed.size() < 10; ds->Next())
        printed << shownText(total) + shownText(who);
    report.DataSets().Finalize();
    // First bracket: empty item, the memo's format; second: its item; third: its own
    // format wins over its item; fourth: past the list, the memo's format.
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Qty 2.0 at 3.50 on 09.03.24, total 7.0\r\n777\r\n"),
                                    QStringLiteral("Qty 5.0 at 1.24 on 10.03.24, total 6.2\r\n777\r\n"),
                                    QStringLiteral("Qty 1.0 at 10.00 on 11.03.24, total 10.0\r\n777\r\n")}));

    // Variables with their categories.
    EXPECT_EQ(report.Variables().Count(), 4);
    EXPECT_EQ(report.Variables().GetCategoriesList(), (QStringList{QStringLiteral("Category"), QStringLiteral("Other")}));
    // Asking for "category" in lower case still finds the Category variables, so the category
    // lookup ignores case.
    EXPECT_EQ(report.Variables().GetVariablesList(QStringLiteral("category")), QStringList{QStringLiteral("Rate")});
    EXPECT_EQ(report.Variables().GetVariablesList(QStringLiteral("Other")), QStringList{QStringLiteral("Label")});
    EXPECT_TRUE(report.Variables().Get(QStringLiteral("Rate")).sameAs(Variant(QStringLiteral("1.5"))));
    // Values are kept as the strings written, including the quotes around the Label text.
    EXPECT_TRUE(report.Variables().Get(QStringLiteral("Label")).sameAs(Variant(QStringLiteral("'per unit'"))));

    // The style, and the memo that names it.
    const TfrxStyleItem *style = report.Styles().Find(QStringLiteral("header"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Font()->Color(), 128);
    EXPECT_EQ(style->Font()->Height(), -13);
    EXPECT_EQ(style->Font()->Name(), QStringLiteral("Arial"));
    EXPECT_EQ(style->Font()->Style(), 1);
    // Total names that style, so its font colour comes from the style.
    EXPECT_EQ(total->Font()->Color(), 128);
}

TEST_F(TemplateTest, ListFormsResaveAsPropDataAndKeepTheMemoFormatsStably)
{
    Host host;
    host.report->LoadFromFile(listFormsFixture(), true);
    const QByteArray first = saveReport(*host.report);
    // Collections read from child elements are written back in PropData, so none of these elements
    // appear in the output.
    for (const char *gone : {"<Datasets", "<Variables", "<Styles"})
        EXPECT_FALSE(first.contains(gone)) << gone;
    // The memo's format list is still written as child elements, empty first item included, with
    // this exact CRLF indentation.
    EXPECT_TRUE(first.contains("<Formats>\r\n          <item/>\r\n          <item FormatStr=\"%2.2f\" Kind=\"fkNumeric\"/>\r\n"
                               "          <item FormatStr=\"%d\" Kind=\"fkNumeric\"/>\r\n        </Formats>\r\n"))
        << first.toStdString();
    // Only the memo that came with a list writes one.
    EXPECT_EQ(first.count("<Formats>"), 1);

    Host again;
    // A second Host is needed because CUST resolves through the owning form.
    loadReport(*again.report, first, simReThrow);
    EXPECT_TRUE(again.report->Errors().isEmpty()) << again.report->Errors().join('\n').toStdString();
    ASSERT_EQ(again.report->DataSets().Count(), 2);
    EXPECT_EQ(again.report->DataSets().Items(0)->DataSet(), again.report->FindObject(QStringLiteral("OrdersData")));
    EXPECT_EQ(again.report->DataSets().Items(1)->DataSet(), again.cust);
    EXPECT_EQ(again.report->Variables().GetCategoriesList(), host.report->Variables().GetCategoriesList());
    EXPECT_NE(again.report->Styles().Find(QStringLiteral("Header")), nullptr);
    auto *memo = dynamic_cast<TfrxCustomMemoView *>(again.report->FindObject(QStringLiteral("Total")));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Formats().Count(), 3);
    // Saving the reloaded report gives the same bytes, so format lists and PropData stay stable
    // across round trips.
    EXPECT_EQ(saveReport(*again.report), first);
}

// The same item strings as child elements and as PropData lists give the same items.
TEST_F(TemplateTest, ListElementItemsReadAsTheirPropDataStrings)
{
    // element is the child-element name and propData is the list name used in PropData; they
    // differ only for styles.
    struct Collection {
        const char *element, *propData;
        QStringList items;
    } collections[] = {
        {"Datasets", "Datasets", {QStringLiteral("DataSet=\"Q1\" DataSetName=\"Q1\""), QStringLiteral("DataSetName=\"Nowhere\"")}},
        {"Variables", "Variables",
         {QStringLiteral("Name=\" Category\""), QStringLiteral("Name=\"Rate\" Value=\"1.5\""), QStringLiteral("Name=\"Empty\"")}},
        {"Styles", "Style",
         {QStringLiteral("Name=\"Header\" Color=\"255\" Font.Style=\"1\" Frame.Typ=\"15\""),
          QStringLiteral("Name=\"header\" Font.Name=\"Tahoma\"")}}, // a clashing name stays unset
    };
    const QByteArray data = "<TfrxDataPage Name=\"Data\"><TTestDataSet Name=\"Q1\"/></TfrxDataPage>";

    QByteArray elements;
    TfrxComponentWriter w;
    for (const Collection &c : collections) {
        elements += QByteArray("<") + c.element + ">";
        w.WriteName(QString::fromLatin1(c.propData));
        w.WriteListBegin();
        for (const QString &item : c.items) {
            elements += "<item " + item.toUtf8() + "/>";
            w.WriteListBegin();
            // Each PropData item string gets the same leading space used in the earlier PropData
            // test.
            w.WriteString(QLatin1Char(' ') + item);
            w.WriteListEnd();
        }
        elements += QByteArray("</") + c.element + ">";
        w.WriteListEnd();
    }
    TfrxReport fromElements, fromPropData;
    loadReport(fromElements, doc("<TfrxReport>") + elements + data + "</TfrxReport>");
    loadReport(fromPropData, doc("<TfrxReport PropData=\"") + BytesToHex(w.Data()).toLatin1() + "\">" + data + "</TfrxReport>");
    // Both forms must report the same errors, including those for the unresolved "Nowhere" dataset
    // and the clashing style name.
    EXPECT_EQ(fromElements.Errors(), fromPropData.Errors());

    // Serializes each collection item to its XML attribute string, so the two loads can be
    // compared item by item.
    const auto itemStrings = [](TfrxReport &r, const TfrxCollection &list) {
        TfrxXMLSerializer s;
        s.SetOwner(&r);
        QStringList out;
        for (int i = 0; i < list.Count(); ++i)
            out << s.ObjToXML(list.Item(i));
        return out;
    };
    EXPECT_EQ(itemStrings(fromElements, fromElements.DataSets()), itemStrings(fromPropData, fromPropData.DataSets()));
    EXPECT_EQ(fromElements.DataSets().Items(0)->DataSet(), fromElements.FindObject(QStringLiteral("Q1")));
    EXPECT_EQ(itemStrings(fromElements, fromElements.Variables()), itemStrings(fromPropData, fromPropData.Variables()));
    for (int i = 0; i < fromElements.Variables().Count(); ++i)
        EXPECT_TRUE(fromElements.Variables().Items(i)->Value.sameAs(fromPropData.Variables().Items(i)->Value)) << i;
    // The name beginning with a space starts a category, and the items after it, Rate and Empty,
    // belong to it.
    EXPECT_EQ(fromElements.Variables().GetVariablesList(QStringLiteral("Category")),
              (QStringList{QStringLiteral("Rate"), QStringLiteral("Empty")}));
    EXPECT_EQ(itemStrings(fromElements, fromElements.Styles()), itemStrings(fromPropData, fromPropData.Styles()));
    EXPECT_EQ(fromElements.Styles().Count(), 2);
}

TEST_F(TemplateTest, ListElementsOnlyWhereTheyBelongOtherwiseCannotFindClass)
{
    TfrxReport report;
    // List elements appear under the report, the page, a band and a memo; only the report's
    // Datasets and the memo's Formats may hold items.
    loadReport(report, doc("<TfrxReport><Parameters><item/></Parameters>"
                           "<Datasets><row DataSet=\"Q1\"/><item DataSet=\"Q1\"/></Datasets>"
                           "<TfrxDataPage Name=\"Data\"><TTestDataSet Name=\"Q1\"/></TfrxDataPage>"
                           "<TfrxReportPage Name=\"Page1\"><Datasets><item DataSet=\"Q1\"/></Datasets>"
                           "<TfrxMasterData Name=\"MasterData1\"><Formats><item/></Formats>"
                           "<TfrxMemoView Name=\"Memo1\"><Formats><item/><format Kind=\"fkNumeric\"/></Formats>"
                           "</TfrxMemoView></TfrxMasterData></TfrxReportPage></TfrxReport>"));
    // One entry per unknown name, listed in case-insensitive alphabetical order rather than the
    // order they appear in the document.
    EXPECT_EQ(report.Errors(), (QStringList{QStringLiteral("Cannot find class Datasets"), QStringLiteral("Cannot find class format"),
                                            QStringLiteral("Cannot find class Formats"), QStringLiteral("Cannot find class Parameters"),
                                            QStringLiteral("Cannot find class row")}));
    // What was in place still loaded.
    ASSERT_EQ(report.DataSets().Count(), 1);
    EXPECT_EQ(report.DataSets().Items(0)->DataSet(), report.FindObject(QStringLiteral("Q1")));
    auto *memo = dynamic_cast<TfrxCustomMemoView *>(report.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(memo, nullptr);
    // Of the memo's two format children, only the "item" one is read.
    EXPECT_EQ(memo->Formats().Count(), 1);
}

} // namespace
