/*
 * Finds the SUM, AVG, MIN, MAX and COUNT calls written in memo expressions and keeps one running
 * total for each call. AddItems scans a page's bands once. Each call it finds becomes a
 * TfrxAggregateItem tied to the data band whose rows it counts and to the band that shows it.
 * While the report prints, rows are fed in through AddValue or AddCellValue, and DeleteValue rolls
 * back a row that moved. StartKeep and EndKeep bracket keep blocks, and Reset starts items again
 * after their band is shown. GetValue finds an item again by its parts or by its call text.
 * m_vBands and m_scanned hold data only during one AddItems call.
 */
#include "report/bandengine/aggregates.h"

#include "base/fastcast.h"
#include "base/numberformat.h"
#include "report/bandengine/bandtree.h"
#include "report/bandengine/memotext.h"
#include "report/model/bands.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/report.h"

#include <QSet>

namespace tw {

namespace {

// Report variables may name each other; deeper chains than this are not followed.
constexpr int maxScanDepth = 32;

// These are the characters skipped between words: control characters, space, digits and the listed
// punctuation. Digits are skipped one by one like operators, so a digit never starts a word.
bool isOperator(QChar c)
{
    if (c.unicode() < 0x20 || c == QLatin1Char(' ') || c.isDigit())
        return true;
    return QStringView(u"!#$%&*+,-./=[]^|").contains(c);
}

// A word also stops at brackets and quotes, which scanWords handles on its own; in "Sum(x)" the
// word is "Sum".
bool endsWord(QChar c)
{
    return isOperator(c) || QStringView(u"()<>'\"").contains(c);
}

// The arguments of an aggregate call, split at commas outside quotes and nested
// parentheses, each trimmed; at most three.
QStringList splitArguments(const QString &text)
{
    QStringList args;
    // Blank text gives no arguments, so "COUNT()" leaves band and flags empty and counts the
    // default band.
    if (text.trimmed().isEmpty())
        return args;
    // depth counts open parentheses, and a comma splits only at depth 0 outside quotes. "<x>,
    // 'a,b', 1" gives "<x>", "'a,b'" and "1"; "f(1,2), B" gives "f(1,2)" and "B".
    int depth = 0;
    bool inSingle = false, inDouble = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A quote of the other kind inside a string is plain text and does not toggle anything.
        if (c == QLatin1Char('\'') && !inDouble)
            inSingle = !inSingle;
        else if (c == QLatin1Char('"') && !inSingle)
            inDouble = !inDouble;
        else if (inSingle || inDouble)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            args.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    // The text after the last top-level comma is always appended, so N such commas give N+1
    // arguments before the cut to three.
    args.append(text.mid(start).trimmed());
    return args.mid(0, 3);
}

QString unquoted(const QString &s)
{
    // One pair of matching outer quotes is stripped: "'Band1'" gives Band1. A lone quote or
    // mismatched quotes stay as they are.
    if (s.size() >= 2 && (s.front() == QLatin1Char('\'') || s.front() == QLatin1Char('"')) && s.back() == s.front())
        return s.mid(1, s.size() - 2);
    return s;
}

void combine(TfrxAggregateFunction f, Variant &acc, const Variant &v)
{
    // The first non-null value becomes the accumulator unchanged, so MIN and MAX need no start
    // value.
    if (acc.isNull()) {
        acc = v;
        return;
    }
    // A Null value leaves an existing accumulator unchanged.
    if (v.isNull())
        return;
    switch (f) {
    case agSum:
    case agAvg: acc = var::add(acc, v); break;
    case agMin:
        if (var::less(v, acc))
            acc = v;
        break;
    case agMax:
        if (var::greater(v, acc))
            acc = v;
        break;
    // COUNT keeps only its count, which the caller increments; accumulate passes Null for COUNT,
    // so the value stays Null.
    case agCount: break;
    }
}

// Returns the first object of the page that casts to Kind; only the page's direct objects are
// searched.
template <class Kind>
TfrxBand *firstBandOf(const TfrxReportPage *page)
{
    for (TfrxComponent *c : page->Objects())
        if (auto *b = fastCast<Kind *>(c))
            return b;
    return nullptr;
}

// Columns 1..1000 index the per-column arrays. 0 and out-of-range numbers use the single total.
bool inColumnRange(int vColumn) { return vColumn > 0 && vColumn < frxMaxVColumns; }

} // namespace

TfrxAggregateFunction aggregateFunctionByName(const QString &name)
{
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("SUM"))
        return agSum;
    if (n == QLatin1String("AVG"))
        return agAvg;
    if (n == QLatin1String("MIN"))
        return agMin;
    if (n == QLatin1String("MAX"))
        return agMax;
    // An unknown name counts rows; "Total(...)" would act as COUNT.
    return agCount;
}

