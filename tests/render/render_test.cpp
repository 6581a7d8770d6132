// Prepared reports drawn: text where the layout put it (read back from the PDF's text layer),
// frames, lines, shapes and pictures where they belong (read back from PNG pixels), and the
// ways a render fails without leaving anything behind.
#include "rendertestutil.h"

#include "app/renderverb.h"
#include "report/model/picture.h"

#include <QDir>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace tw::test {
TW_DEFINE_CLASS(RowTable, &TfrxDataSet::staticClassInfo()) {}
} // namespace tw::test

namespace {

constexpr double kMargin = 10 * fr01cm; // px

QString u8(const QString &s) { return s; }

struct VerbRun {
    int rc = -1;
    QString out, err;
};

VerbRun runVerb(const QStringList &args)
{
    VerbRun r;
    QTextStream out(&r.out), err(&r.err);
    r.rc = app::runRenderVerb(args, out, err);
    out.flush();
    err.flush();
    return r;
}

QStringList allFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A 24-bit bitmap of 2 x 2 pixels: top left red, top right green, bottom left blue,
// bottom right white.
QByteArray cornerBitmap()
{
    QByteArray b;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](quint16 v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    const int rowBytes = 8; // 2 pixels of 3 bytes, padded to 4
    b.append("BM");
    u32(54 + rowBytes * 2);
    u32(0);
    u32(54);
    u32(40);
    u32(2);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(rowBytes * 2);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Bottom row first, blue green red per pixel.
    b.append("\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 8);
    b.append("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00", 8);
    return b;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

// Every memo's words are in reading order inside the memo's box on its page; the alignment
// puts a line's ends where it says; rotated text runs upwards.
TEST_F(Render, MemoTextLandsInItsBoxInReadingOrder)
{
    struct Case {
        const char *name;
        double left, top, width, height;
        const char *attrs;
        const char *text;
        int page;
    };
    const Case cases[] = {
        {"Left", 0, 0, 300, 20, "HAlign=\"haLeft\"", "Left side text", 1},
        {"Right", 0, 30, 300, 20, "HAlign=\"haRight\"", "Right hand end", 1},
        {"Centre", 0, 60, 300, 20, "HAlign=\"haCenter\"", "Centred middle here", 1},
        {"Wrapped", 0, 90, 120, 80, "", "one two three four five six seven eight nine", 1},
        {"Framed", 0, 180, 200, 20, "Frame.Typ=\"15\" Frame.Width=\"2\" Font.Style=\"1\"", "Bold in a frame", 1},
        {"Rotated", 400, 0, 30, 200, "Rotation=\"90\"", "Rotated upwards", 1},
        {"Next", 0, 0, 300, 20, "", "Second page words", 2},
    };
    QString first, second;
    for (const Case &c : cases) {
        const QString m = QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" %6 Text=\"%7\"/>")
                              .arg(QLatin1String(c.name))
                              .arg(c.left)
                              .arg(c.top)
                              .arg(c.width)
                              .arg(c.height)
                              .arg(QLatin1String(c.attrs), attr(QString::fromUtf8(c.text)));
        (c.page == 1 ? first : second) += m;
    }
    const QString xml = renderReport(renderPage(QStringLiteral("Page1"), title(first))
                                     + renderPage(QStringLiteral("Page2"), title(second)));
    ASSERT_EQ(prepareTo(path(QStringLiteral("r.fp3")), xml), QString());
    const VerbRun r = runVerb({path(QStringLiteral("r.fp3")), QStringLiteral("-o"), path(QStringLiteral("r.pdf"))});
    ASSERT_EQ(r.rc, 0) << u8(r.err).toStdString();
    QString error;
    const QList<PdfWord> words = pdfWords(path(QStringLiteral("r.pdf")), &error);
    ASSERT_EQ(error, QString());
    // A valid PDF, fonts embedded.
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(fonts.waitForFinished(60000));
    const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(fontList.contains(QStringLiteral("LiberationSans"))) << fontList.toStdString();
    EXPECT_FALSE(fontList.contains(QRegularExpression(QStringLiteral(" no +(yes|no) +(yes|no) +\\d")))) << fontList.toStdString();
    int memos = 0;
    const QStringList misplaced = memosOutOfTheirBoxes({path(QStringLiteral("r.fp3"))}, words, &memos);
    EXPECT_TRUE(misplaced.isEmpty()) << misplaced.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(memos, 6); // the rotated one is checked below

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = QString::fromUtf8(c.text).split(QLatin1Char(' '));
        // The memo's words, in the order they were drawn on the page's text layer.
        QList<PdfWord> found;
        for (const PdfWord &w : words)
            if (w.page == c.page && expected.contains(w.text))
                found.append(w);
        ASSERT_EQ(found.size(), expected.size());
        const double x1 = (kMargin + c.left) * kPt, y1 = (kMargin + c.top) * kPt;
        const double x2 = x1 + c.width * kPt, y2 = y1 + c.height * kPt;
        for (const PdfWord &w : found) {
            EXPECT_GE(w.xMin, x1 - 0.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, x2 + 0.5) << w.text.toStdString();
            EXPECT_GE(w.yMin, y1 - 0.5) << w.text.toStdString();
            EXPECT_LE(w.yMax, y2 + 0.5) << w.text.toStdString();
        }
        const QString name = QLatin1String(c.name);
        if (name == QLatin1String("Rotated")) {
            // Upwards: each word above the one before it, each taller than wide.
            for (qsizetype i = 1; i < found.size(); ++i)
                EXPECT_LT(found[i].yMax, found[i - 1].yMin + 0.5);
            for (const PdfWord &w : found)
                EXPECT_GT(w.yMax - w.yMin, w.xMax - w.xMin);
            continue;
        }
        // Reading order: by line from the top, then from the left.
        std::sort(found.begin(), found.end(), [](const PdfWord &a, const PdfWord &b) {
            return std::abs(a.yMin - b.yMin) > 1 ? a.yMin < b.yMin : a.xMin < b.xMin;
        });
        QStringList order;
        for (const PdfWord &w : found)
            order << w.text;
        EXPECT_EQ(order, expected);
        const double gap = 2 * kPt; // GapX
        if (name == QLatin1String("Left")) {
            EXPECT_NEAR(found.first().xMin, x1 + gap, 1.0);
        } else if (name == QLatin1String("Right")) {
            EXPECT_NEAR(found.last().xMax, x2 - gap, 1.0);
        } else if (name == QLatin1String("Centre")) {
            EXPECT_NEAR((found.first().xMin + found.last().xMax) / 2, (x1 + x2) / 2, 1.0);
        }
        if (name == QLatin1String("Wrapped")) {
            QSet<int> lines;
            for (const PdfWord &w : found)
                lines.insert(int(std::lround(w.yMin)));
            EXPECT_GE(lines.size(), 2);
        }
    }
}

// Pixels at 96 dpi (one to a layout pixel) on a page without margins.
TEST_F(Render, FramesFillsLinesShapesAndPicturesInPixels)
{
    const QString objects = QStringLiteral(
        // Frame on the left and top only, 2 px wide, over a yellow fill.
        "<TfrxMemoView Name=\"Sides\" Left=\"10\" Top=\"10\" Width=\"100\" Height=\"40\" Color=\"65535\" "
        "Frame.Typ=\"5\" Frame.Width=\"2\"/>"
        // Dashed top, double bottom.
        "<TfrxMemoView Name=\"Dashed\" Left=\"150\" Top=\"10\" Width=\"200\" Height=\"20\" Frame.Typ=\"4\" "
        "Frame.Style=\"fsDash\" Frame.Width=\"2\"/>"
        "<TfrxMemoView Name=\"Double\" Left=\"150\" Top=\"40\" Width=\"200\" Height=\"20\" Frame.Typ=\"8\" "
        "Frame.Style=\"fsDouble\" Frame.Width=\"2\"/>"
        // A highlight whose condition holds: its fill instead of the memo's.
        "<TfrxMemoView Name=\"Lit\" Left=\"400\" Top=\"10\" Width=\"60\" Height=\"40\" Color=\"65535\" "
        "Highlight.Color=\"255\" Highlight.Condition=\"1 = 1\" Text=\"\"/>"
        // A line with a solid arrow at its end.
        "<TfrxLineView Name=\"Arrow\" Left=\"10\" Top=\"100\" Width=\"200\" Height=\"0\" ArrowEnd=\"True\" "
        "ArrowSolid=\"True\" ArrowLength=\"20\" ArrowWidth=\"6\"/>"
        // Shapes, blue fill, 60 x 40 each.
        "<TfrxShapeView Name=\"Ellipse\" Left=\"10\" Top=\"150\" Width=\"60\" Height=\"40\" Color=\"16711680\" Shape=\"skEllipse\"/>"
        "<TfrxShapeView Name=\"Triangle\" Left=\"100\" Top=\"150\" Width=\"60\" Height=\"40\" Color=\"16711680\" Shape=\"skTriangle\"/>"
        "<TfrxShapeView Name=\"Diamond\" Left=\"190\" Top=\"150\" Width=\"60\" Height=\"40\" Color=\"16711680\" Shape=\"skDiamond\"/>"
        "<TfrxShapeView Name=\"Rounded\" Left=\"280\" Top=\"150\" Width=\"60\" Height=\"40\" Color=\"16711680\" "
        "Shape=\"skRoundRectangle\" Curve=\"2\"/>"
        "<TfrxShapeView Name=\"Diag\" Left=\"370\" Top=\"150\" Width=\"60\" Height=\"40\" Shape=\"skDiagonal2\"/>"
        // A picture stretched to 40 x 40.
        "<TfrxPictureView Name=\"Pic\" Left=\"10\" Top=\"250\" Width=\"40\" Height=\"40\" Stretched=\"True\"/>");
    const QString xml = renderReport(renderPage(QStringLiteral("Page1"), title(objects), 0));
    ASSERT_EQ(prepareTo(path(QStringLiteral("p.fp3")), xml,
                        [](TfrxReport &report) {
                            auto *pic = dynamic_cast<TfrxPictureView *>(report.FindObject(QStringLiteral("Pic")));
                            ASSERT_NE(pic, nullptr);
                            pic->Picture()->LoadFromBytes(cornerBitmap());
                        }),
              QString());
    const VerbRun r = runVerb({path(QStringLiteral("p.fp3")), QStringLiteral("-o"), path(QStringLiteral("p.png")),
                               QStringLiteral("--dpi"), QStringLiteral("96")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QLatin1String("warning")), 0) << r.err.toStdString();
    const Pixels px(path(QStringLiteral("p-1.png")));
    ASSERT_TRUE(px.ok());
    EXPECT_EQ(px.width(), 794); // 210 mm
    EXPECT_EQ(px.height(), 1123);

    // Framed sides dark, the others the fill's yellow.
    EXPECT_TRUE(px.dark(10, 30));
    EXPECT_TRUE(px.dark(60, 10));
    EXPECT_EQ(px.rgb(108, 30), 0xFFFF00u);
    EXPECT_EQ(px.rgb(60, 48), 0xFFFF00u);
    EXPECT_TRUE(px.white(111, 30));
    EXPECT_TRUE(px.white(60, 51));

    // A dashed line has gaps; a double one is two lines with a gap between.
    int darkRun = 0, light = 0;
    for (int x = 152; x < 348; ++x)
        (px.dark(x, 10) ? darkRun : light) += 1;
    EXPECT_GT(darkRun, 50);
    EXPECT_GT(light, 20);
    QString column;
    for (int y = 55; y <= 65; ++y)
        column += px.dark(250, y) ? QLatin1Char('#') : QLatin1Char('.');
    EXPECT_TRUE(column.contains(QRegularExpression(QStringLiteral("#+\\.+#+")))) << column.toStdString();

    // The highlight's fill.
    EXPECT_EQ(px.rgb(430, 30), 0xFF0000u);

    // The arrow head is filled beside the line's end, the line itself thin.
    EXPECT_TRUE(px.dark(197, 102));
    EXPECT_TRUE(px.dark(100, 100));
    EXPECT_TRUE(px.white(100, 104));

    // Shapes: filled inside, white where each leaves its box's corners.
    const quint32 blue = 0x0000FFu;
    EXPECT_EQ(px.rgb(40, 170), blue);
    EXPECT_TRUE(px.white(13, 153));
    EXPECT_EQ(px.rgb(130, 180), blue);
    EXPECT_TRUE(px.white(103, 153));
    EXPECT_TRUE(px.white(157, 153));
    EXPECT_EQ(px.rgb(220, 170), blue);
    EXPECT_TRUE(px.white(193, 153));
    EXPECT_TRUE(px.white(247, 187));
    EXPECT_EQ(px.rgb(310, 170), blue);
    EXPECT_TRUE(px.white(281, 151));
    EXPECT_TRUE(px.dark(400, 170));
    EXPECT_TRUE(px.white(420, 160));

    // The picture's corners keep their colours.
    EXPECT_EQ(px.rgb(12, 252), 0xFF0000u);
    EXPECT_EQ(px.rgb(47, 252), 0x00FF00u);
    EXPECT_EQ(px.rgb(12, 287), 0x0000FFu);
    EXPECT_EQ(px.rgb(47, 287), 0xFFFFFFu);
}

// Frames are drawn after the texts between them, but never over what was drawn after them
// where it meets them: a later fill or line lies over an earlier memo's frame, and a row of
// framed cells keeps every side, the shared ones too.
TEST_F(Render, FramesStayUnderWhatIsDrawnAfterThem)
{
    const QString objects = QStringLiteral(
        "<TfrxMemoView Name=\"A\" Left=\"10\" Top=\"400\" Width=\"100\" Height=\"20\" Frame.Typ=\"15\" "
        "Frame.Width=\"2\" Text=\"cell\"/>"
        "<TfrxMemoView Name=\"B\" Left=\"110\" Top=\"400\" Width=\"100\" Height=\"20\" Frame.Typ=\"15\" "
        "Frame.Width=\"2\" Text=\"next\"/>"
        "<TfrxMemoView Name=\"C\" Left=\"10\" Top=\"420\" Width=\"200\" Height=\"20\" Frame.Typ=\"15\" "
        "Frame.Width=\"2\" Frame.Color=\"255\" Text=\"red row\"/>"
        // Red fill over A's top side, a blue line across A's and C's shared side.
        "<TfrxMemoView Name=\"Cover\" Left=\"50\" Top=\"390\" Width=\"30\" Height=\"30\" Color=\"255\"/>"
        "<TfrxLineView Name=\"Across\" Left=\"150\" Top=\"410\" Width=\"0\" Height=\"20\" Frame.Color=\"16711680\" "
        "Frame.Width=\"4\"/>"
        "<TfrxMemoView Name=\"D\" Left=\"10\" Top=\"500\" Width=\"100\" Height=\"20\" Frame.Typ=\"15\" "
        "Frame.Width=\"2\" Text=\"after\"/>");
    const QString xml = renderReport(renderPage(QStringLiteral("Page1"), title(objects, 600), 0));
    ASSERT_EQ(prepareTo(path(QStringLiteral("f.fp3")), xml), QString());
    const VerbRun r = runVerb({path(QStringLiteral("f.fp3")), QStringLiteral("-o"), path(QStringLiteral("f.png")),
                               QStringLiteral("--dpi"), QStringLiteral("96")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const Pixels px(path(QStringLiteral("f-1.png")));
    ASSERT_TRUE(px.ok());
    EXPECT_EQ(px.rgb(60, 400), 0xFF0000u);  // the fill over A's top
    EXPECT_EQ(px.rgb(150, 420), 0x0000FFu); // the line over B's bottom and C's top
    EXPECT_TRUE(px.dark(30, 400));          // A's top beside the fill
    EXPECT_TRUE(px.dark(110, 410));         // the side A and B share
    EXPECT_TRUE(px.dark(210, 410));         // B's right
    EXPECT_EQ(px.rgb(10, 430), 0xFF0000u);  // C's left and bottom, red
    EXPECT_EQ(px.rgb(100, 440) & 0x00FFFFu, 0u);
    EXPECT_TRUE(px.dark(60, 500));          // a frame after the line, at the page's end
    EXPECT_TRUE(px.dark(110, 510));
    EXPECT_TRUE(px.white(60, 470));
}

// A picture that does not decode is an empty box and a warning; the rest is drawn.
TEST_F(Render, UndecodablePictureWarnsAndTheRenderGoesOn)
{
    const QString xml = renderReport(renderPage(
        QStringLiteral("Page1"),
        title(QStringLiteral("<TfrxPictureView Name=\"Broken\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"40\"/>"
                             "<TfrxMemoView Name=\"M\" Left=\"100\" Top=\"10\" Width=\"200\" Height=\"20\" Text=\"Still drawn\"/>"))));
    ASSERT_EQ(prepareTo(path(QStringLiteral("b.fp3")), xml,
                        [](TfrxReport &report) {
                            auto *pic = dynamic_cast<TfrxPictureView *>(report.FindObject(QStringLiteral("Broken")));
                            ASSERT_NE(pic, nullptr);
                            pic->Picture()->LoadFromBytes(QByteArray("\x89PNG\r\n\x1a\n not really a picture", 29));
                        }),
              QString());
    const VerbRun r = runVerb({path(QStringLiteral("b.fp3")), QStringLiteral("-o"), path(QStringLiteral("b.pdf"))});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("warning: ") + path(QStringLiteral("b.fp3"))
                               + QStringLiteral(": picture \"Broken\" not drawn: its data cannot be decoded")))
        << r.err.toStdString();
    QString error;
    const QList<PdfWord> words = pdfWords(path(QStringLiteral("b.pdf")), &error);
    ASSERT_EQ(error, QString());
    QStringList texts;
    for (const PdfWord &w : words)
        texts << w.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Still"), QStringLiteral("drawn")}));
}

// Inputs that cannot be drawn and outputs that cannot be written: the reason, exit 1, and
// nothing left in the output directory.
TEST_F(Render, FailuresSayWhyAndLeaveNothing)
{
    const QString good = renderReport(renderPage(QStringLiteral("Page1"), title(memo(QStringLiteral("M"), QStringLiteral("x")))));
    ASSERT_EQ(prepareTo(path(QStringLiteral("good.fp3")), good), QString());
    const QByteArray whole = readBytes(path(QStringLiteral("good.fp3")));
    writeBytes(path(QStringLiteral("cut.fp3")), whole.left(whole.size() / 2));
    writeBytes(path(QStringLiteral("empty.xml")),
               "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<xml Type=\"sqlite\" Database=\"demo.db\">\r\n</xml>\r\n");
    writeBytes(path(QStringLiteral("open.xml")),
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<xml>\r\n<document id1=\"1\" >\r\n" + whole.mid(whole.indexOf("<preparedreport")));
    writeBytes(path(QStringLiteral("other.xml")), "<?xml version=\"1.0\"?><variables/>");
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const QString out = path(QStringLiteral("out"));

    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{path(QStringLiteral("cut.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.pdf")}, "cut.fp3: "},
        {{path(QStringLiteral("empty.xml")), QStringLiteral("-o"), out + QStringLiteral("/a.pdf")}, "empty.xml: the package holds no documents"},
        {{path(QStringLiteral("open.xml")), QStringLiteral("-o"), out + QStringLiteral("/a.png")}, "open.xml: document 1 is cut short (no </document>)"},
        {{path(QStringLiteral("other.xml")), QStringLiteral("-o"), out + QStringLiteral("/a.svg")}, "other.xml: neither a package nor a prepared report (root element <variables>)"},
        {{path(QStringLiteral("missing.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.pdf")}, "missing.fp3: no such file or directory"},
        // The good file after a bad one: nothing of the good one is kept either.
        {{path(QStringLiteral("good.fp3")), path(QStringLiteral("cut.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.png")}, "cut.fp3: "},
        {{path(QStringLiteral("good.fp3")), QStringLiteral("-o"), path(QStringLiteral("no/such/dir/a.pdf"))}, "a.pdf: cannot be written: "},
        {{path(QStringLiteral("good.fp3")), QStringLiteral("--document"), QStringLiteral("2"), QStringLiteral("-o"), out + QStringLiteral("/a.pdf")},
         "there is no document 2: the inputs hold 1"},
        {{path(QStringLiteral("good.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.jpg")}, "the output must end in .pdf, .png or .svg"},
        {{path(QStringLiteral("good.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.png"), QStringLiteral("--dpi"), QStringLiteral("0")}, "--dpi takes"},
        {{path(QStringLiteral("good.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.pdf"), QStringLiteral("--pages"), QStringLiteral("3-2")}, "--pages takes"},
        {{QStringLiteral("-o"), out + QStringLiteral("/a.pdf")}, "render needs an input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const VerbRun r = runVerb(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_EQ(allFiles(out), QStringList());
    }

    // And the good one alone is written.
    const VerbRun ok = runVerb({path(QStringLiteral("good.fp3")), QStringLiteral("-o"), out + QStringLiteral("/a.svg")});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_EQ(allFiles(out), QStringList{QStringLiteral("a-1.svg")});
}

// A long report is read a chunk of pages at a time: every page is drawn, in order, with its
// own text, whichever chunk it falls in.
TEST_F(Render, LongReportsAreDrawnChunkByChunk)
{
    const int pages = 450; // more than two chunks
    EngineHost host;
    QList<RowTable::Row> rows;
    for (int i = 1; i <= pages; ++i)
        rows << RowTable::Row{Variant(i)};
    host.table(QStringLiteral("T"), {QStringLiteral("n")}, rows);
    const QString data = QStringLiteral(
        "<TfrxMasterData Name=\"Rows\" Left=\"0\" Top=\"0\" Width=\"718\" Height=\"20\" DataSet=\"T\" StartNewPage=\"True\">"
        "<TfrxMemoView Name=\"N\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\" Text=\"Row [T.&#34;n&#34;]\"/></TfrxMasterData>");
    host.load(QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\"><Datasets><item DataSet=\"T\" "
                             "DataSetName=\"T\"/></Datasets><TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>%1</TfrxReport>")
                  .arg(renderPage(QStringLiteral("Page1"), data)));
    ASSERT_EQ(host.prepare(), QString());
    ASSERT_EQ(host.report->PreviewPages()->Count(), pages);
    writeBytes(path(QStringLiteral("long.fp3")), host.prepared());

    const VerbRun r = runVerb({path(QStringLiteral("long.fp3")), QStringLiteral("-o"), path(QStringLiteral("long.pdf"))});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    QString error;
    const QList<PdfWord> words = pdfWords(path(QStringLiteral("long.pdf")), &error);
    ASSERT_EQ(error, QString());
    QMap<int, QString> numbers;
    for (const PdfWord &w : words)
        if (w.text != QLatin1String("Row"))
            numbers[w.page] += w.text;
    ASSERT_EQ(numbers.size(), pages);
    for (int page : {1, 200, 201, 399, 400, 401, 450})
        EXPECT_EQ(numbers.value(page), QString::number(page)) << page;

    // One page from the middle of a later chunk.
    const VerbRun one = runVerb({path(QStringLiteral("long.fp3")), QStringLiteral("--pages"), QStringLiteral("333"),
                                 QStringLiteral("-o"), path(QStringLiteral("one.pdf"))});
    ASSERT_EQ(one.rc, 0) << one.err.toStdString();
    const QList<PdfWord> oneWords = pdfWords(path(QStringLiteral("one.pdf")), &error);
    ASSERT_EQ(oneWords.size(), 2);
    EXPECT_EQ(oneWords[1].text, QStringLiteral("333"));
}
