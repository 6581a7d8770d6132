/*
 * Builds the attribute text of a prepared object: only the attributes whose values differ from its
 * source object, each written as ` name="value"` by the DiffText accumulator. DiffText's typed
 * helpers skip a value equal to the source's value, with floats counted as equal within 0.0001,
 * unless told to always write it. The writers are layered: baseDiff, then viewDiff (which runs
 * baseDiff first), then memoDiff (which runs viewDiff first), so a memo's text lists base, view
 * and memo attributes in that order. frxDiff picks the writer from the object's class. memoDiff
 * also changes the memo's paragraph-break flags, so diffing the same memo twice gives different
 * text.
 */
#include "report/prepared/differences.h"

#include "base/fastcast.h"
#include "base/formatsettings.h"
#include "base/numberformat.h"
#include "report/prepared/picturecache.h"
#include "report/model/bands.h"
#include "report/model/memo.h"
#include "report/model/picture.h"
#include "report/model/views.h"
#include "report/xml/xmldocument.h"
#include "report/xml/xmlserializer.h"

#include <cmath>

namespace tw {

namespace {

// Appends ` name="value"` pieces.
class DiffText {
public:
    // Only a reference to the settings is kept, so the FormatSettings passed in must outlive this
    // DiffText.
    explicit DiffText(const FormatSettings &fs) : m_fs(fs) {}