// ---------------------------------------------------------------------------------------

void TfrxAggregateItem::AddValue(const Variant &value, int vColumn)
{
    Variant v = value;
    // A Boolean counts as 1 or 0, so SUM of a condition gives the number of rows where it holds.
    if (v.kind() == Variant::Kind::Boolean)
        v = Variant(v.toBool() ? 1 : 0);

    // The target is the keep-block total while keeping; otherwise the column's slot for vColumn
    // 1..1000; otherwise the single total.
    Variant *acc = &ItemsValue;
    int *count = &ItemsCount;
    m_lastKept = Keeping;
    m_lastVColumn = 0;
    if (Keeping) {
        acc = &TempItemsValue;
        count = &TempItemsCount;
    } else if (inColumnRange(vColumn)) {
        if (ItemsArray.isEmpty()) {
            // The arrays are created at full size on first column use, so any column 1..1000 can
            // be indexed directly.
            ItemsArray.fill(Variant::null(), frxMaxVColumns);
            ItemsCountArray.fill(0, frxMaxVColumns);
        }
        acc = &ItemsArray[vColumn];
        count = &ItemsCountArray[vColumn];
        m_lastVColumn = vColumn;
    }
    // The target's state before this value is saved so DeleteValue can undo exactly one AddValue.
    // A second DeleteValue restores the same state again.
    LastCount = *count;
    LastValue = *acc;
    // AVG counts only non-null values, so the average divides by the rows that had a value; the
    // other functions count every row.
    if (AggregateFunction != agAvg || !v.isNull())
        ++*count;
    combine(AggregateFunction, *acc, v);
}

void TfrxAggregateItem::DeleteValue()
{
    // Restores the same target AddValue used, chosen from m_lastKept and m_lastVColumn.
    if (m_lastKept) {
        TempItemsCount = LastCount;
        TempItemsValue = LastValue;
    } else if (m_lastVColumn > 0 && !ItemsArray.isEmpty()) {
        ItemsCountArray[m_lastVColumn] = LastCount;
        ItemsArray[m_lastVColumn] = LastValue;
    } else {
        ItemsCount = LastCount;
        ItemsValue = LastValue;
    }
}

void TfrxAggregateItem::StartKeep()
{
    // The temporary total starts empty; the main total is untouched until EndKeep.
    Keeping = true;
    TempItemsCount = 0;
    TempItemsValue = Variant::null();
}

void TfrxAggregateItem::EndKeep()
{
    // Without an open keep block nothing is merged, so the list can call this on every item.
    if (!Keeping)
        return;
    Keeping = false;
    ItemsCount += TempItemsCount;
    // The merge uses the same combine step: a SUM of 10 with 5 kept gives 15, and MIN keeps the
    // smaller value.
    combine(AggregateFunction, ItemsValue, TempItemsValue);
    TempItemsCount = 0;
    TempItemsValue = Variant::null();
}

void TfrxAggregateItem::Reset()
{
    // A running total keeps its value through resets once it has counted a row. With a count of 0
    // it is cleared all the same.
    if (DontReset && ItemsCount != 0)
        return;
    Clear();
}

