// The viewer window: what it lists for each kind of path, the filter, a broken package among
// good ones, pages, zoom, search, saving as PDF, the main window's F3, and the drawn page
// against the render verb's PNG at the same resolution.
#include "render/rendertestutil.h"

#include "app/gui/mainform.h"
#include "app/gui/viewerwindow.h"
#include "app/renderverb.h"
#include "app/viewverb.h"
#include "base/inifile.h"
#include "guitestutil.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;
using namespace tw::test;
using tw::app::gui::TForm1;
using tw::app::gui::ViewerWindow;

namespace {

// Three pages: "alpha" on the first and second, a bill number on the first.
QString threePageTemplate()
{
    auto memo = [](const char *name, double top, const QString &text) {
        return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"0\" Top=\"%2\" Width=\"400\" Height=\"24\" "
                              "Font.Height=\"-16\" Text=\"%3\"/>")
            .arg(QLatin1String(name))
            .arg(top)
            .arg(attr(text));
    };
    return renderReport(
        renderPage(QStringLiteral("Page1"), title(memo("A1", 0, QStringLiteral("Счет на оплату alpha"))
                                                  + memo("A2", 100, QStringLiteral("Поставщик: ООО Тест")))) +
        renderPage(QStringLiteral("Page2"), title(memo("B1", 0, QStringLiteral("second page"))
                                                  + memo("B2", 300, QStringLiteral("ALPHA again")))) +
        renderPage(QStringLiteral("Page3"), title(memo("C1", 0, QStringLiteral("third page gamma")))));
}

// One page with a word of its own, to tell documents apart in a PDF.
QString onePageTemplate(const QString &word)
{
    return renderReport(renderPage(
        QStringLiteral("Page1"),
        title(QStringLiteral("<TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"400\" Height=\"24\" Text=\"%1\"/>")
                  .arg(attr(word)))));
}

QByteArray withoutDeclaration(QByteArray xml)
{
    if (xml.startsWith("<?xml"))
        xml = xml.mid(xml.indexOf("?>") + 2);
    return xml.trimmed();
}

struct Doc {
    QString attributes; // of the document element
    QByteArray prepared;
};

QByteArray package(const QList<Doc> &docs)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<xml Type=\"sqlite\">\n";
    for (const Doc &d : docs)
        out += "<document " + d.attributes.toUtf8() + " >\n" + withoutDeclaration(d.prepared) + "\n</document>\n";
    return out + "</xml>\n";
}

bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void setModified(const QString &file, const QDateTime &when)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

