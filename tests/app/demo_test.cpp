// The bundled demo, end to end: the same steps as `make demo` in a temporary directory, then
// the package files as a reader of them sees them.
#include "render/rendertestutil.h"
#include "support/testsupport.h"
#include "tarnwellrun.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One document of a package file: its start tag's attributes and the texts of the prepared
// report's memos, in file order.
struct Document {
    // Taken from the "type" attribute and kept out of params; readPackage files only "bill" and
    // "act".
    QString type;
    // Every other start-tag attribute, by name; readPackage keys bills by "number" and acts by
    // "bill".
    QMap<QString, QString> params;
    QStringList texts;
    // An exact match against one whole memo text; tests needing a substring search dump() instead.
    bool has(const QString &text) const { return texts.contains(text); }
    QString dump() const { return texts.join(QLatin1Char('\n')); }
};

// Everything one run of the demo script leaves, built once in SetUpTestSuite and shared read-only
// by every test. The temporary directory lives as long as this object, so the output files and the
// PDF stay on disk until TearDownTestSuite.
struct DemoRun {
    QTemporaryDir dir;
    int exitCode = -1;
    QString out;
    QString err;
    QStringList packageFiles;
    QString parseError;
    // QMap::insert replaces, so a second document with the same number would hide the first.
    QMap<QString, Document> bills; // by bill number
    QMap<QString, Document> acts;  // by bill number
};

// Global because the suite hooks are static; reset() deletes the temporary directory and all the
// run's files.
std::unique_ptr<DemoRun> g_run;

// Called with the reader on a document start tag. It takes that tag's attributes, then reads to
// the matching end tag, so readPackage resumes after the document.
Document readDocument(QXmlStreamReader &xml)
{
    Document d;
    const QXmlStreamAttributes attrs = xml.attributes();
    for (const QXmlStreamAttribute &a : attrs) {
        if (a.name() == QLatin1String("type"))
            d.type = a.value().toString();
        else
            d.params.insert(a.name().toString(), a.value().toString());
    }
    // The document's own tag counts as depth 1. Each nested start adds one and each end takes one,
    // so the loop stops at the document's own end tag.
    int depth = 1;
    // atEnd also stops a truncated or malformed file; readPackage reports that error afterwards.
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // Placed memos carry their final text in "u".
            if (xml.attributes().hasAttribute(QLatin1String("u")))
                d.texts << xml.attributes().value(QLatin1String("u")).toString();
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    return d;
}

// Files every document element of one package file, at any depth. A file that will not open or
// parse adds a line to parseError instead of failing, so one check lists every bad file.
void readPackage(const QString &file, DemoRun &run)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        run.parseError += file + QStringLiteral(": cannot open\n");
        return;
    }
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        // The reader also stops on document elements nested in other elements, not only top-level
        // ones.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("document"))
            continue;
        Document d = readDocument(xml);
        if (d.type == QLatin1String("bill"))
            run.bills.insert(d.params.value(QStringLiteral("number")), d);
        else if (d.type == QLatin1String("act"))
            run.acts.insert(d.params.value(QStringLiteral("bill")), d);
    }
    // Documents read before the error stay filed; only the message is added.
    if (xml.hasError())
        run.parseError += file + QStringLiteral(": ") + xml.errorString() + QLatin1Char('\n');
}

class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The demo script gets the executable path and a run directory inside the suite's
        // temporary directory.
        g_run = std::make_unique<DemoRun>();
        DemoRun &r = *g_run;
        const tw::app::test::TarnwellRun demo =
            tw::app::test::runProgram(QStringLiteral("bash"),
                                      {tw::test::sourceDir() + QStringLiteral("/demo/run-demo.sh"),
                                       QStringLiteral(TARNWELL_EXE), r.dir.path() + QStringLiteral("/run")},
                                      120000);
        r.exitCode = demo.exitCode;
        r.out = demo.out;
        r.err = demo.err;
        const QDir output(r.dir.path() + QStringLiteral("/run/output"));
        // Only "*.xml" files are counted as package files; the PDF and anything else in output/
        // are ignored.
        for (const QString &name : output.entryList({QStringLiteral("*.xml")}, QDir::Files))
            r.packageFiles << output.filePath(name);
        for (const QString &file : r.packageFiles)
            readPackage(file, r);
    }
    static void TearDownTestSuite() { g_run.reset(); }

    // Dereferences g_run, so it is valid only between SetUpTestSuite and TearDownTestSuite.
    static const DemoRun &run() { return *g_run; }
    // Both streams together, for failure messages.
    static QString runText() { return run().out + run().err; }
};

} // namespace