void TfrxAggregateItem::Clear()
{
    // Rows held by an open keep block are not part of what is cleared: they still go to
    // the page they move to.
    ItemsCount = 0;
    ItemsValue = Variant::null();
    // The per-column arrays are dropped, not zeroed; AddValue builds them again on the next column
    // value.
    ItemsArray.clear();
    ItemsCountArray.clear();
}

Variant TfrxAggregateItem::Value(int vColumn) const
{
    Variant v = ItemsValue;
    int count = ItemsCount;
    // Per-column items read their column's slot. Cells items always read the single total, even
    // when asked for a column.
    if (inColumnRange(vColumn) && Kind != CellKind::Cells) {
        // Arrays that were never filled give Null and 0, which turn into 0 below.
        v = ItemsArray.isEmpty() ? Variant::null() : ItemsArray[vColumn];
        count = ItemsCountArray.isEmpty() ? 0 : ItemsCountArray[vColumn];
    }
    Variant result;
    switch (AggregateFunction) {
    // AVG after 10, Null and 20 has value 30 and count 2 (the Null was not counted), giving 15.
    case agAvg: result = v.isNull() || count == 0 ? Variant::null() : var::divide(v, Variant(count)); break;
    case agCount: result = Variant(count); break;
    default: result = v; break;
    }
    // Every empty result reads as 0, including MIN or MAX of no rows.
    return result.isNull() ? Variant(0) : result;
}

// ---------------------------------------------------------------------------------------

struct TfrxAggregateList::ScanContext {
    TfrxCustomMemoView *memo = nullptr;
    TfrxBand *parentBand = nullptr;
    TfrxDataBand *defaultBand = nullptr;
    // This is the kind given to the items found in this memo; it stays Row unless the memo lies
    // across a vertical band.
    TfrxAggregateItem::CellKind kind = TfrxAggregateItem::CellKind::Row;
    QStringList variables; // being scanned, so a variable that names itself stops
};

TfrxAggregateList::TfrxAggregateList(TfrxReport *report) : m_report(report) {}

TfrxAggregateList::~TfrxAggregateList() = default;

void TfrxAggregateList::Clear()
{
    m_items.clear();
}

