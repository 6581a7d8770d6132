// Where bands land: the printable area, page start and end, free space, breaks to a new
// page or column, keep blocks, and band heights.
#include "base/formatsettings.h"
#include "base/fastcast.h"
#include "base/textformat.h"
#include "report/bandengine/aggregates.h"
#include "report/bandengine/engine.h"
#include "report/prepared/outline.h"
#include "report/prepared/previewpages.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/views.h"
#include "report/model/report.h"
#include "report/data/datasets.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Used to test a band's kind: the result is null when the band is not a T.
template <class T>
T *as(TfrxBand *b)
{
    return fastCast<T *>(b);
}

// The height of a band with its chain of children.
double heightWithChildren(TfrxBand *band)
{
    double h = 0;
    // The chain walk stops after 1000 bands, so a child chain that loops back on itself cannot
    // hang. A null band gives 0.
    for (int guard = 0; band && guard < 1000; ++guard, band = band->Child())
        h += band->Height();
    return h;
}

} // namespace

// Returns the first object of the current page whose class is cls or derives from it, so with
// several such bands the page's object order decides. A null page or class gives null.
TfrxBand *TfrxEngine::pageBand(const ClassInfo *cls) const
{
    if (!m_page || !cls)
        return nullptr;
    for (TfrxComponent *c : m_page->Objects())
        if (auto *b = fastCast<TfrxBand *>(c); b && b->classInfo()->inheritsFrom(cls))
            return b;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Space

double TfrxEngine::GetPageHeight()
{
    // With endless height, the page is as tall as what has been used plus the footers, so it grows
    // with CurY.
    if (m_page && m_page->EndlessHeight())
        return FooterHeight() + CurY;
    return PageHeight;
}

// Counts only the column and page footers themselves, not their child bands, unlike HeaderHeight.
double TfrxEngine::FooterHeight()
{
    double h = 0;
    if (TfrxBand *b = pageBand(&TfrxColumnFooter::staticClassInfo()))
        h += b->Height();
    if (TfrxBand *b = pageBand(&TfrxPageFooter::staticClassInfo()))
        h += b->Height();
    return h;
}

double TfrxEngine::HeaderHeight()
{
    return heightWithChildren(pageBand(&TfrxColumnHeader::staticClassInfo()))
        + heightWithChildren(pageBand(&TfrxPageHeader::staticClassInfo()));
}

double TfrxEngine::FreeSpace()
{
    // An endless page reports a fixed large free space, so fitBand never breaks it.
    if (m_page && m_page->EndlessHeight())
        return 1e6;
    // Once showPageFooter has reserved the last page's footer height, that height replaces
    // FooterHeight. Example: page height 1000, reserved 50, CurY 900 leaves 50.
    if (m_prevFooterHeight != 0)
        return GetPageHeight() - m_prevFooterHeight - CurY;
    return GetPageHeight() - FooterHeight() - CurY;
}

// ---------------------------------------------------------------------------------------
// The header list: bands shown again at the top of every new page

void TfrxEngine::addToHeaderList(TfrxBand *band)
{
    if (!band)
        return;
    // A band already listed is not added again, so its first left position and keep flag stay.
    for (const HeaderItem &item : m_headerList)
        if (item.Band == band)
            return;
    // CurX is stored as the left at which the band is replayed. The current keep state is recorded
    // so that showHeaderList and NewColumn can skip bands added inside a keep block.
    m_headerList.append({band, CurX, m_keeping});
}

void TfrxEngine::removeFromHeaderList(TfrxBand *band)
{
    if (!band)
        return;
    // Only the first match is removed; addToHeaderList never lists a band twice.
    for (qsizetype i = 0; i < m_headerList.size(); ++i)
        if (m_headerList[i].Band == band) {
            m_headerList.removeAt(i);
            return;
        }
}

// ---------------------------------------------------------------------------------------
// Page start and end

void TfrxEngine::startPage(TfrxReportPage *page)
{
    TfrxCustomPreviewPages *pages = PreviewPages();
    TfrxBand *title = pageBand(&TfrxReportTitle::staticClassInfo());
    TfrxBand *header = pageBand(&TfrxPageHeader::staticClassInfo());
    m_headerList.clear();
    // The title and page header are listed in the page's chosen order, so the first addPage prints
    // them in that order.
    for (TfrxBand *b : page->TitleBeforeHeader() ? QList<TfrxBand *>{title, header} : QList<TfrxBand *>{header, title})
        if (b)
            m_headerList.append({b, 0, false});

    // The printable area is the paper size less the margins, scaled by fr01cm.
    PageHeight = (page->PaperHeight() - page->TopMargin() - page->BottomMargin()) * fr01cm;
    PageWidth = (page->PaperWidth() - page->LeftMargin() - page->RightMargin()) * fr01cm;
    CurX = 0;
    CurY = 0;
    CurColumn = 1;
    m_pageCurX = 0;
    m_isFirstPage = true;
    m_isLastPage = false;
    pages->Outline()->LevelRoot();

    if (page->ResetPageNumbers())
        pages->ResetLogicalPageNumber();

    // A page that prints on the previous one continues on the last prepared page at its last Y.
    // The title is taken off the list and printed directly. Otherwise a fresh page is added, which
    // replays the list.
    if (page->PrintOnPreviousPage() && pages->Count() > 0) {
        pages->CurPage = pages->Count() - 1;
        CurY = pages->GetLastY();
        removeFromHeaderList(title);
        ShowBand(title);
    } else {
        addPage();
    }

    if (m_firstReportPage)
        pages->FirstPage = pages->CurPage;
    // NewColumn starts every later column at this Y, below the page header and title.
    m_firstColumnY = CurY;
    TfrxBand *columnHeader = pageBand(&TfrxColumnHeader::staticClassInfo());
    ShowBand(columnHeader);
    addToHeaderList(columnHeader);
    // The title prints only on the report page's first page. showHeaderList also drops it when it
    // prints it.
    removeFromHeaderList(title);
    if (!page->OutlineText().isEmpty()) {
        Report()->CurObject = page->Name();
        // The page's outline text is evaluated and added at level 0 of the outline.
        pages->Outline()->AddItem(Report()->Calc(page->OutlineText()).toText(), 0);
    }
}

void TfrxEngine::addPage()
{
    TfrxCustomPreviewPages *pages = PreviewPages();
    // Clearing the reserved footer height makes FreeSpace use FooterHeight again on the new page.
    m_prevFooterHeight = 0;
    // The pages vertical bands continued on belong to the page that ends: the next one
    // comes after them.
    if (m_vLastPage > pages->CurPage && m_vLastPage < pages->Count())
        pages->CurPage = m_vLastPage;
    m_vLastPage = -1;
    m_vMaxX = 0;
    pages->AddPage(m_page);
    CurY = 0;
    // An overlay that is not on top prints first, underneath. CurY is reset after it, so it takes
    // no space from the bands.
    if (auto *overlay = as<TfrxOverlay>(pageBand(&TfrxOverlay::staticClassInfo())); overlay && !overlay->PrintOnTop())
        ShowBand(overlay);
    CurY = 0;
    m_firstColumnY = 0;
    showHeaderList();
}

void TfrxEngine::showHeaderList()
{
    // The loop runs over a copy because ShowBand can change the list: a title removes itself when
    // it prints.
    const QList<HeaderItem> list = m_headerList;
    for (const HeaderItem &item : list) {
        TfrxBand *b = item.Band;
        // The band that starts the new page is skipped here, and the field is cleared after the
        // loop.
        if (!b || b == m_startNewPageBand)
            continue;
        // A page header set not to print on the first page still lets its child print when
        // PrintChildIfInvisible is on.
        if (auto *ph = as<TfrxPageHeader>(b); ph && m_isFirstPage && !ph->PrintOnFirstPage()) {
            if (ph->PrintChildIfInvisible())
                ShowBand(ph->Child());
            continue;
        }
        const bool isHeader = as<TfrxHeader>(b) != nullptr;
        // A group header is not replayed while a keep block that holds its header is moving, and
        // bands added inside a keep block only replay when footers are kept. The band that ended
        // the previous page is not replayed either.
        if (isHeader && m_keeping && m_keepHeader)
            continue;
        if (item.IsInKeepList && !m_keepFooter)
            continue;
        if (isHeader && b == m_lastBandOnPage)
            continue;

        // Overflow is set for the replay, and the line counters are taken from the band's saved
        // state. The Reset guard puts back CurX, Overflow and the add-page flag even if ShowBand
        // throws.
        BandState &st = state(b);
        st.Overflow = true;
        CurLine = st.LineN;
        CurLineThrough = st.LineThrough;
        const double x = CurX;
        CurX = item.Left;
        m_callFromAddPage = true;
        struct Reset {
            TfrxEngine *e;
            BandState &st;
            double x;
            ~Reset()
            {
                e->m_callFromAddPage = false;
                e->CurX = x;
                st.Overflow = false;
            }
        } reset{this, st, x};
        // A page header's child that does not fit stays on this page.
        m_callFromPHeader = as<TfrxPageHeader>(b) != nullptr;
        ShowBand(b);
        m_callFromPHeader = false;
        if (as<TfrxPageHeader>(b))
            m_firstColumnY = state(b).StretchedHeight;
        if (as<TfrxReportTitle>(b)) {
            removeFromHeaderList(b);
            if (m_isFirstBand)
                m_titlePrinted = true;
        }
    }
    m_startNewPageBand = nullptr;
}

void TfrxEngine::EndPage()
{
    // EndPage is nested when the report summary calls it while printing. The nested run skips the
    // column footer and the summary.
    const bool nested = m_callFromEndPage;
    if (!nested) {
        if (TfrxBand *cf = pageBand(&TfrxColumnFooter::staticClassInfo())) {
            const double x = CurX;
            // The column footer is placed relative to the page's left, not to the current column.
            // m_noBreak keeps it from breaking the page it closes.
            CurX -= m_pageCurX;
            const bool noBreak = m_noBreak;
            m_noBreak = true;
            ShowBand(cf);
            m_noBreak = noBreak;
            CurX = x;
        }
    }
    // Only a page that is not the last resets to the first column, so the last page keeps its
    // column position for the summary.
    if (!m_isLastPage) {
        CurX = m_pageCurX;
        CurColumn = 1;
    }
    // The summary prints once, on the last page. The guard clears m_callFromEndPage even when
    // ShowBand throws.
    if (m_isLastPage && !nested) {
        m_callFromEndPage = true;
        struct Reset {
            bool &flag;
            ~Reset() { flag = false; }
        } reset{m_callFromEndPage};
        ShowBand(pageBand(&TfrxReportSummary::staticClassInfo()));
    }
    if (auto *footer = as<TfrxPageFooter>(pageBand(&TfrxPageFooter::staticClassInfo())))
        showPageFooter(footer);
    // An overlay on top is placed at 0,0 and added after the page footer, then unprepared and its
    // aggregates reset, just like a footer.
    if (auto *overlay = as<TfrxOverlay>(pageBand(&TfrxOverlay::staticClassInfo())); overlay && overlay->PrintOnTop()) {
        CurY = 0;
        prepareBand(overlay);
        if (overlay->Visible()) {
            overlay->SetLeft(0);
            overlay->SetTop(0);
            PreviewPages()->AddObject(overlay);
        }
        unprepareBand(overlay);
        Aggregates().Reset(overlay);
    }
    m_isFirstPage = false;
}

void TfrxEngine::showPageFooter(TfrxBand *band)
{
    auto *footer = static_cast<TfrxPageFooter *>(band);
    const bool nested = m_callFromEndPage;
    // The footer is placed against the bottom of the printable area, whatever CurY is.
    CurY = GetPageHeight() - footer->Height();
    // On the last page, a footer that prints there reserves its height, so the summary and the
    // bands after it stop above the footer.
    m_prevFooterHeight = m_isLastPage && footer->PrintOnLastPage() && !nested ? footer->Height() : 0;
    prepareBand(footer);
    if (footer->Visible()) {
        footer->SetLeft(0);
        footer->SetTop(CurY);
        // The footer is still prepared and its aggregates reset when it is skipped on the first or
        // last page. BandExists keeps it from being added twice to one page.
        const bool skip = (m_isFirstPage && !footer->PrintOnFirstPage())
            || (m_isLastPage && !footer->PrintOnLastPage() && !nested);
        if (!skip && !PreviewPages()->BandExists(footer))
            PreviewPages()->AddObject(footer);
        CurY += footer->Height();
    }
    unprepareBand(footer);
    Aggregates().Reset(footer);
}


// ---------------------------------------------------------------------------------------
// Breaks

bool TfrxEngine::fitBand(TfrxBand *band)
{
    // Bands replayed at the top of a page, or printed while a page ends, never break it:
    // they would only meet the same full page again.
    if (m_outputTo || m_callFromAddPage || m_noBreak || FreeSpace() >= band->Height())
        return false;
    auto *data = fastCast<TfrxDataBand *>(band);
    // A band that cannot fit even on a page without headers is split even when AllowSplit is off.
    const bool tallerThanPage = band->Height() > GetPageHeight() - FooterHeight();
    // A band crossing vertical bands moves whole: its cells are laid out across, not down.
    if (((band->AllowSplit() && !m_keeping) || tallerThanPage) && !holdsCells(band)) {
        // A data band that may not split but is taller than the page, and is past its first row,
        // first moves to a fresh column or page, unless it starts a new page itself.
        if (!band->AllowSplit() && data && state(band).LineThrough > 1 && !band->StartNewPage())
            NewColumn();
        // Splitting ends a keep block that this band started, so the parts are not moved as a
        // block.
        endKeep(band);
        return splitBand(band);
    }
    // Outside keep blocks, repeat-suppressing memos are reset so that the first row of the new
    // page shows its value. When any reset happened, the band is prepared again with
    // SecondScriptCall set for that run.
    if (!m_keeping) {
        bool forgot = false;
        for (TfrxComponent *c : band->Objects())
            if (auto *m = fastCast<TfrxCustomMemoView *>(c); m && m->SuppressRepeated())
                forgot = m->ResetSuppress() || forgot;
        if (forgot) {
            unprepareBand(band);
            SecondScriptCall = true;
            struct Reset {
                bool &flag;
                ~Reset() { flag = false; }
            } reset{SecondScriptCall};
            prepareBand(band);
        }
    }
    // A page header's child is never moved to a new column. fitBand returns false after a break so
    // that the caller prints the band at the new position; true means splitBand has already
    // printed it.
    if (!(as<TfrxChild>(band) && m_callFromPHeader))
        NewColumn();
    return false;
}

// Prints a band that does not fit in parts: what fits of each object goes on this page or
// column, the rest on the next, until every object is out.
bool TfrxEngine::splitBand(TfrxBand *band)
{
    TfrxReport *report = Report();
    TfrxCustomPreviewPages *pages = PreviewPages();
    QList<TfrxComponent *> all = band->Objects();
    QList<TfrxComponent *> waiting;
    // Subreports are left out of the parts. GiveBack reattaches every object, subreports included,
    // in the band's own order.
    for (TfrxComponent *c : all)
        if (!fastCast<TfrxSubreport *>(c))
            waiting.append(c);
    QHash<TfrxComponent *, double> remaining; // heights still to print
    for (TfrxComponent *c : waiting) {
        if (auto *s = fastCast<TfrxStretcheable *>(c))
            s->InitPart();
        remaining.insert(c, c->Height());
        // Each object is taken off the band so that every part adds only the objects chosen for
        // it.
        c->SetParent(nullptr);
    }
    struct GiveBack {
        TfrxBand *band;
        QList<TfrxComponent *> &all;
        ~GiveBack()
        {
            for (TfrxComponent *c : all) {
                if (c->Parent() == band)
                    c->SetParent(nullptr);
                c->SetParent(band);
            }
        }
    } giveBack{band, all};

    // The band's design height is kept and restored at the end, after each part has set its own
    // height.
    const double bandHeight = band->Height();
    const auto overlapsAcross = [](const TfrxComponent *a, const TfrxComponent *b) {
        return a->Left() < b->Left() + b->Width() && b->Left() < a->Left() + a->Width();
    };
    double free = FreeSpace();
    int emptyPasses = 0;
    int passes = 0;
    while (!waiting.isEmpty() && !report->Terminated) {
        if (!report->EngineOptions()->EnableThreadSafe)
            frxProcessMessages();
        // An empty page is what a fresh page holds below its headers. A rigid object taller than
        // that is printed where it is, since waiting would never help.
        const double emptyPage = GetPageHeight() - FooterHeight() - HeaderHeight();
        QList<TfrxComponent *> out;
        QList<TfrxComponent *> parted; // printed a part, more to come
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            TfrxComponent *c = waiting[i];
            auto *s = fastCast<TfrxStretcheable *>(c);
            if (s && s->StretchMode() != TfrxStretchMode::smDontStretch) {
                const double need = remaining.value(c);
                // A stretchable object that starts below the cut waits whole for the next part.
                if (c->Top() >= free)
                    continue;
                if (free >= c->Top() + need && !s->HasNextDataPart()) {
                    s->SetHeight(need);
                    out.append(c);
                    continue;
                }
                // The object is cut at the free space, and DrawPart returns the height it left
                // unused. Example: free 300, Top 100, 500 still needed: the height becomes 200;
                // with 20 unused, 180 is printed and 320 remains.
                s->SetHeight(free - c->Top());
                const double unused = s->DrawPart();
                const double printed = s->Height() - unused;
                if (printed <= 0) {
                    continue; // nothing fitted: the whole object waits for the next page
                }
                s->SetHeight(printed);
                out.append(c);
                if (s->HasNextDataPart()) {
                    parted.append(c);
                    remaining[c] = qMax(need - printed, 0.0);
                }
                continue;
            }
            // A rigid object that crosses the cut moves just below it, and every waiting object
            // wholly under it and overlapping it across moves down by the same amount. Example:
            // top 250, height 100, free 300 gives delta 50.
            if (c->Top() + c->Height() <= free || c->Height() > emptyPage) {
                out.append(c);
            } else if (c->Top() < free) {
                // Moves below the cut with everything under it.
                const double delta = free - c->Top();
                for (TfrxComponent *o : waiting)
                    if (o != c && o->Top() >= c->Top() + c->Height() - 1e-6 && overlapsAcross(o, c))
                        o->SetTop(o->Top() + delta);
                c->SetTop(free);
            }
        }
        // Nothing fitted on a fresh page either, or a fresh page has no room at all (its
        // headers fill it): print the rest where it stands rather than break page after page.
        if ((out.isEmpty() && ++emptyPasses > 1) || (passes > 0 && free <= 1e-6)) {
            for (TfrxComponent *c : waiting) {
                auto *s = fastCast<TfrxStretcheable *>(c);
                if (!s || out.contains(c) || s->StretchMode() == TfrxStretchMode::smDontStretch)
                    continue;
                // Setting a huge height and taking off what DrawPart leaves unused gives the
                // object the height of all its remaining text.
                constexpr double whole = 1e6;
                s->SetHeight(whole);
                s->SetHeight(whole - s->DrawPart());
            }
            // parted is cleared so that every object leaves the waiting list and the loop ends
            // after this part.
            out = waiting;
            parted.clear();
        } else if (!out.isEmpty()) {
            emptyPasses = 0;
        }
        ++passes;
        // Objects that printed a part stay waiting for their next part.
        for (TfrxComponent *c : out)
            if (!parted.contains(c))
                waiting.removeAll(c);

        // Every part, the last included, is as tall as what it holds: the space left below
        // the last part belongs to the bands that follow.
        double height = 0;
        for (TfrxComponent *c : out)
            height = qMax(height, c->Top() + c->Height());
        const bool last = waiting.isEmpty();
        // On the last part, bottom-aligned and max-height objects stretch to the part's bottom.
        if (last) {
            for (TfrxComponent *c : out) {
                auto *v = fastCast<TfrxView *>(c);
                auto *s = fastCast<TfrxStretcheable *>(c);
                if ((v && v->Align() == TfrxAlign::baBottom) || (s && s->StretchMode() == TfrxStretchMode::smMaxHeight))
                    c->SetHeight(height - c->Top());
            }
        }
        // Printed objects are attached only while the band is added to the pages, then taken off
        // again for the next part.
        for (TfrxComponent *c : out)
            c->SetParent(band);
        band->SetHeight(height);
        band->SetLeft(CurX);
        band->SetTop(CurY);
        // OutputTop keeps where the latest part went; runSubreports starts subreports from it.
        state(band).OutputTop = CurY;
        pages->AddObject(band);
        CurY += height;
        for (TfrxComponent *c : out)
            c->SetParent(nullptr);
        if (last)
            break;
        NewColumn();
        for (TfrxComponent *c : waiting) {
            // Waiting objects move up by the cut, so one that stood at the cut starts at 0 on the
            // next column. Stretchable objects get back the height they still need.
            c->SetTop(qMax(c->Top() - free, 0.0));
            if (fastCast<TfrxStretcheable *>(c))
                c->SetHeight(remaining.value(c));
            // A paragraph cut in two goes on without its first-line indent.
            if (auto *m = fastCast<TfrxCustomMemoView *>(c); m && parted.contains(c))
                m->SetFirstParaBreak(m->LastParaBreak());
        }
        free = FreeSpace();
    }
    band->SetHeight(bandHeight);
    return true;
}

