/*
 * Tests TfrxPreviewPages, the store of prepared report pages, together with TfrxDictionary and
 * TfrxPictureCache, by driving them the way a band engine would and then checking the saved XML.
 * The fixture builds one design page holding a header, a master band and a memo, and copies it in
 * as a source page. Each test then calls AddPage and AddObject, and changes the memo text or the
 * band position before each AddObject so every output records its own differences. Results are
 * read from the XML tree the store keeps, from SaveToStream and SaveToFile output, and from pages
 * rebuilt when that output is loaded into a second store. A US English settings scope is active in
 * every fixture test, so numbers save with a dot unless a test opens another scope.
 */
#include "base/formatsettings.h"
#include "report/bandengine/engine.h"
#include "report/prepared/previewpages.h"
#include "report/model/objectmodel.h"
#include "report/xml/xmlserializer.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using test::SettingsScope;

namespace {

// gtest failure messages are streamed as std::string, so QString text is converted before it goes
// after <<.
std::string u8(const QString &s)
{
    return s.toStdString();
}

// Gives the complete saved file as bytes; comparing two calls shows whether saving is repeatable
// and leaves the store unchanged.
QByteArray saved(TfrxPreviewPages &store)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    store.SaveToStream(&buf);
    return buf.data();
}

// The buffer lives only for this call, so this helper suits loads that finish reading before they
// return; the partial-load test builds its own buffer instead.
void load(TfrxPreviewPages &store, const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    store.LoadFromStream(&buf);
}

// One design page: a page header, a master band holding one memo.
class PreparedPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Classes are registered before any component is made, so later loads can rebuild objects
        // by class name. The header is 22.68 high, so the first row under it starts at 22.68, and
        // the master's designed top of 64 is what a band left in place saves as t="64".
        frxRegisterClasses();
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        header = make<TfrxPageHeader>(page, QStringLiteral("PageHeader1"));
        header->SetBounds(0, 0, 718.1, 22.68);
        master = make<TfrxMasterData>(page, QStringLiteral("MasterData1"));
        master->SetBounds(0, 64, 718.1, 18.9);
        memo = make<TfrxMemoView>(master, QStringLiteral("Memo1"));
        memo->SetBounds(10, 0, 200, 18.9);
        // The design text and the data field are what the source-page copy is checked against;
        // rows overwrite only the text.
        memo->SetText(QStringLiteral("[Name]"));
        memo->SetDataField(QStringLiteral("Name"));
    }

    template <class T>
    T *make(TfrxComponent *parent, const QString &name)
    {
        // A component without a name, as made in the late-object test, is named by the store when
        // copied instead.
        auto *c = new T(parent);
        c->SetName(name);
        return c;
    }

    void start()
    {
        // Every run in these tests opens with this order: reset the store, copy the design page in
        // as source page 0, then begin a pass, before any AddPage or AddObject.
        store.Initialize();
        store.AddSourcePage(page);
        store.BeginPass();
    }
    // A data row as the engine shows it: the memo's text for this row, the band placed.
    void row(const QString &text, double top)
    {
        // Text and top are set before AddObject because the store records the band as it stands at
        // that call; rows at 22.68 and 41.58 save as two b2 elements, each with its own t and u.
        memo->SetText(text);
        master->SetTop(top);
        store.AddObject(master);
    }
    // Two rows on one page, the way a one-pass run leaves the store.
    void twoRows()
    {
        start();
        store.AddPage(page);
        // The outline is set to its root but gets no items, so it saves as an empty outline
        // element.
        store.Outline()->LevelRoot();
        store.AddObject(header);
        row(QStringLiteral("Alpha"), 22.68);
        // 41.58 = 22.68 + 18.9, the band height, so the second row sits right under the first.
        row(QStringLiteral("Beta"), 41.58);
        store.Finish();
    }
    // A run of one row per page, the rows reading p0, p1 ...
    void pages(int count)
    {
        start();
        for (int i = 0; i < count; ++i) {
            store.AddPage(page);
            // Each page gets one row at 22.68 even though no header is output in this run.
            row(QStringLiteral("p%1").arg(i), 22.68);
        }
        store.Finish();
    }
    // The attribute text of an element of the current page.
    QString element(int i) { return store.XMLDocument().Root()->Items(0)->Items(store.CurPage)->Items(i)->Text(); }

    // Members are built in declaration order, so the settings scope is active before any component
    // exists, and store is built after report, whose address it takes, and is destroyed before it.
    SettingsScope us{FormatSettings::usEnglish()};
    TfrxReport report;
    TfrxReportPage *page = nullptr;
    TfrxPageHeader *header = nullptr;
    TfrxMasterData *master = nullptr;
    TfrxMemoView *memo = nullptr;
    TfrxPreviewPages store{&report};
};

} // namespace

// ---------------------------------------------------------------------------------------
// The file

