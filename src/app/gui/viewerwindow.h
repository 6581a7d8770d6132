#pragma once

#include "render/documents.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVector>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

namespace tw::render {
class FontFaces;
class PreparedDocument;
} // namespace tw::render

namespace tw::app::gui {

// One drawn page and the search hits on it (in the image's pixels).
class PageView : public QWidget {
public:
    explicit PageView(QWidget *parent = nullptr);
    void setPage(const QImage &image, const QVector<QRectF> &hits, int currentHit);
    void clear();
    const QImage &image() const { return m_image; }
    const QVector<QRectF> &hits() const { return m_hits; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QVector<QRectF> m_hits;
    int m_current = -1;
};

// The viewer: the packages of a directory (or one file) with their documents, and the
// pages of the chosen document drawn by the renderer.
class ViewerWindow : public QWidget {
public:
    explicit ViewerWindow(QWidget *parent = nullptr);
    ~ViewerWindow() override;

    // A package, a prepared report or a directory of packages. The names of a directory
    // are listed at once, newest first; their documents are read on a worker and filled
    // in. False (and the reason in the status line) when the path cannot be opened.
    bool open(const QString &path);
    QString openedPath() const { return m_path; }
    // Every package's documents read (or its error known).
    bool listComplete() const { return m_loadedCount == m_files.size(); }
    int packageCount() const { return int(m_files.size()); }
    // Package files in list order (newest first).
    QStringList packageFiles() const;
    // The packages the filter lets through, in list order.
    QStringList visiblePackageFiles() const;
    // What the list says of a package: its documents' parameters or its error.
    QString packageText(const QString &file) const;

    // Shows document `number` (from 1) of a file. False with the reason in the status line.
    bool showDocument(const QString &file, int number = 1);
    QString documentFile() const { return m_docFile; }
    int documentNumber() const { return m_docNumber; }

    int pageCount() const;
    int currentPage() const { return m_page; } // from 0
    void setPage(int index);

    enum class ZoomMode { FitWidth, FitPage, Percent };
    void setZoomPercent(int percent); // 50 to 400
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_zoomMode; }
    // Page pixels (96 per inch) to screen pixels, as drawn now.
    double zoom() const { return m_zoom; }

    // Looks for text in the current document's memos: the first hit at or after the page
    // shown, then the next or previous one. False when there is none.
    bool findNext();
    bool findPrevious();
    int hitCount() const { return int(m_hits.size()); }
    int currentHit() const { return m_currentHit; } // from 0, -1: none
    int currentHitPage() const;

    // The document shown, or its whole package, as one PDF. False with the reason in
    // the status line.
    bool saveDocumentPdf(const QString &path);
    bool savePackagePdf(const QString &path);
    // The folder of the document shown (or of the path opened) in the desktop's file manager.
    bool openContainingFolder();

    // Replaceable so tests need neither dialogs nor a desktop.
    void setSavePathAsker(std::function<QString(const QString &suggested)> ask);
    void setUrlOpener(std::function<bool(const QUrl &)> opener);

    QString statusText() const;
    void setStatus(const QString &text, bool error = false);

    QLineEdit *filterEdit = nullptr;
    QTreeView *list = nullptr;
    QLabel *countLabel = nullptr;
    QPushButton *previousPageButton = nullptr;
    QPushButton *nextPageButton = nullptr;
    QLabel *pageLabel = nullptr;
    QComboBox *zoomBox = nullptr;
    QLineEdit *searchEdit = nullptr;
    QPushButton *findNextButton = nullptr;
    QPushButton *findPreviousButton = nullptr;
    QLabel *hitLabel = nullptr;
    QPushButton *saveDocumentButton = nullptr;
    QPushButton *savePackageButton = nullptr;
    QPushButton *openFolderButton = nullptr;
    QScrollArea *pageArea = nullptr;
    PageView *pageView = nullptr;
    QLabel *statusLabel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Package {
        QString file;
        QDateTime modified;
        bool loaded = false;
        QString error;
        QVector<QVector<QPair<QString, QString>>> documents; // attributes of each
    };
    struct ScanResult {
        int row;
        QString error;
        QVector<QVector<QPair<QString, QString>>> documents;
    };
    struct Hit {
        int page;
        QRectF box; // page pixels
    };

    void stopScan();
    void startScan();
    void applyScan(int generation, const QVector<ScanResult> &results);
    void fillPackage(int row, const QString &error, const QVector<QVector<QPair<QString, QString>>> &documents);
    void onCurrentChanged(const QModelIndex &current);
    void clearDocument();
    void drawPage();
    void updateControls();
    void zoomBoxChanged(int index);
    void stepZoom(int direction);
    bool collectHits();
    void goToHit(int index);
    bool savePdf(const QString &path, int document);
    void askAndSave(bool wholePackage);
    QString suggestedPdfName(bool wholePackage) const;
    bool pageKey(int key);
    bool pageWheel(QWheelEvent *event);

    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QString m_path;
    QVector<Package> m_files;
    qsizetype m_loadedCount = 0;
    int m_generation = 0;
    std::thread m_scan;
    std::shared_ptr<std::atomic<bool>> m_stop;

    std::unique_ptr<render::FontFaces> m_fonts;
    std::unique_ptr<render::PreparedDocument> m_doc;
    QString m_docFile;
    QStringList m_warnings;
    int m_docNumber = 0;
    int m_page = 0;
    ZoomMode m_zoomMode = ZoomMode::FitWidth;
    int m_percent = 100;
    double m_zoom = 1;

    QString m_searched;
    QVector<Hit> m_hits;
    int m_currentHit = -1;

    std::function<QString(const QString &)> m_askSavePath;
    std::function<bool(const QUrl &)> m_openUrl;
};

} // namespace tw::app::gui