void TfrxAggregateList::AddItems(TfrxReportPage *page)
{
    if (!page)
        return;
    // Two band trees of the page are built, with the flag false and true, and both are walked. The
    // second also supplies the headers and footers mapped to vertical data bands below.
    const TfrxBandTree trees[2] = {buildBandTree(page, false), buildBandTree(page, true)};
    // Both lists start empty for this page; verticalBandAcross and the duplicate check below read
    // them.
    m_vBands.clear();
    m_scanned.clear();
    for (TfrxComponent *c : page->Objects())
        if (auto *b = fastCast<TfrxBand *>(c); b && b->Vertical())
            m_vBands.append(b);
    // Clears both lists on every way out of AddItems, including the early return and exceptions. A
    // later AddMemoItems call then sees no vertical bands and gets Row items.
    struct Done {
        TfrxAggregateList *list;
        ~Done()
        {
            list->m_vBands.clear();
            list->m_scanned.clear();
        }
    } done{this};
    for (const TfrxBandTree &tree : trees) {
        // The walk goes through std::function so it can call itself for detail bands. For each
        // data band it scans the footer chain, then the group footer chains, then its own memos if
        // it is vertical, then its details. Calls without a band name count that data band.
        std::function<void(const QList<TfrxDataBand *> &)> walk = [&](const QList<TfrxDataBand *> &bands) {
            for (TfrxDataBand *data : bands) {
                scanBandChain(tree.Footers.value(data), data);
                for (TfrxGroupHeader *group : tree.Groups.value(data))
                    scanBandChain(tree.GroupFooters.value(group), data);
                // A vertical data band's own memos are scanned here; a horizontal one's are not.
                if (data->Vertical())
                    for (TfrxComponent *c : data->AllObjects())
                        if (auto *memo = fastCast<TfrxCustomMemoView *>(c); memo && memo->AllowExpressions())
                            AddMemoItems(memo, data, data);
                walk(tree.Details.value(data));
            }
        };
        walk(tree.SubBands);
    }

    // Page footer, column footer and summary count the first top-level data band of the first
    // tree, or of the second tree when the first has none. With no data band at all they are not
    // scanned.
    TfrxDataBand *first = !trees[0].SubBands.isEmpty() ? trees[0].SubBands.first()
                        : !trees[1].SubBands.isEmpty() ? trees[1].SubBands.first()
                                                       : nullptr;
    if (first) {
        // firstBandOf gives null when the page has no such band, and scanBandChain does nothing
        // with null.
        scanBandChain(firstBandOf<TfrxPageFooter>(page), first);
        scanBandChain(firstBandOf<TfrxColumnFooter>(page), first);
        scanBandChain(firstBandOf<TfrxReportSummary>(page), first);
    }

    // Cells across a vertical header or footer on any other horizontal band (a row's total
    // across the vertical rows) count the rows of that vertical data band.
    if (m_vBands.isEmpty())
        return;
    // Maps each header and footer of the second tree to its data band, so a memo over one of them
    // counts that data band's rows. A memo over a vertical data band itself finds no entry and is
    // skipped.
    QHash<TfrxBand *, TfrxDataBand *> dataOf;
    for (auto it = trees[1].Headers.constBegin(); it != trees[1].Headers.constEnd(); ++it)
        dataOf.insert(it.value(), it.key());
    for (auto it = trees[1].Footers.constBegin(); it != trees[1].Footers.constEnd(); ++it)
        dataOf.insert(it.value(), it.key());
    for (TfrxComponent *c : page->Objects()) {
        auto *band = fastCast<TfrxBand *>(c);
        if (!band || band->Vertical() || fastCast<TfrxOverlay *>(band))
            continue;
        for (TfrxComponent *o : band->AllObjects()) {
            auto *memo = fastCast<TfrxCustomMemoView *>(o);
            // Memos already scanned through a footer or group chain are skipped, so no call gets
            // two items.
            if (!memo || !memo->AllowExpressions() || m_scanned.contains(memo))
                continue;
            if (TfrxDataBand *vdata = dataOf.value(verticalBandAcross(memo)))
                AddMemoItems(memo, band, vdata);
        }
    }
}

void TfrxAggregateList::scanBandChain(TfrxBand *band, TfrxDataBand *defaultBand)
{
    QSet<TfrxBand *> seen;
    // Follows the Child chain; the seen set stops at a band already visited, so a looping chain
    // ends.
    for (TfrxBand *b = band; b && !seen.contains(b); b = b->Child()) {
        seen.insert(b);
        for (TfrxComponent *c : b->AllObjects())
            if (auto *memo = fastCast<TfrxCustomMemoView *>(c); memo && memo->AllowExpressions())
                AddMemoItems(memo, b, defaultBand);
    }
}

void TfrxAggregateList::AddMemoItems(TfrxCustomMemoView *memo, TfrxBand *parentBand, TfrxDataBand *defaultBand)
{
    QString open, close;
    splitExpressionDelimiters(memo->ExpressionDelimiters(), open, close);
    // Without an opening delimiter no expression can be found, and the memo gives no items.
    if (open.isEmpty())
        return;
    ScanContext ctx;
    ctx.memo = memo;
    ctx.parentBand = parentBand;
    ctx.defaultBand = defaultBand;
    // Across a vertical data band the memo counts per column. Across any other vertical band, such
    // as a header or footer, its cells add into one value.
    if (TfrxBand *vband = verticalBandAcross(memo))
        ctx.kind = fastCast<TfrxDataBand *>(vband) ? TfrxAggregateItem::CellKind::Column
                                                   : TfrxAggregateItem::CellKind::Cells;
    // The memo is recorded before scanning, so the last loop of AddItems skips it.
    m_scanned.append(memo);
    const QString text = memo->Text();
    qsizetype i = 0;
    // Each delimited expression is scanned in turn; with delimiters "[" and "]", the text "Total:
    // [Sum(<x>)]" scans "Sum(<x>)".
    while ((i = text.indexOf(open, i)) >= 0) {
        QString expression;
        qsizetype end = i;
        // An unclosed delimiter ends the scan of this memo.
        if (!findBracket(text, i, open, close, expression, end))
            break;
        scanExpression(expression, ctx, 0);
        i = end + 1;
    }
}