TEST_F(PreparedPages, OnePassReportSavesToTheOneLineLayout)
{
    // The header saves as b1 with t="0" and no children because it holds no objects; each row
    // saves only its top and text as differences.
    twoRows();
    const QString text = QString::fromUtf8(saved(store));
    // head runs up to the source page's own attributes and tail covers everything after the source
    // pages; the middle is checked by the searches below.
    const QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><preparedreport><previewpages><page0>"
        "<b1 t=\"0\"/><b2 t=\"22.68\"><m1 u=\"Alpha\"/></b2><b2 t=\"41.58\"><m1 u=\"Beta\"/></b2></page0>"
        "</previewpages><logicalpagenumbers><page n=\"1\"/></logicalpagenumbers><outline/><report>"
        "<TfrxReport DotMatrixReport=\"0\" PreviewOptions.OutlineVisible=\"0\" PreviewOptions.OutlineWidth=\"120\" "
        "ReportOptions.Name=\"\"/></report><sourcepages><TfrxReportPage Name=\"Page1\"");
    const QString tail = QStringLiteral(
        "</sourcepages><dictionary><b1 name=\"Page0.PageHeader1\"/><b2 name=\"Page0.MasterData1\"/>"
        "<m1 name=\"Page0.Memo1\"/></dictionary><picturecache/></preparedreport>");
    // The extra 40 characters in the failure message show where the text first departs from the
    // expected start.
    EXPECT_TRUE(text.startsWith(head)) << u8(text.left(head.size() + 40));
    EXPECT_TRUE(text.endsWith(tail)) << u8(text.right(tail.size() + 40));
    // No line breaks anywhere: the whole file is a single line.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    // The source memo is the design memo without its data binding, with its design text.
    const QString sources = text.mid(text.indexOf(QLatin1String("<sourcepages>")));
    EXPECT_TRUE(sources.contains(QLatin1String("<TfrxMemoView Name=\"Memo1\""))) << u8(sources);
    EXPECT_TRUE(sources.contains(QLatin1String("Text=\"[Name]\"")));
    EXPECT_FALSE(sources.contains(QLatin1String("DataField")));
    // Saving again changes nothing.
    EXPECT_EQ(saved(store), text.toUtf8());
}

TEST_F(PreparedPages, SavedFileIsWellFormedAndReadsBackIntoPages)
{
    twoRows();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("1.fp3"));
    store.SaveToFile(file);
    const QByteArray bytes = test::readBytes(file);
    // SaveToFile and SaveToStream give identical bytes.
    EXPECT_EQ(bytes, saved(store));
    // Needs xmllint on the path; QProcess::execute returns a negative value when the program
    // cannot be started, which fails this check.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}), 0);
    // Nothing but the file is left in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("1.fp3")});

    TfrxReport other;
    // A store of a different report rebuilds the pages, so everything needed is carried in the
    // file.
    TfrxPreviewPages loaded(&other);
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ASSERT_EQ(loaded.Count(), 1);
    TfrxPage *p = loaded.GetPage(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name(), QStringLiteral("Page1"));
    // Three objects in output order: the header band, then the Alpha and Beta master bands.
    ASSERT_EQ(p->Objects().size(), 3);
    EXPECT_EQ(p->Objects()[0]->Name(), QStringLiteral("PageHeader1"));
    auto *second = dynamic_cast<TfrxMasterData *>(p->Objects()[2]);
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->Top(), 41.58);
    EXPECT_DOUBLE_EQ(second->Height(), 18.9);
    ASSERT_EQ(second->Objects().size(), 1);
    auto *m = dynamic_cast<TfrxMemoView *>(second->Objects()[0]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name(), QStringLiteral("Memo1"));
    // Memo text read back ends with a CR LF pair that the saved u attribute does not hold.
    EXPECT_EQ(m->Text(), QStringLiteral("Beta\r\n"));
    EXPECT_DOUBLE_EQ(m->Left(), 10);
    EXPECT_EQ(dynamic_cast<TfrxMemoView *>(p->Objects()[1]->Objects()[0])->Text(), QStringLiteral("Alpha\r\n"));
    // The cache answers the second request with the same page.
    EXPECT_EQ(loaded.GetPage(0), p);
    EXPECT_EQ(loaded.GetPageSize(0), QSize(794, 1123));
    // An index past the last page gives a zero size instead of failing.
    EXPECT_EQ(loaded.GetPageSize(1), QSize(0, 0));
    // A loaded report saves to the same bytes, also over the file it was read from.
    loaded.SaveToFile(file);
    EXPECT_EQ(test::readBytes(file), bytes);
}

TEST_F(PreparedPages, DamagedFilesFailWithInvalidFileFormat)
{
    twoRows();
    const QByteArray good = saved(store);
    // Three kinds of damage: no XML, a document cut in the middle, and well-formed XML with the
    // wrong root element.
    const QList<QByteArray> bad = {
        QByteArray("not xml at all"),
        good.left(good.size() / 2) + "</b2></page0><",
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TfrxReport/>"),
    };
    for (const QByteArray &bytes : bad) {
        // A fresh store for each input, so Count checks only what this failed load left behind.
        TfrxPreviewPages loaded(&report);
        try {
            load(loaded, bytes);
            // Reached only when the load did not throw.
            ADD_FAILURE() << bytes.left(60).constData();
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid file format")) << bytes.left(60).constData();
        }
        EXPECT_EQ(loaded.Count(), 0);
    }
    // Damage inside the elements does not crash the rebuild: unknown aliases and classes
    // are reported and skipped.
    QByteArray odd = good;
    // Puts in an alias the dictionary does not know and an element named after a class that does
    // not exist.
    odd.replace("<m1 u=\"Beta\"/>", "<zz9 u=\"x\"/><TfrxNoSuchView l=\"1\"/>");
    // Points the master's dictionary entry at a page and an object that do not exist.
    odd.replace("name=\"Page0.MasterData1\"", "name=\"Page7.Nothing\"");
    TfrxPreviewPages loaded(&report);
    load(loaded, odd);
    ASSERT_NE(loaded.GetPage(0), nullptr);
    // The page still builds and the problems are collected in Errors.
    EXPECT_FALSE(loaded.Errors().isEmpty());
}