void TfrxEngine::NewColumn()
{
    // From the last column, or with no page, the break goes to a new page instead.
    if (!m_page || CurColumn >= m_page->Columns()) {
        NewPage();
        return;
    }
    TfrxCustomPreviewPages *pages = PreviewPages();
    const bool moving = m_keeping;
    // In a keep block, everything output since the keep position is cut and CurY drops back to the
    // last Y left in this column. The cut output is pasted at the new column's top, with outline
    // items and anchors shifted to the same top.
    if (moving) {
        pages->CutObjects(m_keepPosition);
        CurY = pages->GetLastY(CurX);
    }
    const bool noBreak = m_noBreak;
    // No breaks happen while the column footer and the replayed headers print.
    m_noBreak = true;
    if (TfrxBand *cf = pageBand(&TfrxColumnFooter::staticClassInfo()))
        ShowBand(cf);

    ++CurColumn;
    const double offset = columnPosition(CurColumn);
    CurY = m_firstColumnY;
    const QList<HeaderItem> list = m_headerList;
    for (const HeaderItem &item : list) {
        TfrxBand *b = item.Band;
        // Page headers are not repeated per column, and neither is the band that ended the page or
        // any band added inside a keep block.
        if (!b || as<TfrxPageHeader>(b) || b == m_lastBandOnPage || item.IsInKeepList)
            continue;
        BandState &st = state(b);
        st.Overflow = true;
        const double x = CurX;
        CurX = item.Left + offset;
        ShowBand(b);
        CurX = x;
        st.Overflow = false;
    }
    m_noBreak = noBreak;
    CurX = m_pageCurX + offset;

    if (moving) {
        const double newTop = CurY;
        pages->PasteObjects(CurX, newTop);
        pages->Outline()->ShiftItems(m_keepOutline, int(std::lround(newTop)));
        pages->ShiftAnchors(m_keepAnchor, int(std::lround(newTop)));
        CurY = pages->GetLastY(CurX);
    }
    // Any keep block ends once its output has been moved.
    BreakAllKeep();
}