    // raw writes the value exactly as given, with no XML encoding, so callers must pass text that
    // is already encoded or cannot need it.
    void raw(QLatin1String name, const QString &value) { raw(QString(name), value); }
    void raw(const QString &name, const QString &value)
    {
        m_out += QLatin1Char(' ');
        m_out += name;
        m_out += QLatin1String("=\"");
        m_out += value;
        m_out += QLatin1Char('"');
    }
    // Writes a float through floatToStr with the stored settings. With src 10, a value of 10.00005
    // is skipped and 10.0002 is written; always forces the write even when the values are equal.
    template <class Name>
    void real(const Name &name, double v, double src, bool always = false)
    {
        if (always || std::fabs(v - src) > 0.0001)
            raw(name, floatToStr(v, m_fs));
    }
    void integer(QLatin1String name, qint64 v, qint64 src)
    {
        if (v != src)
            raw(name, QString::number(v));
    }
    void flag(QLatin1String name, bool v, bool src)
    {
        if (v != src)
            raw(name, v ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Unlike raw, text encodes the value with EncodeXMLValue before writing it.
    void text(QLatin1String name, const QString &v, const QString &src)
    {
        if (v != src)
            raw(name, EncodeXMLValue(v));
    }
    QString &out() { return m_out; }

private:
    const FormatSettings &m_fs;
    QString m_out;
};

// Receives both whole frames as well as the two lines, because whether a frame-level value changed
// decides what each line is compared against.
void frameLineDiff(DiffText &d, const char *prefix, const TfrxFrame &f, const TfrxFrame &sf, const TfrxFrameLine &l,
                   const TfrxFrameLine &sl)
{
    // The prefix is a path such as "Frame.LeftLine.", so the attribute names come out as
    // "Frame.LeftLine.Color" and the like.
    const QString p = QLatin1String(prefix);
    // A line is written against the frame's new value when the frame changed it, else
    // against the source line.
    auto name = [&p](const char *kind) { return p + QLatin1String(kind); };
    const bool colorChanged = f.Color() != sf.Color();
    // Example: the frame color went from 0 to 255 and this line is also 255. The line matches the
    // frame's new value, so nothing is written, even though the line differs from its source line.
    if (colorChanged ? l.Color() != f.Color() : l.Color() != sl.Color())
        d.raw(name("Color"), QString::number(l.Color()));
    const bool styleChanged = f.Style() != sf.Style();
    if (styleChanged ? l.Style() != f.Style() : l.Style() != sl.Style())
        d.raw(name("Style"), QString::number(int(l.Style())));
    const bool widthChanged = std::fabs(f.Width() - sf.Width()) > 0.0001;
    // The comparison is already made here, so real is called with always set, and its src argument
    // of 0 plays no part.
    if (widthChanged ? std::fabs(l.Width() - f.Width()) > 0.0001 : std::fabs(l.Width() - sl.Width()) > 0.0001)
        d.real(name("Width"), l.Width(), 0, true);
}

// The frame-level attributes come first, then the four sides; each side is written only where it
// departs from the frame value, as worked out in frameLineDiff.
void frameDiff(DiffText &d, const TfrxFrame &f, const TfrxFrame &sf)
{
    d.integer(QLatin1String("Frame.Color"), f.Color(), sf.Color());
    d.flag(QLatin1String("Frame.DropShadow"), f.DropShadow(), sf.DropShadow());
    d.integer(QLatin1String("Frame.ShadowColor"), f.ShadowColor(), sf.ShadowColor());
    d.real(QLatin1String("Frame.ShadowWidth"), f.ShadowWidth(), sf.ShadowWidth());
    d.integer(QLatin1String("Frame.Style"), int(f.Style()), int(sf.Style()));
    d.integer(QLatin1String("Frame.Typ"), f.Typ(), sf.Typ());
    d.real(QLatin1String("Frame.Width"), f.Width(), sf.Width());
    frameLineDiff(d, "Frame.LeftLine.", f, sf, f.LeftLine(), sf.LeftLine());
    frameLineDiff(d, "Frame.TopLine.", f, sf, f.TopLine(), sf.TopLine());
    frameLineDiff(d, "Frame.RightLine.", f, sf, f.RightLine(), sf.RightLine());
    frameLineDiff(d, "Frame.BottomLine.", f, sf, f.BottomLine(), sf.BottomLine());
}

// This is the text every class shares, and it is also what frxBaseDiff returns on its own.
void baseDiff(DiffText &d, TfrxComponent *obj, TfrxComponent *src)
{
    d.real(QLatin1String("l"), obj->Left(), src->Left());
    // A band always carries its top, even when the top equals the source's; for every other object
    // the top is written only when it changed.
    d.real(QLatin1String("t"), obj->Top(), src->Top(), fastCast<TfrxBand *>(obj) != nullptr);
    auto *memo = fastCast<TfrxCustomMemoView *>(obj);
    // An auto-width memo never writes its width.
    if (!memo || !memo->AutoWidth())
        d.real(QLatin1String("w"), obj->Width(), src->Width());
    d.real(QLatin1String("h"), obj->Height(), src->Height());
    d.flag(QLatin1String("Visible"), obj->Visible(), src->Visible());
    // An object that follows its parent's font writes no font attributes; ParentFont itself is
    // still compared after this block.
    if (!obj->ParentFont()) {
        const TFont &f = *obj->Font();
        const TFont &sf = *src->Font();
        d.text(QLatin1String("Font.Name"), f.Name(), sf.Name());
        d.integer(QLatin1String("Font.Size"), f.Size(), sf.Size());
        d.integer(QLatin1String("Font.Color"), f.Color(), sf.Color());
        d.integer(QLatin1String("Font.Style"), f.Style(), sf.Style());
        d.integer(QLatin1String("Font.Charset"), f.Charset(), sf.Charset());
    }
    d.flag(QLatin1String("ParentFont"), obj->ParentFont(), src->ParentFont());
    d.integer(QLatin1String("Tag"), obj->Tag(), src->Tag());
}

// The view attributes follow the base text. Enumerations are compared and written as ints.
void viewDiff(DiffText &d, TfrxView *v, TfrxView *s)
{
    baseDiff(d, v, s);
    d.integer(QLatin1String("BrushStyle"), int(v->BrushStyle()), int(s->BrushStyle()));
    d.integer(QLatin1String("Align"), int(v->Align()), int(s->Align()));
    d.integer(QLatin1String("Color"), v->Color(), s->Color());
    frameDiff(d, *v->Frame(), *s->Frame());
    d.integer(QLatin1String("Cursor"), v->Cursor(), s->Cursor());
    d.flag(QLatin1String("Printable"), v->Printable(), s->Printable());
    d.text(QLatin1String("TagStr"), v->TagStr(), s->TagStr());
    d.text(QLatin1String("URL"), v->URL(), s->URL());
}

// Unlike the other attributes, the paragraph-break flags below are not compared with the source;
// each is written whenever it is set on this memo.
void memoDiff(DiffText &d, TfrxCustomMemoView *m, TfrxCustomMemoView *s)
{
    viewDiff(d, m, s);
    d.flag(QLatin1String("AutoWidth"), m->AutoWidth(), s->AutoWidth());
    d.real(QLatin1String("CharSpacing"), m->CharSpacing(), s->CharSpacing());
    d.real(QLatin1String("GapX"), m->GapX(), s->GapX());
    d.real(QLatin1String("GapY"), m->GapY(), s->GapY());
    d.integer(QLatin1String("HAlign"), int(m->HAlign()), int(s->HAlign()));
    d.flag(QLatin1String("Highlight.Active"), m->Highlight()->Active(), s->Highlight()->Active());
    d.real(QLatin1String("LineSpacing"), m->LineSpacing(), s->LineSpacing());
    d.flag(QLatin1String("UseDefaultCharset"), m->UseDefaultCharset(), s->UseDefaultCharset());
    // The text always: the reader starts from the design text otherwise.
    d.raw(QLatin1String("u"), EncodeXMLValue(m->Lines().join(QLatin1String("\r\n"))));
    d.real(QLatin1String("ParagraphGap"), m->ParagraphGap(), s->ParagraphGap());
    d.integer(QLatin1String("Rotation"), m->Rotation(), s->Rotation());
    d.flag(QLatin1String("RTLReading"), m->RTLReading(), s->RTLReading());
    d.flag(QLatin1String("Underlines"), m->Underlines(), s->Underlines());
    d.integer(QLatin1String("VAlign"), int(m->VAlign()), int(s->VAlign()));
    d.flag(QLatin1String("WordWrap"), m->WordWrap(), s->WordWrap());
    const TfrxFormat &f = *m->DisplayFormat();
    const TfrxFormat &sf = *s->DisplayFormat();
    d.integer(QLatin1String("DisplayFormat.Kind"), int(f.Kind()), int(sf.Kind()));
    d.text(QLatin1String("DisplayFormat.DecimalSeparator"), f.DecimalSeparator(), sf.DecimalSeparator());
    d.text(QLatin1String("DisplayFormat.ThousandSeparator"), f.ThousandSeparator(), sf.ThousandSeparator());
    d.text(QLatin1String("DisplayFormat.FormatStr"), f.FormatStr(), sf.FormatStr());
    if (m->FirstParaBreak())
        d.raw(QLatin1String("FirstParaBreak"), QStringLiteral("1"));
    if (m->LastParaBreak())
        d.raw(QLatin1String("LastParaBreak"), QStringLiteral("1"));
    // The next part of a split memo starts where this one ended.
    m->SetFirstParaBreak(m->LastParaBreak());
    // These two calls change the memo itself. A second diff of the same memo writes FirstParaBreak
    // from the old LastParaBreak and never writes LastParaBreak.
    m->SetLastParaBreak(false);
}

} // namespace

QString frxBaseDiff(TfrxComponent *obj, TfrxComponent *source, const FormatSettings &fs)
{
    DiffText d(fs);
    baseDiff(d, obj, source);
    return d.out();
}

// Each class branch is taken only when the source has the same class. A memo or picture with a
// source of another class falls through to the generic view check, then to the base text.
QString frxDiff(TfrxComponent *obj, TfrxComponent *source, TfrxPictureCache *cache, const FormatSettings &fs)
{
    DiffText d(fs);
    if (auto *m = fastCast<TfrxCustomMemoView *>(obj)) {
        if (auto *s = fastCast<TfrxCustomMemoView *>(source)) {
            memoDiff(d, m, s);
            return d.out();
        }
    } else if (auto *p = fastCast<TfrxPictureView *>(obj)) {
        if (auto *s = fastCast<TfrxPictureView *>(source)) {
            // The graphic is stored only when it changed and a cache is given. Clearing the flag
            // makes the next diff of the same picture reuse the stored index instead of adding the
            // bytes again.
            if (p->PictureChanged() && cache) {
                p->SetImageIndex(cache->AddPicture(*p->Picture()));
                p->SetPictureChanged(false);
            }
            viewDiff(d, p, s);
            QString out = QLatin1Char(' ') + d.out();
            // ImageIndex is always written. Transparent is written only when true, and
            // TransparentColor only when it differs from 16777215; neither is compared with the
            // source.
            out += QLatin1String(" ImageIndex=\"") + QString::number(p->ImageIndex()) + QLatin1Char('"');
            if (p->Transparent())
                out += QLatin1String(" Transparent=\"1\"");
            if (p->TransparentColor() != 16777215)
                out += QLatin1String(" TransparentColor=\"") + QString::number(p->TransparentColor()) + QLatin1Char('"');
            return out;
        }
    } else if (auto *sh = fastCast<TfrxShapeView *>(obj)) {
        if (auto *s = fastCast<TfrxShapeView *>(source)) {
            viewDiff(d, sh, s);
            d.integer(QLatin1String("Shape"), int(sh->Shape()), int(s->Shape()));
            return d.out();
        }
    } else if (auto *g = fastCast<TfrxGroupHeader *>(obj)) {
        baseDiff(d, obj, source);
        if (g->DrillDown)
            d.raw(QLatin1String("DrillName"), g->DrillName);
        return d.out();
    }
    if (auto *v = fastCast<TfrxView *>(obj)) {
        if (auto *s = fastCast<TfrxView *>(source)) {
            viewDiff(d, v, s);
            return d.out();
        }
    }
    baseDiff(d, obj, source);
    return d.out();
}

// With a source, the result is the serializer text followed by a space and the base text, which
// itself starts with a space. Without a source, only a null band gets more than the serializer
// text.
QString frxAllDiff(TfrxComponent *obj, TfrxComponent *source, TfrxXMLSerializer &serializer, const FormatSettings &fs)
{
    QString out = serializer.ObjToXML(obj);
    if (source)
        return out + QLatin1Char(' ') + frxBaseDiff(obj, source, fs);
    if (fastCast<TfrxNullBand *>(obj)) {
        DiffText d(fs);
        // always is set, so the band's position is written even when it is 0.
        d.real(QLatin1String("l"), obj->Left(), 0, true);
        d.real(QLatin1String("t"), obj->Top(), 0, true);
        out += d.out();
    }
    return out;
}

} // namespace tw