TEST_F(PreparedPages, SaveToFileIntoAMissingDirectoryRaisesAndLeavesNothing)
{
    twoRows();
    QTemporaryDir dir;
    // The directory "missing" does not exist, so the file cannot be created.
    const QString target = dir.filePath(QStringLiteral("missing/1.fp3"));
    try {
        store.SaveToFile(target);
        FAIL();
    } catch (const EFCreateError &e) {
        // Only the start of the message is fixed: the text and the quoted target path.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target))) << u8(e.message());
    }
    // Listing files and directories shows that neither a file nor the missing directory was
    // created.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// ---------------------------------------------------------------------------------------
// Source pages and aliases

TEST_F(PreparedPages, SourcePagesCopyPreviewVisibleObjectsAndLinkBothWays)
{
    // The subreport sits inside the master band and exists only to be left out of the copy.
    auto *sub = make<TfrxSubreport>(master, QStringLiteral("Subreport1"));
    (void)sub;
    start();
    ASSERT_EQ(store.SourcePageCount(), 1);
    TfrxPage *copy = store.SourcePage(0);
    // Links go both ways: from a copy back to its design object and from the design object to its
    // copy.
    EXPECT_EQ(store.OriginalComponent(copy), page);
    TfrxComponent *memoCopy = store.SourceObject(memo);
    ASSERT_NE(memoCopy, nullptr);
    EXPECT_NE(memoCopy, memo);
    EXPECT_EQ(store.OriginalComponent(memoCopy), memo);
    // The design object and its copy share one alias.
    EXPECT_EQ(store.AliasName(memo), QStringLiteral("m1"));
    EXPECT_EQ(store.AliasName(memoCopy), QStringLiteral("m1"));
    EXPECT_TRUE(dynamic_cast<TfrxMemoView *>(memoCopy)->DataField().isEmpty());
    // The base name begins with the class name followed by a space.
    EXPECT_TRUE(store.SourceBaseName(memoCopy).startsWith(QLatin1String("TfrxMemoView ")));
    // The subreport is not copied, nor anything below it.
    EXPECT_EQ(copy->FindObject(QStringLiteral("Subreport1")), nullptr);
    // Three entries, for header, master and memo; the subreport gets none.
    EXPECT_EQ(store.Dictionary().Count(), 3);
    // Finish cuts the links to the design objects; the copies keep their aliases.
    store.Finish();
    EXPECT_EQ(store.SourceObject(memo), nullptr);
    EXPECT_EQ(store.OriginalComponent(memoCopy), nullptr);
    EXPECT_EQ(store.AliasName(memoCopy), QStringLiteral("m1"));
}

TEST_F(PreparedPages, ObjectsMadeDuringTheRunJoinTheLastSourcePage)
{
    start();
    // A memo without a name, made after the source page was copied.
    auto *extra = new TfrxMemoView(master);
    extra->SetText(QStringLiteral("made late"));
    store.AddToSourcePage(extra);
    TfrxComponent *copy = store.SourceObject(extra);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Parent(), store.SourcePage(0));
    // The copy is named Memo2, the next number after the Memo1 already on the source page, and its
    // alias is m2.
    EXPECT_EQ(copy->Name(), QStringLiteral("Memo2"));
    EXPECT_EQ(store.AliasName(extra), QStringLiteral("m2"));
    EXPECT_EQ(store.Dictionary().GetSourceName(QStringLiteral("m2")), QStringLiteral("Page0.Memo2"));
    // A destroyed object at a reused address is not mistaken for the linked one.
    delete extra;
    EXPECT_EQ(store.SourceObject(extra), nullptr);
}

TEST(PreviewDictionary, UniqueNamesGallopFromTenThousandAndExtendDenseRuns)
{
    TfrxDictionary d;
    // An empty dictionary starts numbering at 1.
    EXPECT_EQ(d.CreateUniqueName(QStringLiteral("m")), QStringLiteral("m1"));
    for (int i = 1; i <= 20; ++i)
        d.Add(QStringLiteral("m%1").arg(i), QStringLiteral("Page0.Memo%1").arg(i), nullptr);
    // With m1 to m20 taken the next is m21; aliases of another base do not count.
    EXPECT_EQ(d.CreateUniqueName(QStringLiteral("m")), QStringLiteral("m21"));
    EXPECT_EQ(d.CreateUniqueName(QStringLiteral("b")), QStringLiteral("b1"));
    // A gap below the probed number is not filled: the search starts at 19.
    TfrxDictionary gap;
    gap.Add(QStringLiteral("m19"), QStringLiteral("Page0.A"), nullptr);
    EXPECT_EQ(gap.CreateUniqueName(QStringLiteral("m")), QStringLiteral("m20"));
    // M10000 is found despite its case, so the next number is 10001.
    gap.Add(QStringLiteral("M10000"), QStringLiteral("Page0.B"), nullptr);
    EXPECT_EQ(gap.CreateUniqueName(QStringLiteral("m")), QStringLiteral("m10001"));
    // Sorted ignoring case; lookups ignore case too.
    EXPECT_EQ(d.Name(0), QStringLiteral("m1"));
    // In a case-blind text sort m10 comes right after m1, before m2.
    EXPECT_EQ(d.Name(1), QStringLiteral("m10"));
    EXPECT_EQ(d.GetSourceName(QStringLiteral("M12")), QStringLiteral("Page0.Memo12"));
    EXPECT_EQ(d.GetSourceName(QStringLiteral("m99")), QString());
}