class Viewer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString three = s_dir->filePath(QStringLiteral("three.fp3"));
        ASSERT_EQ(prepareTo(three, threePageTemplate()), QString());
        s_three = readBytes(three);
        for (const char *w : {"Firstword", "Secondword"}) {
            const QString f = s_dir->filePath(QLatin1String(w) + QStringLiteral(".fp3"));
            ASSERT_EQ(prepareTo(f, onePageTemplate(QLatin1String(w))), QString());
            s_one.append(readBytes(f));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        viewer = std::make_unique<ViewerWindow>();
        viewer->resize(1100, 800);
        viewer->setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override { viewer.reset(); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // A directory of three good packages (oldest to newest: bill 1 with an act, bill 2,
    // bill 3) and, when asked, two broken files.
    QString packageDir(bool withBroken)
    {
        const QString d = path(QStringLiteral("out"));
        QDir().mkpath(d);
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QList<QPair<QString, QByteArray>> files = {
            {QStringLiteral("AAA.xml"), package({{QStringLiteral("type=\"bill\" number=\"С-2014/001\""), s_three},
                                                 {QStringLiteral("type=\"act\" number=\"А-2014/001\""), s_one[1]}})},
            {QStringLiteral("BBB.xml"), package({{QStringLiteral("type=\"bill\" number=\"С-2014/002\""), s_one[0]}})},
            {QStringLiteral("CCC.xml"), package({{QStringLiteral("type=\"bill\" number=\"С-2014/003\""), s_three}})},
        };
        for (int i = 0; i < files.size(); ++i) {
            writeBytes(QDir(d).filePath(files[i].first), files[i].second);
            setModified(QDir(d).filePath(files[i].first), base.addSecs(60 * i));
        }
        if (withBroken) {
            QByteArray cut = package({{QStringLiteral("type=\"bill\" number=\"С-2014/009\""), s_three}});
            cut.chop(40); // no </document>
            writeBytes(QDir(d).filePath(QStringLiteral("BROKEN.xml")), cut);
            setModified(QDir(d).filePath(QStringLiteral("BROKEN.xml")), base.addSecs(30));
            writeBytes(QDir(d).filePath(QStringLiteral("NOTXML.xml")), "plain text, not a package");
            setModified(QDir(d).filePath(QStringLiteral("NOTXML.xml")), base.addSecs(150));
        }
        return d;
    }

    // A package of the three-page bill alone, shown.
    void showThreePages()
    {
        const QString f = path(QStringLiteral("bill.xml"));
        writeBytes(f, package({{QStringLiteral("type=\"bill\" number=\"С-1\""), s_three}}));
        ASSERT_TRUE(showActive(viewer.get()));
        ASSERT_TRUE(viewer->open(f)) << viewer->statusText().toStdString();
        ASSERT_EQ(viewer->documentFile(), f);
        ASSERT_EQ(viewer->pageCount(), 3);
    }

    static QTemporaryDir *s_dir;
    static QByteArray s_three;
    static QList<QByteArray> s_one;
    QTemporaryDir dir;
    std::unique_ptr<ViewerWindow> viewer;
    QList<QUrl> opened;
};

QTemporaryDir *Viewer::s_dir = nullptr;
QByteArray Viewer::s_three;
QList<QByteArray> Viewer::s_one;

QStringList baseNames(const QStringList &files)
{
    QStringList names;
    for (const QString &f : files)
        names.append(QFileInfo(f).fileName());
    return names;
}

// ---- opening ---------------------------------------------------------------------------

TEST_F(Viewer, OpensADirectoryAPackageAndAPreparedReport)
{
    const QString d = packageDir(false);
    writeBytes(path(QStringLiteral("report.fp3")), s_three);
    struct Case {
        QString path;
        QStringList files;   // listed, in order
        int documents;       // of the first
        int pages;           // of its first document, shown at once
        QString parameters;  // in the list's text of the first
    };
    const Case cases[] = {
        {d, {QStringLiteral("CCC.xml"), QStringLiteral("BBB.xml"), QStringLiteral("AAA.xml")}, 1, 3,
         QStringLiteral("number=С-2014/003")},
        {QDir(d).filePath(QStringLiteral("AAA.xml")), {QStringLiteral("AAA.xml")}, 2, 3, QStringLiteral("number=А-2014/001")},
        {path(QStringLiteral("report.fp3")), {QStringLiteral("report.fp3")}, 1, 3, QStringLiteral("Документов: 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(viewer->open(c.path)) << viewer->statusText().toStdString();
        EXPECT_EQ(baseNames(viewer->packageFiles()), c.files);
        ASSERT_TRUE(waitFor([&] { return viewer->listComplete(); }));
        const QString text = viewer->packageText(viewer->packageFiles().first());
        EXPECT_TRUE(text.contains(c.parameters)) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Документ ")), c.documents) << text.toStdString();
        // The newest package's first document is shown.
        EXPECT_EQ(viewer->documentFile(), viewer->packageFiles().first());
        EXPECT_EQ(viewer->documentNumber(), 1);
        EXPECT_EQ(viewer->pageCount(), c.pages);
        EXPECT_FALSE(viewer->pageView->image().isNull());
        EXPECT_EQ(viewer->pageLabel->text(), QStringLiteral("Страница 1 из %1").arg(c.pages));
    }
    EXPECT_FALSE(viewer->open(path(QStringLiteral("missing"))));
    EXPECT_TRUE(viewer->statusText().contains(QStringLiteral("missing"))) << viewer->statusText().toStdString();
    EXPECT_EQ(viewer->packageCount(), 0);
    EXPECT_TRUE(viewer->pageView->image().isNull());
}

TEST_F(Viewer, FilterKeepsTheMatchingPackagesAndBrokenFilesDoNotStopTheOthers)
{
    const QString d = packageDir(true);
    ASSERT_TRUE(showActive(viewer.get()));
    ASSERT_TRUE(viewer->open(d));
    ASSERT_EQ(baseNames(viewer->packageFiles()),
              (QStringList{QStringLiteral("NOTXML.xml"), QStringLiteral("CCC.xml"), QStringLiteral("BBB.xml"),
                           QStringLiteral("BROKEN.xml"), QStringLiteral("AAA.xml")}));
    ASSERT_TRUE(waitFor([&] { return viewer->listComplete(); }));
    // Each broken file says why in the list; the good ones list their documents.
    const QString cut = viewer->packageText(QDir(d).filePath(QStringLiteral("BROKEN.xml")));
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Ошибка: ")) && cut.contains(QStringLiteral("cut short"))) << cut.toStdString();
    const QString notXml = viewer->packageText(QDir(d).filePath(QStringLiteral("NOTXML.xml")));
    EXPECT_TRUE(notXml.startsWith(QStringLiteral("Ошибка: "))) << notXml.toStdString();
    EXPECT_TRUE(viewer->packageText(QDir(d).filePath(QStringLiteral("BBB.xml"))).contains(QStringLiteral("С-2014/002")));
    EXPECT_EQ(viewer->countLabel->text(), QStringLiteral("Пакетов: 5, с ошибками: 2"));

    // The newest file is the broken one: its error is shown, and a good one opens after it.
    EXPECT_TRUE(viewer->pageView->image().isNull());
    EXPECT_TRUE(viewer->statusText().contains(QStringLiteral("NOTXML.xml"))) << viewer->statusText().toStdString();
    ASSERT_TRUE(viewer->showDocument(QDir(d).filePath(QStringLiteral("AAA.xml")), 2));
    EXPECT_EQ(viewer->pageCount(), 1);
    EXPECT_FALSE(viewer->pageView->image().isNull());

    struct Case {
        QString typed;
        QStringList visible;
    };
    const Case cases[] = {
        {QStringLiteral("С-2014/002"), {QStringLiteral("BBB.xml")}},
        {QStringLiteral("а-2014/001"), {QStringLiteral("AAA.xml")}},   // a document's parameter, any case
        {QStringLiteral("type=bill"), {QStringLiteral("CCC.xml"), QStringLiteral("BBB.xml"), QStringLiteral("AAA.xml")}},
        {QStringLiteral("ccc"), {QStringLiteral("CCC.xml")}},          // the file's name
        {QStringLiteral("cut short"), {QStringLiteral("BROKEN.xml")}}, // an error
        {QStringLiteral("С-2099"), {}},
        {QString(), {QStringLiteral("NOTXML.xml"), QStringLiteral("CCC.xml"), QStringLiteral("BBB.xml"),
                     QStringLiteral("BROKEN.xml"), QStringLiteral("AAA.xml")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        viewer->filterEdit->setFocus();
        viewer->filterEdit->selectAll();
        if (c.typed.isEmpty())
            typeKey(viewer->filterEdit, Qt::Key_Backspace);
        else
            for (QChar ch : c.typed) // one key at a time, as typed
                typeKey(viewer->filterEdit, Qt::Key_unknown, QString(ch));
        EXPECT_EQ(baseNames(viewer->visiblePackageFiles()), c.visible);
    }

    // Choosing a document in the list shows it.
    viewer->filterEdit->setText(QStringLiteral("С-2014/002"));
    const QModelIndex bbb = viewer->list->model()->index(0, 0);
    viewer->list->setCurrentIndex(viewer->list->model()->index(0, 0, bbb));
    EXPECT_EQ(QFileInfo(viewer->documentFile()).fileName(), QStringLiteral("BBB.xml"));
    EXPECT_EQ(viewer->documentNumber(), 1);
}

TEST_F(Viewer, TenThousandPackagesAreListedBeforeTheyAreRead)
{
    const QString d = path(QStringLiteral("many"));
    QDir().mkpath(d);
    const int count = 10000;
    for (int i = 0; i < count; ++i) {
        const QByteArray body = package({{QStringLiteral("type=\"bill\" number=\"N-%1\"").arg(i, 5, 10, QLatin1Char('0')),
                                          "<preparedreport><previewpages/></preparedreport>"}});
        writeBytes(QDir(d).filePath(QStringLiteral("%1.xml").arg(i, 5, 10, QLatin1Char('0'))), body);
    }
    ASSERT_TRUE(viewer->open(d));
    // Every name is in the list when open returns; the documents come from the worker.
    EXPECT_EQ(viewer->packageCount(), count);
    EXPECT_EQ(viewer->visiblePackageFiles().size(), count);
    ASSERT_TRUE(waitFor([&] { return viewer->listComplete(); }, 180000));
    viewer->filterEdit->setText(QStringLiteral("N-04711"));
    EXPECT_EQ(baseNames(viewer->visiblePackageFiles()), QStringList{QStringLiteral("04711.xml")});
    // A new path while the worker reads: the old list's results never land in the new one.
    viewer->filterEdit->clear();
    ASSERT_TRUE(viewer->open(d));
    ASSERT_TRUE(viewer->open(packageDir(false)));
    ASSERT_TRUE(waitFor([&] { return viewer->listComplete(); }));
    EXPECT_EQ(viewer->packageCount(), 3);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(viewer->packageText(viewer->packageFiles().first()).contains(QStringLiteral("С-2014/003")));
}

// ---- pages, zoom, search ------------------------------------------------------------------

TEST_F(Viewer, PagesMoveByKeysButtonsAndTheWheel)
{
    showThreePages();
    QWidget *area = viewer->pageArea;
    struct Step {
        std::function<void()> act;
        int page; // from 1 after the step
    };
    auto key = [area](int k) { return [area, k] { typeKey(area, k); }; };
    const Step steps[] = {
        {key(Qt::Key_PageDown), 2}, {key(Qt::Key_PageDown), 3}, {key(Qt::Key_PageDown), 3},
        {key(Qt::Key_PageUp), 2},   {key(Qt::Key_Home), 1},     {key(Qt::Key_End), 3},
        {[this] { viewer->previousPageButton->click(); }, 2},
        {[this] { viewer->nextPageButton->click(); }, 3},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(viewer->currentPage() + 1, s.page);
        EXPECT_EQ(viewer->pageLabel->text(), QStringLiteral("Страница %1 из 3").arg(s.page));
    }
    EXPECT_FALSE(viewer->nextPageButton->isEnabled());

    // The wheel scrolls the page; past its end it goes on to the next page, and back.
    viewer->setZoomPercent(200);
    typeKey(area, Qt::Key_Home);
    QScrollBar *bar = viewer->pageArea->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [this](int dy) {
        QWidget *port = viewer->pageArea->viewport();
        const QPointF at(20, 20);
        QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(port, &e);
    };
    wheel(-120);
    EXPECT_EQ(viewer->currentPage(), 0);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(bar->maximum());
    wheel(-120);
    EXPECT_EQ(viewer->currentPage(), 1);
    EXPECT_EQ(bar->value(), 0);
    wheel(120);
    EXPECT_EQ(viewer->currentPage(), 0);
}

TEST_F(Viewer, ZoomDrawsThePageAtItsSize)
{
    showThreePages();
    const double paperW = 210 * tw::fr01cm, paperH = 297 * tw::fr01cm;
    for (int percent : {50, 100, 200, 400}) {
        SCOPED_TRACE(percent);
        viewer->setZoomPercent(percent);
        const double k = percent / 100.0;
        EXPECT_DOUBLE_EQ(viewer->zoom(), k);
        EXPECT_EQ(viewer->pageView->image().size(), QSize(int(std::ceil(paperW * k)), int(std::ceil(paperH * k))));
        EXPECT_EQ(viewer->zoomBox->currentText(), QStringLiteral("%1%").arg(percent));
    }
    // Chosen in the box like an operator does.
    viewer->zoomBox->setCurrentIndex(viewer->zoomBox->findText(QStringLiteral("75%")));
    Q_EMIT viewer->zoomBox->activated(viewer->zoomBox->currentIndex());
    EXPECT_DOUBLE_EQ(viewer->zoom(), 0.75);

    QWidget *port = viewer->pageArea->viewport();
    viewer->setZoomMode(ViewerWindow::ZoomMode::FitWidth);
    EXPECT_LE(viewer->pageView->width(), port->width());
    EXPECT_GT(viewer->pageView->width(), port->width() - 60);
    viewer->setZoomMode(ViewerWindow::ZoomMode::FitPage);
    EXPECT_LE(viewer->pageView->height(), port->height());
    EXPECT_GT(viewer->pageView->height(), port->height() - 60);
    EXPECT_EQ(viewer->pageArea->verticalScrollBar()->maximum(), 0);
    // Fit follows the window.
    const int before = viewer->pageView->height();
    viewer->resize(viewer->width(), viewer->height() - 200);
    processEvents();
    EXPECT_LT(viewer->pageView->height(), before);
}

TEST_F(Viewer, SearchHighlightsMatchesAndMovesToTheirPages)
{
    showThreePages();
    viewer->setZoomPercent(100);
    typeKey(viewer->pageArea, Qt::Key_End);
    viewer->searchEdit->setText(QStringLiteral("alpha"));
    // From the last page the next hit wraps to the first.
    ASSERT_TRUE(viewer->findNext());
    EXPECT_EQ(viewer->hitCount(), 2);
    EXPECT_EQ(viewer->currentPage(), 0);
    EXPECT_EQ(viewer->hitLabel->text(), QStringLiteral("Совпадение 1 из 2"));
    // The highlight is the memo's box: margin 10 mm, the memo at the top of the title.
    ASSERT_EQ(viewer->pageView->hits().size(), 1);
    const QRectF box = viewer->pageView->hits().first();
    EXPECT_NEAR(box.x(), 37.8, 0.5);
    EXPECT_NEAR(box.y(), 37.8, 0.5);
    EXPECT_NEAR(box.width(), 400, 0.5);
    // Drawn on the page: the highlight's yellow inside the box.
    const QImage shot = viewer->pageView->grab().toImage();
    const QColor inside = shot.pixelColor(int(box.right()) - 3, int(box.bottom()) - 3);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.blue(), 200);

    ASSERT_TRUE(viewer->findNext()); // "ALPHA again": any letter case, on page 2
    EXPECT_EQ(viewer->currentPage(), 1);
    EXPECT_EQ(viewer->currentHitPage(), 1);
    EXPECT_NEAR(viewer->pageView->hits().first().y(), 37.8 + 300, 0.5);
    ASSERT_TRUE(viewer->findPrevious());
    EXPECT_EQ(viewer->currentPage(), 0);
    ASSERT_TRUE(viewer->findPrevious());
    EXPECT_EQ(viewer->currentPage(), 1);

    // Enter in the box searches too; nothing found says so and draws no highlight.
    viewer->searchEdit->setText(QStringLiteral("no such words"));
    typeKey(viewer->searchEdit, Qt::Key_Return);
    EXPECT_EQ(viewer->hitCount(), 0);
    EXPECT_EQ(viewer->hitLabel->text(), QStringLiteral("Не найдено"));
    EXPECT_TRUE(viewer->pageView->hits().isEmpty());
    viewer->searchEdit->setText(QStringLiteral("gamma"));
    viewer->findNextButton->click();
    EXPECT_EQ(viewer->currentPage(), 2);
    EXPECT_EQ(viewer->hitCount(), 1);
}

// ---- saving and the folder -------------------------------------------------------------------

TEST_F(Viewer, SavesTheDocumentOrTheWholePackageAsPdf)
{
    const QString d = packageDir(false);
    ASSERT_TRUE(viewer->open(d));
    ASSERT_TRUE(viewer->showDocument(QDir(d).filePath(QStringLiteral("AAA.xml")), 2));
    QStringList asked;
    QString answer = path(QStringLiteral("act"));
    viewer->setSavePathAsker([&](const QString &suggested) {
        asked.append(suggested);
        return answer;
    });
    viewer->saveDocumentButton->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("AAA-2.pdf"))) << asked[0].toStdString();
    EXPECT_TRUE(viewer->statusText().contains(QStringLiteral("страниц: 1"))) << viewer->statusText().toStdString();
    QString error;
    QStringList words;
    for (const PdfWord &w : pdfWords(path(QStringLiteral("act.pdf")), &error))
        words.append(w.text);
    ASSERT_EQ(error, QString());
    EXPECT_EQ(words, QStringList{QStringLiteral("Secondword")});

    ASSERT_TRUE(viewer->savePackagePdf(path(QStringLiteral("package.pdf"))));
    words.clear();
    for (const PdfWord &w : pdfWords(path(QStringLiteral("package.pdf")), &error))
        words.append(w.text);
    EXPECT_TRUE(words.contains(QStringLiteral("alpha")) && words.contains(QStringLiteral("Secondword")))
        << words.join(QLatin1Char(' ')).toStdString();
    // A cancelled dialog writes nothing; a place that cannot be written says why.
    answer.clear();
    viewer->savePackageButton->click();
    EXPECT_FALSE(viewer->saveDocumentPdf(path(QStringLiteral("no/such/dir/x.pdf"))));
    EXPECT_TRUE(viewer->statusText().startsWith(QStringLiteral("Не удалось сохранить: "))) << viewer->statusText().toStdString();

    viewer->openFolderButton->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QFileInfo(d).absoluteFilePath()));
}

