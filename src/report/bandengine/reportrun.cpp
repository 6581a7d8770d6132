// One run of a report: PrepareReport around the engine, the engine's start and end, and
// the walk over the report pages.
#include "base/datetime.h"
#include "base/formatsettings.h"
#include "base/textformat.h"
#include "report/bandengine/aggregates.h"
#include "report/data/datasets.h"
#include "report/bandengine/engine.h"
#include "report/prepared/previewpages.h"
#include "report/model/dialogcontrols.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "report/xml/resources.h"
#include "report/xml/xmldocument.h"
#include "report/xml/xmlserializer.h"
#include "script/interpreter.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryFile>
#include <cmath>

namespace tw {

// The report as it was before a run, to be put back afterwards: a script or the run may
// change any property.
class TfrxSavedRunState {
public:
    // Saves the report into a temporary file when the engine options ask for a file cache and one
    // can be opened, and into a memory buffer otherwise. The password is cleared for the save and
    // set back afterwards, also when the save throws, so the saved copy carries no password and
    // restore() sets it again from m_password.
    explicit TfrxSavedRunState(TfrxReport *report) : m_report(report)
    {
        TfrxEngineOptions *eo = report->EngineOptions();
        if (eo->UseFileCache) {
            // An empty TempDir falls back to the system temporary directory; QTemporaryFile
            // replaces the XXXXXX part with a unique suffix.
            const QString dir = eo->TempDir.isEmpty() ? QDir::tempPath() : eo->TempDir;
            auto file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("tarnwell-XXXXXX.fr3")));
            // If the file cannot be opened, m_stream stays empty and the memory buffer below is
            // used instead, so there is always a store to save into.
            if (file->open()) {
                m_stream = std::move(file);
                m_inFile = true;
            }
        }
        if (!m_stream) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->open(QIODevice::ReadWrite);
            m_stream = std::move(buffer);
        }
        m_password = report->ReportOptions()->Password;
        report->ReportOptions()->Password.clear();
        try {
            report->SaveToStream(m_stream.get(), true, false);
        } catch (...) {
            report->ReportOptions()->Password = m_password;
            throw;
        }
        report->ReportOptions()->Password = m_password;
    }

    // Reloads the saved state; the error list of the run survives the reload.
    void restore()
    {
        // The run's errors are copied before the load, which replaces report state. After the load
        // the list is cleared and refilled, so errors raised by the reload itself are dropped and
        // only the run's errors remain.
        const QStringList errors = m_report->Errors();
        TfrxEngineOptions *eo = m_report->EngineOptions();
        const TfrxSilentMode mode = eo->NewSilentMode;
        const bool reloading = m_report->Reloading;
        eo->NewSilentMode = simSilent; // the load's own complaints were reported when it was loaded
        // Both Reloading and the silent mode are put back to their earlier values on success and
        // on failure alike.
        m_report->Reloading = true;
        try {
            // A parsed document, when there is one, is loaded together with m_plans. Otherwise the
            // stream is rewound and read again, because the earlier save or load left its position
            // at the end.
            if (TfrxXMLDocument *doc = document()) {
                m_report->LoadFromDocument(*doc, &m_plans);
            } else {
                m_stream->seek(0);
                m_report->LoadFromStream(m_stream.get());
            }
        } catch (...) {
            eo->NewSilentMode = mode;
            m_report->Reloading = reloading;
            throw;
        }
        eo->NewSilentMode = mode;
        m_report->Reloading = reloading;
        // The saved copy was written with an empty password, so the password the report had before
        // the run is set again here.
        m_report->ReportOptions()->Password = m_password;
        m_report->ClearErrors();
        for (const QString &e : errors)
            m_report->AddError(e);
    }