TEST(PreviewDictionary, UniqueNamesCountOnlyAliasesSpeltAsTheNumberWouldBe)
{
    struct Case {
        QStringList taken;
        QString base;
        QString expected;
    };
    // Each case lists the aliases already taken, the base asked for and the alias expected back.
    const Case cases[] = {
        // "m01" is not "m1": the number is free.
        {{QStringLiteral("m01")}, QStringLiteral("m"), QStringLiteral("m1")},
        {{QStringLiteral("m1"), QStringLiteral("M2")}, QStringLiteral("m"), QStringLiteral("m3")},
        // A base that ends in a digit: "m12" is "m1" + 2, and the search stops there.
        {{QStringLiteral("m11"), QStringLiteral("m12")}, QStringLiteral("m1"), QStringLiteral("m13")},
        {{QStringLiteral("m11"), QStringLiteral("m12"), QStringLiteral("m13")}, QStringLiteral("m1"),
         QStringLiteral("m14")},
        // Case is folded beyond ASCII.
        {{QStringLiteral("Ärger1")}, QStringLiteral("ärger"), QStringLiteral("ärger2")},
        // An alias of digits only; a number past an int is no number.
        {{QStringLiteral("1"), QStringLiteral("2")}, QString(), QStringLiteral("3")},
        {{QStringLiteral("m99999999999")}, QStringLiteral("m"), QStringLiteral("m1")},
    };
    // A fresh dictionary per case; the taken list is joined into the failure message.
    for (const Case &c : cases) {
        TfrxDictionary d;
        for (const QString &name : c.taken)
            d.Add(name, QStringLiteral("Page0.X"), nullptr);
        EXPECT_EQ(d.CreateUniqueName(c.base), c.expected) << c.taken.join(u',').toStdString();
    }
}

// ---------------------------------------------------------------------------------------
// Difference texts

TEST_F(PreparedPages, DifferenceTextsOfBandsMemosAndInvisibleObjects)
{
    // An invisible memo with a child, both in the header.
    auto *hidden = make<TfrxMemoView>(header, QStringLiteral("Hidden"));
    auto *hiddenChild = make<TfrxMemoView>(hidden, QStringLiteral("HiddenChild"));
    (void)hiddenChild;
    auto *lines = make<TfrxMemoView>(header, QStringLiteral("Lines"));
    lines->SetBounds(0, 0, 100, 20);
    start();
    store.AddPage(page);

    // Made invisible only after start, so it is in the source page but left out of this output.
    hidden->SetVisible(false);
    lines->SetText(QStringLiteral("one\r\ntwo <&> \"q\"\r\n"));
    store.AddObject(header);
    // An empty text still saves as u="".
    memo->SetText(QString());
    memo->SetLeft(12.5);
    memo->SetWidth(200.00001); // within the tolerance
    memo->Font()->SetStyle(fsBold);
    memo->Frame()->SetTyp(ftLeft | ftTop);
    memo->SetLastParaBreak(true);
    master->SetTop(64); // where it was designed
    store.AddObject(master);
    memo->SetFont(*memo->Font()); // nothing changes for the next output but the break flags
    store.AddObject(master);

    // The band's top is always there; the invisible memo and its child are not.
    ASSERT_EQ(store.XMLDocument().Root()->Items(0)->Items(0)->Items(0)->Count(), 1);
    EXPECT_EQ(element(0), QStringLiteral(" t=\"0\""));
    // CR, LF and the characters < & > " are written as numeric character references.
    EXPECT_EQ(store.XMLDocument().Root()->Items(0)->Items(0)->Items(0)->Items(0)->Text(),
              QStringLiteral(" u=\"one&#13;&#10;two &#60;&#38;&#62; &#34;q&#34;\""));
    EXPECT_EQ(element(1), QStringLiteral(" t=\"64\""));
    const QString m = store.XMLDocument().Root()->Items(0)->Items(0)->Items(1)->Items(0)->Text();
    // Font attributes only where they differ, once the memo has its own font.
    EXPECT_EQ(m, QStringLiteral(" l=\"12.5\" Font.Style=\"1\" ParentFont=\"0\" Frame.Typ=\"5\" u=\"\" LastParaBreak=\"1\""));
    // The break passed on: the next part starts with FirstParaBreak only.
    const QString next = store.XMLDocument().Root()->Items(0)->Items(0)->Items(2)->Items(0)->Text();
    EXPECT_TRUE(next.endsWith(QLatin1String(" u=\"\" FirstParaBreak=\"1\""))) << u8(next);
}