// ---- the page drawn is the render verb's page --------------------------------------------------

// Pixels of the page widget against the PNG `tarnwell render` writes at 96 x zoom dpi.
void expectSamePixels(ViewerWindow &viewer, const QString &file, int document, int page, int percent,
                      const QString &png)
{
    ASSERT_TRUE(viewer.showDocument(file, document)) << viewer.statusText().toStdString();
    viewer.setZoomPercent(percent);
    viewer.setPage(page - 1);
    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = app::runRenderVerb({file, QStringLiteral("-o"), png, QStringLiteral("--document"), QString::number(document),
                                       QStringLiteral("--pages"), QString::number(page), QStringLiteral("--dpi"),
                                       QString::number(0.96 * percent)},
                                      o, e);
    e.flush();
    ASSERT_EQ(rc, 0) << err.toStdString();
    const QImage rendered = QImage(tw::render::pageFileName(png, 1)).convertToFormat(QImage::Format_RGB32);
    const QImage shown = viewer.pageView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), rendered.size());
    qsizetype differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != rendered.pixel(x, y);
    EXPECT_EQ(differing, 0) << "of " << shown.width() * shown.height();
    // And it is a drawn page, not an empty one.
    qsizetype dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
}

TEST_F(Viewer, DrawnPageIsTheRenderedPageAtThatZoom)
{
    const QString f = path(QStringLiteral("bill.xml"));
    writeBytes(f, package({{QStringLiteral("type=\"bill\" number=\"С-1\""), s_three}}));
    ASSERT_TRUE(showActive(viewer.get()));
    ASSERT_TRUE(viewer->open(f));
    for (int percent : {50, 150, 400}) {
        SCOPED_TRACE(percent);
        expectSamePixels(*viewer, f, 1, 1, percent, path(QStringLiteral("p%1.png").arg(percent)));
    }
    // The demo's output when it has been made (make demo): its first package, as exported.
    const QString demo = sourceDir() + QStringLiteral("/build/demo-run/output");
    if (QFileInfo(demo).isDir()) {
        ASSERT_TRUE(viewer->open(demo));
        ASSERT_FALSE(viewer->documentFile().isEmpty()) << viewer->statusText().toStdString();
        expectSamePixels(*viewer, viewer->documentFile(), 1, 1, 125, path(QStringLiteral("demo.png")));
        // The window as the documentation shows it.
        const QString shot = qEnvironmentVariable("TARNWELL_VIEWER_SCREENSHOT");
        if (!shot.isEmpty()) {
            viewer->resize(1280, 800);
            viewer->setZoomMode(ViewerWindow::ZoomMode::FitWidth);
            viewer->list->expandAll();
            processEvents();
            EXPECT_TRUE(viewer->grab().save(shot));
        }
    }
}