void TfrxEngine::NewPage()
{
    TfrxCustomPreviewPages *pages = PreviewPages();
    // A keep block whose rows plus the kept band would not fit on a whole page is given up, so it
    // stays where it is instead of moving.
    if (m_keeping && m_keepBand
        && CurY - m_keepCurY + m_keepBand->Height() > GetPageHeight() - FooterHeight())
        BreakAllKeep();

    const bool moving = m_keeping;
    TfrxBand *droppedHeader = nullptr;
    if (moving) {
        // The kept band's footer aggregates are taken out before the cut and added back after the
        // paste, under the current vertical column.
        if (m_keepFooter)
            Aggregates().DeleteValue(m_keepBand);
        pages->CutObjects(m_keepPosition);
        auto *data = fastCast<TfrxDataBand *>(CurBand());
        // When the cut took output away, the data band's header is off the list during addPage, so
        // it is not replayed above the pasted rows. It is listed again after the paste.
        if (data && std::abs(pages->GetLastY() - CurY) > 1e-6) {
            droppedHeader = headerOf(data);
            removeFromHeaderList(droppedHeader);
        }
    }

    // showHeaderList reads this band while the new page is added and does not replay it as a
    // header.
    m_lastBandOnPage = CurBand();
    EndPage();
    // An endless page's final size is set before the next page is added.
    finishEndlessPage();
    addPage();
    m_lastBandOnPage = nullptr;

    if (moving) {
        const double newTop = CurY;
        pages->PasteObjects(CurX, newTop);
        pages->Outline()->ShiftItems(m_keepOutline, int(std::lround(newTop)));
        pages->ShiftAnchors(m_keepAnchor, int(std::lround(newTop)));
        CurY = pages->GetLastY();
        if (m_keepFooter)
            Aggregates().AddValue(m_keepBand, CurVColumn);
        if (droppedHeader)
            addToHeaderList(droppedHeader);
    }
    BreakAllKeep();
    if (m_page && !m_page->OutlineText().isEmpty()) {
        Report()->CurObject = m_page->Name();
        pages->Outline()->AddItem(Report()->Calc(m_page->OutlineText()).toText(), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Keep blocks

void TfrxEngine::startKeep(TfrxBand *band, int position, double y)
{
    // Only one keep block runs at a time, and none starts on the first band. A negative position
    // or y means the current one.
    if (m_keeping || !band || m_isFirstBand)
        return;
    TfrxCustomPreviewPages *pages = PreviewPages();
    m_keeping = true;
    m_keepBand = band;
    m_keepCurY = y >= 0 ? y : CurY;
    m_keepPosition = position >= 0 ? position : pages->GetCurPosition();
    m_keepOutline = pages->Outline()->GetCurPosition();
    m_keepAnchor = pages->GetAnchorCurPosition();
    Aggregates().StartKeep();
}

void TfrxEngine::endKeep(TfrxBand *band)
{
    if (m_keeping && m_keepBand == band)
        BreakAllKeep();
}

void TfrxEngine::BreakAllKeep()
{
    // BreakAllKeep only clears the keep state and closes the aggregate keep; output already placed
    // stays where it is.
    if (!m_keeping)
        return;
    m_keeping = false;
    m_keepBand = nullptr;
    m_keepOutline = nullptr;
    Aggregates().EndKeep();
    m_keepHeader = false;
}

// ---------------------------------------------------------------------------------------
// Heights

// Which objects move with which: every object that lies wholly below another and overlaps
// it across is its shift child, unless an object between the two overlaps both. Objects
// are in page order (their tops as "%9.2f" texts), after a one-pixel line just above the
// band whose children are the band's own.
void TfrxEngine::buildShiftTree(TfrxBand *band)
{
    ShiftTree &tree = m_shiftTrees[band];
    tree.Objects.clear();
    tree.Children.clear();
    struct Node {
        TfrxComponent *obj;
        double left, top, right, bottom;
        QString key;
    };
    // Tops are sorted as text. Right-aligned to 9 characters, non-negative tops below a million
    // sort like numbers: "     5.00" comes before "    12.00". stable_sort keeps the band's order
    // for equal tops.
    const FormatSettings &fs = FormatSettings::current();
    QList<Node> nodes;
    for (TfrxComponent *c : band->Objects())
        if (fastCast<TfrxView *>(c))
            nodes.append({c, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height(),
                          tw::format(QStringLiteral("%9.2f"), {Variant(c->Top())}, fs)});
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) { return a.key < b.key; });
    nodes.prepend({nullptr, 0, -2, band->Width(), -1, QString()});

    const auto across = [](const Node &a, const Node &b) { return a.left < b.right && b.left < a.right; };
    const auto below = [](const Node &upper, const Node &lower) { return lower.top >= upper.bottom; };
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QList<TfrxComponent *> children;
        for (qsizetype j = i + 1; j < nodes.size(); ++j) {
            if (!below(nodes[i], nodes[j]) || !across(nodes[i], nodes[j]))
                continue;
            // An object is screened when a third object lies between the two, below the upper one
            // and above the lower one, and overlaps both across. The lower object then hangs only
            // from that third object.
            bool screened = false;
            for (qsizetype k = i + 1; k < j && !screened; ++k)
                screened = below(nodes[i], nodes[k]) && below(nodes[k], nodes[j]) && across(nodes[k], nodes[i])
                    && across(nodes[k], nodes[j]);
            if (!screened)
                children.append(nodes[j].obj);
        }
        tree.Children.insert(nodes[i].obj, children);
        if (nodes[i].obj)
            tree.Objects.append(nodes[i].obj);
    }
}