TEST_F(PreparedPages, PicturesCarryTheirCacheIndexAfterTwoSpaces)
{
    // The picture sits at left 300 in the master band.
    auto *pic = make<TfrxPictureView>(master, QStringLiteral("Picture1"));
    pic->SetBounds(300, 0, 50, 18.9);
    start();
    store.AddPage(page);
    // The memo is hidden, so the master holds only the picture on output.
    memo->SetVisible(false);
    store.AddObject(master);
    EXPECT_EQ(store.AliasName(pic), QStringLiteral("p1"));
    const QString xml = QString::fromUtf8(saved(store));
    // Without a graphic the picture saves with ImageIndex 0.
    EXPECT_TRUE(xml.contains(QLatin1String("<p1  ImageIndex=\"0\"/>"))) << u8(xml.left(300));

    // A picture with a graphic goes into the cache once, until it changes again.
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0";
    // sizeof png - 1 drops the literal's closing zero; the zero bytes inside it are kept because
    // the length is given.
    pic->Picture()->LoadFromBytes(QByteArray(png, sizeof png - 1));
    pic->SetTransparent(true);
    // Two outputs of an unchanged picture add a single cache entry.
    store.AddObject(master);
    store.AddObject(master);
    EXPECT_EQ(store.PictureCache().Count(), 1);
    const QString after = QString::fromUtf8(saved(store));
    // The first cache entry has index 1, as AddBytes numbers them in the cache test.
    EXPECT_TRUE(after.contains(QLatin1String("<p1  ImageIndex=\"1\" Transparent=\"1\"/>"))) << u8(after.left(400));
    // Cache items save their bytes as hex digits in the stream attribute.
    EXPECT_TRUE(after.contains(QLatin1String("<picturecache><item stream=\"89504E470D0A1A0A")));

    // Read back, the picture takes its graphic from the cache.
    TfrxPreviewPages loaded(&report);
    load(loaded, after.toUtf8());
    TfrxPage *p = loaded.GetPage(0);
    auto *rebuilt = dynamic_cast<TfrxPictureView *>(p->Objects().last()->FindObject(QStringLiteral("Picture1")));
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->Picture()->GraphicClass(), QStringLiteral("TPngImage"));
    EXPECT_EQ(rebuilt->Picture()->Data(), QByteArray(png, sizeof png - 1));
}

TEST_F(PreparedPages, CommaLocaleGoesIntoDifferencesButNotIntoSourcePages)
{
    // A comma-decimal scope opened inside the test, over the fixture's US scope.
    SettingsScope ru(FormatSettings::russian());
    // Design height 18.5 before the copy, 23.5 at output, so the difference h is written.
    memo->SetHeight(18.5);
    start();
    store.AddPage(page);
    memo->SetHeight(23.5);
    row(QStringLiteral("x"), 22.68);
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String("<b2 t=\"22,68\"><m1 h=\"23,5\" u=\"x\"/></b2>"))) << u8(xml.left(300));
    const QString sources = xml.mid(xml.indexOf(QLatin1String("<sourcepages>")));
    // The source page keeps the dot and the designed values.
    EXPECT_TRUE(sources.contains(QLatin1String("Height=\"18.5\""))) << u8(sources);
    EXPECT_TRUE(sources.contains(QLatin1String("Top=\"64\"")));
    EXPECT_FALSE(sources.contains(QLatin1String("22,68")));

    // Either separator reads back.
    for (const char *sep : {",", "."}) {
        QByteArray bytes = xml.toUtf8();
        // The saved comma is swapped for each separator in turn.
        bytes.replace("23,5", QByteArray("23") + sep + "5");
        TfrxPreviewPages loaded(&report);
        load(loaded, bytes);
        auto *m = loaded.GetPage(0)->FindObject(QStringLiteral("Memo1"));
        ASSERT_NE(m, nullptr);
        EXPECT_DOUBLE_EQ(m->Height(), 23.5) << sep;
    }
}

// ---------------------------------------------------------------------------------------
// Pages, passes and numbering

TEST_F(PreparedPages, PagesFromTheThirdOnAreUnloadable)
{
    pages(4);
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String("<previewpages><page0><b2"))) << u8(xml.left(200));
    // Pages three and four save with ld="0", and every page element is named page0.
    EXPECT_EQ(xml.count(QLatin1String("<page0 ld=\"0\">")), 2);
    EXPECT_EQ(xml.count(QLatin1String("<page0>")), 2);
    EXPECT_TRUE(xml.contains(QLatin1String("<logicalpagenumbers><page n=\"1\"/><page n=\"2\"/><page n=\"3\"/><page n=\"4\"/>")));

    // Read back with and without partial loading, the file saves unchanged.
    for (bool partial : {false, true}) {
        // The buffer is made on the heap and deleted below only when loading is not partial, so
        // with partial loading it stays available to the store after LoadFromStream returns.
        auto *buf = new QBuffer;
        buf->setData(xml.toUtf8());
        buf->open(QIODevice::ReadOnly);
        TfrxPreviewPages loaded(&report);
        loaded.LoadFromStream(buf, partial);
        if (!partial)
            delete buf;
        EXPECT_EQ(QString::fromUtf8(saved(loaded)), xml) << partial;
        // The rebuilt memo has no child objects.
        EXPECT_EQ(loaded.GetPage(3)->FindObject(QStringLiteral("Memo1"))->Objects().size(), 0);
        EXPECT_EQ(dynamic_cast<TfrxMemoView *>(loaded.GetPage(3)->FindObject(QStringLiteral("Memo1")))->Text(),
                  QStringLiteral("p3\r\n"));
    }
}

