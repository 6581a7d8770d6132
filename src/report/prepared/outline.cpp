/*
 * Maintains the outline of a prepared report as nested "item" XML elements under the document's
 * "outline" element, with a cursor (m_cur) marking where the next item is added. AddItem appends
 * under the cursor and moves into the new item; LevelDown, LevelUp and LevelRoot only move the
 * cursor. The cursor is mutable so that const readers can reset it to the root when it belongs to
 * a tree that has since been cleared. ShiftItems rewrites the page and top of items after a keep
 * block has moved to the next page.
 */
#include "report/prepared/outline.h"

#include "report/prepared/previewpages.h"
#include "report/xml/xmldocument.h"

#include <cmath>

namespace tw {

TW_DEFINE_CLASS(TfrxOutline, nullptr) {}

TfrxXMLItem *TfrxOutline::Root() const
{
    return m_doc->Root()->FindItem(QStringLiteral("outline"));
}

TfrxXMLItem *TfrxOutline::CurItem() const
{
    // The cursor may point into a tree that was cleared since; start again at the root.
    if (!m_cur || m_cur->Root() != m_doc->Root())
        m_cur = Root();
    return m_cur;
}

void TfrxOutline::LevelRoot()
{
    m_cur = Root();
}

// The page is read from the pages object when the item is added, so items must be added while the
// page they belong to is current.
void TfrxOutline::AddItem(const QString &text, int top)
{
    TfrxXMLItem *item = CurItem()->Add(QStringLiteral("item"));
    item->SetText(QStringLiteral("text=\"%1\" page=\"%2\" top=\"%3\"")
                      .arg(EncodeXMLValue(text), QString::number(m_pages->CurPage), QString::number(top)));
    m_cur = item;
}

// An index outside the cursor's children leaves the cursor where it is.
void TfrxOutline::LevelDown(int index)
{
    TfrxXMLItem *cur = CurItem();
    if (index >= 0 && index < cur->Count())
        m_cur = cur->Items(index);
}

// At the root, or at an item without a parent, the cursor stays put.
void TfrxOutline::LevelUp()
{
    TfrxXMLItem *cur = CurItem();
    if (cur != Root() && cur->Parent())
        m_cur = cur->Parent();
}

TfrxXMLItem *TfrxOutline::GetCurPosition() const
{
    TfrxXMLItem *cur = CurItem();
    return cur->Count() > 0 ? cur->Items(cur->Count() - 1) : nullptr;
}

namespace {
// Reads a numeric property and accepts either a comma or a point as the decimal separator. For
// example "12,6" becomes 12.6, which rounds to 13; text that does not parse, or an infinite value,
// gives 0.
int intProp(const TfrxXMLItem *item, const QString &name)
{
    QString v = item->GetProp(name);
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? int(std::lround(d)) : 0;
}

// Every descendant also moves exactly one page on and shifts by the same dy.
void shiftTree(TfrxXMLItem *item, int dy)
{
    item->SetProp(QStringLiteral("page"), QString::number(intProp(item, QStringLiteral("page")) + 1));
    item->SetProp(QStringLiteral("top"), QString::number(intProp(item, QStringLiteral("top")) + dy));
    for (int i = 0; i < item->Count(); ++i)
        shiftTree(item->Items(i), dy);
}
} // namespace

void TfrxOutline::ShiftItems(TfrxXMLItem *from, int newTop)
{
    TfrxXMLItem *parent = from ? from->Parent() : CurItem();
    if (!parent)
        return;
    // When `from` is not a child of its parent, IndexOf gives -1, so first becomes 0 and the next
    // check returns without changing anything.
    const int first = from ? parent->IndexOf(from) + 1 : 0;
    if (first <= 0 && from)
        return;
    if (first >= parent->Count())
        return;
    // Every item after `from` was made inside the moved block, so all of them move.
    const int dy = newTop - intProp(parent->Items(first), QStringLiteral("top"));
    for (int i = first; i < parent->Count(); ++i)
        shiftTree(parent->Items(i), dy);
}

int TfrxOutline::Count() const
{
    return CurItem()->Count();
}

} // namespace tw