private:
    // The saved state read once, when it is put back more than once and kept in memory
    // anyway; nullptr: read the stream.
    TfrxXMLDocument *document()
    {
        // The document is parsed only once. Later calls reuse the cached one. A state held in a
        // file, or one not kept between runs, returns nullptr so that restore reads the stream.
        // For example, a kept memory buffer is parsed on the first restore and the same document
        // is returned on the second.
        if (m_doc || m_inFile || !m_report->KeepStateBetweenRuns())
            return m_doc.get();
        auto doc = std::make_unique<TfrxXMLDocument>();
        try {
            m_stream->seek(0);
            doc->LoadFromStream(m_stream.get());
        } catch (...) {
            // A failed parse caches nothing, so this restore falls back to the stream and the next
            // call tries to parse again.
            return nullptr; // the load from the stream reports it
        }
        m_doc = std::move(doc);
        return m_doc.get();
    }

    TfrxReport *m_report;
    std::unique_ptr<QIODevice> m_stream; // a temporary file is deleted with it
    bool m_inFile = false;
    std::unique_ptr<TfrxXMLDocument> m_doc;
    TfrxReadPlans m_plans; // of m_doc
    QString m_password;
};

// Turning keeping off drops the kept state and the kept script, so the next run saves the report
// afresh.
void TfrxReport::SetKeepStateBetweenRuns(bool keep)
{
    m_keepStateBetweenRuns = keep;
    if (!keep) {
        m_keptState.reset();
        m_keptScript.reset();
    }
}