TEST_F(PreparedPages, FileCacheMovesPagesOutAndTheSaveReadsThemBack)
{
    pages(6);
    // The bytes of the plain run are the reference for the file-cached run.
    const QByteArray expected = saved(store);

    // pages(6) left the last row's top and text on the design objects; they are set back because
    // the source-page copy taken below reads them.
    master->SetTop(64);
    memo->SetText(QStringLiteral("[Name]"));
    TfrxReport cached;
    cached.EngineOptions()->UseFileCache = true;
    cached.EngineOptions()->MaxMemSize = 0; // every page added moves the earlier ones out
    TfrxPreviewPages small(&cached);
    small.Initialize();
    small.AddSourcePage(page);
    small.BeginPass();
    for (int i = 0; i < 6; ++i) {
        small.AddPage(page);
        memo->SetText(QStringLiteral("p%1").arg(i));
        master->SetTop(22.68);
        small.AddObject(master);
    }
    small.Finish();
    // The first child of the root holds the page elements.
    TfrxXMLItem *pages = small.XMLDocument().Root()->Items(0);
    // The first two pages stay, and so does the last one finished.
    EXPECT_TRUE(pages->Items(0)->Loaded());
    EXPECT_FALSE(pages->Items(2)->Loaded());
    EXPECT_FALSE(pages->Items(3)->Loaded());
    EXPECT_TRUE(pages->Items(4)->Loaded());
    EXPECT_FALSE(small.XMLDocument().TempFileName().isEmpty());
    // Saving reads the moved-out pages back, so the file matches the run that kept everything in
    // memory.
    EXPECT_EQ(QString::fromUtf8(saved(small)), QString::fromUtf8(expected));
    EXPECT_EQ(saved(small), expected);
    EXPECT_EQ(dynamic_cast<TfrxMemoView *>(small.GetPage(4)->FindObject(QStringLiteral("Memo1")))->Text(),
              QStringLiteral("p4\r\n"));
}

TEST_F(PreparedPages, TwoPassRunKeepsFirstPassNumbersAndFinalPassPages)
{
    TfrxCustomEngine *engine = report.Engine();
    engine->DoublePass = true;
    // The store runs the first of two passes.
    engine->FinalPass = false;
    start();
    for (int i = 0; i < 3; ++i) {
        store.AddPage(page);
        row(QStringLiteral("first"), 22.68);
    }
    // First-pass pages carry only the base differences.
    EXPECT_EQ(store.XMLDocument().Root()->Items(0)->Items(0)->Items(0)->Items(0)->Text(), QString());
    store.ClearFirstPassPages();
    EXPECT_EQ(store.Count(), 0);
    // After clearing, no page is current.
    EXPECT_EQ(store.CurPage, -1);
    engine->FinalPass = true;
    // With the total known, each final-pass page reports 1, 2, 3 of 3.
    engine->TotalPages = 3;
    for (int i = 0; i < 3; ++i) {
        store.AddPage(page);
        row(QStringLiteral("final %1").arg(i), 22.68);
        EXPECT_EQ(store.GetLogicalPageNo(), i + 1);
        EXPECT_EQ(store.GetLogicalTotalPages(), 3);
    }
    store.ResetLogicalPageNumber(); // ignored in the final pass
    store.Finish();
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String(
        "<logicalpagenumbers><page n=\"1\" t=\"3\"/><page n=\"2\" t=\"3\"/><page n=\"3\" t=\"3\"/></logicalpagenumbers>")))
        << u8(xml.left(500));
    // No text from the first pass survives into the saved file.
    EXPECT_EQ(xml.count(QLatin1String("first")), 0);
    EXPECT_EQ(xml.count(QLatin1String("u=\"final ")), 3);
}

TEST_F(PreparedPages, NumberingRestartsWithinARunAndTotalsFollowEachRun)
{
    start();
    store.AddPage(page);
    store.AddPage(page);
    store.ResetLogicalPageNumber(); // a group restarting page numbers after two pages
    store.AddPage(page);
    EXPECT_EQ(store.GetLogicalPageNo(), 1);
    EXPECT_EQ(store.GetLogicalTotalPages(), 0); // a single pass never learns the last total
    // Back on the second page, which belongs to the first run, it reports 2 of 2.
    store.CurPage = 1;
    EXPECT_EQ(store.GetLogicalPageNo(), 2);
    EXPECT_EQ(store.GetLogicalTotalPages(), 2);
    store.CurPage = 5; // no element: counted from the first page of the run
    store.FirstPage = 1;
    EXPECT_EQ(store.GetLogicalPageNo(), 5);
}