// ---- reaching it: F3 in the main window, the settings' directory ------------------------------

TEST(ViewerStart, MainWindowF3OpensTheViewerOnTheOutputDirectory)
{
    QTemporaryDir dir;
    writeBytes(QDir(dir.path()).filePath(QStringLiteral("A.xml")),
               package({{QStringLiteral("type=\"bill\" number=\"С-7\""), "<preparedreport><previewpages/></preparedreport>"}}));
    TForm1 form;
    form.setTodayProvider([] { return QDate(2026, 3, 15); });
    form.setOutputDir(dir.path());
    ASSERT_TRUE(showActive(&form));
    QList<QRect> before;
    for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        before.append(w->isVisible() ? w->geometry() : QRect());
    const QSize size = form.size();

    form.Button2->setFocus();
    QTest::keyClick(form.Button2, Qt::Key_F3);
    ASSERT_NE(form.viewer(), nullptr);
    EXPECT_TRUE(form.viewer()->isVisible());
    EXPECT_TRUE(form.viewer()->isWindow());
    EXPECT_EQ(form.viewer()->openedPath(), dir.path());
    EXPECT_EQ(form.viewer()->packageCount(), 1);
    // Pressed again: the same window, not a second one.
    ViewerWindow *first = form.viewer();
    ASSERT_TRUE(showActive(&form));
    QTest::keyClick(form.Button2, Qt::Key_F3);
    EXPECT_EQ(form.viewer(), first);
    // The main window is as it was: no new control, none moved, its size kept; the
    // export did not run.
    QList<QRect> after;
    for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != first)
            after.append(w->isVisible() ? w->geometry() : QRect());
    EXPECT_EQ(after, before);
    EXPECT_EQ(form.size(), size);
    EXPECT_EQ(form.buttonCaption(), QStringLiteral("Выгрузить"));
    first->close();
    processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.viewer(), nullptr);
}

