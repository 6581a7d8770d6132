/*
 * Memo text objects: alignment and format types, highlights and display formats, and memo views
 * that publish a chosen set of properties through publishMemoProperties. A memo keeps its text as
 * a list of lines; Text joins them with CR LF and splitMemoLines splits them again. During a run,
 * BeforePrint saves the lines and GetData replaces them with a data field value or expanded
 * expressions. GetData then sets the script's Value, the highlight state, repeat suppression and
 * any flow into a target memo, and AfterPrint puts the design lines back. resetSuppressRepeated
 * clears the remembered value of each memo on a band.
 */
#include "report/model/memo.h"

#include "report/data/datasets.h"
#include "report/bandengine/memotext.h"
#include "report/model/report.h"
#include "report/model/styles.h"
#include "script/interpreter.h"

namespace tw {

const EnumInfo &hAlignEnum()
{
    // The 0 that publishMemoProperties gives as the HAlign default is the first name here, haLeft.
    static const EnumInfo e{QStringLiteral("TfrxHAlign"), enumNames({"haLeft", "haRight", "haCenter", "haBlock"})};
    return e;
}

const EnumInfo &vAlignEnum()
{
    // The 0 given as the VAlign default is the first name here, vaTop.
    static const EnumInfo e{QStringLiteral("TfrxVAlign"), enumNames({"vaTop", "vaBottom", "vaCenter"})};
    return e;
}

const EnumInfo &formatKindEnum()
{
    // Kind is published with default 0, which is the first name here.
    static const EnumInfo e{QStringLiteral("TfrxFormatKind"), enumNames({"fkText", "fkNumeric", "fkDateTime", "fkBoolean"})};
    return e;
}

// ---------------------------------------------------------------------------------------

TW_DEFINE_CLASS(TfrxHighlight, nullptr)
{
    using H = TfrxHighlight;
    // Font is published as a nested object, Color defaults to clTransparent and Active defaults to
    // false.
    ClassBuilder<H>(info)
        .factory([](Object *, Object *) -> Object * { return new TfrxHighlight; })
        .boolean(QStringLiteral("Active"), &H::Active, &H::SetActive, false)
        .nested(QStringLiteral("Font"), TFont::staticClassInfo(), &H::Font)
        .integer(QStringLiteral("Color"), &H::Color, &H::SetColor, clTransparent)
        .string(QStringLiteral("Condition"), &H::Condition, &H::SetCondition);
}

TfrxHighlight::TfrxHighlight()
{
    m_font.SetColor(255);
}

void TfrxHighlight::Assign(const TfrxHighlight &other)
{
    // Self-assignment is skipped, so the font is never assigned onto itself.
    if (&other == this)
        return;
    m_active = other.m_active;
    m_font.Assign(other.m_font);
    m_color = other.m_color;
    m_condition = other.m_condition;
}

TW_DEFINE_CLASS(TfrxFormat, nullptr)
{
    using F = TfrxFormat;
    ClassBuilder<F>(info)
        .string(QStringLiteral("DecimalSeparator"), &F::DecimalSeparator, &F::SetDecimalSeparator)
        .string(QStringLiteral("ThousandSeparator"), &F::ThousandSeparator, &F::SetThousandSeparator)
        .string(QStringLiteral("FormatStr"), &F::FormatStr, &F::SetFormatStr)
        .enumeration(QStringLiteral("Kind"), formatKindEnum(), &F::Kind, &F::SetKind, 0);
}

void TfrxFormat::Assign(const TfrxFormat &other)
{
    m_decimalSeparator = other.m_decimalSeparator;
    m_thousandSeparator = other.m_thousandSeparator;
    m_formatStr = other.m_formatStr;
    m_kind = other.m_kind;
}

bool TfrxFormat::IsEmpty() const
{
    // A format is empty only when it is plain text with no format string and no separators.
    // BracketFormat then falls back to the memo's DisplayFormat.
    return m_kind == TfrxFormatKind::fkText && m_formatStr.isEmpty() && m_decimalSeparator.isEmpty()
        && m_thousandSeparator.isEmpty();
}

TfrxFormat *TfrxFormats::Add()
{
    // The list owns its formats; the returned pointer stays valid while the collection keeps the
    // item.
    m_items.push_back(std::make_unique<TfrxFormat>());
    return m_items.back().get();
}

// ---------------------------------------------------------------------------------------

QStringList splitMemoLines(const QString &text)
{
    // Breaks on CR, on LF, on CR LF taken as one break, and on U+2028. A break at the very end
    // adds no empty line, but a break between breaks does: "a\r\nb\n" gives [a, b], "a\n\nb" gives
    // [a, , b], and empty text gives an empty list.
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n' && c != u'\x2028')
            continue;
        lines.append(text.mid(start, i - start));
        // Skipping the LF of a CR LF pair keeps it from ending a second, empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line; nothing is added when the text ends in a
    // break.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void publishMemoProperties(ClassInfo &info, const QStringList &props)
{
    using M = TfrxCustomMemoView;
    // Each name becomes a property with the memo's accessors and default. The storedIf rules write
    // a value only when it differs from its usual one, such as GapX other than 2 or
    // ExpressionDelimiters other than "[,]".
    ClassBuilder<M> b(info);
    // Names this function does not handle, such as Cursor or Frame, are passed one at a time to
    // publishViewProperties.
    for (const QString &n : props) {
        if (n == QLatin1String("FirstParaBreak"))
            b.boolean(n, &M::FirstParaBreak, &M::SetFirstParaBreak, false);
        else if (n == QLatin1String("LastParaBreak"))
            b.boolean(n, &M::LastParaBreak, &M::SetLastParaBreak, false);
        else if (n == QLatin1String("AutoWidth"))
            b.boolean(n, &M::AutoWidth, &M::SetAutoWidth, false);
        else if (n == QLatin1String("AllowExpressions"))
            b.boolean(n, &M::AllowExpressions, &M::SetAllowExpressions, true);
        else if (n == QLatin1String("AllowHTMLTags"))
            b.boolean(n, &M::AllowHTMLTags, &M::SetAllowHTMLTags, false);
        else if (n == QLatin1String("CharSpacing"))
            b.floating(n, &M::CharSpacing, &M::SetCharSpacing).storedIf([](const M *m) { return m->CharSpacing() != 0; });
        else if (n == QLatin1String("Clipped"))
            b.boolean(n, &M::Clipped, &M::SetClipped, true);
        else if (n == QLatin1String("DisplayFormat"))
            b.nested(n, TfrxFormat::staticClassInfo(), &M::DisplayFormat);
        else if (n == QLatin1String("ExpressionDelimiters"))
            b.string(n, &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
                .storedIf([](const M *m) { return m->ExpressionDelimiters() != QLatin1String("[,]"); });
        else if (n == QLatin1String("FlowTo"))
            b.reference<M>(n, M::staticClassInfo(), &M::FlowTo, &M::SetFlowTo);
        else if (n == QLatin1String("GapX"))
            b.floating(n, &M::GapX, &M::SetGapX).storedIf([](const M *m) { return m->GapX() != 2; });
        else if (n == QLatin1String("GapY"))
            b.floating(n, &M::GapY, &M::SetGapY).storedIf([](const M *m) { return m->GapY() != 1; });
        else if (n == QLatin1String("HAlign"))
            b.enumeration(n, hAlignEnum(), &M::HAlign, &M::SetHAlign, 0);
        else if (n == QLatin1String("HideZeros"))
            b.boolean(n, &M::HideZeros, &M::SetHideZeros, false);
        else if (n == QLatin1String("Highlight"))
            b.nested(n, TfrxHighlight::staticClassInfo(), &M::Highlight).storedIf([](const M *m) {
                // Highlight is written only when its condition holds more than whitespace; GetData
                // treats a blank condition the same way.
                return !m->Highlight()->Condition().trimmed().isEmpty();
            });
        else if (n == QLatin1String("LineSpacing"))
            b.floating(n, &M::LineSpacing, &M::SetLineSpacing).storedIf([](const M *m) { return m->LineSpacing() != 2; });
        else if (n == QLatin1String("Memo"))
            b.stringList(n, &M::Memo, &M::SetMemo, PropKind::WideStringList);
        else if (n == QLatin1String("ParagraphGap"))
            b.floating(n, &M::ParagraphGap, &M::SetParagraphGap).storedIf([](const M *m) {
                return m->ParagraphGap() != 0;
            });
        else if (n == QLatin1String("Rotation"))
            b.integer(n, &M::Rotation, &M::SetRotation, 0);
        else if (n == QLatin1String("RTLReading"))
            b.boolean(n, &M::RTLReading, &M::SetRTLReading, false);
        else if (n == QLatin1String("Style"))
            b.string(n, &M::Style, &M::SetStyle);
        else if (n == QLatin1String("SuppressRepeated"))
            b.boolean(n, &M::SuppressRepeated, &M::SetSuppressRepeated, false);
        else if (n == QLatin1String("Underlines"))
            b.boolean(n, &M::Underlines, &M::SetUnderlines, false);
        else if (n == QLatin1String("UseDefaultCharset"))
            b.boolean(n, &M::UseDefaultCharset, &M::SetUseDefaultCharset, false);
        else if (n == QLatin1String("WordBreak"))
            b.boolean(n, &M::WordBreak, &M::SetWordBreak, false);
        else if (n == QLatin1String("WordWrap"))
            b.boolean(n, &M::WordWrap, &M::SetWordWrap, true);
        else if (n == QLatin1String("Wysiwyg"))
            b.boolean(n, &M::Wysiwyg, &M::SetWysiwyg, true);
        else if (n == QLatin1String("VAlign"))
            b.enumeration(n, vAlignEnum(), &M::VAlign, &M::SetVAlign, 0);
        else
            publishViewProperties(info, {n});
    }
}

TW_DEFINE_CLASS(TfrxCustomMemoView, &TfrxStretcheable::staticClassInfo())
{
    ClassBuilder<TfrxCustomMemoView>(info).factory(frxFactory<TfrxCustomMemoView>()).style(csPreviewVisible);
    // Only a handful of properties are published at this level; the concrete memo classes publish
    // their own lists.
    publishMemoProperties(info, enumNames({"FirstParaBreak", "LastParaBreak", "Cursor", "TagStr", "URL"}));
}

TfrxCustomMemoView::TfrxCustomMemoView(Component *owner) : TfrxStretcheable(owner) {}

QString TfrxCustomMemoView::Text() const
{
    // Every line, the last included, gets a trailing CR LF: [a, b] gives "a\r\nb\r\n", and no
    // lines give an empty string. splitMemoLines drops that trailing break again, so
    // SetText(Text()) keeps the same lines.
    QString out;
    for (const QString &l : m_lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TfrxCustomMemoView::SetText(const QString &text)
{
    m_lines = splitMemoLines(text);
}

TfrxFormat *TfrxCustomMemoView::BracketFormat(int index) const
{
    // A per-bracket format is used only when the index is in range and the format is not empty.
    // Index 5 with three formats, or an empty format, gives DisplayFormat.
    if (index >= 0 && index < m_formats.Count() && !m_formats.Items(index)->IsEmpty())
        return m_formats.Items(index);
    return DisplayFormat();
}

TfrxCollection *TfrxCustomMemoView::elementCollection(const QString &elementName)
{
    // Only a "Formats" element, in any letter case, maps to a collection; any other element gets
    // nullptr.
    return elementName.compare(QLatin1String("Formats"), Qt::CaseInsensitive) == 0 ? &m_formats : nullptr;
}

QList<QPair<QString, const TfrxCollection *>> TfrxCustomMemoView::writtenElementCollections() const
{
    // Only memos that came with a list have one: the others keep their element-free form.
    if (m_formats.Count() == 0)
        return {};
    return {{QStringLiteral("Formats"), &m_formats}};
}

void TfrxCustomMemoView::BeforePrint()
{
    TfrxStretcheable::BeforePrint();
    // The design lines are kept so that AfterPrint can restore them after GetData has replaced
    // them for a record.
    m_savedLines = m_lines;
}

void TfrxCustomMemoView::AfterPrint()
{
    TfrxStretcheable::AfterPrint();
    // Restores the lines saved in BeforePrint, so text set while printing does not remain as the
    // design text.
    m_lines = m_savedLines;
}

void TfrxCustomMemoView::GetData()
{
    TfrxStretcheable::GetData();
    if (IsDataField()) {
        TfrxDataSet *ds = DataSet();
        // For blob fields the dataset copies the content into the memo; other fields go through
        // the value and its formatting.
        if (ds->IsBlobField(DataField())) {
            // A Null blob copies nothing: the memo shows nothing rather than its design text.
            m_lines.clear();
            ds->AssignBlobTo(DataField(), this);
        } else {
            m_value = ds->GetValue(DataField());
            // A display format other than plain text formats the raw value; with plain text, the
            // dataset's own display text is used.
            QString text = m_displayFormat.Kind() != TfrxFormatKind::fkText ? FormatData(m_value)
                                                                           : ds->GetDisplayText(DataField());
            // HideZeros blanks the text when isHiddenZero accepts the value.
            if (m_hideZeros && isHiddenZero(m_value))
                text.clear();
            SetText(text);
        }
    } else if (m_allowExpressions) {
        // Without a data field, the text is expanded only when expressions are allowed; otherwise
        // the design lines stay as they are.
        expandMemoText(this);
    }

    if (TfrxReport *report = Report()) {
        // The script's Value variable is updated only when the script already defines it.
        if (TfsScript *script = report->Script(); script && script->Find(QStringLiteral("Value")))
            script->SetVariables(QStringLiteral("Value"), m_value);
        bool active = false;
        // The highlight is on only when its condition evaluates to a non-empty value that converts
        // to true. A blank condition leaves it off.
        if (!m_highlight.Condition().trimmed().isEmpty()) {
            const Variant v = report->Calc(m_highlight.Condition());
            active = !v.isEmptyOrNull() && v.toBool();
        }
        m_highlight.SetActive(active);
    }

    if (m_suppressRepeated) {
        // The comparison uses the whole joined text. A repeat clears the lines, so the memo shows
        // nothing, and the remembered value stays that of the first occurrence.
        const QString text = Text();
        if (m_hasLastValue && text == m_lastValue) {
            m_lines.clear();
        } else {
            m_lastValue = text;
            m_hasLastValue = true;
        }
    }

    // What does not fit goes on in the target memo, taken as plain text there.
    if (TfrxCustomMemoView *target = FlowTo(); target && target != this) {
        // InitPart and DrawPart must run before PartText. A memo that flows to itself is skipped.
        InitPart();
        DrawPart();
        target->SetText(PartText());
        target->SetAllowExpressions(false);
    }
}

QString TfrxCustomMemoView::FormatData(const Variant &value, TfrxFormat *format) const
{
    // A null format means the memo's own DisplayFormat.
    return formatValue(value, format ? *format : m_displayFormat);
}

bool TfrxCustomMemoView::ResetSuppress()
{
    // True only when suppression is on and a value was remembered, so callers can tell whether
    // anything was actually reset.
    const bool had = m_suppressRepeated && m_hasLastValue;
    m_lastValue.clear();
    m_hasLastValue = false;
    return had;
}

bool resetSuppressRepeated(const TfrxComponent *band)
{
    bool any = false;
    if (!band)
        return false;
    // Only the band's direct objects are visited. ResetSuppress is called before the ||, so every
    // memo is reset even after an earlier one returned true.
    for (TfrxComponent *c : band->Objects())
        if (auto *memo = dynamic_cast<TfrxCustomMemoView *>(c))
            any = memo->ResetSuppress() || any;
    return any;
}

void TfrxCustomMemoView::SetStyle(const QString &v)
{
    // The name is stored in every case. The style is applied only when a report is reachable and
    // has a style of that name, so a memo without a report keeps just the name.
    m_style = v;
    if (TfrxReport *r = Report())
        if (const TfrxStyleItem *s = r->Styles().Find(v))
            ApplyStyle(s);
}

void TfrxCustomMemoView::ApplyStyle(const TfrxStyleItem *style)
{
    // Color, font and frame are taken from the style; a null style changes nothing.
    if (!style)
        return;
    SetColor(style->Color());
    SetFont(*style->Font());
    Frame()->Assign(*style->Frame());
}

TW_DEFINE_CLASS(TfrxMemoView, &TfrxCustomMemoView::staticClassInfo())
{
    ClassBuilder<TfrxMemoView>(info).factory(frxFactory<TfrxMemoView>()).style(csPreviewVisible);
    // The full memo property list. Names that publishMemoProperties does not handle, such as
    // DataSet or Frame, are published through publishViewProperties.
    publishMemoProperties(
        info, enumNames({"AutoWidth", "AllowExpressions", "AllowHTMLTags", "BrushStyle", "CharSpacing", "Clipped", "Color",
                     "DataField", "DataSet", "DataSetName", "DisplayFormat", "ExpressionDelimiters", "FlowTo", "Font",
                     "Frame", "GapX", "GapY", "HAlign", "HideZeros", "Highlight", "LineSpacing", "Memo",
                     "ParagraphGap", "ParentFont", "Rotation", "RTLReading", "Style", "SuppressRepeated",
                     "Underlines", "UseDefaultCharset", "WordBreak", "WordWrap", "Wysiwyg", "VAlign"}));
}

TW_DEFINE_CLASS(TfrxSysMemoView, &TfrxCustomMemoView::staticClassInfo())
{
    ClassBuilder<TfrxSysMemoView>(info).factory(frxFactory<TfrxSysMemoView>()).style(csPreviewVisible);
    // A narrower list than TfrxMemoView: no data field, expression or flow-to properties are
    // published here.
    publishMemoProperties(info, enumNames({"AutoWidth", "BrushStyle", "CharSpacing", "Color", "DisplayFormat", "Font",
                                       "Frame", "GapX", "GapY", "HAlign", "HideZeros", "Highlight", "Memo",
                                       "ParentFont", "Rotation", "RTLReading", "Style", "SuppressRepeated", "VAlign",
                                       "WordWrap"}));
}

} // namespace tw