void TfrxAggregateList::scanExpression(const QString &text, ScanContext &ctx, int depth)
{
    // Deeper nesting is dropped without notice.
    if (depth > maxScanDepth)
        return;
    const QString whole = text.trimmed();
    // An expression that is wholly a report variable is replaced by the variable's text value and
    // scanned again, so a variable holding "Sum(<x>)" adds that call. A variable that does not
    // hold a string gives nothing.
    if (m_report && m_report->Variables().IndexOf(whole) >= 0) {
        // Stops a cycle, ignoring case: a variable whose value names itself returns at once.
        if (ctx.variables.contains(whole, Qt::CaseInsensitive))
            return;
        const Variant value = m_report->Variables().Get(whole);
        if (value.isString()) {
            ctx.variables.append(whole);
            scanExpression(value.toText(), ctx, depth + 1);
            ctx.variables.removeLast();
        }
        return;
    }
    if (m_report) {
        TfrxDataSet *ds = nullptr;
        QString field;
        // A dataset field reference holds no call and is not scanned further.
        m_report->GetDatasetAndField(whole, ds, field);
        if (ds)
            return;
    }
    scanWords(text, ctx, depth);
}

void TfrxAggregateList::scanWords(const QString &text, ScanContext &ctx, int depth)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (isOperator(c)) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text is skipped whole; an unclosed quote skips to the end.
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        // Parenthesised and angle-bracketed parts are scanned one level deeper as expressions of
        // their own, so "<Var1>" is checked as a variable name.
        if (c == QLatin1Char('(') || c == QLatin1Char('<')) {
            const QString open(c), close(c == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char('>'));
            QString inner;
            qsizetype end = i;
            // findBracket's result is not checked; scanning resumes after end.
            findBracket(text, i, open, close, inner, end);
            scanExpression(inner, ctx, depth + 1);
            i = end + 1;
            continue;
        }
        qsizetype j = i;
        while (j < n && !endsWord(text[j]))
            ++j;
        if (j == i) { // a stray ')' or '>'
            ++i;
            continue;
        }
        const QString word = text.mid(i, j - i);
        const QString upper = word.toUpper();
        qsizetype k = j;
        // Spaces between the name and "(" are allowed, so "Sum (x)" is a call.
        while (k < n && text[k] == QLatin1Char(' '))
            ++k;
        const bool isAggregate = upper == QLatin1String("SUM") || upper == QLatin1String("MIN") ||
                                 upper == QLatin1String("MAX") || upper == QLatin1String("AVG") ||
                                 upper == QLatin1String("COUNT");
        // A function name not followed by "(" is treated as an ordinary word.
        if (isAggregate && k < n && text[k] == QLatin1Char('(')) {
            QString inner;
            qsizetype end = k;
            findBracket(text, k, QStringLiteral("("), QStringLiteral(")"), inner, end);
            // The call text runs from the name to its closing parenthesis: "Sum(<x>, MasterData1)"
            // has arguments "<x>" and "MasterData1". The arguments are not scanned for further
            // calls.
            addItem(text.mid(i, end - i + 1).trimmed(), upper, splitArguments(inner), ctx);
            i = end + 1;
            continue;
        }
        // A variable inside a larger expression is scanned through scanExpression for calls in its
        // value.
        if (m_report && m_report->Variables().IndexOf(word) >= 0)
            scanExpression(word, ctx, depth + 1);
        i = j;
    }
}