TEST(ViewerStart, OutputDirectoryIsReadFromTheSettingsFileAlone)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_EQ(app::outputDirFromSettings(dir.path(), &why), QString());
    EXPECT_TRUE(why.contains(QStringLiteral("Tarnwell.ini"))) << why.toStdString();
    IniFile ini(QDir(dir.path()).filePath(QStringLiteral("Tarnwell.ini")));
    ini.writeString(QStringLiteral("Настройки"), QStringLiteral("Тип"), QStringLiteral("sqlite"));
    EXPECT_EQ(app::outputDirFromSettings(dir.path(), &why), QString());
    EXPECT_EQ(why, QStringLiteral("Не определен параметр 'КаталогОтчетов'"));
    // No database is named or reached: the value alone is enough.
    ini.writeString(QStringLiteral("Настройки"), QStringLiteral("КаталогОтчетов"), QStringLiteral("/srv/out/"));
    EXPECT_EQ(app::outputDirFromSettings(dir.path(), &why), QStringLiteral("/srv/out/"));

    struct Case {
        QStringList args;
        bool ok;
        QString path;
    };
    const Case cases[] = {
        {{}, true, QString()},
        {{QStringLiteral("out")}, true, QStringLiteral("out")},
        {{QStringLiteral("a"), QStringLiteral("b")}, false, QString()},
        {{QStringLiteral("--zoom")}, false, QString()},
    };
    for (const Case &c : cases) {
        const auto parsed = app::parseViewArgs(c.args);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.args.join(QLatin1Char(' ')).toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->path, c.path);
        }
    }
}

} // namespace