void TfrxEngine::stretchBand(TfrxBand *band)
{
    if (band->Visible()) {
        // The tree is built once per band and reused on later rows.
        if (!m_shiftTrees.contains(band))
            buildShiftTree(band);
        const ShiftTree &tree = m_shiftTrees[band];

        // Objects grow to their content, never shrink.
        QHash<TfrxComponent *, double> grown;
        bool any = false;
        for (TfrxComponent *c : band->Objects()) {
            auto *s = fastCast<TfrxStretcheable *>(c);
            if (!s || !s->Visible() || s->StretchMode() == TfrxStretchMode::smDontStretch)
                continue;
            const double h = s->CalcHeight();
            if (h > s->Height()) {
                grown.insert(c, h - s->Height());
                s->SetHeight(h);
                any = true;
            }
        }

        // Shifting walks the tree in page order, so every object's parents are done before
        // it. An object below several that grew moves by the largest amount, once.
        if (any) {
            QHash<TfrxComponent *, double> push;     // the largest amount handed to each
            QHash<TfrxComponent *, double> floorTop; // the lowest bottom of its parents
            for (TfrxComponent *k : tree.Objects) {
                auto *view = static_cast<TfrxView *>(k);
                const double x = push.value(k);
                const double amount = grown.value(k);
                double handed = 0;
                switch (view->ShiftMode()) {
                // smAlways moves down by the push and hands on the push plus its own growth.
                // smWhenOverlapped moves only to clear its parents' lowest bottom: with a parent's
                // bottom going from 50 to 80, a top of 60 moves to 80. smDontShift stays but still
                // hands on the push.
                case TfrxShiftMode::smAlways:
                    k->SetTop(k->Top() + x);
                    handed = x + amount;
                    break;
                case TfrxShiftMode::smWhenOverlapped: {
                    const double oldTop = k->Top();
                    if (floorTop.contains(k) && floorTop[k] > oldTop)
                        k->SetTop(floorTop[k]);
                    handed = (k->Top() - oldTop) + amount;
                    break;
                }
                case TfrxShiftMode::smDontShift:
                    handed = x + amount;
                    break;
                }
                // The bottom is taken after the object has moved, so its children see its final
                // position.
                const double bottom = k->Top() + k->Height();
                for (TfrxComponent *child : tree.Children.value(k)) {
                    push[child] = qMax(push.value(child), handed);
                    floorTop[child] = qMax(floorTop.value(child, -1e300), bottom);
                }
            }
        }
    }

    // Subreports printed on the parent add their objects before the band's height is taken, so
    // those objects count.
    runSubreportsOnParent(band);

    // A stretched band gets the lowest bottom of its objects, which can also make it shorter than
    // its design height.
    if (band->Stretched()) {
        double bottom = 0;
        for (TfrxComponent *c : band->Objects())
            bottom = qMax(bottom, c->Top() + c->Height());
        band->SetHeight(bottom);
    }
}

