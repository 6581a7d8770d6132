/*
 * Keeps a prepared report as an XML document. Each page element holds one child per printed
 * object, named by a dictionary alias of a copied source object, whose text carries only the
 * object's differences from that source. AddSourcePage copies a design page and its
 * preview-visible children into the source pages and registers every copy under an alias. AddPage
 * and AddObject then write the engine's objects as differences against those copies, and GetPage
 * rebuilds a full page by reading the source's element text followed by the differences, keeping a
 * bounded cache of built pages. BeginPass and ClearFirstPassPages mark and roll back what a pass
 * wrote, and logical page numbers sit beside the pages. When source pages are kept between runs, a
 * recorded print of each design page decides whether the old copy can serve again. Saving and
 * loading carry the source pages, the dictionary and the picture cache with the document.
 */
#include "report/prepared/previewpages.h"

#include "base/fastcast.h"
#include "base/formatsettings.h"
#include "base/numberformat.h"
#include "base/sametext.h"
#include "base/savefile.h"
#include "report/prepared/differences.h"
#include "report/bandengine/engine.h"
#include "report/model/bands.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/picture.h"
#include "report/model/report.h"
#include "report/xml/xmlserializer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace tw {

namespace {

// Names of the document's elements, plus the two page class names that mark a page element holding
// a whole page instead of differences against a source page.
const QString kPreviewPages = QStringLiteral("previewpages");
const QString kLogical = QStringLiteral("logicalpagenumbers");
const QString kAnchors = QStringLiteral("anchors");
const QString kCutted = QStringLiteral("cutted");
const QString kReportPage = QStringLiteral("TfrxReportPage");
const QString kDMPPage = QStringLiteral("TfrxDMPPage");

// Source pages and class-named elements keep a point whatever the locale: other programs
// read them, and difference texts are the only place the regional separator goes.
FormatSettings sourceFormat()
{
    FormatSettings fs = FormatSettings::current();
    fs.decimalSeparator = QLatin1Char('.');
    return fs;
}

// The owner differs by use: the report where references must resolve among design objects, the
// page itself where a page reads or writes its own elements.
void setupSerializer(TfrxXMLSerializer &s, Component *owner)
{
    s.SetOwner(owner);
    s.SetFormatSettings(sourceFormat());
}

// An attribute as a number; either separator, and 0 when absent or unreadable.
double floatProp(const TfrxXMLItem *item, const QString &name, bool *present = nullptr)
{
    // `present` tells whether the attribute exists, apart from whether it parses: "12,5" reads as
    // 12.5, while "abc" gives 0 with `present` true.
    QString v = item->GetProp(name);
    if (present)
        *present = item->PropExists(name);
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

int intProp(const TfrxXMLItem *item, const QString &name)
{
    // Rounds half away from zero, so "2.5" gives 3 and "-2.5" gives -3.
    return int(std::lround(floatProp(item, name)));
}

bool isPageClassName(const QString &name)
{
    // Both comparisons ignore case; a match means the element was written whole and is read with
    // ReadRootComponent rather than against a source page.
    return name.compare(kReportPage, Qt::CaseInsensitive) == 0 || name.compare(kDMPPage, Qt::CaseInsensitive) == 0;
}

bool isPreviewVisible(const TfrxComponent *c)
{
    // This style bit decides both whether a design child is copied into a source page and whether
    // an engine object is written to a page at all.
    return (c->frComponentStyle() & csPreviewVisible) != 0;
}

bool hasDefaultDiff(const TfrxComponent *c)
{
    // The flag counts whether it is set on the instance or on its class.
    return (c->frComponentStyle() & csDefaultDiff) || (c->classInfo()->style & csDefaultDiff);
}

// What a source object is rebuilt from: its element text, or only its class name when the
// class writes its differences in full.
QString serializedSource(TfrxComponent *c)
{
    // For such classes writeObject puts the full property text into every difference, so the class
    // name is enough for buildObjects to create the object.
    if (hasDefaultDiff(c))
        return c->classInfo()->name;
    TfrxXMLSerializer s;
    setupSerializer(s, c);
    return s.WriteComponentStr(c);
}

// A new component of the same class as `like`, inside `parent` (none for a page).
TfrxComponent *createLike(const ClassInfo *ci, TfrxComponent *parent)
{
    // Null when there is no class info or no factory; an object that turns out not to be a
    // TfrxComponent is deleted here, so a null result leaves nothing for the caller to own.
    Object *o = ci && ci->factory ? ci->create(nullptr, parent) : nullptr;
    auto *c = fastCast<TfrxComponent *>(o);
    if (!c)
        delete o;
    return c;
}

// Published properties of `source` onto `target` (children not), references resolved in
// the design report so the copy points where the design object does.
void copyProperties(TfrxComponent *target, TfrxComponent *source, QList<TfrxResolvedReference> *refs = nullptr)
{
    TfrxReport *report = source->Report();
    TfrxXMLSerializer s;
    // `refs`, when given, collects each reference the copy resolved; AddSourcePage keeps them so
    // reuseSourcePage can check them in a later run.
    s.SetReferenceLog(refs);
    if (!report) {
        // Without a report the written references would be read against another owner.
        TfrxXMLItem item;
        // Default values are written too, so that every property reaches the target even where the
        // target's own defaults differ.
        s.SetSerializeDefaultValues(true);
        s.SetFormatSettings(sourceFormat());
        s.WriteRootComponent(source, false, false, &item);
        setupSerializer(s, target);
        s.ReadRootComponent(target, &item);
        return;
    }
    setupSerializer(s, report);
    s.CopyRootComponent(target, source);
}

// A page written as a root element, with its name in front as its children carry theirs.
void writePage(TfrxPage *page, TfrxXMLItem *item)
{
    TfrxXMLSerializer s;
    setupSerializer(s, page);
    s.WriteRootComponent(page, true, false, item);
    item->SetText(QLatin1String("Name=\"") + EncodeXMLValue(page->Name()) + QLatin1Char('"') + item->Text());
}

void setNameQuietly(TfrxComponent *c, const QString &name)
{
    // Only Error is swallowed; any other exception still propagates to the caller.
    try {
        c->SetName(name);
    } catch (const Error &) {
        // A name the rules refuse (a damaged file) leaves the object nameless.
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

TfrxCustomPreviewPages::TfrxCustomPreviewPages(TfrxReport *report) : m_report(report) {}

TfrxCustomPreviewPages::~TfrxCustomPreviewPages() = default;

TfrxCustomEngine *TfrxCustomPreviewPages::Engine() const
{
    // An engine set on this object takes precedence over the report's engine.
    if (m_engine)
        return m_engine;
    return m_report ? m_report->Engine() : nullptr;
}

// ---------------------------------------------------------------------------------------

TfrxPreviewPages::TfrxPreviewPages(TfrxReport *report) : TfrxCustomPreviewPages(report)
{
    // LoadFromStream rejects any document whose root carries another name.
    m_doc.Root()->SetName(QStringLiteral("preparedreport"));
    m_outline = std::make_unique<TfrxOutline>(this, &m_doc);
}

TfrxPreviewPages::~TfrxPreviewPages()
{
    // Built pages are destroyed while the document and source pages they were built from still
    // exist.
    clearPageCache();
}

void TfrxPreviewPages::addError(const QString &message)
{
    // Each message is kept once, in the order it first came.
    if (!m_errors.contains(message))
        m_errors.append(message);
}

TfrxXMLItem *TfrxPreviewPages::pagesItem() const
{
    // Looked up without being created, so a document with no pages gives null and Count gives 0.
    const int i = root()->Find(kPreviewPages);
    return i < 0 ? nullptr : root()->Items(i);
}

TfrxXMLItem *TfrxPreviewPages::pageItem(int index)
{
    TfrxXMLItem *pages = pagesItem();
    if (!pages || index < 0 || index >= pages->Count())
        return nullptr;
    TfrxXMLItem *item = pages->Items(index);
    // A page moved out of memory comes back before anyone looks at it.
    if (!item->Loaded())
        m_doc.LoadItem(item);
    return item;
}

TfrxXMLItem *TfrxPreviewPages::curPageItem()
{
    // CurPage is -1 until the first AddPage, which makes this null.
    return pageItem(CurPage);
}

TfrxXMLItem *TfrxPreviewPages::logicalItem()
{
    return root()->FindItem(kLogical);
}

bool TfrxPreviewPages::firstPassOfTwo() const
{
    const TfrxCustomEngine *e = Engine();
    // True only during the first of two passes; a single-pass run counts as neither first nor
    // final.
    return e && e->DoublePass && !e->FinalPass;
}

bool TfrxPreviewPages::finalPassOfTwo() const
{
    const TfrxCustomEngine *e = Engine();
    return e && e->DoublePass && e->FinalPass;
}

int TfrxPreviewPages::Count() const
{
    const TfrxXMLItem *pages = pagesItem();
    return pages ? pages->Count() : 0;
}

TfrxPage *TfrxPreviewPages::SourcePage(int index) const
{
    // Negative or too-large indices give null, which covers the -1 of an unknown design page.
    return index >= 0 && index < int(m_sourcePages.size()) ? m_sourcePages[size_t(index)].get() : nullptr;
}

TfrxComponent *TfrxPreviewPages::SourceObject(const TfrxComponent *obj) const
{
    const auto it = m_designLinks.constFind(obj);
    // The link counts only while the design object's cell still points at it, so a destroyed
    // object whose address has been reused by another finds no copy.
    if (it == m_designLinks.constEnd() || !it->cell || *it->cell != obj)
        return nullptr;
    return it->copy;
}

QString TfrxPreviewPages::AliasName(const TfrxComponent *obj) const
{
    // `obj` may be a source copy itself or a design object linked to one.
    if (const auto it = m_copies.constFind(obj); it != m_copies.constEnd())
        return it->alias;
    if (TfrxComponent *copy = SourceObject(obj))
        return m_copies.value(copy).alias;
    return QString();
}

TfrxComponent *TfrxPreviewPages::OriginalComponent(const TfrxComponent *copy) const
{
    const auto it = m_copies.constFind(copy);
    return it == m_copies.constEnd() ? nullptr : it->original.get();
}

QString TfrxPreviewPages::SourceBaseName(const TfrxComponent *copy) const
{
    const auto it = m_copies.constFind(copy);
    if (it == m_copies.constEnd())
        return QString();
    // Built on first request and cached; addCopy and LoadFromStream reset it so the text reflects
    // the copy as it is at that point.
    if (!it->baseName)
        it->baseName = serializedSource(const_cast<TfrxComponent *>(copy));
    return *it->baseName;
}

int TfrxPreviewPages::sourcePageIndexOf(const TfrxPage *design) const
{
    // A null design never matches, so it gives -1 even while some slots are null after Finish.
    for (size_t i = 0; i < m_sourcePageDesign.size(); ++i)
        if (design && m_sourcePageDesign[i].get() == design)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------
// Run set-up

void TfrxPreviewPages::Clear()
{
    clearPageCache();
    m_designLinks.clear();
    m_copies.clear();
    // Copies made or taken from the kept ones and left as made go back; others are not
    // what their print says any more.
    for (size_t i = 0; i < m_sourcePages.size() && i < m_keptSources.size(); ++i) {
        // A page altered after copying (AddToSourcePage, UpdatePageDimensions) has its flag
        // cleared, so its whole kept record is dropped; otherwise the copy returns to the record,
        // whose print, refs and written XML stay intact.
        if (m_keepSources && m_sourceKept[i])
            m_keptSources[i].copy = std::move(m_sourcePages[i]);
        else
            m_keptSources[i] = KeptSource();
    }
    m_sourcePages.clear();
    m_sourceKept.clear();
    m_sourcePageDesign.clear();
    // The document's Clear also resets the root, so its name is set again for the check in
    // LoadFromStream.
    m_doc.Clear();
    m_doc.Root()->SetName(QStringLiteral("preparedreport"));
    m_doc.Root()->SetText(QString());
    m_outline->Reset();
    m_dictionary.Clear();
    m_pictureCache.Clear();
    m_errors.clear();
    // -1 makes the first AddPage land on index 0.
    CurPage = -1;
    m_firstPageIndex = -1;
    m_firstObjectIndex = 0;
    m_firstOutlineIndex = 0;
    m_logicalPageN = 0;
    m_xmlSize = 0;
    m_lastY = 0;
}

void TfrxPreviewPages::Initialize()
{
    if (TfrxReport *r = Report()) {
        // Pictures can be cached in a file, and unloaded page elements go to the same temporary
        // directory.
        m_pictureCache.SetOptions(r->PreviewOptions()->PictureCacheInFile, r->EngineOptions()->TempDir);
        m_doc.SetTempDir(r->EngineOptions()->TempDir);
    }
    progress(TfrxPreviewProgress::Start);
}

void TfrxPreviewPages::link(TfrxComponent *design, TfrxComponent *copy, const QString &alias)
{
    // The design's cell is stored so SourceObject can tell whether the design object is still the
    // one that was linked.
    m_designLinks.insert(design, DesignLink{design->selfCell(), copy});
    CopyInfo &info = m_copies[copy];
    info.alias = alias;
    info.original = design;
}

void TfrxPreviewPages::addCopy(TfrxComponent *design, TfrxComponent *copy, int pageIndex)
{
    // Bands take "b" and others the lowered first letter of their base name: a memo whose base
    // name starts with "M" becomes "m4" when "m1" to "m3" are taken.
    const QString base = fastCast<TfrxBand *>(copy) ? QStringLiteral("b") : copy->BaseName().left(1).toLower();
    // For example "Page0.Memo1"; LoadFromStream parses this same form back into a page index and
    // an object name.
    const QString sourceName = QLatin1String("Page") + QString::number(pageIndex) + QLatin1Char('.') + copy->Name();
    const QString alias = m_dictionary.AddUnique(base, sourceName, copy);
    link(design, copy, alias);
    if (auto *memo = fastCast<TfrxCustomMemoView *>(copy)) {
        memo->SetDataSet(nullptr);
        memo->SetDataField(QString());
    }
    // Any cached source text would predate the changes above, so it is rebuilt on the next
    // SourceBaseName call.
    m_copies[copy].baseName.reset();
}

namespace {
// Copies the children of `design` into `copy`, depth first, parents before children, and
// records every walked component with its copy; a component that is not copied takes
// nothing below it along.
void copyChildren(TfrxComponent *design, TfrxComponent *copy, QList<std::pair<TfrxComponent *, TfrxComponent *>> &walked,
                  QList<TfrxResolvedReference> *refs)
{
    for (TfrxComponent *child : design->Objects()) {
        // No copy when the child is not preview visible or its class cannot be created; its
        // subtree is then skipped.
        TfrxComponent *childCopy = isPreviewVisible(child) ? createLike(child->classInfo(), copy) : nullptr;
        // The pair is recorded even without a copy, so the order of the list matches what
        // pairCopies and the kept copy list expect.
        walked.append(std::make_pair(child, childCopy));
        if (!childCopy)
            continue;
        copyProperties(childCopy, child, refs);
        if (auto *pv = fastCast<TfrxPictureView *>(childCopy)) {
            // The graphic lives in the picture cache, not in the source page.
            pv->Picture()->Clear();
            pv->SetPictureChanged(false);
        }
        // The name is set after the properties so that the copied properties cannot override it.
        setNameQuietly(childCopy, child->Name());
        copyChildren(child, childCopy, walked, refs);
    }
}

// The design objects walked as copyChildren walks them, paired with the copies made then.
void pairCopies(TfrxComponent *design, const QList<TfrxComponent *> &copies, qsizetype &next,
                QList<std::pair<TfrxComponent *, TfrxComponent *>> &walked)
{
    for (TfrxComponent *child : design->Objects()) {
        // `value` gives null past the end; the print has already matched, so the design tree has
        // the same shape and copy decisions as when the list was made.
        TfrxComponent *copy = copies.value(next++);
        walked.append(std::make_pair(child, copy));
        if (copy)
            pairCopies(child, copies, next, walked);
    }
}

// What copying reads of a design page, recorded or compared with a record as it is read.
class SourcePrint {
public:
    SourcePrint(TfrxReport *report, QVector<Variant> &values, bool compare)
        : m_values(values), m_compare(compare)
    {
        setupSerializer(m_serializer, report);
    }
    // Compare: whether the page read as recorded.
    bool same() const { return m_same && m_at == m_values.size(); }

    void tree(TfrxComponent *design)
    {
        // The class is recorded by its class-info address, which is only meaningful within one
        // process.
        add(Variant(qint64(quintptr(design->classInfo()))));
        add(Variant(design->Name()));
        object(design);
        for (TfrxComponent *child : design->Objects()) {
            // Once a difference has been found, the rest of the tree is not read.
            if (!m_same)
                return;
            // Mirrors copyChildren's condition (visible, with a class that has a factory), so the
            // print changes exactly when the copied tree would change shape.
            const bool copied = isPreviewVisible(child) && child->classInfo() && child->classInfo()->factory;
            add(Variant(copied));
            if (copied)
                tree(child);
            else
                add(Variant(qint64(quintptr(child->classInfo()))));
        }
        // The child count closes each level, so an added child shows even where all the earlier
        // values agree.
        add(Variant(qint64(design->Objects().size())));
    }

private:
    // Every stored value (a reference by the name it is found by), memo text and defined
    // data: what copying an object reads of it.
    void object(Object *obj)
    {
        const bool component = obj->asComponent() != nullptr;
        for (const PropInfo *p : obj->classInfo()->properties()) {
            if (!m_same)
                return;
            // Events, wide string lists and a component's own Name are left out: copying reads
            // none of them into the source.
            if (p->kind == PropKind::Event || p->kind == PropKind::WideStringList
                || (component && sameText(p->name, QLatin1String("Name"))))
                continue;
            // For a conditionally stored property, the stored flag is recorded first and the value
            // only when it is stored.
            if (p->stored != StoredRule::Always) {
                const bool stored = p->isStored(obj);
                add(Variant(stored));
                if (!stored)
                    continue;
            }
            if (p->kind == PropKind::Nested) {
                Object *nested = p->object(obj);
                add(Variant(nested && nested->classInfo()));
                if (nested && nested->classInfo())
                    object(nested);
            } else if (p->kind == PropKind::ObjectRef) {
                Object *ref = p->object(obj);
                // A reference is compared by the name the serializer finds it by, not by address,
                // since every run has new objects.
                add(Variant(m_serializer.ReferenceName(ref ? ref->asComponent() : nullptr)));
            } else {
                add(p->get(obj));
            }
        }
        if (auto *c = obj->asComponent(); c && c->hasMemoText())
            add(Variant(c->memoText()));
        const QByteArray data = m_serializer.propData(obj);
        // Binary defined data is compared as hex text; no data gives an empty Variant.
        add(data.isEmpty() ? Variant() : Variant(QString::fromLatin1(data.toHex())));
    }

    void add(Variant v)
    {
        if (!m_compare) {
            m_values.append(std::move(v));
            return;
        }
        // The first mismatch sticks; the position keeps advancing, so same() still compares the
        // lengths.
        if (m_same && (m_at >= m_values.size() || !m_values.at(m_at).sameAs(v)))
            m_same = false;
        ++m_at;
    }

    TfrxXMLSerializer m_serializer;
    QVector<Variant> &m_values;
    bool m_compare;
    bool m_same = true;
    qsizetype m_at = 0;
};

// A deep copy of name, text, value and all children, so the written source page survives the next
// sources->Clear.
void copyItem(const TfrxXMLItem &from, TfrxXMLItem &to)
{
    to.SetName(from.Name());
    to.SetText(from.Text());
    to.SetValue(from.Value());
    for (int i = 0; i < from.Count(); ++i)
        copyItem(*from.Items(i), *to.Add());
}
} // namespace

void TfrxPreviewPages::SetKeepSourcePages(bool keep)
{
    m_keepSources = keep;
    // Turning keeping off drops every kept record at once.
    if (!keep)
        m_keptSources.clear();
}

// The kept copy serves when the design page reads as it did and its references find
// what they found: set again, they point to this run's objects.
bool TfrxPreviewPages::reuseSourcePage(TfrxPage *page, KeptSource &kept)
{
    TfrxReport *report = page->Report();
    TfrxXMLSerializer s;
    setupSerializer(s, report);
    // Every recorded reference must find something now exactly when it found something then; any
    // change rejects the kept copy.
    for (const TfrxResolvedReference &r : std::as_const(kept.refs))
        if ((s.FindReferenced(r.fixup.Value) != nullptr) != r.found)
            return false;
    for (const TfrxResolvedReference &r : std::as_const(kept.refs)) {
        // References that found nothing, or whose property has no setter, stay as they are.
        if (!r.found || !r.fixup.PropInfo || !r.fixup.PropInfo->hasSetter())
            continue;
        try {
            r.fixup.PropInfo->set(r.fixup.Obj, Variant::fromObject(s.FindReferenced(r.fixup.Value)));
        } catch (const Error &) {
            // A failed assignment rejects the copy; AddSourcePage then builds a fresh one.
            return false;
        }
    }
    return true;
}

void TfrxPreviewPages::AddSourcePage(TfrxPage *page)
{
    if (!page)
        return;
    // The page's index among the source pages, which appears in its aliases' source names and in
    // its page elements' names.
    const int index = int(m_sourcePages.size());
    // Keeping needs the design page to belong to a report, because the print and the references
    // are read through it.
    const bool keep = m_keepSources && page->Report();
    QList<std::pair<TfrxComponent *, TfrxComponent *>> walked;
    TfrxPage *copyPage = nullptr;
    // Only the record at this same index is a candidate, so design pages must be added in the same
    // order every run.
    if (keep && size_t(index) < m_keptSources.size()) {
        KeptSource &kept = m_keptSources[size_t(index)];
        if (kept.copy) {
            SourcePrint print(page->Report(), kept.print, true);
            print.tree(page);
            if (print.same() && reuseSourcePage(page, kept)) {
                // The record gives up the copy; Clear moves it back at the end of the run if the
                // page is left unchanged.
                copyPage = kept.copy.release();
                qsizetype next = 0;
                pairCopies(page, kept.copies, next, walked);
            }
        }
    }
    if (!copyPage) {
        KeptSource fresh;
        // The print is taken before copying, from the same design state that copying reads.
        if (keep)
            SourcePrint(page->Report(), fresh.print, false).tree(page);
        copyPage = static_cast<TfrxPage *>(createLike(page->classInfo(), nullptr));
        // Nothing is added, so the next design page takes this index.
        if (!copyPage)
            return;
        copyProperties(copyPage, page, keep ? &fresh.refs : nullptr);
        setNameQuietly(copyPage, page->Name());
        copyChildren(page, copyPage, walked, keep ? &fresh.refs : nullptr);
        if (keep) {
            // Null entries are kept so that pairCopies can walk the list in step with the design
            // tree.
            for (const auto &[design, copy] : std::as_const(walked))
                fresh.copies.append(copy);
            if (m_keptSources.size() <= size_t(index))
                m_keptSources.resize(size_t(index) + 1);
            m_keptSources[size_t(index)] = std::move(fresh);
        }
    }

    m_sourcePages.emplace_back(copyPage);
    m_sourceKept.push_back(keep);
    m_sourcePageDesign.emplace_back(page);
    m_copies[copyPage].original = page;
    // Only the children get aliases; the page itself is recorded with its original but not put in
    // the dictionary.
    for (auto [design, copy] : walked)
        if (copy)
            addCopy(design, copy, index);
}

void TfrxPreviewPages::AddToSourcePage(TfrxComponent *obj)
{
    if (!obj || m_sourcePages.empty())
        return;
    TfrxPage *page = m_sourcePages.back().get();
    // The page now differs from what its print describes, so Clear will not keep it.
    m_sourceKept.back() = false;
    TfrxComponent *copy = createLike(obj->classInfo(), page);
    if (!copy)
        return;
    copyProperties(copy, obj);
    // The copy gets a fresh name rather than the design one, so it cannot clash with names already
    // on the source page.
    copy->CreateUniqueName();
    addCopy(obj, copy, int(m_sourcePages.size()) - 1);
}

void TfrxPreviewPages::Finish()
{
    // Design objects may not outlive the run, so every pointer to them is dropped here; afterwards
    // sourcePageIndexOf finds nothing.
    clearPageCache();
    m_designLinks.clear();
    for (auto &info : m_copies)
        info.original = nullptr;
    for (auto &d : m_sourcePageDesign)
        d = nullptr;
    progress(TfrxPreviewProgress::Stop);
}

// ---------------------------------------------------------------------------------------
// Passes and pages

void TfrxPreviewPages::BeginPass()
{
    // Results are discarded: the calls are made so that the pages and logical-number elements
    // exist before the pass writes.
    root()->FindItem(kPreviewPages);
    logicalItem();
    // The last existing page, or -1 when empty. For example, with three pages whose last holds 12
    // elements this gives 2 and 12, and a rollback trims page 2 back to 12 elements and removes
    // pages 3 and on.
    m_firstPageIndex = Count() - 1;
    if (m_firstPageIndex >= 0) {
        TfrxXMLItem *last = pageItem(m_firstPageIndex);
        m_firstObjectIndex = last ? last->Count() : 0;
        const int o = root()->Find(QStringLiteral("outline"));
        m_firstOutlineIndex = o < 0 ? 0 : root()->Items(o)->Count();
    }
    // Totals are written onto the previous run's pages before the counter starts again.
    ResetLogicalPageNumber();
}

void TfrxPreviewPages::ClearFirstPassPages()
{
    clearPageCache();
    // With nothing written before the pass, every element's children go except anchors and logical
    // page numbers.
    if (m_firstPageIndex == -1) {
        for (int i = 0; i < root()->Count(); ++i) {
            TfrxXMLItem *item = root()->Items(i);
            if (item->Name().compare(kAnchors, Qt::CaseInsensitive) != 0
                && item->Name().compare(kLogical, Qt::CaseInsensitive) != 0)
                item->Clear();
        }
    } else {
        if (TfrxXMLItem *first = pageItem(m_firstPageIndex))
            while (first->Count() > m_firstObjectIndex)
                delete first->Items(first->Count() - 1);
        if (TfrxXMLItem *pages = pagesItem())
            while (pages->Count() > m_firstPageIndex + 1)
                delete pages->Items(pages->Count() - 1);
        const int o = root()->Find(QStringLiteral("outline"));
        if (o >= 0) {
            TfrxXMLItem *outline = root()->Items(o);
            while (outline->Count() > m_firstOutlineIndex)
                delete outline->Items(outline->Count() - 1);
        }
    }
    m_outline->Reset();
    ResetLogicalPageNumber();
    CurPage = m_firstPageIndex;
    m_xmlSize = 0;
}

void TfrxPreviewPages::applyMemoryBound()
{
    TfrxReport *r = Report();
    if (!r || !r->EngineOptions()->UseFileCache)
        return;
    // MaxMemSize is in megabytes and is compared with the running estimate that writeObject adds
    // to.
    if (m_xmlSize <= qint64(r->EngineOptions()->MaxMemSize) * 1048576)
        return;
    if (TfrxXMLItem *pages = pagesItem()) {
        // Starts below the last page, which is still being filled, and works back toward older
        // pages.
        for (int i = pages->Count() - 2; i >= 0; --i) {
            TfrxXMLItem *item = pages->Items(i);
            // The first two pages are never marked unloadable, so they are passed over.
            if (!item->Unloadable())
                continue;
            // Older pages were moved out by an earlier call, so the search stops at the first page
            // already out of memory.
            if (!item->Loaded())
                break;
            m_doc.UnloadItem(item);
        }
    }
    // The estimate restarts, so the next unload waits until as much has been written again.
    m_xmlSize = 0;
}

void TfrxPreviewPages::AddPage(TfrxPage *page)
{
    // Created on first use; the memory bound runs before the new page adds to the document.
    TfrxXMLItem *pages = root()->FindItem(kPreviewPages);
    applyMemoryBound();
    ++CurPage;
    // For example, with three pages and CurPage 1 the step gives 2, an existing page, so writing
    // continues there; with apAdd a fourth page is appended instead.
    if (CurPage < Count() && AddPageAction != apAdd)
        return; // back on a page that exists (columns): objects go onto it
    // Named "page" plus the source page index, such as "page0", which buildPage and GetPageSize
    // parse; an unknown design page gives "page-1".
    TfrxXMLItem *item = pages->Add(QStringLiteral("page") + QString::number(sourcePageIndexOf(page)));
    // Only pages from the third on may leave memory.
    if (pages->Count() > 2)
        item->SetUnloadable(true);
    progress(TfrxPreviewProgress::Page, CurPage + 1);
    // After one addition, later calls return to existing pages until apAdd is set again.
    AddPageAction = apWriteOver;
    CurPage = Count() - 1;
    IncLogicalPageNumber();
}

void TfrxPreviewPages::AddEmptyPage(int index)
{
    TfrxXMLItem *pages = pagesItem();
    if (!pages || index < 0 || index >= pages->Count())
        return;
    const TfrxXMLItem *like = pages->Items(index);
    // Copies the page's name and attributes but none of its objects, inserted before `index`.
    auto *item = new TfrxXMLItem(like->Name());
    item->SetText(like->Text());
    item->SetUnloadable(like->Unloadable());
    pages->InsertItem(index, item);
    // Later pages shift by one, so cached pages keyed by index are no longer valid.
    clearPageCache();
}

void TfrxPreviewPages::DeletePage(int index)
{
    TfrxXMLItem *pages = pagesItem();
    // The last remaining page is never deleted.
    if (!pages || pages->Count() < 2 || index < 0 || index >= pages->Count())
        return;
    delete pages->Items(index);
    clearPageCache();
}

void TfrxPreviewPages::ModifyPage(int index, TfrxPage *page)
{
    TfrxXMLItem *item = pageItem(index);
    if (!item || !page)
        return;
    // The item is rewritten as the whole page; AddObject then writes new objects in full rather
    // than as differences.
    item->Clear();
    writePage(page, item);
    item->SetUnloadable(false);
    item->SetLoaded(true);
    // A cached page that is the caller's own object stays cached; any other page cached under this
    // index is dropped.
    dropCachedPage(index, page);
}

void TfrxPreviewPages::UpdatePageDimensions(TfrxPage *page, double width, double height)
{
    const int i = sourcePageIndexOf(page);
    auto *source = fastCast<TfrxReportPage *>(SourcePage(i));
    if (!source)
        return;
    // The source page no longer matches its recorded print, so it is not kept for the next run.
    m_sourceKept[size_t(i)] = false;
    // Paper sizes are kept to two decimals.
    const auto mm = [](double px) { return std::round(px / fr01cm * 100) / 100; };
    source->SetPaperSize(DMPAPER_USER);
    source->SetPaperWidth(mm(width));
    source->SetPaperHeight(mm(height));
}

// ---------------------------------------------------------------------------------------
// Objects

void TfrxPreviewPages::writeObject(TfrxComponent *c, TfrxXMLItem *parent, bool replacedPage)
{
    // An invisible object is skipped together with all its children.
    if (!c->Visible() || !isPreviewVisible(c))
        return;
    // On a page rewritten whole there is no source to compare against, so everything is written in
    // full.
    TfrxComponent *source = replacedPage ? nullptr : SourceObject(c);
    TfrxXMLItem *item = parent->Add();
    if (!source) {
        TfrxXMLSerializer s;
        setupSerializer(s, c->Report());
        // Named by class name, which buildObjects uses as the class when the name is not an alias.
        item->SetName(c->classInfo()->name);
        item->SetText(frxAllDiff(c, nullptr, s, FormatSettings::current()));
    } else {
        item->SetName(m_copies.value(source).alias);
        const FormatSettings &fs = FormatSettings::current();
        // A first pass of two writes only the base differences; its pages are rolled back before
        // the final pass writes them again.
        if (firstPassOfTwo()) {
            item->SetText(frxBaseDiff(c, source, fs));
        } else if (hasDefaultDiff(c)) {
            TfrxXMLSerializer s;
            setupSerializer(s, c->Report());
            item->SetText(frxAllDiff(c, source, s, fs));
        } else {
            item->SetText(frxDiff(c, source, &m_pictureCache, fs));
        }
    }
    // A rough byte estimate (characters plus a fixed overhead per element) that applyMemoryBound
    // compares with MaxMemSize.
    m_xmlSize += item->Name().size() + item->Text().size() + qint64(sizeof(TfrxXMLItem)) + 16;
    // Children nest under their parent's element, which keeps their differences relative to their
    // own sources.
    for (TfrxComponent *child : c->Objects())
        writeObject(child, item, replacedPage);
}

void TfrxPreviewPages::AddObject(TfrxComponent *obj)
{
    TfrxXMLItem *page = curPageItem();
    if (!page || !obj)
        return;
    writeObject(obj, page, isPageClassName(page->Name()));
}

void TfrxPreviewPages::AddPicture(TfrxPictureView *picture)
{
    if (!picture)
        return;
    // The picture's graphic goes to the cache and the object keeps only its index, which frxDiff
    // writes.
    picture->SetImageIndex(m_pictureCache.AddPicture(*picture->Picture()));
}

int TfrxPreviewPages::GetCurPosition()
{
    TfrxXMLItem *page = curPageItem();
    return page ? page->Count() : 0;
}

void TfrxPreviewPages::CutObjects(int position)
{
    TfrxXMLItem *page = curPageItem();
    if (!page)
        return;
    TfrxXMLItem *cutted = root()->FindItem(kCutted);
    // A negative position counts as 0, cutting everything on the page.
    position = qMax(position, 0);
    // AddItem moves each element out of the page, which is why this loop ends.
    while (page->Count() > position)
        cutted->AddItem(page->Items(position));
}

void TfrxPreviewPages::PasteObjects(double x, double y)
{
    const int c = root()->Find(kCutted);
    if (c < 0)
        return;
    TfrxXMLItem *cutted = root()->Items(c);
    TfrxXMLItem *page = curPageItem();
    if (page && cutted->Count() > 0) {
        const QString l = QStringLiteral("l"), t = QStringLiteral("t");
        // The first cut element sets the block's origin. For example, elements at (10, 50) and
        // (30, 70) pasted at (0, 100) land at (0, 100) and (20, 120).
        const double originLeft = floatProp(cutted->Items(0), l);
        const double originTop = floatProp(cutted->Items(0), t);
        const FormatSettings &fs = FormatSettings::current();
        while (cutted->Count() > 0) {
            TfrxXMLItem *item = cutted->Items(0);
            // Offset within the block first: the first element lands exactly on (x, y).
            item->SetProp(l, floatToStr((floatProp(item, l) - originLeft) + x, fs));
            item->SetProp(t, floatToStr((floatProp(item, t) - originTop) + y, fs));
            // Moving the element shrinks `cutted`, which ends the loop.
            page->AddItem(item);
        }
    }
    // The holder goes either way, so cut objects with no current page to receive them are
    // discarded.
    delete cutted;
}

int TfrxPreviewPages::GetAnchorCurPosition()
{
    // The index of the last anchor, -1 when there is none; the element is created if missing.
    return root()->FindItem(kAnchors)->Count() - 1;
}

void TfrxPreviewPages::AddAnchor(const QString &text)
{
    const TfrxCustomEngine *e = Engine();
    TfrxXMLItem *item = root()->FindItem(kAnchors)->Add(QStringLiteral("item"));
    // The page is the 0-based CurPage and the top is the engine's rounded CurY, or 0 without an
    // engine.
    item->SetText(QStringLiteral("text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(EncodeXMLValue(text), QString::number(CurPage),
                           QString::number(e ? std::lround(e->CurY) : 0)));
}

int TfrxPreviewPages::GetAnchorPage(const QString &text) const
{
    const int a = root()->Find(kAnchors);
    if (a < 0)
        return -1;
    const TfrxXMLItem *anchors = root()->Items(a);
    // The first anchor whose decoded text matches wins.
    for (int i = 0; i < anchors->Count(); ++i)
        if (DecodeXMLValue(anchors->Items(i)->GetProp(QStringLiteral("text"))) == text)
            return intProp(anchors->Items(i), QStringLiteral("page"));
    return -1;
}

void TfrxPreviewPages::ShiftAnchors(int from, int newTop)
{
    const int a = root()->Find(kAnchors);
    if (a < 0)
        return;
    TfrxXMLItem *anchors = root()->Items(a);
    const int first = qMax(from + 1, 0);
    if (first >= anchors->Count())
        return;
    const QString page = QStringLiteral("page"), top = QStringLiteral("top");
    // One offset for all the anchors after `from`, chosen so the first lands on newTop. For
    // example, tops 700 and 720 with newTop 40 become 40 and 60, each one page later.
    const int dy = newTop - intProp(anchors->Items(first), top);
    for (int i = first; i < anchors->Count(); ++i) {
        TfrxXMLItem *item = anchors->Items(i);
        item->SetProp(page, QString::number(intProp(item, page) + 1));
        item->SetProp(top, QString::number(intProp(item, top) + dy));
    }
}

double TfrxPreviewPages::GetLastY(double columnPosition)
{
    double result = 0;
    if (TfrxXMLItem *page = curPageItem()) {
        const QString l = QStringLiteral("l"), t = QStringLiteral("t"), h = QStringLiteral("h");
        for (int i = 0; i < page->Count(); ++i) {
            const TfrxXMLItem *item = page->Items(i);
            // Only elements whose alias names a band count; elements written in full under a class
            // name are not in the dictionary and are skipped.
            auto *band = fastCast<TfrxBand *>(m_dictionary.GetObject(item->Name()));
            if (!band || fastCast<TfrxPageFooter *>(band) || fastCast<TfrxOverlay *>(band))
                continue;
            bool has = false;
            double left = floatProp(item, l, &has);
            // Differences leave out unchanged values, so a missing attribute falls back to the
            // source band's own value.
            if (!has)
                left = band->Left();
            // With a column position set, only bands at that left edge (to 0.001) count, apart
            // from page headers and report titles, which always do.
            if (columnPosition != 0 && std::fabs(left - columnPosition) >= 0.001 && !fastCast<TfrxPageHeader *>(band)
                && !fastCast<TfrxReportTitle *>(band))
                continue;
            double top = floatProp(item, t, &has);
            if (!has)
                top = band->Top();
            double height = floatProp(item, h, &has);
            if (!has)
                height = band->Height();
            result = qMax(result, top + height);
        }
    }
    // A page with no bands found falls back to m_lastY when that is positive.
    if (result == 0 && m_lastY > 0)
        result = m_lastY;
    return result;
}

bool TfrxPreviewPages::BandExists(TfrxBand *band)
{
    TfrxXMLItem *page = curPageItem();
    if (!page || !band)
        return false;
    const TfrxComponent *source = SourceObject(band);
    const bool pageFooter = fastCast<TfrxPageFooter *>(band) != nullptr;
    const bool columnFooter = fastCast<TfrxColumnFooter *>(band) != nullptr;
    for (int i = 0; i < page->Count(); ++i) {
        const TfrxComponent *obj = m_dictionary.GetObject(page->Items(i)->Name());
        if (!obj)
            continue;
        // Any page footer on the page matches a page footer band, and likewise for column footers;
        // other bands must come from the same source band.
        if ((source && obj == source) || (pageFooter && fastCast<const TfrxPageFooter *>(obj))
            || (columnFooter && fastCast<const TfrxColumnFooter *>(obj)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Logical page numbers

void TfrxPreviewPages::IncLogicalPageNumber()
{
    // The final pass of two keeps the numbers made in the first.
    if (finalPassOfTwo())
        return;
    ++m_logicalPageN;
    // One element per added page, so element i holds the number of page i.
    logicalItem()->Add(QStringLiteral("page"))->SetText(QStringLiteral("n=\"%1\"").arg(m_logicalPageN));
}

void TfrxPreviewPages::ResetLogicalPageNumber()
{
    if (finalPassOfTwo())
        return;
    TfrxXMLItem *numbers = logicalItem();
    const QString n = QStringLiteral("n"), t = QStringLiteral("t");
    // Walks back writing the total onto this run's pages, stopping at the page numbered "1". For
    // example, pages numbered 1, 2, 3 with a counter of 3 all get t="3".
    for (int i = CurPage; i > m_firstPageIndex; --i) {
        if (i >= numbers->Count())
            continue;
        TfrxXMLItem *item = numbers->Items(i);
        item->SetProp(t, QString::number(m_logicalPageN));
        if (item->GetProp(n) == QLatin1String("1"))
            break;
    }
    m_logicalPageN = 0;
}

int TfrxPreviewPages::GetLogicalPageNo()
{
    TfrxXMLItem *numbers = logicalItem();
    if (CurPage >= 0 && CurPage < numbers->Count())
        return intProp(numbers->Items(CurPage), QStringLiteral("n"));
    // Falls back to a position counted from FirstPage when no number was recorded for this page.
    return CurPage - FirstPage + 1;
}

int TfrxPreviewPages::GetLogicalTotalPages()
{
    TfrxXMLItem *numbers = logicalItem();
    if (CurPage >= 0 && CurPage < numbers->Count())
        return intProp(numbers->Items(CurPage), QStringLiteral("t"));
    const TfrxCustomEngine *e = Engine();
    return (e ? e->TotalPages : 0) - FirstPage;
}

// ---------------------------------------------------------------------------------------
// Rebuilding pages

void TfrxPreviewPages::clearPageCache()
{
    m_pageCache.clear();
}

void TfrxPreviewPages::dropCachedPage(int index, const TfrxPage *keep)
{
    // Only the first entry with this index is checked.
    for (auto it = m_pageCache.begin(); it != m_pageCache.end(); ++it) {
        if (it->index != index)
            continue;
        if (it->page.get() == keep)
            return;
        m_pageCache.erase(it);
        return;
    }
}

void TfrxPreviewPages::buildObjects(TfrxXMLItem *item, TfrxComponent *parent, TfrxXMLSerializer &s)
{
    for (int i = 0; i < item->Count(); ++i) {
        TfrxXMLItem *el = item->Items(i);
        TfrxComponent *source = m_dictionary.GetObject(el->Name());
        // The source's element with the differences after it: later attributes win.
        const QString head = source ? SourceBaseName(source) : el->Name();
        // The head is "Class attrs..." or just the class name; the class is the text before the
        // first space, and the rest is attribute text.
        const qsizetype sp = head.indexOf(QLatin1Char(' '));
        const QString className = sp < 0 ? head : head.left(sp);
        const ClassInfo *ci = findClass(className);
        // The class must derive from TfrxComponent, or nothing is created.
        TfrxComponent *c = ci && ci->inheritsFrom(&TfrxComponent::staticClassInfo()) ? createLike(ci, parent) : nullptr;
        if (!c) {
            // Reported once however often it recurs; the element's children are skipped along with
            // it.
            addError(QStringLiteral("Class %1 not found").arg(className));
            continue;
        }
        // The source's attributes are the same text for every copy: read through a kept plan.
        const QString attrs = sp < 0 ? QString() : head.mid(sp + 1);
        // When the shared reading fails, the source attributes and the differences are read
        // together as one text, with the differences last so they win.
        if (source && !attrs.isEmpty() && s.XMLToObjShared(attrs, c))
            s.XMLToObj(el->Text(), c);
        else
            s.XMLToObj(attrs + QLatin1Char(' ') + el->Text(), c);
        // The name comes from the source object, whatever the differences say.
        if (source)
            setNameQuietly(c, source->Name());
        // An index above 0 refers to a cached picture; the cache counts from 1, as SaveToStream
        // writes it.
        if (auto *pv = fastCast<TfrxPictureView *>(c); pv && pv->Picture()->isEmpty() && pv->ImageIndex() > 0) {
            m_pictureCache.GetPicture(pv->ImageIndex(), *pv->Picture());
            pv->SetPictureChanged(false);
        }
        buildObjects(el, c, s);
    }
}

TfrxPage *TfrxPreviewPages::buildPage(TfrxXMLItem *item)
{
    TfrxXMLSerializer s;
    // A page written whole is read as one root element; unknown page classes fall back to a plain
    // report page.
    if (isPageClassName(item->Name())) {
        const ClassInfo *ci = findClass(item->Name());
        auto *page = fastCast<TfrxPage *>(createLike(ci ? ci : &TfrxReportPage::staticClassInfo(), nullptr));
        if (!page)
            page = new TfrxReportPage(nullptr);
        setupSerializer(s, page);
        s.ReadRootComponent(page, item);
        for (const QString &e : s.Errors())
            addError(e);
        return page;
    }
    int n = -1;
    // "page3" names source page 3; "page-1" or a non-number gives no source page, and then a plain
    // report page with no copied properties.
    if (item->Name().startsWith(QLatin1String("page"), Qt::CaseInsensitive)) {
        bool ok = false;
        n = item->Name().mid(4).toInt(&ok);
        if (!ok)
            n = -1;
    }
    TfrxPage *source = SourcePage(n);
    TfrxPage *page = source ? static_cast<TfrxPage *>(createLike(source->classInfo(), nullptr)) : nullptr;
    if (!page)
        page = new TfrxReportPage(nullptr);
    if (source) {
        copyProperties(page, source);
        setNameQuietly(page, source->Name());
    }
    setupSerializer(s, page);
    buildObjects(item, page, s);
    // References are resolved after every object exists, so an object can point to one built after
    // it.
    s.ResolveReferences();
    for (const QString &e : s.Errors())
        addError(e);
    // Children are arranged only after all the objects and their references are in place.
    page->AlignChildren();
    return page;
}

TfrxPage *TfrxPreviewPages::GetPage(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    const TfrxCustomEngine *e = Engine();
    const bool running = e && e->Running;
    for (size_t i = 0; i < m_pageCache.size(); ++i) {
        if (m_pageCache[i].index != index)
            continue;
        // A hit goes to the front by swapping places with the current front entry, not by shifting
        // the others.
        if (!running) {
            std::swap(m_pageCache[i], m_pageCache[0]);
            return m_pageCache[0].page.get();
        }
        // A page being filled is rebuilt: the cached one is out of date.
        m_pageCache.erase(m_pageCache.begin() + qsizetype(i));
        break;
    }
    TfrxXMLItem *item = pageItem(index);
    if (!item)
        return nullptr;
    std::unique_ptr<TfrxPage> page(buildPage(item));
    TfrxPage *result = page.get();
    m_pageCache.insert(m_pageCache.begin(), CachedPage{index, std::move(page)});
    const TfrxReport *r = Report();
    // Fifty pages when there is no report; at least one page always stays cached.
    const int keep = r ? r->PreviewOptions()->PagesInCache : 50;
    if (m_pageCache.size() > 1 && int(m_pageCache.size()) > keep) {
        const int dropped = m_pageCache.back().index;
        m_pageCache.pop_back();
        if (r && r->EngineOptions()->UseFileCache)
            if (TfrxXMLItem *pages = pagesItem(); pages && dropped < pages->Count())
                m_doc.UnloadItem(pages->Items(dropped)); // only unloadable items move out
    }
    return result;
}

QSize TfrxPreviewPages::GetPageSize(int index)
{
    TfrxXMLItem *pages = pagesItem();
    if (!pages || index < 0 || index >= pages->Count())
        return QSize(0, 0);
    const QString name = pages->Items(index)->Name();
    TfrxPage *page = nullptr;
    // A "pageN" element takes its size from its source page, which avoids building the page.
    if (name.startsWith(QLatin1String("page"), Qt::CaseInsensitive)) {
        bool ok = false;
        page = SourcePage(name.mid(4).toInt(&ok));
    }
    if (!page)
        page = GetPage(index);
    if (!page)
        return QSize(0, 0);
    // Sizes are rounded to whole units.
    return QSize(int(std::lround(page->Width())), int(std::lround(page->Height())));
}

// ---------------------------------------------------------------------------------------
// Saving and loading

void TfrxPreviewPages::SaveToStream(QIODevice *stream)
{
    TfrxReport *r = Report();
    TfrxXMLItem *report = root()->FindItem(QStringLiteral("report"));
    report->Clear();
    {
        // Exactly the four attributes that LoadFromStream reads back; without a report they take
        // defaults.
        TfrxXMLItem *item = report->Add(r ? r->classInfo()->name : QStringLiteral("TfrxReport"));
        const bool dotMatrix = r && r->DotMatrixReport;
        const bool outlineVisible = r && r->PreviewOptions()->OutlineVisible;
        const int outlineWidth = r ? r->PreviewOptions()->OutlineWidth : 120;
        const QString name = r ? r->ReportOptions()->Name : QString();
        item->SetText(QStringLiteral("DotMatrixReport=\"%1\" PreviewOptions.OutlineVisible=\"%2\" "
                                     "PreviewOptions.OutlineWidth=\"%3\" ReportOptions.Name=\"%4\"")
                          .arg(dotMatrix ? 1 : 0)
                          .arg(outlineVisible ? 1 : 0)
                          .arg(outlineWidth)
                          .arg(EncodeXMLValue(name)));
    }

    TfrxXMLItem *sources = root()->FindItem(QStringLiteral("sourcepages"));
    sources->Clear();
    for (size_t i = 0; i < m_sourcePages.size(); ++i) {
        TfrxXMLItem *item = sources->Add();
        // A kept copy is written as it was last time while its references are as they
        // were then: none left, the design objects they named gone with their run.
        KeptSource *kept = m_keepSources && m_sourceKept[i] && i < m_keptSources.size() ? &m_keptSources[i] : nullptr;
        if (kept)
            for (const TfrxResolvedReference &r : std::as_const(kept->refs))
                if (r.fixup.PropInfo && r.fixup.PropInfo->object(r.fixup.Obj)) {
                    kept = nullptr;
                    break;
                }
        // The stored XML from an earlier save is reused, saving a new serialization of the page.
        if (kept && kept->written) {
            copyItem(*kept->written, *item);
            continue;
        }
        writePage(m_sourcePages[i].get(), item);
        // The page is written now and a copy is stored for the next save.
        if (kept) {
            kept->written = std::make_unique<TfrxXMLItem>();
            copyItem(*item, *kept->written);
        }
    }

    TfrxXMLItem *dictionary = root()->FindItem(QStringLiteral("dictionary"));
    dictionary->Clear();
    // Aliases go in dictionary order, each with the source name LoadFromStream parses back into a
    // page and an object.
    for (int i = 0; i < m_dictionary.Count(); ++i)
        dictionary->Add(m_dictionary.Name(i))
            ->SetText(QLatin1String("name=\"") + m_dictionary.SourceNameAt(i) + QLatin1Char('"'));

    TfrxXMLItem *pictures = root()->FindItem(QStringLiteral("picturecache"));
    pictures->Clear();
    // Pictures are numbered from 1, so the element order here keeps every stored index valid.
    for (int i = 1; i <= m_pictureCache.Count(); ++i)
        pictures->Add(QStringLiteral("item"))
            ->SetText(QLatin1String("stream=\"") + BytesToHex(m_pictureCache.Bytes(i)) + QLatin1Char('"'));

    m_doc.SetAutoIndent(false);
    m_doc.SaveToStream(stream);
}

void TfrxPreviewPages::SaveToFile(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // QSaveFile writes to a temporary file, and only a successful commit replaces the target.
    SaveToStream(&file); // on an exception the half-written file is discarded
    QString reason;
    if (!commitWhole(file, &reason))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), reason));
}

void TfrxPreviewPages::LoadFromStream(QIODevice *stream, bool allowPartialLoading)
{
    // Any earlier state goes first, and a failing load clears again before rethrowing, so no
    // half-loaded document is left behind.
    Clear();
    try {
        m_doc.LoadFromStream(stream, allowPartialLoading);
    } catch (...) {
        Clear();
        throw;
    }
    // The root name is compared ignoring case.
    if (root()->Name().compare(QLatin1String("preparedreport"), Qt::CaseInsensitive) != 0) {
        Clear();
        throw TfrxInvalidXMLException(QStringLiteral("Invalid file format"));
    }

    // The report's four attributes, and nothing else a file might carry.
    const int rep = root()->Find(QStringLiteral("report"));
    if (TfrxReport *r = Report(); r && rep >= 0 && root()->Items(rep)->Count() > 0) {
        const TfrxXMLItem *item = root()->Items(rep)->Items(0);
        QString text;
        for (const char *name : {"DotMatrixReport", "PreviewOptions.OutlineVisible", "PreviewOptions.OutlineWidth",
                                 "ReportOptions.Name"}) {
            const QString n = QLatin1String(name);
            if (item->PropExists(n))
                text += QLatin1Char(' ') + n + QLatin1String("=\"") + EncodeXMLValue(item->GetProp(n)) + QLatin1Char('"');
        }
        TfrxXMLSerializer s;
        s.SetOwner(r);
        s.XMLToObj(text, r);
    }

    const int src = root()->Find(QStringLiteral("sourcepages"));
    if (src >= 0) {
        TfrxXMLItem *sources = root()->Items(src);
        for (int i = 0; i < sources->Count(); ++i) {
            TfrxXMLItem *item = sources->Items(i);
            // Only a DMP page element gives a DMP page; any other element name gives a report
            // page.
            const ClassInfo *ci = item->Name().compare(kDMPPage, Qt::CaseInsensitive) == 0 ? findClass(kDMPPage) : nullptr;
            auto *page = fastCast<TfrxPage *>(createLike(ci ? ci : &TfrxReportPage::staticClassInfo(), nullptr));
            if (!page)
                page = new TfrxReportPage(nullptr);
            m_sourcePages.emplace_back(page);
            m_sourceKept.push_back(false);
            // Loaded pages have no design page and are never kept or reused.
            m_sourcePageDesign.emplace_back();
            TfrxXMLSerializer s;
            setupSerializer(s, page);
            // A batch draws many documents made from the same template.
            s.SetSharedPlans(true);
            s.ReadRootComponent(page, item);
            for (const QString &e : s.Errors())
                addError(e);
            // Every object gets a copy entry with an empty alias; the dictionary sets aliases
            // below.
            for (TfrxComponent *c : page->AllObjects())
                m_copies[c].baseName.reset();
        }
        // The elements are emptied once read; SaveToStream writes them again from the source
        // pages.
        sources->Clear();
    }

    const int dict = root()->Find(QStringLiteral("dictionary"));
    if (dict >= 0) {
        const TfrxXMLItem *items = root()->Items(dict);
        for (int i = 0; i < items->Count(); ++i) {
            const TfrxXMLItem *item = items->Items(i);
            const QString sourceName = item->GetProp(QStringLiteral("name"));
            const qsizetype dot = sourceName.indexOf(QLatin1Char('.'));
            bool ok = false;
            // For example, "Page12.Memo1" has its dot at 6, so the page index is the text "12"
            // between "Page" and the dot.
            const int pageIndex = dot > 4 ? sourceName.mid(4, dot - 4).toInt(&ok) : -1;
            TfrxPage *page = ok && sourceName.startsWith(QLatin1String("Page"), Qt::CaseInsensitive) ? SourcePage(pageIndex)
                                                                                                  : nullptr;
            TfrxComponent *obj = page ? page->FindObject(sourceName.mid(dot + 1)) : nullptr;
            // An entry naming nothing in the source pages is of no use to a reader.
            if (!obj)
                continue;
            m_dictionary.Add(item->Name(), sourceName, obj);
            m_copies[obj].alias = item->Name();
        }
    }

    const int pics = root()->Find(QStringLiteral("picturecache"));
    if (pics >= 0) {
        const TfrxXMLItem *items = root()->Items(pics);
        for (int i = 0; i < items->Count(); ++i) {
            QByteArray bytes;
            if (!HexToBytes(items->Items(i)->GetProp(QStringLiteral("stream")), bytes))
                bytes.clear();
            m_pictureCache.AddBytes(bytes); // keeps the indices of the following pictures
        }
    }

    // Pages from the third on stay movable out of memory, as when they were made.
    if (TfrxXMLItem *pages = pagesItem()) {
        for (int i = 0; i < pages->Count(); ++i) {
            TfrxXMLItem *item = pages->Items(i);
            if (i >= 2 && !isPageClassName(item->Name()))
                item->SetUnloadable(true);
        }
    }
}

bool TfrxPreviewPages::LoadFromFile(const QString &fileName, bool exceptionIfNotFound)
{
    const bool exists = QFileInfo::exists(fileName);
    if (!exists && !exceptionIfNotFound)
        return false;
    auto *file = new QFile(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString msg = QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), file->errorString());
        delete file;
        throw EFOpenError(msg);
    }
    LoadFromStream(file, true);
    // False when the file was missing but opening it still succeeded; true after a normal load.
    return exists;
}

} // namespace tw