// Returns true only when the engine ran and no error was recorded. A dataset item without a
// dataset is reported and stops the run before any script executes. With DestroyForms set, the
// report is saved before the script and engine run and restored afterwards, whether they finished
// or threw an Error or a std::exception.
bool TfrxReport::PrepareReport(bool clearLastReport)
{
    // Source page copies can outlast a run only while the design objects they were made
    // from are put back after it.
    if (auto *pages = dynamic_cast<TfrxPreviewPages *>(m_previewPages.get()))
        pages->SetKeepSourcePages(m_keepStateBetweenRuns && m_engineOptions.DestroyForms);
    // Without clearing, the new run's pages are added to those already prepared.
    if (clearLastReport)
        m_previewPages->Clear();
    m_errors.clear();
    Terminated = false;
    bool result = false;

    for (int i = 0; i < m_dataSets.Count(); ++i) {
        TfrxDataSetItem *item = m_dataSets.Items(i);
        if (!item->DataSet())
            AddError(format(frxResources().Get(QStringLiteral("clDSNotExist")), {Variant(item->DataSetName())},
                            FormatSettings::current()));
    }

    // Errors from the dataset check skip the script and the engine entirely.
    if (m_errors.isEmpty()) {
        // The state put back after a run is that of the first run while it is kept: the
        // restore made this report equal to it, and nothing has changed it since.
        std::shared_ptr<TfrxSavedRunState> saved;
        if (m_engineOptions.DestroyForms)
            saved = m_keepStateBetweenRuns && m_keptState ? m_keptState : std::make_shared<TfrxSavedRunState>(this);
        try {
            // When PrepareScript fails, the script is not executed. Terminated set by the script's
            // main code stops the engine from running.
            if (PrepareScript()) {
                m_script->Execute();
                if (!Terminated)
                    result = m_engine->Run();
            }
        } catch (const Error &e) {
            AddError(e.message());
        } catch (const std::exception &e) {
            AddError(QString::fromLocal8Bit(e.what()));
        }
        if (saved) {
            // The kept pointer is dropped before restoring and set again only after the restore
            // succeeds, so a restore that throws leaves nothing kept and the next run saves
            // afresh.
            m_keptState.reset();
            saved->restore();
            if (m_keepStateBetweenRuns)
                m_keptState = saved;
        }
    }

    // Any error, including errors added by the script or the engine, turns the result to false and
    // goes through ReportErrors.
    if (!m_errors.isEmpty()) {
        result = false;
        ReportErrors();
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// The engine's run

TfrxEngine::TfrxEngine(TfrxReport *report) : TfrxCustomEngine(report) {}

TfrxEngine::~TfrxEngine() = default;

// The run goes through initialize, dataset initialization, OnStartReport, the optional dialog
// event, page registration, then one or two passes and OnStopReport. finalize runs on every path.
// The result is false when initialize fails or when OnRunDialogs cleared its flag.
bool TfrxEngine::Run()
{
    TfrxReport *report = Report();
    if (!initialize()) {
        finalize();
        return false;
    }
    bool result = false;
    bool stopCalled = false;
    try {
        report->DataSets().Initialize();
        report->DoNotifyEvent(report, report->OnStartReport);

        bool go = true;
        if (!report->OnRunDialogs.isEmpty()) {
            // The event receives a one-element array holding true; a handler sets that element to
            // false to cancel. go stays true only if the array still has a first element that
            // converts to true.
            Variant params = Variant::arrayOf({Variant(true)});
            report->DoParamEvent(report->OnRunDialogs, params);
            go = params.isArray() && params.elementCount() > 0 && params.elements().first().toBool();
        }
        // Dialog forms are not shown by this program: a dialog page only takes part
        // through the script's OnRunDialogs.

        if (go) {
            TfrxCustomPreviewPages *pages = PreviewPages();
            for (TfrxComponent *c : report->Objects())
                if (auto *page = dynamic_cast<TfrxReportPage *>(c)) {
                    pages->AddSourcePage(page);
                    Aggregates().AddItems(page);
                }

            // With DoublePass the first pass is not final, and TotalPages stays 0 until the page
            // count is known.
            FinalPass = !DoublePass;
            TotalPages = 0;
            pages->BeginPass();
            runReportPages();

            // The second pass starts from the first pass's results. For example, 12 first-pass
            // pages give TotalPages 12 and CurPage 11. The first-pass pages, the aggregate values,
            // the band state and the last vertical page are then reset so that the pass starts
            // over.
            if (DoublePass && !report->Terminated) {
                TotalPages = pages->Count();
                pages->CurPage = pages->Count() - 1;
                pages->ClearFirstPassPages();
                Aggregates().ClearValues();
                FinalPass = true;
                m_bandState.clear();
                m_vLastPage = -1;
                runReportPages();
            }
            result = true;
        }
        // stopCalled is set before the handler runs, so a handler that throws is not called a
        // second time from the catch.
        stopCalled = true;
        report->DoNotifyEvent(report, report->OnStopReport);
    } catch (...) {
        // An exception from OnStopReport here is swallowed so that the original exception is the
        // one rethrown.
        try {
            if (!stopCalled)
                report->DoNotifyEvent(report, report->OnStopReport);
        } catch (...) {
            // The first error is the one reported.
        }
        finalize();
        throw;
    }
    finalize();
    return result;
}

// Resets the engine state and splits the current TDateTime into its whole day and its fraction, so
// 45000.75 gives StartDate 45000 and StartTime 0.75. Each report page's bands are then prepared
// and dataset clashes checked. The result is false if the report holds any error, including errors
// recorded before this call.
bool TfrxEngine::initialize()
{
    TfrxReport *report = Report();
    TfrxCustomPreviewPages *pages = PreviewPages();
    pages->Initialize();
    pages->AddPageAction = apAdd;
    const TDateTime now = nowDateTime();
    StartDate = std::floor(now);
    StartTime = now - std::floor(now);
    Running = true;
    DoublePass = report->EngineOptions()->DoublePass;
    m_keeping = false;
    m_keepBand = nullptr;
    m_keepHeader = m_keepFooter = false;
    CurVColumn = 0;
    m_outputTo = nullptr;
    m_titlePrinted = false;
    m_isFirstBand = true;
    m_headerList.clear();
    m_bandState.clear();
    m_shiftTrees.clear();
    m_trees.clear();
    m_vTrees.clear();
    m_vCells.clear();
    m_vStart.clear();
    m_vLastPage = -1;
    Aggregates().Clear();

    QList<TfrxReportPage *> reportPages;
    for (TfrxComponent *c : report->Objects())
        if (auto *page = dynamic_cast<TfrxReportPage *>(c))
            reportPages.append(page);
    // The horizontal call comes first because only it aligns the page's children; the vertical
    // call works on that same alignment.
    for (TfrxReportPage *page : reportPages) {
        preparePage(page, false);
        preparePage(page, true);
    }

    TfrxDataSet *reportDs = report->DataSet();
    for (TfrxReportPage *page : reportPages) {
        TfrxDataSet *pageDs = page->DataSet();
        // A page that uses the report's dataset stops the checks at that page. Each data band can
        // add up to two errors.
        if (reportDs && reportDs == pageDs) {
            report->AddError(QStringLiteral("Cannot use the same dataset for Report.DataSet and Page.DataSet"));
            break;
        }
        for (TfrxComponent *c : page->Objects()) {
            auto *band = dynamic_cast<TfrxDataBand *>(c);
            if (!band || !band->DataSet())
                continue;
            if (reportDs && band->DataSet() == reportDs)
                report->AddError(QStringLiteral("Cannot use the same dataset for Report.DataSet and Band.DataSet"));
            if (pageDs && band->DataSet() == pageDs)
                report->AddError(QStringLiteral("Cannot use the same dataset for Page.DataSet and Band.DataSet"));
        }
    }
    return report->Errors().isEmpty();
}

// Finish's destructor runs after DataSets().Finalize() returns or throws, so the preview pages are
// finished and every engine pointer is dropped on both paths.
void TfrxEngine::finalize()
{
    TfrxReport *report = Report();
    struct Finish {
        TfrxEngine *e;
        ~Finish()
        {
            e->PreviewPages()->Finish();
            e->Running = false;
            e->m_nullBand.reset();
            e->SetCurBand(nullptr);
            // The report may be reloaded after the run: nothing may point into its old objects.
            e->Aggregates().Clear();
            e->m_trees.clear();
            e->m_vTrees.clear();
            e->m_vCells.clear();
            e->m_vStart.clear();
            e->m_vHeaders.clear();
            e->m_bandState.clear();
            e->m_shiftTrees.clear();
            // The objects the run added are owned here and deleted.
            for (const auto &added : std::as_const(e->m_addedObjects))
                qDeleteAll(added);
            e->m_addedObjects.clear();
            e->m_headerList.clear();
            e->m_page = nullptr;
            e->m_keepBand = nullptr;
            e->m_lastBandOnPage = nullptr;
            e->m_startNewPageBand = nullptr;
        }
    } finish{this};
    report->DataSets().Finalize();
}

void TfrxEngine::preparePage(TfrxReportPage *page, bool vertical)
{
    if (!vertical) // once per page: the vertical pass follows on the same alignment
        page->AlignChildren();
    for (TfrxComponent *c : page->Objects()) {
        auto *b = dynamic_cast<TfrxBand *>(c);
        if (!b || b->Vertical() != vertical)
            continue;
        buildShiftTree(b);
        auto *band = dynamic_cast<TfrxDataBand *>(b);
        // A band with no dataset but a positive RowCount runs on its virtual dataset, the same
        // rule bandDataSet applies, so that dataset is initialized here.
        if (band && !band->DataSet() && band->RowCount() > 0 && band->VirtualDataSet())
            band->VirtualDataSet()->Initialize();
    }
    TfrxBandTree tree = buildBandTree(page, vertical);
    for (const QString &e : tree.Errors)
        Report()->AddError(e);
    if (!vertical) {
        m_trees.insert(page, std::move(tree));
    } else {
        m_vTrees.insert(page, std::move(tree));
        // The vertical tree is stored before the vertical cells are prepared.
        prepareVerticalCells(page);
    }
}

// A band's own dataset wins. A virtual dataset counts only while RowCount is positive. A null band
// gives nullptr.
TfrxDataSet *TfrxEngine::bandDataSet(TfrxDataBand *band) const
{
    if (!band)
        return nullptr;
    if (TfrxDataSet *ds = band->DataSet())
        return ds;
    return band->RowCount() > 0 ? band->VirtualDataSet() : nullptr;
}

// With a report dataset, every visible page that is not a subreport runs once per record.
// m_firstReportPage is true only for the first page run in the pass: for 3 records and 2 pages
// there are 6 runPage calls, and only the first sees true.
void TfrxEngine::runReportPages()
{
    TfrxReport *report = Report();
    m_firstReportPage = true;
    auto runAll = [&] {
        for (TfrxComponent *c : report->Objects()) {
            auto *page = dynamic_cast<TfrxReportPage *>(c);
            if (!page || page->SubReport() || !page->Visible())
                continue;
            runPage(page);
            // Termination is checked after each page, and again by the outer record loop.
            if (report->Terminated)
                break;
            m_firstReportPage = false;
        }
    };
    if (TfrxDataSet *ds = report->DataSet()) {
        ds->First();
        while (!ds->Eof() && !report->Terminated) {
            runAll();
            ds->Next();
        }
    } else {
        runAll();
    }
}

// OnBeforePrint and OnAfterPrint fire once per page. In between, the page runs once per record of
// its dataset or PageCount times; a PageCount of 0 produces nothing.
void TfrxEngine::runPage(TfrxReportPage *page)
{
    TfrxReport *report = Report();
    m_page = page;
    m_isFirstBand = true;
    callEvent(page, page->OnBeforePrint);
    if (TfrxDataSet *ds = page->DataSet()) {
        ds->First();
        while (!ds->Eof() && !report->Terminated) {
            runPageOnce(page);
            ds->Next();
        }
    } else {
        for (int i = 0; i < page->PageCount() && !report->Terminated; ++i)
            runPageOnce(page);
    }
    // m_page is set again so that OnAfterPrint sees this page, whatever running its bands left in
    // m_page.
    m_page = page;
    callEvent(page, page->OnAfterPrint);
}

void TfrxEngine::runPageOnce(TfrxReportPage *page)
{
    TfrxReport *report = Report();
    // Every report page got a tree in initialize, so this lookup finds the page's tree.
    const TfrxBandTree &tree = m_trees[page];
    // When PrintIfEmpty is off, a page whose bands reach no data is not started at all.
    if (!report->EngineOptions()->PrintIfEmpty && !hasData(page, tree.SubBands, false))
        return;
    m_page = page;
    startPage(page);
    showPageObjects(page);
    // An OnManualBuild handler replaces the walk over the page's data bands.
    if (!page->OnManualBuild.isEmpty())
        callEvent(page, page->OnManualBuild);
    else
        runDataBands(tree.SubBands);
    m_page = page;
    // m_isLastPage is true only while the endless page is finished and the page is ended.
    m_isLastPage = true;
    finishEndlessPage();
    EndPage();
    m_isLastPage = false;
}

// Objects lying on the page itself go out once, in a band that covers the page and does
// not move the current position.
void TfrxEngine::showPageObjects(TfrxReportPage *page)
{
    // Views lying directly on the page are moved into the page-sized null band for ShowBand.
    // PutBack's destructor returns them to the page, even if ShowBand throws.
    QList<TfrxComponent *> loose;
    for (TfrxComponent *c : page->Objects())
        if (!dynamic_cast<TfrxBand *>(c) && dynamic_cast<TfrxView *>(c))
            loose.append(c);
    if (loose.isEmpty())
        return;
    if (!m_nullBand)
        m_nullBand = std::make_unique<TfrxNullBand>();
    TfrxNullBand *band = m_nullBand.get();
    band->SetBounds(0, 0, PageWidth, PageHeight);
    struct PutBack {
        TfrxReportPage *page;
        QList<TfrxComponent *> &loose;
        ~PutBack()
        {
            for (TfrxComponent *c : loose)
                c->SetParent(page);
        }
    } putBack{page, loose};
    for (TfrxComponent *c : loose)
        c->SetParent(band);
    ShowBand(band);
}

// Recursive, and it moves each sub-band dataset's cursor and fires OnMasterDetail. A data band
// with no sub-bands counts as data; a page does not. For a master with details, a master record
// whose details are all empty adds nothing, and the first record that reaches a leaf band returns
// true. Sub-bands with no dataset are skipped.
bool TfrxEngine::hasData(TfrxComponent *c, const QList<TfrxDataBand *> &subBands, bool printIfDetailEmpty)
{
    if (printIfDetailEmpty)
        return true;
    bool result = dynamic_cast<TfrxDataBand *>(c) && subBands.isEmpty();
    for (TfrxDataBand *sub : subBands) {
        TfrxDataSet *ds = bandDataSet(sub);
        if (!ds)
            continue;
        callEvent(sub, sub->OnMasterDetail);
        ds->First();
        while (!ds->Eof()) {
            if (hasData(sub, subBandsOf(sub), sub->PrintIfDetailEmpty()))
                return true;
            ds->Next();
        }
    }
    return result;
}

} // namespace tw