void TfrxAggregateList::addItem(const QString &callText, const QString &function, const QStringList &args,
                                ScanContext &ctx)
{
    auto item = std::make_unique<TfrxAggregateItem>();
    item->AggregateFunction = aggregateFunctionByName(function);
    QString bandName, flagsText;
    // COUNT takes (band, flags); the other functions take (expression, band, flags).
    if (item->AggregateFunction == agCount) {
        bandName = args.value(0);
        flagsText = args.value(1);
    } else {
        item->Expression = args.value(0);
        bandName = args.value(1);
        flagsText = args.value(2);
    }
    bandName = unquoted(bandName.trimmed());
    // A name that is no data band of the report counts the default band, as an omitted one.
    TfrxDataBand *band = nullptr;
    if (!bandName.isEmpty() && m_report)
        band = fastCast<TfrxDataBand *>(m_report->FindObject(bandName));
    item->Band = band ? band : ctx.defaultBand;
    int flags = 0;
    // Flags are a bit set: 1 counts invisible rows and 2 keeps a running total. "3" sets both;
    // text that is not an integer sets neither.
    if (!tryStrToInt(flagsText.trimmed(), flags))
        flags = 0;
    item->CountInvisibleBands = flags & 1;
    item->DontReset = flags & 2;
    item->ParentBand = ctx.parentBand;
    // Items on a page footer are the only ones StartKeep holds apart.
    item->IsPageFooter = fastCast<TfrxPageFooter *>(ctx.parentBand) != nullptr;
    item->OriginalName = callText;
    item->MemoName = ctx.memo ? ctx.memo->Name() : QString();
    // Counting the rows of a vertical band: every cell of it printed on the memo's band.
    item->Kind = ctx.kind != TfrxAggregateItem::CellKind::Row && item->Band && item->Band->Vertical()
        ? TfrxAggregateItem::CellKind::Cells
        : ctx.kind;
    // A new item starts with an empty total and no column arrays.
    item->Clear();
    m_items.push_back(std::move(item));
}

void TfrxAggregateList::accumulate(TfrxAggregateItem *item, TfrxBand *band, int vColumn)
{
    // Rows of an invisible band count only when flag 1 is set.
    if (!band->Visible() && !item->CountInvisibleBands)
        return;
    Variant value = Variant::null();
    // COUNT adds Null, so nothing is evaluated for it. The other functions evaluate the expression
    // at the current row.
    if (item->AggregateFunction != agCount && m_report)
        value = m_report->Calc(item->Expression);
    item->AddValue(value, vColumn);
}

void TfrxAggregateList::AddValue(TfrxBand *band, int vColumn)
{
    if (!band)
        return;
    // Only Row items are fed here; cell items are fed by AddCellValue.
    for (const auto &item : m_items)
        if (static_cast<TfrxBand *>(item->Band) == band && item->Kind == TfrxAggregateItem::CellKind::Row)
            accumulate(item.get(), band, vColumn);
}

void TfrxAggregateList::AddCellValue(TfrxBand *band, TfrxBand *vband, int vColumn)
{
    if (!band || !vband)
        return;
    // Row items are skipped. An item counting the horizontal band adds per column (Column) or into
    // its total (Cells). An item counting the vertical band adds once per cell, and only when its
    // memo is on this horizontal band.
    for (const auto &item : m_items) {
        if (item->Kind == TfrxAggregateItem::CellKind::Row)
            continue;
        TfrxBand *counted = item->Band;
        if (counted == band)
            accumulate(item.get(), band, item->Kind == TfrxAggregateItem::CellKind::Column ? vColumn : 0);
        else if (counted == vband && item->ParentBand == band)
            accumulate(item.get(), vband, 0);
    }
}

