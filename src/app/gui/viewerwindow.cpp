/*
 * Shows exported package files page by page. open lists the *.xml files of a directory, or a
 * single file, as rows of a tree model; a background thread reads each file's documents and posts
 * their attributes back in batches. Those batches fill each row's parameter column and add one
 * child row per document. Selecting a row prepares that document with the renderer, and drawPage
 * draws the current page at the chosen zoom into PageView, with boxes over search hits collected
 * from the page texts. A generation counter, bumped by stopScan, makes the window ignore batches
 * of a scan that was stopped or replaced. The current document or the whole package can be saved
 * to PDF, and the containing folder opened through a replaceable opener.
 */
#include "app/gui/viewerwindow.h"

#include "app/errorlog.h"
#include "base/error.h"
#include "render/pageimage.h"
#include "render/renderer.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tw::app::gui {

namespace {

// Ascending steps, which stepZoom and the clamp in setZoomPercent rely on; the zoom box lists them
// after the two fit items, so a box index is kFixedZoomItems plus the position here.
const int kZoomPercents[] = {50, 75, 100, 125, 150, 200, 300, 400};
const int kFixedZoomItems = 2; // fit width, fit page
const int kPageMargin = 8;     // grey around the paper in the page area

// Item data keys: FileRole holds the package path on package and document rows alike, DocumentRole
// the 1-based document number, or 0 on a package row.
enum Roles { FileRole = Qt::UserRole + 1, DocumentRole };

// The renderer's RGB24 image as a picture for the screen; the unused top byte is made opaque.
QImage toImage(cairo_surface_t *surface)
{
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Each row starts at the surface's stride, which may exceed four bytes times the width; a
        // pixel is one native 32-bit word laid out like Format_RGB32, so only the top byte has to
        // be set.
        const auto *src = reinterpret_cast<const quint32 *>(data + qsizetype(y) * stride);
        auto *dst = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    return image;
}

// Example: the pairs (a, 1) and (b, 2) give "a=1  b=2", the pairs separated by two blanks.
QString attributesText(const QVector<QPair<QString, QString>> &attributes)
{
    QStringList parts;
    for (const auto &a : attributes)
        parts.append(a.first + QLatin1Char('=') + a.second);
    return parts.join(QStringLiteral("  "));
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    // Tab focus only, so clicking a button leaves the focus where it was, for example in the page
    // area where the page keys work.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// ---- the page --------------------------------------------------------------------------

PageView::PageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageView"));
    // The widget is fixed to the image's size and paintEvent draws the image over all of it, so no
    // background needs clearing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The widget takes the image size in device-independent pixels: a 1000 x 1400 image with ratio 2
// makes a 500 x 700 widget, which sets the scroll area's range. currentHit indexes hits, or is -1
// for none.
void PageView::setPage(const QImage &image, const QVector<QRectF> &hits, int currentHit)
{
    m_image = image;
    m_hits = hits;
    m_current = currentHit;
    setFixedSize((QSizeF(image.size()) / image.devicePixelRatio()).toSize());
    update();
}

void PageView::clear()
{
    m_image = QImage();
    m_hits.clear();
    m_current = -1;
    setFixedSize(0, 0);
    update();
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_image);
    // Boxes arrive already scaled to widget coordinates; all are filled translucently, the current
    // one in a stronger orange with a 2-pixel border.
    for (int i = 0; i < m_hits.size(); ++i) {
        const bool current = i == m_current;
        p.fillRect(m_hits[i], current ? QColor(255, 140, 0, 90) : QColor(255, 230, 0, 90));
        p.setPen(QPen(current ? QColor(230, 100, 0) : QColor(200, 170, 0), current ? 2 : 1));
        p.drawRect(m_hits[i]);
    }
}

// ---- the window ------------------------------------------------------------------------

ViewerWindow::ViewerWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_fonts(std::make_unique<render::FontFaces>())
    , m_askSavePath([this](const QString &suggested) {
        // An empty answer, as from cancelling the dialog, makes askAndSave do nothing.
        return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), suggested,
                                            QStringLiteral("Документ PDF (*.pdf)"));
    })
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("Viewer"));
    setWindowTitle(QStringLiteral("Tarnwell - просмотр"));
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPixelSize(12);
    setFont(formFont);

    // The list of packages and their documents.
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    filterEdit = new QLineEdit(left);
    filterEdit->setObjectName(QStringLiteral("filterEdit"));
    filterEdit->setPlaceholderText(QStringLiteral("Отбор: номер счета, параметр или имя файла"));
    filterEdit->setClearButtonEnabled(true);
    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Пакет"), QStringLiteral("Изменен"), QStringLiteral("Параметры")});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Any column matches, without regard to case; recursive filtering keeps a package row when one
    // of its document rows matches, and auto-accepted children keep every document of a matching
    // package visible.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setRecursiveFilteringEnabled(true);
    m_proxy->setAutoAcceptChildRows(true);
    list = new QTreeView(left);
    list->setObjectName(QStringLiteral("list"));
    list->setModel(m_proxy);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->resizeSection(0, 250);
    list->header()->resizeSection(1, 120);
    leftLayout->addWidget(filterEdit);
    leftLayout->addWidget(list);
    countLabel = new QLabel(left);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    leftLayout->addWidget(countLabel);

    // The page and what moves it.
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *row1 = new QHBoxLayout;
    previousPageButton = makeButton(right, "previousPageButton", QStringLiteral("<"));
    previousPageButton->setToolTip(QStringLiteral("Предыдущая страница (PgUp)"));
    nextPageButton = makeButton(right, "nextPageButton", QStringLiteral(">"));
    nextPageButton->setToolTip(QStringLiteral("Следующая страница (PgDn)"));
    previousPageButton->setFixedWidth(28);
    nextPageButton->setFixedWidth(28);
    pageLabel = new QLabel(right);
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    pageLabel->setMinimumWidth(120);
    zoomBox = new QComboBox(right);
    zoomBox->setObjectName(QStringLiteral("zoomBox"));
    zoomBox->addItem(QStringLiteral("По ширине"));
    zoomBox->addItem(QStringLiteral("Страница целиком"));
    for (int p : kZoomPercents)
        zoomBox->addItem(QStringLiteral("%1%").arg(p));
    searchEdit = new QLineEdit(right);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("Найти в документе"));
    searchEdit->setClearButtonEnabled(true);
    findNextButton = makeButton(right, "findNextButton", QStringLiteral("Найти"));
    findNextButton->setToolTip(QStringLiteral("Следующее совпадение (F3)"));
    findPreviousButton = makeButton(right, "findPreviousButton", QStringLiteral("Назад"));
    findPreviousButton->setToolTip(QStringLiteral("Предыдущее совпадение (Shift+F3)"));
    hitLabel = new QLabel(right);
    hitLabel->setObjectName(QStringLiteral("hitLabel"));
    saveDocumentButton = makeButton(right, "saveDocumentButton", QStringLiteral("Сохранить документ в PDF..."));
    savePackageButton = makeButton(right, "savePackageButton", QStringLiteral("Сохранить пакет в PDF..."));
    openFolderButton = makeButton(right, "openFolderButton", QStringLiteral("Открыть папку"));
    row1->addWidget(previousPageButton);
    row1->addWidget(nextPageButton);
    row1->addWidget(pageLabel);
    row1->addWidget(new QLabel(QStringLiteral("Масштаб:"), right));
    row1->addWidget(zoomBox);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("Поиск:"), right));
    row2->addWidget(searchEdit, 1);
    row2->addWidget(findNextButton);
    row2->addWidget(findPreviousButton);
    row2->addWidget(hitLabel);
    hitLabel->setMinimumWidth(130);
    pageArea = new QScrollArea(right);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    pageArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pageArea->setBackgroundRole(QPalette::Dark);
    pageArea->setFocusPolicy(Qt::StrongFocus);
    // The page keeps click focus but hands it to the scroll area through its focus proxy, so page
    // keys arrive at the area whichever of the two is clicked; eventFilter watches both for keys.
    pageView = new PageView;
    pageView->setFocusPolicy(Qt::ClickFocus);
    pageView->setFocusProxy(pageArea);
    pageArea->setWidget(pageView);
    pageArea->setWidgetResizable(false);
    pageArea->setContentsMargins(0, 0, 0, 0);
    pageArea->viewport()->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(row1);
    rightLayout->addLayout(row2);
    auto *row3 = new QHBoxLayout;
    row3->addWidget(saveDocumentButton);
    row3->addWidget(savePackageButton);
    row3->addWidget(openFolderButton);
    row3->addStretch(1);
    rightLayout->addLayout(row3);
    rightLayout->addWidget(pageArea, 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({600, 600});
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusLabel);

    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterFixedString(text.trimmed());
        // Expanding is limited to 200 visible packages, so a broad filter over a large directory
        // does not expand thousands of rows.
        if (!text.trimmed().isEmpty() && m_proxy->rowCount() <= 200)
            list->expandAll();
    });
    // Any change of the current row, by mouse or keys, loads the chosen document; activation only
    // moves the focus to the page.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    connect(list, &QTreeView::activated, this, [this] { pageArea->setFocus(); });
    connect(previousPageButton, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(nextPageButton, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(zoomBox, &QComboBox::activated, this, [this](int index) { zoomBoxChanged(index); });
    connect(searchEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(searchEdit, &QLineEdit::textChanged, this, [this] {
        // The old hits stay drawn until the next search is run.
        hitLabel->clear();
    });
    connect(findNextButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(findPreviousButton, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(saveDocumentButton, &QPushButton::clicked, this, [this] { askAndSave(false); });
    connect(savePackageButton, &QPushButton::clicked, this, [this] { askAndSave(true); });
    connect(openFolderButton, &QPushButton::clicked, this, [this] { openContainingFolder(); });

    // Shortcuts of this window only: F3 here steps through search hits and does not reach the main
    // window's F3. Ctrl+= does the same as Ctrl++, for keyboards where plus shares the equals key.
    auto shortcut = [this](const QKeySequence &keys, std::function<void()> act) {
        auto *s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, std::move(act));
    };
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findPrevious(); });
    shortcut(QKeySequence::Find, [this] {
        searchEdit->setFocus();
        searchEdit->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { stepZoom(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { stepZoom(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { stepZoom(-1); });

    // Wheel and key events of the scroll area, its viewport and the page reach eventFilter first,
    // where page turning and Ctrl+wheel zoom are decided.
    pageArea->installEventFilter(this);
    pageArea->viewport()->installEventFilter(this);
    pageView->installEventFilter(this);

    // Starts in fit-width mode; updateControls disables the page and save controls until a
    // document is shown.
    zoomBox->setCurrentIndex(0);
    resize(1200, 800);
    updateControls();
}

ViewerWindow::~ViewerWindow()
{
    // Joins the scan thread, which posts results to this object, before anything it uses is
    // destroyed.
    stopScan();
    m_doc.reset(); // before the faces it draws with
}

void ViewerWindow::setSavePathAsker(std::function<QString(const QString &)> ask) { m_askSavePath = std::move(ask); }

void ViewerWindow::setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

QString ViewerWindow::statusText() const { return statusLabel->text(); }

// The normal colour comes from the application palette each time, since the label's own palette
// may still hold the red of an earlier error.
void ViewerWindow::setStatus(const QString &text, bool error)
{
    statusLabel->setText(text);
    QPalette palette = statusLabel->palette();
    palette.setColor(QPalette::WindowText, error ? QColor(255, 0, 0) : QApplication::palette().color(QPalette::WindowText));
    statusLabel->setPalette(palette);
}

// ---- the list --------------------------------------------------------------------------

bool ViewerWindow::open(const QString &path)
{
    // Everything of the earlier listing goes first, the scan before the model rows, because scan
    // results address rows by index. Returns false for a missing path or a directory without
    // packages, with the reason in the status.
    stopScan();
    clearDocument();
    m_model->removeRows(0, m_model->rowCount());
    m_files.clear();
    m_loadedCount = 0;
    countLabel->clear();
    m_path = path;
    setWindowTitle(QStringLiteral("Tarnwell - просмотр: %1").arg(QDir::toNativeSeparators(path)));

    const QFileInfo info(path);
    if (info.isDir()) {
        // Names and times only: a directory of a month's packages is listed at once.
        const QFileInfoList entries = QDir(path).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Time);
        m_files.reserve(entries.size());
        // QDir::Time sorts newest first, so row 0 is the latest package; m_files and the model's
        // top-level rows share the same row numbers, which applyScan, fillPackage and packageText
        // rely on.
        for (const QFileInfo &e : entries)
            m_files.append(Package{e.filePath(), e.lastModified(), false, QString(), {}});
        if (m_files.isEmpty()) {
            setStatus(QStringLiteral("В каталоге %1 нет пакетов (*.xml)").arg(QDir::toNativeSeparators(path)), true);
            updateControls();
            return false;
        }
    } else if (info.isFile()) {
        // A single file is listed whatever its suffix.
        m_files.append(Package{info.filePath(), info.lastModified(), false, QString(), {}});
    } else {
        setStatus(QStringLiteral("Не найден или нет доступа: %1").arg(QDir::toNativeSeparators(path)), true);
        updateControls();
        return false;
    }

    QList<QList<QStandardItem *>> rows;
    for (const Package &p : m_files) {
        auto *name = new QStandardItem(QFileInfo(p.file).fileName());
        name->setData(p.file, FileRole);
        name->setData(0, DocumentRole);
        name->setToolTip(QDir::toNativeSeparators(p.file));
        auto *time = new QStandardItem(p.modified.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        // Marks a row whose documents have not been read yet; fillPackage replaces it.
        auto *params = new QStandardItem(QStringLiteral("..."));
        m_model->appendRow({name, time, params});
    }
    countLabel->setText(QStringLiteral("Пакетов: %1").arg(m_files.size()));
    // Starts only after all rows exist, because applyScan fills rows by their index.
    startScan();
    updateControls();
    // The newest package is shown at once.
    list->setCurrentIndex(m_proxy->index(0, 0));
    return true;
}

// Every listed file in listing order, whatever the filter shows.
QStringList ViewerWindow::packageFiles() const
{
    QStringList files;
    for (const Package &p : m_files)
        files.append(p.file);
    return files;
}

// Only top-level rows the filter lets through, in the proxy's order; document rows are not
// included.
QStringList ViewerWindow::visiblePackageFiles() const
{
    QStringList files;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        files.append(m_proxy->index(r, 0).data(FileRole).toString());
    return files;
}

// Looks the path up in m_files because its index equals the model row; gives the package's
// parameter text and then one line per document row, name and attributes, or an empty text for an
// unknown path.
QString ViewerWindow::packageText(const QString &file) const
{
    for (int r = 0; r < m_files.size(); ++r) {
        if (m_files[r].file != file)
            continue;
        QStringList lines{m_model->item(r, 2)->text()};
        QStandardItem *name = m_model->item(r, 0);
        for (int c = 0; c < name->rowCount(); ++c)
            lines.append(name->child(c, 0)->text() + QStringLiteral(": ") + name->child(c, 2)->text());
        return lines.join(QLatin1Char('\n'));
    }
    return QString();
}

void ViewerWindow::stopScan()
{
    // Bumping the generation first marks every batch already queued as stale; the stop flag ends
    // the thread's loop before its next file, and join waits for the file being read. With no scan
    // running only the generation changes.
    ++m_generation;
    if (m_stop)
        m_stop->store(true);
    if (m_scan.joinable())
        m_scan.join();
    m_stop.reset();
}

void ViewerWindow::startScan()
{
    // The thread works on its own copy of the file list and a shared stop flag and never touches
    // m_files or the model; results come back only through queued calls that run applyScan on the
    // GUI thread.
    QStringList files = packageFiles();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    const int generation = m_generation;
    m_scan = std::thread([this, files, stop, generation] {
        using Clock = std::chrono::steady_clock;
        QVector<ScanResult> batch;
        auto sent = Clock::now();
        auto send = [&] {
            if (batch.isEmpty())
                return;
            // The batch moves into the queued call together with the generation it belongs to, so
            // applyScan can reject results of a stopped scan.
            QMetaObject::invokeMethod(
                this, [this, generation, results = std::move(batch)] { applyScan(generation, results); },
                Qt::QueuedConnection);
            // Resets the moved-from batch to a known empty state for the next files.
            batch = {};
            sent = Clock::now();
        };
        for (int row = 0; row < files.size() && !stop->load(); ++row) {
            ScanResult r{row, QString(), {}};
            // A file that fails to read gives a result with the error text and no documents
            // instead of ending the scan.
            try {
                for (const render::SourceDocument &d : render::readDocuments(files[row]))
                    r.documents.append(d.attributes);
            } catch (const Error &e) {
                r.error = e.message();
            }
            batch.append(std::move(r));
            // A batch goes out after 200 files or once 100 ms have passed since the last one, so a
            // large directory fills in steadily without one queued call per file.
            if (batch.size() >= 200 || Clock::now() - sent > std::chrono::milliseconds(100))
                send();
        }
        // Sends the remainder, including when the loop ended on a stop request.
        send();
    });
}

void ViewerWindow::applyScan(int generation, const QVector<ScanResult> &results)
{
    if (generation != m_generation)
        return;
    // Rows already loaded are skipped, so each row is filled once.
    for (const ScanResult &r : results)
        if (!m_files[r.row].loaded)
            fillPackage(r.row, r.error, r.documents);
    // Once listComplete holds, the count label adds how many packages failed to read, and leaves
    // that part out when none did.
    if (listComplete()) {
        int broken = 0;
        for (const Package &p : m_files)
            broken += p.error.isEmpty() ? 0 : 1;
        countLabel->setText(broken ? QStringLiteral("Пакетов: %1, с ошибками: %2").arg(m_files.size()).arg(broken)
                                   : QStringLiteral("Пакетов: %1").arg(m_files.size()));
    }
}

// A failed package gets the error in red and no document rows; otherwise each document becomes a
// child row numbered from 1, and the package's parameter column gets the count and each document's
// title joined by semicolons.
void ViewerWindow::fillPackage(int row, const QString &error, const QVector<QVector<QPair<QString, QString>>> &documents)
{
    Package &p = m_files[row];
    p.loaded = true;
    p.error = error;
    p.documents = documents;
    ++m_loadedCount;
    QStandardItem *name = m_model->item(row, 0);
    QStandardItem *params = m_model->item(row, 2);
    if (!error.isEmpty()) {
        params->setText(QStringLiteral("Ошибка: ") + error);
        params->setToolTip(error);
        params->setForeground(QColor(255, 0, 0));
        name->setForeground(QColor(255, 0, 0));
        return;
    }
    QStringList titles;
    for (int i = 0; i < documents.size(); ++i) {
        // A SourceDocument is assembled from the file, number and scanned attributes only to
        // obtain its title.
        render::SourceDocument d;
        d.file = p.file;
        d.number = i + 1;
        d.attributes = documents[i];
        titles.append(d.title());
        auto *doc = new QStandardItem(QStringLiteral("Документ %1").arg(i + 1));
        doc->setData(p.file, FileRole);
        doc->setData(i + 1, DocumentRole);
        auto *params = new QStandardItem(attributesText(documents[i]));
        params->setToolTip(params->text());
        // The middle column stays empty on document rows.
        name->appendRow({doc, new QStandardItem, params});
    }
    params->setText(QStringLiteral("Документов: %1. %2").arg(documents.size()).arg(titles.join(QStringLiteral("; "))));
}

void ViewerWindow::onCurrentChanged(const QModelIndex &current)
{
    if (!current.isValid())
        return;
    const QModelIndex first = current.siblingAtColumn(0);
    const QString file = first.data(FileRole).toString();
    // A package row carries document 0 and opens as document 1, so it and its first document row
    // show the same document; choosing the one already shown does not reload it.
    const int number = std::max(1, first.data(DocumentRole).toInt());
    if (file == m_docFile && number == m_docNumber && m_doc)
        return;
    showDocument(file, number);
}

// ---- the document ------------------------------------------------------------------------

void ViewerWindow::clearDocument()
{
    // Page, hits and search text belong to the document, so all are reset with it.
    m_doc.reset();
    m_docFile.clear();
    m_docNumber = 0;
    m_page = 0;
    m_hits.clear();
    m_searched.clear();
    m_currentHit = -1;
    hitLabel->clear();
    pageView->clear();
    updateControls();
}

bool ViewerWindow::showDocument(const QString &file, int number)
{
    // The file is read again on each selection and only the chosen document is prepared; m_docFile
    // stays set even if that fails, so the package can still be saved whole and its folder opened.
    // Returns false with the error in the status.
    clearDocument();
    m_docFile = file;
    m_docNumber = number;
    m_warnings.clear();
    try {
        const QVector<render::SourceDocument> docs = render::readDocuments(file);
        if (number < 1 || number > docs.size())
            throw Error(QStringLiteral("%1: нет документа %2").arg(file).arg(number));
        // Objects the painter cannot draw are told of later, page by page.
        m_doc = std::make_unique<render::PreparedDocument>(docs[number - 1], *m_fonts, [this](const QString &w) {
            // Each warning is kept once; warnings raised while pages are drawn later are collected
            // too but do not change the status line.
            if (!m_warnings.contains(w))
                m_warnings.append(w);
        });
        if (m_doc->pageCount() == 0)
            throw Error(m_doc->where() + QStringLiteral(": в документе нет страниц"));
        const QString shown = QStringLiteral("%1: документ %2 из %3").arg(QDir::toNativeSeparators(file)).arg(number).arg(docs.size());
        setStatus(m_warnings.isEmpty() ? shown : m_warnings.join(QLatin1Char('\n')), !m_warnings.isEmpty());
    } catch (const Error &e) {
        m_doc.reset();
        setStatus(e.message(), true);
        updateControls();
        return false;
    }
    drawPage();
    return m_doc != nullptr;
}

int ViewerWindow::pageCount() const { return m_doc ? m_doc->pageCount() : 0; }

void ViewerWindow::setPage(int index)
{
    if (!m_doc)
        return;
    // Out-of-range pages are clamped, so PageDown on the last page changes nothing; the same page
    // is redrawn only when no image is shown yet. Each page turn starts at its top.
    index = std::clamp(index, 0, pageCount() - 1);
    if (index == m_page && !pageView->image().isNull())
        return;
    m_page = index;
    drawPage();
    pageArea->verticalScrollBar()->setValue(0);
}

void ViewerWindow::drawPage()
{
    if (!m_doc)
        return;
    try {
        const render::PaperSize paper = m_doc->paperSize(m_page);
        // Fit-width leaves room for a vertical scroll bar whether or not one is shown. Example: a
        // 900-pixel area with a 1-pixel frame, a 16-pixel scroll bar and margins of 8 leaves 866
        // pixels, and a paper width of 595 gives a zoom of about 1.46.
        const int frame = 2 * pageArea->frameWidth();
        const double roomW = pageArea->width() - frame - 2 * kPageMargin
                             - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pageArea);
        const double roomH = pageArea->height() - frame - 2 * kPageMargin;
        switch (m_zoomMode) {
        case ZoomMode::FitWidth:
            m_zoom = roomW / paper.width;
            break;
        case ZoomMode::FitPage:
            // The smaller ratio makes both the width and the height fit.
            m_zoom = std::min(roomW / paper.width, roomH / paper.height);
            break;
        case ZoomMode::Percent:
            m_zoom = m_percent / 100.0;
            break;
        }
        // Every mode is held to 0.1 to 4.0, so a very small area cannot shrink the page to
        // nothing.
        m_zoom = std::clamp(m_zoom, 0.1, 4.0);
        // Drawn at the screen's own resolution, never a scaled bitmap.
        const double dpr = devicePixelRatioF();
        // Rendered at zoom times the device ratio and marked with that ratio, so a screen with
        // ratio 2 gets twice the pixels at the same on-screen size.
        render::ImageSurface surface = m_doc->drawPage(m_page, m_zoom * dpr);
        QImage image = toImage(surface.get());
        image.setDevicePixelRatio(dpr);
        QVector<QRectF> boxes;
        int current = -1;
        // Hit boxes are kept in unscaled page units and scaled here by the zoom only; current
        // becomes the index among this page's boxes, or -1 when the current hit lies on another
        // page.
        for (int i = 0; i < m_hits.size(); ++i) {
            if (m_hits[i].page != m_page)
                continue;
            if (i == m_currentHit)
                current = int(boxes.size());
            const QRectF &b = m_hits[i].box;
            boxes.append(QRectF(b.x() * m_zoom, b.y() * m_zoom, b.width() * m_zoom, b.height() * m_zoom));
        }
        pageView->setPage(image, boxes, current);
    } catch (const Error &e) {
        pageView->clear();
        setStatus(e.message(), true);
    }
    updateControls();
}

void ViewerWindow::updateControls()
{
    const bool haveDoc = m_doc != nullptr;
    const int count = pageCount();
    pageLabel->setText(haveDoc ? QStringLiteral("Страница %1 из %2").arg(m_page + 1).arg(count) : QString());
    previousPageButton->setEnabled(haveDoc && m_page > 0);
    nextPageButton->setEnabled(haveDoc && m_page + 1 < count);
    saveDocumentButton->setEnabled(haveDoc);
    // Saving the package needs only a file name, so it stays enabled after a document failed to
    // prepare; the folder button also works with only a listing path.
    savePackageButton->setEnabled(!m_docFile.isEmpty());
    openFolderButton->setEnabled(!m_docFile.isEmpty() || !m_path.isEmpty());
    findNextButton->setEnabled(haveDoc);
    findPreviousButton->setEnabled(haveDoc);
}

// ---- zoom ----------------------------------------------------------------------------------

void ViewerWindow::setZoomPercent(int percent)
{
    // Values between the steps are drawn as given but leave the box selection unchanged, since no
    // item matches: 110 draws at 110% with the box still on its old item.
    m_percent = std::clamp(percent, kZoomPercents[0], kZoomPercents[std::size(kZoomPercents) - 1]);
    m_zoomMode = ZoomMode::Percent;
    const auto it = std::find(std::begin(kZoomPercents), std::end(kZoomPercents), m_percent);
    if (it != std::end(kZoomPercents))
        zoomBox->setCurrentIndex(kFixedZoomItems + int(it - std::begin(kZoomPercents)));
    drawPage();
}

void ViewerWindow::setZoomMode(ZoomMode mode)
{
    if (mode == ZoomMode::Percent) {
        // Percent mode goes through setZoomPercent to reuse the last percentage and select its box
        // item.
        setZoomPercent(m_percent);
        return;
    }
    m_zoomMode = mode;
    zoomBox->setCurrentIndex(mode == ZoomMode::FitWidth ? 0 : 1);
    drawPage();
}

// Connected to activated, which only user choice emits, so the setters' own setCurrentIndex calls
// do not come back here.
void ViewerWindow::zoomBoxChanged(int index)
{
    if (index == 0)
        setZoomMode(ZoomMode::FitWidth);
    else if (index == 1)
        setZoomMode(ZoomMode::FitPage);
    else if (index >= kFixedZoomItems)
        setZoomPercent(kZoomPercents[index - kFixedZoomItems]);
}

void ViewerWindow::stepZoom(int direction)
{
    // Steps from the zoom actually drawn, rounded to a whole percent: after fit-width at 146% a
    // step up gives 150 and a step down 125; past either end it stays at 400 or 50.
    const int now = int(std::lround(m_zoom * 100));
    if (direction > 0) {
        for (int p : kZoomPercents)
            if (p > now) {
                setZoomPercent(p);
                return;
            }
        setZoomPercent(kZoomPercents[std::size(kZoomPercents) - 1]);
    } else {
        for (int i = int(std::size(kZoomPercents)) - 1; i >= 0; --i)
            if (kZoomPercents[i] < now) {
                setZoomPercent(kZoomPercents[i]);
                return;
            }
        setZoomPercent(kZoomPercents[0]);
    }
}

// ---- keys and the wheel ----------------------------------------------------------------------

bool ViewerWindow::pageKey(int key)
{
    // Returns true for the page keys even when nothing changes, so those keys never scroll the
    // area themselves.
    switch (key) {
    case Qt::Key_PageDown:
        setPage(m_page + 1);
        return true;
    case Qt::Key_PageUp:
        setPage(m_page - 1);
        return true;
    case Qt::Key_Home:
        setPage(0);
        return true;
    case Qt::Key_End:
        setPage(pageCount() - 1);
        return true;
    default:
        return false;
    }
}

bool ViewerWindow::pageWheel(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    // A wheel event without vertical movement is left to the scroll area; Ctrl with the wheel
    // zooms one step per event, whatever its distance.
    if (dy == 0)
        return false;
    if (event->modifiers() & Qt::ControlModifier) {
        stepZoom(dy > 0 ? 1 : -1);
        return true;
    }
    // Past the end of the page the wheel goes on to the next one.
    QScrollBar *bar = pageArea->verticalScrollBar();
    // Going forward the new page starts at its top, going back at its bottom, so scrolling reads
    // on continuously across pages.
    if (dy < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
        setPage(m_page + 1);
        bar->setValue(0);
        return true;
    }
    if (dy > 0 && bar->value() <= bar->minimum() && m_page > 0) {
        setPage(m_page - 1);
        bar->setValue(bar->maximum());
        return true;
    }
    return false;
}

bool ViewerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pageArea->viewport() && event->type() == QEvent::Wheel)
        return pageWheel(static_cast<QWheelEvent *>(event));
    if (watched == pageView && event->type() == QEvent::Wheel)
        return pageWheel(static_cast<QWheelEvent *>(event));
    if ((watched == pageArea || watched == pageView) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only unmodified keys, or keypad ones, turn pages; combinations such as Ctrl+Home reach
        // the area unchanged.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            return pageKey(key->key());
    }
    // Only the fit modes depend on the area's size, so only they redraw on resize; the event is
    // still passed on.
    if (watched == pageArea && event->type() == QEvent::Resize && m_zoomMode != ZoomMode::Percent && m_doc)
        drawPage();
    return QWidget::eventFilter(watched, event);
}

// ---- search ----------------------------------------------------------------------------------

bool ViewerWindow::collectHits()
{
    // The same trimmed text with hits already found reuses them, so repeated F3 steps through
    // them; a new text, or one that found nothing before, is searched again on every page, one hit
    // per matching text box.
    const QString needle = searchEdit->text().trimmed();
    if (needle == m_searched && !m_hits.isEmpty())
        return true;
    m_hits.clear();
    m_currentHit = -1;
    m_searched = needle;
    if (!m_doc || needle.isEmpty())
        return false;
    try {
        for (int p = 0; p < pageCount(); ++p)
            for (const render::TextBox &b : m_doc->pageTexts(p))
                if (b.text.contains(needle, Qt::CaseInsensitive))
                    m_hits.append({p, QRectF(b.x, b.y, b.width, b.height)});
    } catch (const Error &e) {
        setStatus(e.message(), true);
    }
    return !m_hits.isEmpty();
}

void ViewerWindow::goToHit(int index)
{
    // A page change resets the scroll before drawing; ensureVisible then brings the box centre
    // into view with half the box plus 20 and 40 pixels around it.
    m_currentHit = index;
    hitLabel->setText(QStringLiteral("Совпадение %1 из %2").arg(index + 1).arg(m_hits.size()));
    const int page = m_hits[index].page;
    if (page != m_page) {
        m_page = page;
        pageArea->verticalScrollBar()->setValue(0);
    }
    drawPage();
    const QRectF &b = m_hits[index].box;
    pageArea->ensureVisible(int((b.x() + b.width() / 2) * m_zoom), int((b.y() + b.height() / 2) * m_zoom),
                            int(b.width() * m_zoom / 2) + 20, int(b.height() * m_zoom / 2) + 40);
}

bool ViewerWindow::findNext()
{
    if (!collectHits()) {
        hitLabel->setText(m_searched.isEmpty() || !m_doc ? QString() : QStringLiteral("Не найдено"));
        drawPage();
        return false;
    }
    // Example: with hits on pages 0, 2 and 2, page 1 shown and no current hit, the first hit on
    // page 2 is chosen; later calls wrap from the last hit to the first.
    int next = 0;
    if (m_currentHit >= 0) {
        next = (m_currentHit + 1) % int(m_hits.size());
    } else {
        // The first hit on the page shown or after it.
        while (next < m_hits.size() && m_hits[next].page < m_page)
            ++next;
        if (next == m_hits.size())
            next = 0;
    }
    goToHit(next);
    return true;
}

bool ViewerWindow::findPrevious()
{
    if (!collectHits()) {
        hitLabel->setText(m_searched.isEmpty() || !m_doc ? QString() : QStringLiteral("Не найдено"));
        drawPage();
        return false;
    }
    // Mirrors findNext: without a current hit it takes the last hit on or before the page shown,
    // else the last of all, and steps wrap backwards.
    int previous = int(m_hits.size()) - 1;
    if (m_currentHit >= 0) {
        previous = (m_currentHit + int(m_hits.size()) - 1) % int(m_hits.size());
    } else {
        while (previous >= 0 && m_hits[previous].page > m_page)
            --previous;
        if (previous < 0)
            previous = int(m_hits.size()) - 1;
    }
    goToHit(previous);
    return true;
}

// -1 while no hit is current.
int ViewerWindow::currentHitPage() const { return m_currentHit >= 0 ? m_hits[m_currentHit].page : -1; }

// ---- saving and the folder -------------------------------------------------------------------

bool ViewerWindow::savePdf(const QString &path, int document)
{
    // Renders again from the file rather than from the prepared document; saveDocumentPdf passes
    // the shown document's number and savePackagePdf passes 0. The status gets the result or the
    // error.
    if (m_docFile.isEmpty() || path.isEmpty())
        return false;
    render::RenderOptions options;
    options.output = path;
    options.document = document;
    QStringList warnings;
    try {
        const render::RenderResult r
            = render::renderDocuments({m_docFile}, options, [&warnings](const QString &w) { warnings.append(w); });
        setStatus(QStringLiteral("Сохранено: %1 (документов: %2, страниц: %3)")
                      .arg(QDir::toNativeSeparators(path))
                      .arg(r.documents)
                      .arg(r.pages));
        return true;
    } catch (const Error &e) {
        setStatus(QStringLiteral("Не удалось сохранить: ") + e.message(), true);
        return false;
    }
}

// A document save needs a prepared document; a package save needs only the file.
bool ViewerWindow::saveDocumentPdf(const QString &path) { return m_doc && savePdf(path, m_docNumber); }

bool ViewerWindow::savePackagePdf(const QString &path) { return savePdf(path, 0); }

QString ViewerWindow::suggestedPdfName(bool wholePackage) const
{
    // Example: package 2014-3.xml with document 2 shown suggests 2014-3-2.pdf in the user's
    // documents folder, or the home folder without one; document 1 and whole packages get no
    // number.
    QString base = QFileInfo(m_docFile).completeBaseName();
    if (!wholePackage && m_docNumber > 1)
        base += QStringLiteral("-%1").arg(m_docNumber);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir(dir).filePath(base + QStringLiteral(".pdf"));
}

void ViewerWindow::askAndSave(bool wholePackage)
{
    if (m_docFile.isEmpty())
        return;
    // An empty answer cancels; a name without the .pdf suffix, compared without regard to case,
    // gets it appended.
    QString path = m_askSavePath(suggestedPdfName(wholePackage));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    const bool ok = wholePackage ? savePackagePdf(path) : saveDocumentPdf(path);
    // The warning repeats the status line's text, which a failing savePdf has just set.
    if (!ok) {
        QMessageBox box(QMessageBox::Warning, errorCaption(), statusText(), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool ViewerWindow::openContainingFolder()
{
    QString dir;
    // Prefers the shown package's folder, else the listed directory itself or the folder of a
    // listed single file; returns false with nothing to open, otherwise the opener's result.
    if (!m_docFile.isEmpty())
        dir = QFileInfo(m_docFile).absolutePath();
    else if (!m_path.isEmpty())
        dir = QFileInfo(m_path).isDir() ? QFileInfo(m_path).absoluteFilePath() : QFileInfo(m_path).absolutePath();
    if (dir.isEmpty())
        return false;
    return m_openUrl(QUrl::fromLocalFile(dir));
}

} // namespace tw::app::gui