TEST_F(PreparedPages, ColumnsRevisitAPageAndAddActionAppends)
{
    start();
    store.AddPage(page);
    store.AddPage(page);
    store.CurPage = 0; // the engine goes back for the next column
    // With the default action, AddPage on an existing page moves to the next page and adds none,
    // so Count stays 2.
    store.AddPage(page);
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.CurPage, 1);
    store.CurPage = 0;
    // apAdd appends even from page 0, makes the new page current and then falls back to
    // apWriteOver.
    store.AddPageAction = apAdd;
    store.AddPage(page);
    EXPECT_EQ(store.Count(), 3);
    EXPECT_EQ(store.CurPage, 2);
    EXPECT_EQ(store.AddPageAction, apWriteOver);
}

// ---------------------------------------------------------------------------------------
// Layout helpers

TEST_F(PreparedPages, KeepBlockMovesToTheNextPageWithAnchorsAndOutline)
{
    // The engine's CurY gives each anchor its top.
    TfrxCustomEngine *engine = report.Engine();
    start();
    store.AddPage(page);
    store.Outline()->LevelRoot();
    store.AddObject(header);
    store.Outline()->AddItem(QStringLiteral("before"), 30);
    store.Outline()->LevelUp();
    engine->CurY = 30;
    store.AddAnchor(QStringLiteral("before"));

    // The block starts.
    const int anchor = store.GetAnchorCurPosition();
    TfrxXMLItem *outlinePos = store.Outline()->GetCurPosition();
    const int pos = store.GetCurPosition();
    // Rows at 700 and 718.9, near the bottom of the page.
    row(QStringLiteral("r1"), 700);
    store.Outline()->AddItem(QStringLiteral("r1"), 700);
    store.Outline()->AddItem(QStringLiteral("r1 child"), 710);
    store.Outline()->LevelUp();
    store.Outline()->LevelUp();
    engine->CurY = 700;
    store.AddAnchor(QStringLiteral("r1"));
    row(QStringLiteral("r2"), 718.9);
    store.Outline()->AddItem(QStringLiteral("r2"), 719);
    store.Outline()->LevelUp();

    // It does not fit: cut, new page, header, paste under the header.
    store.CutObjects(pos);
    // Only the header element is left on the page.
    EXPECT_EQ(store.GetCurPosition(), 1);
    store.AddPage(page);
    store.AddObject(header);
    // The rows land at 22.68 and 41.58, keeping their 18.9 gap.
    store.PasteObjects(0, 22.68);
    // Anchors and outline items after the saved positions go to page 1 with the first at 22 and
    // the others at their old offsets: 710 becomes 32 and 719 becomes 41.
    store.ShiftAnchors(anchor, 22);
    store.Outline()->ShiftItems(outlinePos, 22);

    // No cut element remains after pasting.
    EXPECT_EQ(store.XMLDocument().Root()->Find(QStringLiteral("cutted")), -1);
    EXPECT_EQ(element(1), QStringLiteral(" t=\"22.68\" l=\"0\""));
    EXPECT_EQ(element(2), QStringLiteral(" t=\"41.58\" l=\"0\""));
    // 41.58 + 18.9 = 60.48, the bottom of the lower row.
    EXPECT_DOUBLE_EQ(store.GetLastY(), 41.58 + 18.9);
    EXPECT_TRUE(store.BandExists(master));
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String(
        "<outline><item text=\"before\" page=\"0\" top=\"30\"/><item text=\"r1\" page=\"1\" top=\"22\">"
        "<item text=\"r1 child\" page=\"1\" top=\"32\"/></item><item text=\"r2\" page=\"1\" top=\"41\"/></outline>")))
        << u8(xml.left(700));
    EXPECT_TRUE(xml.contains(QLatin1String(
        "<anchors><item text=\"before\" page=\"0\" top=\"30\"/><item text=\"r1\" page=\"1\" top=\"22\"/></anchors>")));
    // Elements the file layout puts first stay first.
    EXPECT_LT(xml.indexOf(QLatin1String("<outline>")), xml.indexOf(QLatin1String("<anchors>")));
    EXPECT_LT(xml.indexOf(QLatin1String("<anchors>")), xml.indexOf(QLatin1String("<report>")));
}

TEST_F(PreparedPages, LastYAndBandExistsFollowTheCurrentPage)
{
    // A footer at 1000 and a title at top 0 that is 40 high.
    auto *footer = make<TfrxPageFooter>(page, QStringLiteral("PageFooter1"));
    footer->SetBounds(0, 1000, 718.1, 30);
    auto *title = make<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"));
    title->SetBounds(0, 0, 718.1, 40);
    start();
    store.AddPage(page);
    EXPECT_DOUBLE_EQ(store.GetLastY(), 0);
    store.SetLastY(12);
    // SetLastY raises the value GetLastY returns by the given amount.
    EXPECT_DOUBLE_EQ(store.GetLastY(), 0 + 12);
    store.SetLastY(0);
    EXPECT_FALSE(store.BandExists(footer));
    store.AddObject(footer); // footers never count for the lowest band
    EXPECT_TRUE(store.BandExists(footer));
    EXPECT_DOUBLE_EQ(store.GetLastY(), 0);
    title->SetTop(5);
    store.AddObject(title);
    master->SetLeft(300); // a second column
    // The master moves to left 300.
    row(QStringLiteral("c2"), 45);
    EXPECT_DOUBLE_EQ(store.GetLastY(), 45 + 18.9);
    EXPECT_DOUBLE_EQ(store.GetLastY(300), 45 + 18.9);
    // The title, moved to top 5, ends at 5 + 40 = 45.
    EXPECT_DOUBLE_EQ(store.GetLastY(10), 45); // only the title counts in another column
    auto *other = make<TfrxPageFooter>(page, QStringLiteral("PageFooter2"));
    EXPECT_TRUE(store.BandExists(other)); // any page footer
    // The header was not output on this page.
    EXPECT_FALSE(store.BandExists(header));
}