TfrxBand *TfrxAggregateList::verticalBandAcross(TfrxCustomMemoView *memo) const
{
    // Gives null outside AddItems, since m_vBands is emptied when AddItems ends.
    if (m_vBands.isEmpty() || !memo)
        return nullptr;
    // The cell is the band's own object the memo is in.
    TfrxComponent *cell = memo;
    TfrxBand *band = nullptr;
    // Climbs to the nearest band, keeping cell as that band's direct child.
    for (TfrxComponent *p = memo->Parent(); p; cell = p, p = p->Parent())
        if ((band = fastCast<TfrxBand *>(p)))
            break;
    if (!band || band->Vertical() || fastCast<TfrxOverlay *>(band))
        return nullptr;
    constexpr double eps = 1e-4;
    // With band left 20 and a cell at left 100, width 50, the span is 120..170. A vertical band at
    // 115 with width 60 (115..175) contains it. eps allows for rounding, and the first containing
    // band wins.
    const double left = band->Left() + cell->Left();
    const double right = left + cell->Width();
    for (TfrxBand *vb : m_vBands)
        if (left >= vb->Left() - eps && right <= vb->Left() + vb->Width() + eps)
            return vb;
    return nullptr;
}

void TfrxAggregateList::DeleteValue(TfrxBand *band)
{
    // Every item counting the band is undone, whatever its kind.
    for (const auto &item : m_items)
        if (static_cast<TfrxBand *>(item->Band) == band)
            item->DeleteValue();
}

void TfrxAggregateList::Reset(TfrxBand *parentBand)
{
    for (const auto &item : m_items)
        if (item->ParentBand == parentBand)
            item->Reset();
}

void TfrxAggregateList::StartKeep()
{
    // Only page-footer items hold rows apart. A footer total on the page being left then leaves
    // out the rows of a block that may move, as Clear's comment describes.
    for (const auto &item : m_items)
        if (item->IsPageFooter)
            item->StartKeep();
}

void TfrxAggregateList::EndKeep()
{
    for (const auto &item : m_items)
        item->EndKeep();
}

void TfrxAggregateList::ClearValues()
{
    // Unlike Clear, this also discards an open keep block.
    for (const auto &item : m_items) {
        item->Clear();
        item->Keeping = false;
        item->TempItemsCount = 0;
        item->TempItemsValue = Variant::null();
    }
}

Variant TfrxAggregateList::GetValue(TfrxBand *parentBand, int vColumn, const QString &name, const QString &expression,
                                    TfrxBand *band, int flags) const
{
    const TfrxAggregateFunction f = aggregateFunctionByName(name);
    const QString expr = expression.trimmed();
    // The same call in a column's cell and in a cell outside the columns (a grand total)
    // are two items: the one of the cell's kind comes first.
    const auto otherKind = [vColumn](const TfrxAggregateItem &item) {
        // In a column's cell (vColumn > 0) Cells items are the other kind; outside the columns,
        // Column items are.
        return vColumn > 0 ? item.Kind == TfrxAggregateItem::CellKind::Cells
                           : item.Kind == TfrxAggregateItem::CellKind::Column;
    };
    const TfrxAggregateItem *found = nullptr;
    for (const auto &item : m_items) {
        // The function must match; a null band below matches any band, and expressions compare
        // ignoring case.
        if (item->ParentBand != parentBand || item->AggregateFunction != f)
            continue;
        // COUNT has no expression of its own.
        if (f != agCount && item->Expression.compare(expr, Qt::CaseInsensitive) != 0)
            continue;
        if (band && static_cast<TfrxBand *>(item->Band) != band)
            continue;
        // The flags must match exactly; flags 2 finds only an item with DontReset and without
        // CountInvisibleBands.
        if (item->CountInvisibleBands != bool(flags & 1) || item->DontReset != bool(flags & 2))
            continue;
        if (!otherKind(*item))
            return item->Value(vColumn);
        // The first match of the other kind is kept as a fallback.
        if (!found)
            found = item.get();
    }
    // No match gives Null, while a found item gives 0 for an empty total.
    return found ? found->Value(vColumn) : Variant::null();
}

Variant TfrxAggregateList::GetValue(TfrxBand *parentBand, const QString &name, int vColumn) const
{
    const QString text = name.trimmed();
    // Returns the first item shown in parentBand whose call text matches, ignoring case.
    for (const auto &item : m_items)
        if (item->ParentBand == parentBand && item->OriginalName.compare(text, Qt::CaseInsensitive) == 0)
            return item->Value(vColumn);
    return Variant::null();
}

} // namespace tw