// ---------------------------------------------------------------------------------------
// Subreports

namespace {

// Only visible subreports that have a page are taken, and onParent chooses between those printed
// on the band and those printed after it.
QList<TfrxSubreport *> subreportsOf(TfrxBand *band, bool onParent)
{
    QList<TfrxSubreport *> out;
    for (TfrxComponent *c : band->Objects())
        if (auto *sub = fastCast<TfrxSubreport *>(c); sub && sub->Visible() && sub->Page()
            && sub->PrintOnParent() == onParent)
            out.append(sub);
    return out;
}

} // namespace

double TfrxEngine::columnPosition(int column) const
{
    if (!m_page || column <= 1)
        return 0;
    const QStringList &positions = m_page->ColumnPositions();
    // A listed position is read as text, with ',' accepted as the decimal mark. Without a valid
    // entry, columns are evenly spaced: column 3 with width 50 sits at 100 units times fr01cm.
    if (column - 1 < positions.size()) {
        bool ok = false;
        const double mm = QString(positions[column - 1]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            return mm * fr01cm;
    }
    return (column - 1) * m_page->ColumnWidth() * fr01cm;
}

// Each subreport starts where the band was output; the run goes on from the furthest point
// any of them (or the band itself) reached.
void TfrxEngine::runSubreports(TfrxBand *band)
{
    const QList<TfrxSubreport *> subs = subreportsOf(band, false);
    if (subs.isEmpty())
        return;
    TfrxCustomPreviewPages *pages = PreviewPages();
    struct Point {
        int page;
        int column;
        double y;
        bool after(const Point &o) const
        {
            if (page != o.page)
                return page > o.page;
            if (column != o.column)
                return column > o.column;
            return y > o.y;
        }
    };
    // Every subreport starts from the same page, column and Y. The furthest point wins, comparing
    // page first, then column, then Y.
    const Point start{pages->CurPage, CurColumn, CurY};
    Point best = start;
    const double bandTop = state(band).OutputTop;
    const double savedCurX = CurX, savedPageCurX = m_pageCurX;
    TfrxBand *savedBand = CurBand();
    // A title replayed at the top of a page may hold a subreport: its rows are new output.
    const bool savedFromAddPage = m_callFromAddPage;
    m_callFromAddPage = false;
    for (TfrxSubreport *sub : subs) {
        pages->CurPage = start.page;
        CurColumn = start.column;
        CurX = savedCurX + sub->Left();
        m_pageCurX = savedPageCurX + sub->Left();
        // Y starts from where the band was output plus the subreport's own offset, not from CurY.
        CurY = bandTop + sub->Top();
        runDataBands(m_trees.value(sub->Page()).SubBands);
        const Point reached{pages->CurPage, CurColumn, CurY};
        if (reached.after(best))
            best = reached;
    }
    pages->CurPage = best.page;
    CurColumn = best.column;
    CurY = best.y;
    m_pageCurX = savedPageCurX;
    // The run continues at the page left, shifted to the column where the furthest point was
    // reached.
    CurX = savedPageCurX + (best.column > 1 ? columnPosition(best.column) : 0);
    SetCurBand(savedBand);
    m_callFromAddPage = savedFromAddPage;
}

// A subreport printed on its parent band: its bands are collected in a target band and
// their objects become the parent's own for this output, at their absolute positions.
void TfrxEngine::runSubreportsOnParent(TfrxBand *band)
{
    const QList<TfrxSubreport *> subs = subreportsOf(band, true);
    if (subs.isEmpty())
        return;
    TfrxReport *report = Report();
    TfrxBand *savedBand = CurBand();
    const QString savedObject = report->CurObject;
    const double savedX = CurX, savedY = CurY;
    TfrxBand *savedTarget = m_outputTo;
    const bool savedFromAddPage = m_callFromAddPage;
    m_callFromAddPage = false;
    for (TfrxSubreport *sub : subs) {
        // Bands run while m_outputTo is set go into the target as copies, and fitBand does not
        // break pages meanwhile.
        auto target = std::make_unique<TfrxNullBand>();
        m_outputTo = target.get();
        CurX = 0;
        CurY = 0;
        runDataBands(m_trees.value(sub->Page()).SubBands);
        m_outputTo = savedTarget;
        // Each copy's objects move onto the parent band at the subreport offset plus the copy
        // offset plus their own. They are set not to stretch, so stretchBand does not grow them
        // again, and are recorded for dropAddedObjects.
        for (TfrxComponent *copy : QList<TfrxComponent *>(target->Objects())) {
            for (TfrxComponent *obj : QList<TfrxComponent *>(copy->Objects())) {
                obj->SetParent(band);
                obj->SetLeft(sub->Left() + copy->Left() + obj->Left());
                obj->SetTop(sub->Top() + copy->Top() + obj->Top());
                if (auto *s = fastCast<TfrxStretcheable *>(obj))
                    s->SetStretchMode(TfrxStretchMode::smDontStretch);
                m_addedObjects[band].append(obj);
            }
        }
    }
    m_outputTo = savedTarget;
    m_callFromAddPage = savedFromAddPage;
    CurX = savedX;
    CurY = savedY;
    SetCurBand(savedBand);
    report->CurObject = savedObject;
}

void TfrxEngine::outputToTarget(TfrxBand *band)
{
    // A fresh instance of the band's own class takes all of the band's properties and is placed at
    // CurX and CurY in the target. A class without a factory outputs nothing.
    TfrxComponent *copy = band->classInfo()->factory ? fastCast<TfrxComponent *>(band->classInfo()->create(nullptr, nullptr))
                                                     : nullptr;
    if (!copy)
        return;
    copy->AssignAll(band);
    copy->SetLeft(CurX);
    copy->SetTop(CurY);
    copy->SetParent(m_outputTo);
}

void TfrxEngine::dropAddedObjects(TfrxBand *band)
{
    // The entry is erased before its objects are deleted.
    const auto it = m_addedObjects.find(band);
    if (it == m_addedObjects.end())
        return;
    const QList<TfrxComponent *> added = *it;
    m_addedObjects.erase(it);
    qDeleteAll(added);
}

// ---------------------------------------------------------------------------------------
// Endless pages

void TfrxEngine::finishEndlessPage()
{
    // Only endless pages in a TfrxPreviewPages are resized.
    if (!m_page || !(m_page->EndlessHeight() || m_page->EndlessWidth()))
        return;
    auto *pages = fastCast<TfrxPreviewPages *>(PreviewPages());
    if (!pages)
        return;
    // An endless height covers the used height, the footers and both margins. An endless width is
    // at least the paper width, widened to the furthest X that vertical cells reached plus the
    // margins.
    const double height = m_page->EndlessHeight()
        ? FooterHeight() + CurY + (m_page->TopMargin() + m_page->BottomMargin()) * fr01cm
        : m_page->PaperHeight() * fr01cm;
    double width = m_page->PaperWidth() * fr01cm;
    if (m_page->EndlessWidth())
        width = qMax(width, m_vMaxX + (m_page->LeftMargin() + m_page->RightMargin()) * fr01cm);
    pages->UpdatePageDimensions(m_page, width, height);
}

// ---------------------------------------------------------------------------------------
// Vertical bands

namespace {

// Puts a band's objects back in their own order after some of them were taken out.
void restoreObjects(TfrxComponent *parent, const QList<TfrxComponent *> &objects)
{
    // Each object is detached and attached again, so the band's object order ends up as the list's
    // order.
    for (TfrxComponent *c : objects) {
        if (c->Parent() == parent)
            c->SetParent(nullptr);
        c->SetParent(parent);
    }
}

} // namespace

// Every object of a horizontal band that lies across a vertical band (within 0.0001) is
// one of its cells.
void TfrxEngine::prepareVerticalCells(TfrxReportPage *page)
{
    QList<TfrxBand *> vbands;
    for (TfrxComponent *c : page->Objects())
        if (auto *b = fastCast<TfrxBand *>(c); b && b->Vertical())
            vbands.append(b);
    if (vbands.isEmpty())
        return;
    // Cells start at the leftmost vertical band's X, stored per page.
    double start = vbands.first()->Left();
    for (TfrxBand *vb : vbands)
        start = qMin(start, vb->Left());
    m_vStart.insert(page, start);

    constexpr double eps = 1e-4;
    for (TfrxComponent *c : page->Objects()) {
        auto *band = fastCast<TfrxBand *>(c);
        if (!band || band->Vertical() || fastCast<TfrxOverlay *>(band))
            continue;
        QList<VerticalCell> cells;
        for (TfrxComponent *obj : band->Objects()) {
            const double left = band->Left() + obj->Left();
            const double right = left + obj->Width();
            // An object belongs to the first vertical band that contains it wholly across, within
            // eps; objects that no vertical band contains stay with the horizontal band.
            for (TfrxBand *vb : vbands)
                if (left >= vb->Left() - eps && right <= vb->Left() + vb->Width() + eps) {
                    cells.append({obj, vb});
                    break;
                }
        }
        if (cells.isEmpty())
            continue;
        m_vCells.insert(band, cells);
        // The cells move with their vertical band, not with the objects above them.
        const QList<TfrxComponent *> all = band->Objects();
        // The cells are detached while the shift tree is built, so the tree covers only the band's
        // other objects.
        for (const VerticalCell &cell : cells)
            cell.Object->SetParent(nullptr);
        buildShiftTree(band);
        restoreObjects(band, all);
    }
}

// The band has just been output at CurX, CurY: its cells go from the leftmost vertical
// band's X to the right, once per row of each vertical data band, with the vertical headers
// before and the footers after them.
void TfrxEngine::showVerticalBands(TfrxBand *band)
{
    auto *page = fastCast<TfrxReportPage *>(band->Parent());
    const auto tree = m_vTrees.constFind(page);
    if (tree == m_vTrees.constEnd())
        return;
    TfrxCustomPreviewPages *pages = PreviewPages();
    // On exit, Restore puts the current page back where the band was output and clears the
    // vertical column and header state.
    struct Restore {
        TfrxEngine *e;
        TfrxBand *band;
        int page;
        ~Restore()
        {
            e->PreviewPages()->CurPage = page;
            e->CurVColumn = 0;
            e->m_vHeaders.clear();
            e->SetCurBand(band);
            e->Report()->CurObject = band->Name();
        }
    } restore{this, band, pages->CurPage};
    m_vPage = pages->CurPage;
    m_vTop = CurY;
    // Cells start at the band's X plus the leftmost vertical band's offset.
    m_vStartX = CurX + m_vStart.value(page);
    m_vX = m_vStartX;
    m_vColumn = 0;
    m_vHeaders.clear();
    runVerticalBands(band, tree->SubBands);
}

void TfrxEngine::runVerticalBands(TfrxBand *band, const QList<TfrxDataBand *> &vbands)
{
    TfrxReport *report = Report();
    const TfrxBandTree &tree = m_vTrees[fastCast<TfrxReportPage *>(band->Parent())];
    for (TfrxDataBand *vband : vbands) {
        TfrxDataSet *ds = bandDataSet(vband);
        if (!ds || report->Terminated)
            continue;
        // The header prints before the first row only, and the footer only when at least one row
        // printed. Detail bands run once for each row.
        TfrxHeader *header = tree.Headers.value(vband);
        bool printed = false;
        int rows = 0;
        ds->First();
        while (!ds->Eof() && !report->Terminated) {
            if (!printed && header) {
                showVerticalCell(band, header, 0);
                m_vHeaders.append(header);
            }
            printed = true;
            ++m_vColumn;
            showVerticalCell(band, vband, m_vColumn);
            Aggregates().AddCellValue(band, vband, m_vColumn);
            runVerticalBands(band, tree.Details.value(vband));
            ds->Next();
            ++rows;
            // When the band has a data set and a positive RowCount, only that many rows print.
            if (vband->DataSet() && vband->RowCount() > 0 && rows >= vband->RowCount())
                break;
        }
        if (printed) {
            m_vHeaders.removeAll(header);
            if (TfrxFooter *footer = tree.Footers.value(vband))
                showVerticalCell(band, footer, 0);
        }
    }
}

// One vertical band's cells of the band, as a copy of the vertical band at the next X. The
// cells keep the band's font and are prepared like the band's own objects; they grow with
// their text, the band keeps its height.
void TfrxEngine::showVerticalCell(TfrxBand *band, TfrxBand *vband, int vColumn, bool repeated)
{
    if (!vband->Visible())
        return;
    const double width = vband->Width();
    const bool endlessWidth = m_page && m_page->EndlessWidth();
    // A cell that does not fit across moves on to another page, unless it is a repeated header,
    // the page is endlessly wide, or it is already the first cell at the starting X.
    if (!repeated && !endlessWidth && m_vX + width > PageWidth + 1e-4 && m_vX > m_vStartX + 1e-4)
        continueVertically(band);

    QList<TfrxComponent *> cells;
    for (const VerticalCell &cell : m_vCells.value(band))
        if (cell.VBand == vband)
            cells.append(cell.Object);
    if (!cells.isEmpty()) {
        TfrxReport *report = Report();
        SetCurBand(band);
        CurVColumn = vColumn;
        // The vertical band's own objects are swapped out for the cells and get the horizontal
        // band's font. PutBack restores the objects, the font and ParentFont on exit, even if the
        // code throws.
        const QList<TfrxComponent *> own = vband->Objects();
        for (TfrxComponent *c : own)
            c->SetParent(nullptr);
        const TFont font = *vband->Font();
        const bool parentFont = vband->ParentFont();
        vband->Font()->Assign(*band->Font());
        struct PutBack {
            TfrxBand *vband;
            const QList<TfrxComponent *> &own;
            const QList<TfrxComponent *> &cells;
            const TFont &font;
            bool parentFont;
            ~PutBack()
            {
                for (TfrxComponent *c : cells)
                    if (c->Parent() == vband)
                        c->SetParent(nullptr);
                vband->Font()->Assign(font);
                if (parentFont)
                    vband->SetParentFont(true);
                restoreObjects(vband, own);
            }
        } putBack{vband, own, cells, font, parentFont};

        report->CurObject = vband->Name();
        vband->BeforePrint();
        callEvent(vband, vband->OnBeforePrint);
        for (TfrxComponent *c : cells)
            c->SetParent(vband);
        prepareObjects(cells, true);
        // Placed in the copy of the vertical band (AfterPrint puts them back).
        const double offset = band->Left() - vband->Left();
        for (TfrxComponent *c : cells)
            c->SetLeft(c->Left() + offset);
        for (TfrxComponent *c : cells)
            if (auto *s = fastCast<TfrxStretcheable *>(c);
                s && s->Visible() && s->StretchMode() != TfrxStretchMode::smDontStretch) {
                const double h = s->CalcHeight();
                if (h > s->Height())
                    s->SetHeight(h);
            }
        // The copy is placed at the running X on the row's top, with the horizontal band's height.
        vband->SetBounds(m_vX, m_vTop, width, band->Height());
        PreviewPages()->CurPage = m_vPage;
        PreviewPages()->AddObject(vband);

        unprepareObjects(cells, true);
        report->CurObject = vband->Name();
        callEvent(vband, vband->OnAfterPrint);
        vband->AfterPrint();
        SetCurBand(band);
    }
    // X advances even when the vertical band has no cells in this band, so the columns stay
    // aligned across rows.
    m_vX += width;
    m_vMaxX = qMax(m_vMaxX, m_vX);
}

// The page is full across: the cells go on on the next prepared page (the one the rows
// above already continued on, or a new one), at the same height, after the vertical headers.
void TfrxEngine::continueVertically(TfrxBand *band)
{
    TfrxCustomPreviewPages *pages = PreviewPages();
    int next = m_vPage + 1;
    // Past the last prepared page, a new page is appended after it and used.
    if (next >= pages->Count()) {
        pages->CurPage = pages->Count() - 1;
        pages->AddPage(m_page);
        next = pages->CurPage;
    }
    m_vPage = next;
    // addPage reads m_vLastPage and puts the next horizontal page after every page the cells
    // continued on.
    m_vLastPage = qMax(m_vLastPage, next);
    m_vX = m_vStartX;
    // The open vertical headers are repeated with repeated set, so they cannot trigger another
    // move across.
    for (TfrxBand *header : QList<TfrxBand *>(m_vHeaders))
        showVerticalCell(band, header, 0, true);
}

// ---------------------------------------------------------------------------------------
// Multi-column data bands

void TfrxEngine::beginBandColumns(TfrxDataBand *band)
{
    BandState &st = state(band);
    st.Column = 1;
    st.MaxY = CurY;
    st.RowY = CurY;
}

void TfrxEngine::rememberColumnStart(TfrxDataBand *band)
{
    BandState &st = state(band);
    // The row's start is remembered only in the first column, so later columns return to the same
    // Y and the row can be cut as a whole.
    if (band->Columns() > 1 && st.Column == 1) {
        st.RowY = CurY;
        st.RowPosition = PreviewPages()->GetCurPosition();
    }
}

void TfrxEngine::advanceBandColumn(TfrxDataBand *band)
{
    if (band->Columns() <= 1)
        return;
    BandState &st = state(band);
    st.MaxY = qMax(st.MaxY, CurY);
    // Example with 3 columns: the first column ends at 120 from RowY 100, so CurY goes back to 100
    // for the second. After the third, CurY jumps to the lowest end of the row.
    if (st.Column < band->Columns()) {
        CurY = st.RowY;
        ++st.Column;
        return;
    }
    CurY = st.MaxY;
    st.Column = 1;
    if (m_page && m_page->EndlessHeight())
        return;
    // The row set ran below the printable area: it moves to the next column or page.
    if (CurY > GetPageHeight() - FooterHeight() + 1e-6 && st.RowY > m_firstColumnY + 1e-6) {
        if (m_keeping) {
            NewColumn();
        } else {
            TfrxCustomPreviewPages *pages = PreviewPages();
            pages->CutObjects(st.RowPosition);
            const double rowHeight = CurY - st.RowY;
            NewColumn();
            const double top = CurY;
            pages->PasteObjects(CurX, top);
            CurY = top + rowHeight;
        }
    }
    st.MaxY = CurY;
    st.RowY = CurY;
}

void TfrxEngine::endBandColumns(TfrxDataBand *band)
{
    BandState &st = state(band);
    // An unfinished row is closed by acting as if its last column ended.
    if (band->Columns() <= 1 || st.Column == 1)
        return;
    st.Column = band->Columns();
    advanceBandColumn(band);
}

double TfrxEngine::bandColumnOffset(TfrxBand *band)
{
    auto *d = fastCast<TfrxDataBand *>(band);
    if (!d || d->Columns() <= 1)
        return 0;
    // Column 2 with width 100 and gap 10 is offset by 110.
    return (state(band).Column - 1) * (d->ColumnWidth() + d->ColumnGap());
}

} // namespace tw