TEST_F(PreparedPages, EditingPagesInsertsDeletesAndReplaces)
{
    start();
    store.AddPage(page);
    row(QStringLiteral("one"), 22.68);
    store.AddPage(page);
    row(QStringLiteral("two"), 22.68);
    store.Finish();

    // A blank page goes in front of the two output pages.
    store.AddEmptyPage(0);
    ASSERT_EQ(store.Count(), 3);
    EXPECT_EQ(store.GetPage(0)->Objects().size(), 0);
    store.DeletePage(0);
    EXPECT_EQ(dynamic_cast<TfrxMemoView *>(store.GetPage(0)->FindObject(QStringLiteral("Memo1")))->Text(),
              QStringLiteral("one\r\n"));

    TfrxPage *edited = store.GetPage(1);
    dynamic_cast<TfrxMemoView *>(edited->FindObject(QStringLiteral("Memo1")))->SetText(QStringLiteral("edited"));
    // The edited page saves as a full TfrxReportPage description after the last page0 element
    // rather than as differences.
    store.ModifyPage(1, edited);
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String("</page0><TfrxReportPage Name=\"Page1\""))) << u8(xml.left(600));
    EXPECT_TRUE(xml.contains(QLatin1String("<TfrxMemoView Name=\"Memo1\"")));
    EXPECT_TRUE(xml.contains(QLatin1String("Text=\"edited\"")));
    TfrxPreviewPages loaded(&report);
    load(loaded, xml.toUtf8());
    EXPECT_EQ(dynamic_cast<TfrxMemoView *>(loaded.GetPage(1)->FindObject(QStringLiteral("Memo1")))->Text(),
              QStringLiteral("edited\r\n"));

    store.DeletePage(0);
    // Deleting stops at one page.
    store.DeletePage(0); // the last page stays
    EXPECT_EQ(store.Count(), 1);
}

TEST_F(PreparedPages, EndlessPageTakesItsGrownSize)
{
    start();
    store.AddPage(page);
    // The page grows to 2000 high.
    store.UpdatePageDimensions(page, 794, 2000);
    auto *source = dynamic_cast<TfrxReportPage *>(store.SourcePage(0));
    EXPECT_EQ(source->PaperSize(), DMPAPER_USER);
    // The values fit 96 pixels to the inch: 2000 / 96 * 25.4 = 529.17 mm and 794 / 96 * 25.4 =
    // 210.08 mm.
    EXPECT_DOUBLE_EQ(source->PaperWidth(), 210.08);
    EXPECT_DOUBLE_EQ(source->PaperHeight(), 529.17);
    EXPECT_EQ(store.GetPageSize(0), QSize(794, 2000));
    const QString xml = QString::fromUtf8(saved(store));
    EXPECT_TRUE(xml.contains(QLatin1String("PaperHeight=\"529.17\""))) << u8(xml);
}

TEST(PictureCache, SegmentsSplitPicturesAndKeepTheirBytes)
{
    TfrxPictureCache cache;
    // A segment takes further pictures until it already holds 10 bytes or more.
    cache.SetSegmentLimit(10);
    EXPECT_EQ(cache.AddBytes(QByteArray("abcdef")), 1);
    EXPECT_EQ(cache.AddBytes(QByteArray("ghijkl")), 2); // still the first segment (6 < 10)
    EXPECT_EQ(cache.AddBytes(QByteArray("mn")), 3);     // a new one: the first has 12
    EXPECT_EQ(cache.SegmentCount(), 2);
    EXPECT_EQ(cache.Bytes(1), QByteArray("abcdef"));
    EXPECT_EQ(cache.Bytes(2), QByteArray("ghijkl"));
    EXPECT_EQ(cache.Bytes(3), QByteArray("mn"));
    // An index past the last entry gives empty bytes.
    EXPECT_EQ(cache.Bytes(4), QByteArray());

    QTemporaryDir dir;
    TfrxPictureCache files;
    // The cache keeps its pictures in a file inside the temporary directory.
    files.SetOptions(true, dir.path());
    files.AddBytes(QByteArray("xyz"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("frPic*")}, QDir::Files).size(), 1);
    files.SetOptions(false, QString()); // taken only while empty
    EXPECT_TRUE(files.InFile());
    EXPECT_EQ(files.Bytes(1), QByteArray("xyz"));
    // Clear removes the cache file.
    files.Clear();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("frPic*")}, QDir::Files).isEmpty());
}