TEST_F(Demo, ExportsEveryBillOfJanuaryIntoWellFormedPackages)
{
    ASSERT_EQ(run().exitCode, 0) << runText().toStdString();
    // Checks the script's own summary line, which gives the count and the output directory.
    EXPECT_TRUE(run().out.contains(QStringLiteral("package files:  14 in ") + run().dir.path()
                                   + QStringLiteral("/run/output/")))
        << run().out.toStdString();
    // An empty string from xmllintComplaint means the file is well formed.
    ASSERT_EQ(run().packageFiles.size(), 14);
    for (const QString &file : run().packageFiles)
        EXPECT_EQ(tw::app::test::xmllintComplaint(file), QString()) << file.toStdString();
    EXPECT_TRUE(run().parseError.isEmpty()) << run().parseError.toStdString();

    // The period leaves out the bills of December and February; six bills have an act.
    EXPECT_EQ(run().bills.size(), 14);
    // The first and last January bills are present; a December bill and a later bill are absent.
    EXPECT_TRUE(run().bills.contains(QStringLiteral("С-2014/001")));
    EXPECT_TRUE(run().bills.contains(QStringLiteral("С-2014/014")));
    EXPECT_FALSE(run().bills.contains(QStringLiteral("С-2013/212")));
    EXPECT_FALSE(run().bills.contains(QStringLiteral("С-2014/016")));
    // Acts are keyed by their "bill" attribute, and QMap keys come back sorted.
    EXPECT_EQ(run().acts.keys(), QStringList({"101", "103", "106", "109", "112", "114"}));
}

// Bill 101: six items in four sections, each with its subtotal, then the bill's totals.
TEST_F(Demo, BillShowsItemsGroupedWithSubtotalsAndTotals)
{
    ASSERT_TRUE(run().bills.contains(QStringLiteral("С-2014/001"))) << runText().toStdString();
    const Document &bill = run().bills[QStringLiteral("С-2014/001")];
    EXPECT_EQ(bill.params.value(QStringLiteral("id1")), "101");
    const QStringList expected = {
        "Счёт на оплату № С-2014/001 от 09.01.2014",
        "Покупатель: ООО «Северный ветер», ИНН 7701234567",
        "Работы и услуги",
        "1.", "Монтаж стеллажей", "12", "шт", "850,00", "10 200,00",
        "2.", "Вывоз упаковки", "1 200,00",
        "Итого по разделу «Работы и услуги»:", "11 400,00",
        "Материалы",
        "3.", "Стеллаж металлический 2000×1000", "4 200,00", "50 400,00",
        "4.", "Крепёж анкерный", "315,50", "1 893,00",
        "Итого по разделу «Материалы»:", "52 293,00",
        "Software licences", "Итого по разделу «Software licences»:", "14 980,00",
        "Доставка", "6.", "Доставка по Москве", "Итого по разделу «Доставка»:", "2 500,00",
        "Итого:", "81 173,00",
        "В том числе НДС (18%):", "12 382,32",
        "Позиций в счёте: 6",
    };
    // Each search starts just past the previous match, so the list must appear in this order. A
    // text that appears twice, such as an amount, must be found once for each place it is listed.
    // E.g. a first match at 0 starts the next search at 1.
    qsizetype at = 0;
    for (const QString &text : expected) {
        // In this order in the prepared report.
        const qsizetype found = bill.texts.indexOf(text, at);
        // ASSERT stops at the first missing text and reports where the search had got to.
        ASSERT_GE(found, 0) << "missing after position " << at << ": " << text.toStdString() << "\n" << bill.dump().toStdString();
        at = found + 1;
    }
    // Footer and short heading are checked anywhere, outside the ordered list.
    EXPECT_TRUE(bill.has(QStringLiteral("Страница 1"))) << bill.dump().toStdString();
    EXPECT_TRUE(bill.has(QStringLiteral("Счёт № С-2014/001 от 09.01.2014"))) << bill.dump().toStdString();
}

