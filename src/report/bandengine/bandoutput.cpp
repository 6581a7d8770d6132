// Printing bands: iterating data bands with their headers, footers and groups, showing one
// band with its children, and the event order around each output.
#include "report/bandengine/aggregates.h"
#include "base/fastcast.h"
#include "report/data/datasets.h"
#include "report/bandengine/engine.h"
#include "report/prepared/outline.h"
#include "report/prepared/previewpages.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "script/interpreter.h"

#include <cmath>

namespace tw {

namespace {

bool isDataBand(const TfrxBand *b)
{
    return fastCast<const TfrxDataBand *>(b) != nullptr;
}

bool isMultiColumn(const TfrxBand *b)
{
    // Only data bands can have several columns; one column is not multi-column.
    auto *d = fastCast<const TfrxDataBand *>(b);
    return d && d->Columns() > 1;
}

// Group values compare as the script's '=', Null only with Null; values that cannot be
// compared count as different.
bool sameGroupValue(const Variant &a, const Variant &b)
{
    // Null and Empty count as the same missing value: two missing values are equal, and a missing
    // value differs from a present one.
    if (a.isNull() || b.isNull() || a.isEmpty() || b.isEmpty())
        return (a.isNull() || a.isEmpty()) == (b.isNull() || b.isEmpty());
    // An exception from the comparison counts as a change, so the group breaks.
    try {
        return var::equals(a, b);
    } catch (const std::exception &) {
        return false;
    }
}

// The event of a view; other objects on a band have none.
const QString &viewEvent(TfrxComponent *c, QString TfrxView::*event)
{
    // Non-views get this empty name, which callEvent ignores.
    static const QString none;
    auto *v = fastCast<TfrxView *>(c);
    return v ? v->*event : none;
}

} // namespace

// A band's tree is that of its own page: a subreport's bands run while the outer page
// is being laid out.
const TfrxBandTree &TfrxEngine::treeOf(const TfrxBand *band) const
{
    static const TfrxBandTree none;
    // Trees are keyed by the band's parent page. A null band, or one not directly on a page, gets
    // the static empty tree, so every lookup finds nothing.
    const auto it = m_trees.constFind(band ? fastCast<const TfrxReportPage *>(band->Parent()) : nullptr);
    return it == m_trees.constEnd() ? none : *it;
}

const QList<TfrxDataBand *> &TfrxEngine::subBandsOf(TfrxDataBand *band) const
{
    static const QList<TfrxDataBand *> none;
    const auto &details = treeOf(band).Details;
    const auto d = details.constFind(band);
    return d == details.constEnd() ? none : *d;
}

TfrxHeader *TfrxEngine::headerOf(TfrxDataBand *band) const
{
    return treeOf(band).Headers.value(band);
}

TfrxFooter *TfrxEngine::footerOf(TfrxDataBand *band) const
{
    return treeOf(band).Footers.value(band);
}

const QList<TfrxGroupHeader *> &TfrxEngine::groupsOf(TfrxDataBand *band) const
{
    static const QList<TfrxGroupHeader *> none;
    const auto &groups = treeOf(band).Groups;
    const auto g = groups.constFind(band);
    return g == groups.constEnd() ? none : *g;
}

TfrxGroupFooter *TfrxEngine::groupFooterOf(TfrxGroupHeader *header) const
{
    return treeOf(header).GroupFooters.value(header);
}

void TfrxEngine::callEvent(TfrxComponent *c, const QString &event)
{
    // An event with no handler name is skipped.
    if (!event.isEmpty())
        Report()->DoNotifyEvent(c, event);
}

void TfrxEngine::resetSuppressed(TfrxBand *band)
{
    if (!band)
        return;
    // Only the band's direct objects are reset.
    for (TfrxComponent *c : band->Objects())
        if (auto *m = fastCast<TfrxCustomMemoView *>(c))
            m->ResetSuppress();
}

void TfrxEngine::addBandOutline(TfrxBand *band)
{
    QString text;
    if (auto *d = fastCast<TfrxDataBand *>(band))
        text = d->OutlineText();
    else if (auto *g = fastCast<TfrxGroupHeader *>(band))
        text = g->OutlineText;
    if (text.isEmpty())
        return;
    Report()->CurObject = band->Name();
    const Variant v = Report()->Calc(text);
    // The entry points at the band's top. Callers add it after showing the band, when CurY is
    // below it: CurY 300 and height 20 give 280.
    PreviewPages()->Outline()->AddItem(v.toText(), int(std::lround(CurY - band->Height())));
}

void TfrxEngine::leaveBandOutline(TfrxBand *band)
{
    QString text;
    if (auto *d = fastCast<TfrxDataBand *>(band))
        text = d->OutlineText();
    else if (auto *g = fastCast<TfrxGroupHeader *>(band))
        text = g->OutlineText;
    // LevelUp happens under the same condition that added an entry, so each level entered is left
    // once.
    if (!text.isEmpty())
        PreviewPages()->Outline()->LevelUp();
}

// ---------------------------------------------------------------------------------------
// Data bands

void TfrxEngine::runDataBands(const QList<TfrxDataBand *> &bands)
{
    TfrxReport *report = Report();
    // Pending events are processed only when the engine is not in thread-safe mode.
    if (!report->EngineOptions()->EnableThreadSafe)
        frxProcessMessages();
    if (report->Terminated)
        return;
    TfrxCustomPreviewPages *pages = PreviewPages();
    for (TfrxDataBand *band : bands) {
        TfrxDataSet *ds = bandDataSet(band);
        // Bands with no dataset are skipped.
        if (!ds)
            continue;
        BandState &st = state(band);
        // Each run starts the dataset at its first row, with line numbers at 1.
        ds->First();
        st.LineN = 1;
        st.LineThrough = 1;
        st.FirstRow = true;
        beginBandColumns(band);
        resetSuppressed(band);
        TfrxHeader *header = headerOf(band);
        // With groups, KeepTogether keeps the whole band, from the first row until after the
        // footers; without groups it keeps each row.
        const bool grouped = !groupsOf(band).isEmpty();
        bool printed = false;
        // These record the position before the last printed row, so a kept footer's keep block
        // starts at that row and the two move together.
        int keepFooterPosition = 0;
        double keepFooterY = 0;
        int rows = 0;

        while (!ds->Eof()) {
            // Rows without data (judged by hasData from the details and PrintIfDetailEmpty) are
            // not shown but still count toward RowCount.
            if (hasData(band, subBandsOf(band), band->PrintIfDetailEmpty())) {
                const bool firstRow = state(band).FirstRow;
                if (firstRow) {
                    // The header is kept with the first row; the block ends once that row is
                    // shown. m_keepHeader is set only when this is not the first band.
                    if (band->KeepHeader() && header) {
                        if (m_isFirstBand)
                            m_isFirstBand = !m_titlePrinted;
                        startKeep(header);
                        m_keepHeader = !m_isFirstBand;
                    }
                    if (header && header->ReprintOnNewPage())
                        addToHeaderList(header);
                    ShowBand(header);
                    if (band->KeepTogether())
                        startKeep(band);
                } else if (!grouped && band->KeepTogether()) {
                    startKeep(band);
                }

                // The first row opens every group header; later rows compare group values and
                // reopen the groups that changed.
                if (firstRow)
                    showGroupHeaders(band, 0, true);
                else
                    checkGroups(band);

                keepFooterPosition = pages->GetCurPosition();
                keepFooterY = CurY;
                rememberColumnStart(band);

                CurLine = state(band).LineN;
                CurLineThrough = state(band).LineThrough;
                ShowBand(band);
                m_keepHeader = false;
                // Each object in NotifyList is told about every row shown.
                for (TfrxComponent *c : NotifyList)
                    c->OnNotify(band);
                if (firstRow && header)
                    endKeep(header);

                ++state(band).LineN;
                ++state(band).LineThrough;
                // After the row come the column step, its outline entry, its detail bands (run
                // recursively under it) and leaving the outline level.
                advanceBandColumn(band);
                addBandOutline(band);
                runDataBands(subBandsOf(band));
                leaveBandOutline(band);
                m_isFirstBand = false;
                // With FooterAfterEach the footer follows every row, and the final footer below is
                // skipped.
                if (band->FooterAfterEach())
                    ShowBand(footerOf(band));
                state(band).FirstRow = false;
                printed = true;
            }
            // The per-row keep block ends after every row, including rows that were not shown.
            if (!grouped && band->KeepTogether())
                endKeep(band);
            ds->Next();
            ++rows;
            // RowCount limits the rows read only when the band has its own dataset; with RowCount
            // 5 the loop stops after the fifth Next.
            if ((band->DataSet() && band->RowCount() > 0 && rows >= band->RowCount()) || report->Terminated)
                break;
        }

        endBandColumns(band);
        // Footers are shown only when at least one row printed.
        if (printed) {
            showGroupFooters(band, 0);
            if (m_keeping)
                removeFromHeaderList(header);
            if (!band->FooterAfterEach()) {
                TfrxFooter *footer = footerOf(band);
                if (footer && band->KeepFooter()) {
                    // The keep block reopens at the position taken before the last row, so the
                    // footer and that row move to a new page together.
                    startKeep(band, keepFooterPosition, keepFooterY);
                    m_keepFooter = true;
                    ShowBand(footer);
                    m_keepFooter = false;
                    endKeep(band);
                } else {
                    ShowBand(footer);
                }
            }
            removeFromHeaderList(header);
            if (grouped && band->KeepTogether())
                endKeep(band);
        }
        if (report->Terminated)
            break;
        m_isFirstBand = false;
    }
}

// ---------------------------------------------------------------------------------------
// Groups

void TfrxEngine::showGroupHeaders(TfrxDataBand *band, int from, bool firstRow)
{
    TfrxReport *report = Report();
    const QList<TfrxGroupHeader *> groups = groupsOf(band);
    // First pass, numbering: the first row sets 1. On a change each group from `from` counts up,
    // and the next group is set to 0 so that its own step gives 1. With groups A and B changing at
    // A, A goes from 3 to 4 and B goes to 1.
    for (int i = from; i < groups.size(); ++i) {
        BandState &hs = state(groups[i]);
        if (firstRow) {
            hs.LineN = 1;
            hs.LineThrough = 1;
            resetSuppressed(groups[i]);
        } else {
            ++hs.LineN;
            ++hs.LineThrough;
            if (i + 1 < groups.size())
                state(groups[i + 1]).LineN = 0;
        }
    }
    for (int i = from; i < groups.size(); ++i) {
        TfrxGroupHeader *h = groups[i];
        CurLine = state(h).LineN;
        CurLineThrough = state(h).LineThrough;
        report->CurObject = h->Name();
        // The condition's value is stored so checkGroups can compare the following rows with it.
        state(h).LastValue = report->Calc(h->Condition);
        if (h->KeepTogether())
            startKeep(h);
        ShowBand(h);
        addBandOutline(h);
        if (h->ReprintOnNewPage())
            addToHeaderList(h);
    }
}

void TfrxEngine::checkGroups(TfrxDataBand *band)
{
    TfrxReport *report = Report();
    const QList<TfrxGroupHeader *> groups = groupsOf(band);
    // Finds the outermost changed group; it and every group inside it close and reopen, while
    // outer ones stay open.
    int changed = -1;
    for (int i = 0; i < groups.size(); ++i) {
        report->CurObject = groups[i]->Name();
        if (!sameGroupValue(report->Calc(groups[i]->Condition), state(groups[i]).LastValue)) {
            changed = i;
            break;
        }
    }
    if (changed < 0)
        return;

    endBandColumns(band);
    TfrxDataSet *ds = bandDataSet(band);
    bool back = false;
    // Stepping back lets the footers' expressions see the last row of the ending group; Next then
    // returns to the new row.
    try {
        ds->Prior();
        back = true;
    } catch (const Error &) {
        // A dataset that cannot go back shows the footers with the new row.
    }
    showGroupFooters(band, changed);
    if (back)
        ds->Next();
    showGroupHeaders(band, changed, false);
    // Row numbering restarts in each group.
    state(band).LineN = 1;
    resetSuppressed(band);
}

void TfrxEngine::showGroupFooters(TfrxDataBand *band, int from)
{
    const QList<TfrxGroupHeader *> groups = groupsOf(band);
    // Footers close innermost first, the reverse of the opening order.
    for (int i = int(groups.size()) - 1; i >= from; --i) {
        TfrxGroupHeader *h = groups[i];
        if (TfrxGroupFooter *f = groupFooterOf(h)) {
            // LineN starts at 1 and grows after each row, so < 3 means the group had at most one
            // row. The footer is hidden, but its items are reset as showing it would do, so its
            // totals do not carry into the next group.
            if (f->HideIfSingleDataRecord && state(band).LineN < 3)
                Aggregates().Reset(f);
            else
                ShowBand(f);
        }
        leaveBandOutline(h);
        removeFromHeaderList(h);
        // Closes the keep block opened with the header.
        if (h->KeepTogether())
            endKeep(h);
    }
}

// ---------------------------------------------------------------------------------------
// Showing one band

void TfrxEngine::ShowBand(const ClassInfo *bandClass)
{
    // The band of that class comes from pageBand; a null band is ignored below.
    ShowBand(pageBand(bandClass));
}

void TfrxEngine::ShowBand(TfrxBand *band)
{
    if (!band)
        return;
    // KeepChild keeps the band and its children in one block.
    if (band->KeepChild())
        startKeep(band);
    showBandItself(band);
    // In a multi-column band, columns after the first show no child.
    const bool laterColumn = isMultiColumn(band) && state(band).Column > 1;
    if (!laterColumn) {
        TfrxChild *child = band->Child();
        // The child shows when the band is visible or PrintChildIfInvisible is set; the recursion
        // covers the whole chain.
        if (child && (band->Visible() || band->PrintChildIfInvisible()))
            ShowBand(child);
    }
    if (band->KeepChild())
        endKeep(band);
    // A data band's row is counted after the band and its children are output, in the current
    // vertical column.
    if (isDataBand(band))
        Aggregates().AddValue(band, CurVColumn);
}

void TfrxEngine::showBandItself(TfrxBand *band)
{
    // A vertical band prints only through the cells of the bands that cross it.
    if (band->Vertical())
        return;
    TfrxCustomPreviewPages *pages = PreviewPages();
    const bool nullBand = fastCast<TfrxNullBand *>(band) != nullptr;
    BandState &st = state(band);

    // The cells stay out of the band while it is prepared and output: they print once per
    // row of their vertical band (into a subreport's target they go along once, as placed).
    struct Cells {
        TfrxBand *band;
        QList<TfrxComponent *> all;
        bool taken = false;
        ~Cells()
        {
            if (!taken)
                return;
            // Every saved object goes back under the band in the order saved, whether or not it
            // was detached.
            for (TfrxComponent *c : all) {
                if (c->Parent() == band)
                    c->SetParent(nullptr);
                c->SetParent(band);
            }
        }
    } cells{band, {}};
    // Output to a target keeps the cells in place.
    if (holdsCells(band) && !m_outputTo) {
        cells.all = band->Objects();
        cells.taken = true;
        for (const VerticalCell &cell : m_vCells.value(band))
            cell.Object->SetParent(nullptr);
    }

    // Data bands and group headers break the page only before a row other than the first; other
    // bands always do. No break happens on overflow, output to a target or a call from AddPage.
    if (band->Visible() && band->StartNewPage() && !st.Overflow && !m_outputTo && !m_callFromAddPage
        && ((!isDataBand(band) && !fastCast<TfrxGroupHeader *>(band)) || st.LineN != 1)) {
        m_startNewPageBand = band;
        if (auto *g = fastCast<TfrxGroupHeader *>(band); g && g->ResetPageNumbers)
            pages->ResetLogicalPageNumber();
        NewPage();
    }

    prepareBand(band);
    // A stretched band still holds its cells as placed.
    if (cells.taken && band->Stretched())
        for (const VerticalCell &cell : m_vCells.value(band))
            band->SetHeight(qMax(band->Height(), cell.Object->Top() + cell.Object->Height()));
    // The height after stretching is recorded for this band.
    state(band).StretchedHeight = band->Height();

    bool split = false;
    // Only visible, single-column bands that are not overlays or null bands are fitted; a true
    // result means the band was split and is not output here.
    if (band->Visible() && !isMultiColumn(band) && !fastCast<TfrxOverlay *>(band) && !nullBand)
        split = fitBand(band);

    if (!split && band->Visible()) {
        // A multi-column band is shifted by its current column's offset.
        band->SetLeft(isMultiColumn(band) ? CurX + bandColumnOffset(band) : CurX);
        if (!nullBand)
            band->SetTop(CurY);
        state(band).OutputTop = CurY;
        // When called from AddPage for a band already on the page, nothing is added and its cells
        // are not shown.
        const bool added = m_outputTo || !(m_callFromAddPage && pages->BandExists(band));
        outputBand(band);
        if (cells.taken && added)
            showVerticalBands(band);
        // A null band takes no height.
        if (!nullBand)
            CurY += band->Height();
    }

    unprepareBand(band);
    // Whether output or split, the items shown on this band start again.
    Aggregates().Reset(band);
    // Subreports run only for visible bands.
    if (band->Visible())
        runSubreports(band);
}

void TfrxEngine::outputBand(TfrxBand *band)
{
    TfrxCustomPreviewPages *pages = PreviewPages();
    if (m_outputTo) {
        outputToTarget(band);
        return;
    }
    // A band already on the page is not added twice during AddPage.
    if (m_callFromAddPage && pages->BandExists(band))
        return;
    pages->AddObject(band);
}

void TfrxEngine::prepareBand(TfrxBand *band)
{
    TfrxReport *report = Report();
    // Order: current band, BeforePrint, then the OnBeforePrint event, then the objects, then
    // stretching.
    SetCurBand(band);
    report->CurObject = band->Name();
    band->BeforePrint();
    callEvent(band, band->OnBeforePrint);

    prepareObjects(band->Objects(), band->Visible());

    stretchBand(band);
    // CurObject is set again because the object events changed it.
    report->CurObject = band->Name();
    callEvent(band, band->OnAfterCalcHeight);
    // smMaxHeight objects reach the stretched band's bottom: band height 50 and top 12 give 38.
    for (TfrxComponent *c : band->Objects())
        if (auto *s = fastCast<TfrxStretcheable *>(c); s && s->StretchMode() == TfrxStretchMode::smMaxHeight)
            s->SetHeight(band->Height() - s->Top());
}

void TfrxEngine::prepareObjects(const QList<TfrxComponent *> &objects, bool events)
{
    TfrxReport *report = Report();
    TfsScript *script = report->Script();
    for (TfrxComponent *c : objects) {
        auto *obj = fastCast<TfrxReportComponent *>(c);
        if (!obj)
            continue;
        report->CurObject = obj->Name();
        obj->BeforePrint();
        // Self names each view while its events run.
        if (fastCast<TfrxView *>(obj))
            script->SetVariables(QStringLiteral("Self"), Variant::fromObject(obj));
        // On an invisible band only BeforePrint runs: no events and no data.
        if (!events)
            continue;
        callEvent(obj, viewEvent(obj, &TfrxView::OnBeforePrint));
        // An invisible object gets OnBeforePrint but no data.
        if (obj->Visible()) {
            obj->GetData();
            callEvent(obj, viewEvent(obj, &TfrxView::OnAfterData));
        }
    }
}

void TfrxEngine::unprepareObjects(const QList<TfrxComponent *> &objects, bool events)
{
    TfrxReport *report = Report();
    // OnAfterPrint fires on every object before any AfterPrint, so the events see the objects as
    // printed.
    if (events)
        for (TfrxComponent *c : objects) {
            report->CurObject = c->Name();
            callEvent(c, viewEvent(c, &TfrxView::OnAfterPrint));
        }
    for (TfrxComponent *c : objects)
        if (auto *obj = fastCast<TfrxReportComponent *>(c))
            obj->AfterPrint();
}

void TfrxEngine::unprepareBand(TfrxBand *band)
{
    TfrxReport *report = Report();
    unprepareObjects(band->Objects(), band->Visible());
    report->CurObject = band->Name();
    callEvent(band, band->OnAfterPrint);
    // The band's AfterPrint follows its event, and objects added during output are dropped last.
    band->AfterPrint();
    dropAddedObjects(band);
}

} // namespace tw