// The bill's script: counters, the largest section kept with Set and read with Get,
// FormatFloat, IIF on a free item, a line hidden without a note.
TEST_F(Demo, BillScriptEffects)
{
    // Only 012 is guarded; a missing key on the const map yields an empty Document, whose checks
    // then fail.
    ASSERT_TRUE(run().bills.contains(QStringLiteral("С-2014/012"))) << runText().toStdString();
    const Document &b101 = run().bills[QStringLiteral("С-2014/001")];
    // Script output uses a dot and no grouping ("81173.00"), unlike the memo amounts ("81 173,00")
    // checked above.
    EXPECT_TRUE(b101.has(QStringLiteral("Всего наименований 6, на сумму 81173.00 руб."))) << b101.dump().toStdString();
    EXPECT_TRUE(b101.has(QStringLiteral("Крупнейший раздел: Материалы (52293.00 руб.)"))) << b101.dump().toStdString();
    EXPECT_TRUE(b101.has(QStringLiteral("Примечание: Оплата в течение 5 банковских дней."))) << b101.dump().toStdString();

    const Document &b112 = run().bills[QStringLiteral("С-2014/012")];
    EXPECT_TRUE(b112.has(QStringLiteral("Доставка до Омска (бесплатно)"))) << b112.dump().toStdString();
    EXPECT_TRUE(b112.has(QStringLiteral("Смазка пищевая"))) << b112.dump().toStdString();
    EXPECT_TRUE(b112.has(QStringLiteral("Всего наименований 7, на сумму 82734.00 руб."))) << b112.dump().toStdString();

    // Each package's report starts afresh: numbering and totals do not run on.
    const Document &b102 = run().bills[QStringLiteral("С-2014/002")];
    // One item and "1." here show the counters and totals restarted instead of continuing from
    // earlier bills.
    EXPECT_TRUE(b102.has(QStringLiteral("Всего наименований 1, на сумму 5400.00 руб."))) << b102.dump().toStdString();
    EXPECT_TRUE(b102.has(QStringLiteral("1."))) << b102.dump().toStdString();
    // Bill 002 has no note, so its note line must be hidden altogether.
    EXPECT_FALSE(b102.dump().contains(QStringLiteral("Примечание"))) << b102.dump().toStdString();

    // Texts that need escaping in XML reach the reader intact.
    const Document &b103 = run().bills[QStringLiteral("С-2014/003")];
    // The ampersand and the double quote below both need escaping in XML.
    EXPECT_TRUE(b103.has(QStringLiteral("Покупатель: Lakeside Supplies & Co, ИНН 9909123456"))) << b103.dump().toStdString();
    const Document &b110 = run().bills[QStringLiteral("С-2014/010")];
    EXPECT_TRUE(b110.has(QStringLiteral("Hydraulic hose 1/2\""))) << b110.dump().toStdString();
}

TEST_F(Demo, ActListsTheBillsItemsWithTotals)
{
    // The act is found under bill 112, while its "number" attribute holds the act's own number.
    ASSERT_TRUE(run().acts.contains(QStringLiteral("112"))) << runText().toStdString();
    const Document &act = run().acts[QStringLiteral("112")];
    EXPECT_EQ(act.params.value(QStringLiteral("number")), "А-2014/005");
    for (const char *text : {"Акт № А-2014/005 от 31.01.2014", "к счёту № С-2014/012 от 28.01.2014",
                             "Исполнитель: ООО «Тарнвелл Демо». Заказчик: АО «Тарнский молочный завод»",
                             "4", "Доставка до Омска", "1 рейс", "без оплаты", "Итого по акту (7 поз.):", "82 734,00",
                             "Самая крупная позиция: 48 700,00", "Без оплаты передано позиций: 1.",
                             "От исполнителя ______________ Гришина О. В.        От заказчика ______________",
                             "Страница 1"}) {
        EXPECT_TRUE(act.has(QString::fromUtf8(text))) << text << "\n" << act.dump().toStdString();
    }
    // A substring, since the script line holds more than this text.
    EXPECT_TRUE(act.dump().contains(QStringLiteral("на сумму 82734.00 руб."))) << act.dump().toStdString();

    // No free item: the line is hidden.
    const Document &act101 = run().acts[QStringLiteral("101")];
    EXPECT_TRUE(act101.dump().contains(QStringLiteral("на сумму 81173.00 руб."))) << act101.dump().toStdString();
    EXPECT_FALSE(act101.dump().contains(QStringLiteral("Без оплаты"))) << act101.dump().toStdString();
}

// `make demo` ends with one PDF of every document, in order: a valid file whose text is where
// the layout put each memo, on the document's own page.
TEST_F(Demo, DrawsEveryDocumentIntoOnePdf)
{
    ASSERT_EQ(run().exitCode, 0) << runText().toStdString();
    const QString pdf = run().dir.path() + QStringLiteral("/run/demo.pdf");
    EXPECT_TRUE(run().out.contains(QStringLiteral("PDF:            ") + pdf)) << run().out.toStdString();
    // Structural validity is left to qpdf; exit 0 means it found no damage.
    const tw::app::test::TarnwellRun check = tw::app::test::runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, 60000);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    QString error;
    const QList<tw::test::PdfWord> words = tw::test::pdfWords(pdf, &error);
    ASSERT_EQ(error, QString());
    ASSERT_FALSE(words.isEmpty());
    // The last word's page gives the page count: 14 bills and 6 acts at one page each.
    EXPECT_EQ(words.last().page, 20); // 14 bills and 6 acts, a page each
    int memos = 0;
    // The memos come from the package files in output/. Requiring more than 500 shows the
    // placement check really covered them, and did not pass vacuously.
    const QStringList misplaced = tw::test::memosOutOfTheirBoxes({run().dir.path() + QStringLiteral("/run/output")}, words, &memos);
    EXPECT_TRUE(misplaced.isEmpty()) << misplaced.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(memos, 500);
}
