/*
 * Turns objects with published properties into XML attribute text and reads such text back, and
 * copies one component tree onto another the way a write followed by a read would. Writing walks
 * each stored property, skips values equal to an ancestor's or to the declared default, and adds
 * memo text and hex PropData; writeItem turns this into a tree of elements. Reading splits
 * attribute text into name/value pairs, resolves each into an AttributeStep and applies it,
 * caching steps per element or per shared text. Object references are only recorded while reading
 * and are resolved by finishReading, which runs after every object is read and before each
 * object's Loaded is called.
 */
#include "report/xml/xmlserializer.h"

#include "base/codepage.h"
#include "base/fastcast.h"
#include "base/numberformat.h"
#include "base/sametext.h"
#include "report/xml/resources.h"
#include "report/xml/xmldocument.h"

#include <QIODevice>
#include <QVarLengthArray>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

// Compared case-insensitively: writeProperties skips a component's Name, because writeItem writes
// it separately, and reports ignore it when reading.
const QString kName = QStringLiteral("Name");
// Element name of each collection item, written by WriteCollectionElement and accepted in any case
// by ReadCollectionElement.
const QString kItem = QStringLiteral("item");

// Returns null for a null object, so class chains can be compared without separate null checks.
const ClassInfo *classOf(const Object *obj)
{
    return obj ? obj->classInfo() : nullptr;
}

// Drops exactly one final CRLF, so "a\r\nb\r\n" becomes "a\r\nb" while a lone "\n" stays. This
// lets text compare equal whether or not it ends in a line break.
QString withoutFinalLineBreak(QString text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    return text;
}

// Bytes of an old-kind value re-read as UTF-8.
QString reReadUtf8(const QString &value)
{
    // Used only for memo text read in the old format: the value goes to the ANSI code page and
    // those bytes are decoded as UTF-8.
    return QString::fromUtf8(codepage::toAnsi(value));
}

// wide is passed on for Int64 properties. On failure the raw text is quoted in the EConvertError.
qint64 toInteger(const QString &raw, bool wide = false)
{
    qint64 v = 0;
    if (!TryParseXMLInteger(raw, v, wide))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(raw));
    return v;
}

double toFloat(const QString &raw)
{
    double quick = 0;
    // Fast path first. The fallback drops spaces and takes a comma as the decimal point, so "1
    // 234,5" reads as 1234.5.
    if (readPlainFloat(raw, quick))
        return quick;
    QString s;
    s.reserve(raw.size());
    for (QChar c : raw) {
        if (c == QLatin1Char(' '))
            continue;
        s.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    // A result that is not finite, such as an infinity, is rejected just like text that does not
    // parse.
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(raw));
    return v;
}

// Collects the defined properties of an object while writing.
class WriteFiler : public TfrxFiler {
public:
    // Writes a defined property only when it reports data and supplies a writer: first its name,
    // then the value the callback writes. The bytes gathered become the object's PropData.
    WriteFiler(TfrxXMLSerializer *s, TfrxComponentWriter &w) : m_serializer(s), m_writer(w) {}
    void DefineProperty(const QString &name, Reader, Writer writer, bool hasData) override
    {
        if (!hasData || !writer)
            return;
        m_writer.WriteName(name);
        writer(m_writer);
    }
    TfrxXMLSerializer *Serializer() const override { return m_serializer; }

private:
    TfrxXMLSerializer *m_serializer;
    TfrxComponentWriter &m_writer;
};

// Hands one entry of a component stream to the defined property of its name.
class ReadFiler : public TfrxFiler {
public:
    ReadFiler(TfrxXMLSerializer *s, TfrxComponentReader &r, const QString &name)
        : m_serializer(s), m_reader(r), m_name(name) {}
    // Only the first definition whose name matches the entry (case-insensitively) consumes it.
    // handled() tells readPropBytes whether anyone read the value.
    void DefineProperty(const QString &name, Reader reader, Writer, bool) override
    {
        if (m_handled || !reader || name.compare(m_name, Qt::CaseInsensitive) != 0)
            return;
        m_handled = true;
        reader(m_reader);
    }
    TfrxXMLSerializer *Serializer() const override { return m_serializer; }
    bool handled() const { return m_handled; }

private:
    TfrxXMLSerializer *m_serializer;
    TfrxComponentReader &m_reader;
    QString m_name;
    bool m_handled = false;
};

// Restores a component's writing flag on every way out.
class WritingMark {
public:
    // A null component leaves every flag untouched. Otherwise writing is switched on for the
    // object's lifetime, and the previous value is put back by the destructor, even when an
    // exception passes through.
    explicit WritingMark(Component *c) : m_c(c), m_was(c && c->IsWriting())
    {
        if (m_c)
            m_c->SetWriting(true);
    }
    ~WritingMark()
    {
        if (m_c)
            m_c->SetWriting(m_was);
    }

private:
    Component *m_c;
    bool m_was;
};

} // namespace

TfrxXMLSerializer::TfrxXMLSerializer(QIODevice *stream) : m_stream(stream) {}

// m_errors stays sorted case-insensitively by binary search, so messages differing only in case
// are stored once, and the first one wins.
void TfrxXMLSerializer::AddError(const QString &message)
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_errors.begin(), m_errors.end(), message, less);
    if (it != m_errors.end() && it->compare(message, Qt::CaseInsensitive) == 0)
        return;
    m_errors.insert(it, message);
}

// From now on floatText uses these settings instead of the current ones.
void TfrxXMLSerializer::SetFormatSettings(const FormatSettings &fs)
{
    m_format = fs;
    m_haveFormat = true;
}

// For magnitudes in [0.00001, 0.0001) the digits are built by hand. For 0.0000123, "%.14e" gives
// "1.23000000000000e-05", the digits trim to "123", and the result is "0" + separator + "0000" +
// "123". Any other magnitude goes through floatToStr.
QString TfrxXMLSerializer::floatText(double v) const
{
    const FormatSettings &fs = m_haveFormat ? m_format : FormatSettings::current();
    // The general form goes to an exponent below 0.0001; attribute values stay in fixed
    // notation down to 0.00001.
    const double a = std::fabs(v);
    if (a >= 0.00001 && a < 0.0001) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.14e", a);
        QString digits;
        const char *p = buf;
        for (; *p && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9')
                digits += QLatin1Char(*p);
        // atoi reads the exponent text after 'e', such as "-05", as -5.
        const int exp10 = *p ? std::atoi(p + 1) : 0;
        while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        // Rounding to 14 digits can carry a value just under 0.0001 up to exponent -4. That case
        // falls through to floatToStr.
        if (exp10 == -5) {
            QString out = v < 0 ? QStringLiteral("-0") : QStringLiteral("0");
            out += fs.decimalSeparator;
            out += QLatin1String("0000");
            out += digits;
            return out;
        }
    }
    return floatToStr(v, fs);
}

// ---------------------------------------------------------------------------------------
// Writing

QString TfrxXMLSerializer::ObjToXML(Object *obj, const QString &prefix, Object *ancestor)
{
    // Returns the attributes, each preceded by a space, and an empty string for a null or
    // classless object.
    QString out;
    if (!obj || !obj->classInfo())
        return out;
    out.reserve(256); // grown once or twice, not by every attribute
    auto *comp = (obj ? obj->asComponent() : nullptr);
    WritingMark mark(comp);
    // An ancestor is looked up by component name only when the caller gave none and OnGetAncestor
    // is set.
    if (comp && !ancestor && OnGetAncestor)
        ancestor = OnGetAncestor(comp->Name());
    // An ancestor of another class cannot be compared property by property.
    if (ancestor && (!ancestor->classInfo() || !ancestor->classInfo()->inheritsFrom(obj->classInfo())))
        ancestor = nullptr;
    writeProperties(obj, prefix, ancestor, out);

    // Memo text goes out as a Text attribute. With no ancestor component it is always written,
    // even when empty; with one, only when it differs from the ancestor's text, ignoring a final
    // CRLF.
    if (comp && comp->hasMemoText()) {
        const QString text = withoutFinalLineBreak(comp->memoText());
        auto *ancComp = (ancestor ? ancestor->asComponent() : nullptr);
        if (!ancComp || withoutFinalLineBreak(ancComp->memoText()) != text)
            out += QLatin1Char(' ') + prefix + QLatin1String("Text=\"") + EncodeXMLValue(text) + QLatin1Char('"');
    }

    // PropData is hex of the defined-property bytes. It is omitted when empty or identical to the
    // ancestor's bytes.
    const QByteArray data = propData(obj);
    if (!data.isEmpty() && (!ancestor || propData(ancestor) != data))
        out += QLatin1Char(' ') + prefix + QLatin1String("PropData=\"") + BytesToHex(data) + QLatin1Char('"');
    return out;
}

// Only stored properties are written. With m_serializeDefaults set, none are skipped for matching
// an ancestor or a default.
void TfrxXMLSerializer::writeProperties(Object *obj, const QString &prefix, Object *ancestor, QString &out)
{
    const bool isComponent = (obj ? obj->asComponent() : nullptr) != nullptr;
    const bool all = m_serializeDefaults;
    auto put = [&](const QString &name, const QString &value) {
        out += QLatin1Char(' ');
        out += prefix;
        out += name;
        out += QLatin1String("=\"");
        out += value;
        out += QLatin1Char('"');
    };
    for (const PropInfo *p : obj->classInfo()->properties()) {
        if (isComponent && p->name.size() == kName.size() && p->name.compare(kName, Qt::CaseInsensitive) == 0)
            continue;
        if (!p->isStored(obj))
            continue;
        switch (p->kind) {
        case PropKind::Integer:
        case PropKind::Char:
        case PropKind::WideChar:
        case PropKind::Set:
        case PropKind::Int64:
        case PropKind::Enumeration: {
            const qint64 v = p->ordinal(obj);
            if (!all) {
                // Ordinal kinds are compared to the ancestor's ordinal when there is an ancestor,
                // otherwise to the declared default. A property without a default is always
                // written.
                if (ancestor ? v == p->ordinal(ancestor) : (p->defaultValue && *p->defaultValue == v))
                    break;
            }
            // Enumerations are written by identifier and fall back to the number when nameOf has
            // no name for the value.
            if (p->kind == PropKind::Enumeration && p->enumInfo) {
                const QString ident = p->enumInfo->nameOf(v);
                put(p->name, ident.isEmpty() ? QString::number(v) : ident);
            } else {
                put(p->name, QString::number(v));
            }
            break;
        }
        case PropKind::Float: {
            const double v = p->get(obj).toDouble();
            // Floats are skipped only against an ancestor, within 0.000001. Without an ancestor
            // they are always written, since no default is checked.
            if (!all && ancestor && std::fabs(v - p->get(ancestor).toDouble()) < 0.000001)
                break;
            put(p->name, floatText(v));
            break;
        }
        case PropKind::String:
        case PropKind::WideString: {
            const QString v = p->get(obj).toText();
            // Without an ancestor an empty string is left out; with one, only an equal string is.
            if (!all && (ancestor ? v == p->get(ancestor).toText() : v.isEmpty()))
                break;
            put(p->name, EncodeXMLValue(v));
            break;
        }
        case PropKind::Variant: {
            const QString v = p->get(obj).toText();
            if (!all && ancestor && v == p->get(ancestor).toText())
                break;
            put(p->name, EncodeXMLValue(v));
            break;
        }
        case PropKind::ObjectRef: {
            Object *refObj = p->object(obj);
            auto *ref = refObj ? refObj->asComponent() : nullptr;
            // A reference is written as "nil" only when the ancestor has one and the object does
            // not. Two references are treated as equal when the component names match
            // case-insensitively.
            if (!all) {
                if (ancestor) {
                    Object *arefObj = p->object(ancestor);
                    auto *aref = arefObj ? arefObj->asComponent() : nullptr;
                    if (!ref && !aref)
                        break;
                    if (ref && aref && ref->Name().compare(aref->Name(), Qt::CaseInsensitive) == 0)
                        break;
                    if (!ref) {
                        put(p->name, QStringLiteral("nil"));
                        break;
                    }
                } else if (!ref) {
                    break;
                }
            }
            put(p->name, EncodeXMLValue(ReferenceName(ref)));
            break;
        }
        case PropKind::StringList: {
            const QString v = withoutFinalLineBreak(p->get(obj).toText());
            if (!all && ancestor && v == withoutFinalLineBreak(p->get(ancestor).toText()))
                break;
            // Written as "Name.Text"; resolveAttribute looks for exactly this form when reading a
            // string list back.
            put(p->name + QLatin1String(".Text"), EncodeXMLValue(v));
            break;
        }
        case PropKind::Nested: {
            Object *nested = p->object(obj);
            if (!nested)
                break;
            // A nested object's attributes are inlined with the property name as a prefix, so a
            // nested Size becomes " Font.Size=...", and are compared with the ancestor's nested
            // object.
            out += ObjToXML(nested, prefix + p->name + QLatin1Char('.'), ancestor ? p->object(ancestor) : nullptr);
            break;
        }
        case PropKind::WideStringList:
        case PropKind::Event: break;
        }
    }
}

// Objects that do not cast to TfrxDefinedProperties give empty data.
QByteArray TfrxXMLSerializer::propData(Object *obj)
{
    auto *dp = fastCast<TfrxDefinedProperties *>(obj);
    if (!dp)
        return QByteArray();
    TfrxComponentWriter writer;
    WriteFiler filer(this, writer);
    dp->DefineProperties(filer);
    return writer.Data();
}

// A plain name is returned when the owner is null, is the serializer's owner, or is the owner of a
// report owner. Host children become "Host.Name" and frame children up to "Outer.Frame.Name",
// which are the 2- and 3-part forms FindReferenced splits. Other owners give an empty string.
QString TfrxXMLSerializer::ReferenceName(const Component *c) const
{
    if (!c)
        return QString();
    const Component *owner = c->Owner();
    if (!owner || owner == m_owner || (m_owner && m_owner->isReport() && owner == m_owner->Owner()))
        return c->Name();
    switch (owner->containerKind()) {
    case Component::ContainerKind::Host: return owner->Name() + QLatin1Char('.') + c->Name();
    case Component::ContainerKind::Frame:
        if (owner->Owner())
            return owner->Owner()->Name() + QLatin1Char('.') + owner->Name() + QLatin1Char('.') + c->Name();
        return owner->Name() + QLatin1Char('.') + c->Name();
    case Component::ContainerKind::None: break;
    }
    return QString();
}

// Each item becomes a list holding one string of its attributes. The vaList branch of
// ReadCollection reads this form back.
void TfrxXMLSerializer::WriteCollection(TfrxComponentWriter &writer, const TfrxCollection &collection)
{
    writer.WriteListBegin();
    for (int i = 0; i < collection.Count(); ++i) {
        writer.WriteListBegin();
        writer.WriteString(ObjToXML(collection.Item(i)));
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

// Inherited components get the element name "inherited" unless streaming. The root has no Name
// attribute. Written element collections become child elements ahead of child components, and
// children recurse only when saveChildren is set.
void TfrxXMLSerializer::writeItem(Component *c, TfrxXMLItem *item, bool isRoot, bool saveChildren, bool streaming)
{
    item->SetName(c->isInherited() && !streaming ? QStringLiteral("inherited") : c->classInfo()->name);
    QString text;
    if (!isRoot)
        text = QLatin1String("Name=\"") + EncodeXMLValue(c->Name()) + QLatin1Char('"');
    text += ObjToXML(c);
    item->SetText(text);
    for (const auto &[name, list] : c->writtenElementCollections())
        WriteCollectionElement(item->Add(name), *list);
    if (!saveChildren)
        return;
    for (Component *child : c->serializedChildren())
        writeItem(child, item->Add(), false, saveChildren, streaming);
}

// When an item is given it is only filled and nothing reaches m_stream. Otherwise an auto-indented
// document is built and saved to the stream.
void TfrxXMLSerializer::WriteRootComponent(Component *root, bool saveChildren, bool streaming, TfrxXMLItem *item)
{
    if (item) {
        writeItem(root, item, true, saveChildren, streaming);
        return;
    }
    TfrxXMLDocument doc;
    doc.SetAutoIndent(true);
    writeItem(root, doc.Root(), true, saveChildren, streaming);
    doc.SaveToStream(m_stream);
}

QString TfrxXMLSerializer::WriteComponentStr(Component *c)
{
    // The attributes already start with a space, so ReadComponentStr can split the class name off
    // at the first space.
    return c->classInfo()->name + ObjToXML(c);
}

void TfrxXMLSerializer::WriteComponent(Component *c)
{
    // Produces a self-closing element of the class name and attributes. A short write raises
    // EInOutError with the device's message.
    const QByteArray bytes = '<' + WriteComponentStr(c).toUtf8() + "/>";
    if (m_stream->write(bytes) != bytes.size())
        throw EInOutError(m_stream->errorString());
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

// Calls f(name, raw) for each name="value" pair of an attribute string.
template <class F>
void forEachAttribute(const QString &text, F &&f)
{
    // A name is the text up to the next '=' with trailing spaces removed, and the value lies
    // between the next two quotes; a missing closing quote takes the rest of the text. Parsing
    // stops at a missing '=', an empty name or a missing opening quote. Values are passed raw, not
    // decoded. For example, ` a ="1" b="x` yields ("a","1") and ("b","x").
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return;
        QString name = text.mid(i, eq - i);
        while (!name.isEmpty() && name.back() == QLatin1Char(' '))
            name.chop(1);
        if (name.isEmpty())
            return;
        const qsizetype q1 = text.indexOf(QLatin1Char('"'), eq + 1);
        if (q1 < 0)
            return;
        qsizetype q2 = text.indexOf(QLatin1Char('"'), q1 + 1);
        if (q2 < 0)
            q2 = n;
        const QString raw = text.mid(q1 + 1, q2 - q1 - 1);
        i = q2 + 1;
        f(name, raw);
    }
}

} // namespace

// What reading one attribute into an object does: the object reached (through nested
// properties), the action and the value read from the text. The value is read when the
// step is made, unless that raises: then it is read (and raises) each time it is applied.
struct TfrxXMLSerializer::AttributeStep {
    // classes[0] is the class of the object itself and classes[i+1] the class reached through
    // path[i]. applyStep checks the whole chain before acting.
    enum class Action { None, Ordinal, Value, MemoText, Reference, Data };
    enum class Reading { Integer, Int64, Enumeration, Float, Text, MemoText, Hex };
    Action action = Action::None;
    Reading reading = Reading::Text;
    QVarLengthArray<const PropInfo *, 2> path;     // nested objects walked first
    QVarLengthArray<const ClassInfo *, 3> classes; // the class met at each object
    const PropInfo *prop = nullptr;
    QString raw;
    bool read = false;
    qint64 ordinal = 0;
    Variant value; // ordinal kinds use ordinal, PropData data
    QByteArray data;

    // oldFormat matters only to memo text. When this throws, read stays false, so the next apply
    // tries again.
    void readValue(bool oldFormat)
    {
        switch (reading) {
        case Reading::Integer: ordinal = toInteger(raw); break;
        case Reading::Int64: ordinal = toInteger(raw, true); break;
        case Reading::Enumeration: {
            qint64 v = 0;
            // Either a number or an identifier is accepted. Anything below 0 or past the last
            // name, including an identifier that is unknown or has no enumInfo (-1), raises with
            // the prInvProp resource text and "name=value".
            if (!TryParseXMLInteger(raw, v))
                v = prop->enumInfo ? prop->enumInfo->valueOf(raw) : -1;
            if (v < 0 || (prop->enumInfo && v >= prop->enumInfo->names.size()))
                throw EConvertError(frxResources().Get(QStringLiteral("prInvProp"))
                                    + QStringLiteral(": %1=\"%2\"").arg(prop->name, raw));
            ordinal = v;
            break;
        }
        case Reading::Float: value = Variant(toFloat(raw)); break;
        case Reading::Text: value = Variant(DecodeXMLValue(raw)); break;
        case Reading::MemoText: value = Variant(DecodeXMLValue(oldFormat ? reReadUtf8(raw) : raw)); break;
        case Reading::Hex:
            // Invalid hex turns the step into a no-op. Because read is still set, it is not
            // retried.
            if (!HexToBytes(raw, data))
                action = Action::None; // bad hex reads nothing
            break;
        }
        read = true;
    }
};

// Dotted names are walked through nested properties: "Font.Name" appends Font to path and its
// object's class to classes, then finds Name there. make moves st out, so each path returns
// exactly once.
TfrxXMLSerializer::AttributeStep TfrxXMLSerializer::resolveAttribute(Object *obj, const QString &name,
                                                                     const QString &raw)
{
    using Action = AttributeStep::Action;
    using Reading = AttributeStep::Reading;
    AttributeStep st;
    st.raw = raw;
    const auto make = [&](Action action, Reading reading, const PropInfo *p) {
        st.action = action;
        st.reading = reading;
        st.prop = p;
        return std::move(st);
    };
    Object *cur = obj;
    st.classes.append(classOf(cur));
    QString rest = name;
    for (;;) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            break;
        const ClassInfo *ci = classOf(cur);
        const PropInfo *p = ci ? ci->findProperty(rest.left(dot)) : nullptr;
        // An unknown segment, a null nested object or a non-nested property stops the walk. rest
        // then keeps its dot and normally finds no property.
        if (!p)
            break;
        if (p->kind == PropKind::Nested) {
            Object *nested = p->object(cur);
            if (!nested)
                break;
            st.path.append(p);
            cur = nested;
            st.classes.append(classOf(cur));
            rest = rest.mid(dot + 1);
            continue;
        }
        // "Lines.Text" on a string list sets the whole text. WideStringList is accepted here even
        // though writing never emits it.
        if ((p->kind == PropKind::StringList || p->kind == PropKind::WideStringList)
            && QStringView(rest).mid(dot + 1).compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
            return make(p->hasSetter() ? Action::Value : Action::None, Reading::Text, p);
        break;
    }

    const ClassInfo *ci = classOf(cur);
    auto *comp = cur ? cur->asComponent() : nullptr;
    // Single lowercase letters are shorthand. l, t, w and h set Left, Top, Width and Height as
    // floats; x and u set memo text, and only u is re-read as UTF-8 in the old format.
    if (rest.size() == 1) {
        const char16_t c = rest[0].unicode();
        const char *geometry = c == 'l' ? "Left" : c == 't' ? "Top" : c == 'w' ? "Width" : c == 'h' ? "Height" : nullptr;
        if (geometry) {
            const PropInfo *p = ci ? ci->findProperty(QLatin1String(geometry)) : nullptr;
            return make(p && p->hasSetter() ? Action::Value : Action::None, Reading::Float, p);
        }
        if (c == 'x' || c == 'u') {
            return make(comp && comp->hasMemoText() ? Action::MemoText : Action::None,
                        c == 'u' ? Reading::MemoText : Reading::Text, nullptr);
        }
    }
    // On components with memo text, Text sets the memo rather than any property named Text.
    if (comp && comp->hasMemoText() && sameText(rest, QLatin1String("Text")))
        return make(Action::MemoText, Reading::MemoText, nullptr);
    if (sameText(rest, QLatin1String("PropData")))
        return make(Action::Data, Reading::Hex, nullptr);
    if (comp && comp->isReport() && rest.compare(kName, Qt::CaseInsensitive) == 0)
        return make(Action::None, Reading::Text, nullptr);
    const PropInfo *p = ci ? ci->findProperty(rest) : nullptr;
    // Unknown and read-only properties become no-op steps without any error.
    if (!p || !p->hasSetter())
        return make(Action::None, Reading::Text, nullptr);
    switch (p->kind) {
    case PropKind::Integer:
    case PropKind::Char:
    case PropKind::WideChar:
    case PropKind::Set: return make(Action::Ordinal, Reading::Integer, p);
    case PropKind::Int64: return make(Action::Ordinal, Reading::Int64, p);
    case PropKind::Enumeration: return make(Action::Ordinal, Reading::Enumeration, p);
    case PropKind::Float: return make(Action::Value, Reading::Float, p);
    case PropKind::String:
    case PropKind::WideString:
    case PropKind::StringList:
    case PropKind::WideStringList:
    case PropKind::Variant: return make(Action::Value, Reading::Text, p);
    case PropKind::ObjectRef: return make(Action::Reference, Reading::Text, p);
    // Nested objects and events have no attribute value of their own.
    case PropKind::Nested:
    case PropKind::Event: break;
    }
    return make(Action::None, Reading::Text, nullptr);
}

// False when the object is not what the step was made for: the attribute has to be
// resolved again.
bool TfrxXMLSerializer::applyStep(AttributeStep &step, Object *obj)
{
    using Action = AttributeStep::Action;
    // Applying a step to an object whose class chain differs from the one it was resolved for
    // would set the wrong property, so false is returned and the caller resolves again.
    if (classOf(obj) != step.classes.at(0))
        return false;
    Object *cur = obj;
    for (qsizetype i = 0; i < step.path.size(); ++i) {
        cur = step.path.at(i)->object(cur);
        if (!cur || classOf(cur) != step.classes.at(i + 1))
            return false;
    }
    // The value is parsed only once the object has matched, and never for no-op steps.
    if (!step.read && step.action != Action::None)
        step.readValue(m_oldFormat);
    switch (step.action) {
    case Action::None: break;
    case Action::Ordinal: step.prop->setOrdinal(cur, step.ordinal); break;
    case Action::Value: step.prop->set(cur, step.value); break;
    case Action::MemoText:
        cur->asComponent()->setMemoText(step.value.toText());
        break;
    // References are only recorded here; the property is set later, by ResolveReferences.
    case Action::Reference: RecordReference(cur, step.prop, step.value.toText()); break;
    case Action::Data: readPropBytes(cur, step.data); break;
    }
    return true;
}

// One plan per XML element, or per shared attribute text. steps keep the attribute order, and each
// entry keeps its name so the attribute can be resolved again. named and name cache the element's
// Name for itemName.
struct TfrxReadPlans::Item {
    struct Entry {
        QString name;
        TfrxXMLSerializer::AttributeStep step;
    };
    const ClassInfo *cls = nullptr; // the class of the object the steps were made for
    bool built = false;
    QList<Entry> steps;
    bool named = false;
    QString name;
};

TfrxReadPlans::TfrxReadPlans() = default;
TfrxReadPlans::~TfrxReadPlans() = default;

// An item's attributes read into an object: through the plans when there are some, the
// first time resolving each attribute right before it is set, as a plain read does.
void TfrxXMLSerializer::readItem(const TfrxXMLItem *item, Object *obj)
{
    // Reads without plans when there are none, in the old format, or with a null object. With only
    // shared plans enabled, the shared table is tried first.
    if (!m_plans || m_oldFormat || !obj) {
        if (!m_plans && m_sharedPlans && XMLToObjShared(item->Text(), obj))
            return;
        XMLToObj(item->Text(), obj);
        return;
    }
    // The slot is keyed by the element's address and created on first use.
    std::shared_ptr<TfrxReadPlans::Item> &slot = m_plans->m_items[item];
    if (!slot)
        slot = std::make_shared<TfrxReadPlans::Item>();
    readPlanned(*slot, item->Text(), obj);
}

void TfrxXMLSerializer::readPlanned(TfrxReadPlans::Item &plan, const QString &text, Object *obj)
{
    // A plan is reused only for an object of the class it was built for. Each attribute runs in
    // its own collectErrors, so one failure does not stop the rest.
    if (plan.built && plan.cls == classOf(obj)) {
        for (TfrxReadPlans::Item::Entry &e : plan.steps)
            collectErrors([&] {
                // A dotted name that led nowhere may have met a nested object that was
                // missing then: it is resolved again for this object.
                const bool unsure = e.step.action == AttributeStep::Action::None && e.name.contains(QLatin1Char('.'));
                // A failed class check falls back to a full resolve for this object. The stored
                // step stays as it was.
                if (unsure || !applyStep(e.step, obj))
                    applyAttribute(obj, e.name, e.step.raw);
            });
        return;
    }
    plan.cls = classOf(obj);
    plan.built = true;
    // A plan built for another class is thrown away and rebuilt for this one.
    plan.steps.clear();
    forEachAttribute(text, [&](const QString &name, const QString &raw) {
        // Each step is stored before it is applied, so a value that raises still leaves its entry
        // in the plan. Resolving each attribute after the previous one was set lets it see objects
        // created by earlier attributes.
        plan.steps.append({name, resolveAttribute(obj, name, raw)});
        collectErrors([&] { applyStep(plan.steps.last().step, obj); });
    });
}

namespace {

// Whether reading the string consumes all of it: every value closed and nothing but
// spaces after the last one.
bool endsCleanly(const QString &text)
{
    // Follows forEachAttribute's rules, but fails wherever that would stop early or take a value
    // to the end of the text. `a="1"  ` and an empty text pass; `a="1" b` fails.
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        if (i == n)
            return true;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return false;
        qsizetype end = eq;
        while (end > i && text[end - 1] == QLatin1Char(' '))
            --end;
        if (end == i)
            return false;
        const qsizetype q1 = text.indexOf(QLatin1Char('"'), eq + 1);
        if (q1 < 0)
            return false;
        const qsizetype q2 = text.indexOf(QLatin1Char('"'), q1 + 1);
        if (q2 < 0)
            return false;
        i = q2 + 1;
    }
}

} // namespace

bool TfrxXMLSerializer::XMLToObjShared(const QString &text, Object *obj)
{
    // True means the text was handled, including the case of a null object. False sends the caller
    // to a plain XMLToObj.
    if (!obj)
        return true;
    if (m_oldFormat) {
        // Old-format text is never planned; clean text is read directly here.
        if (!endsCleanly(text))
            return false;
        XMLToObj(text, obj);
        return true;
    }
    // Plans of the shared strings read on this thread. Bounded: a run over many different
    // reports starts again when the table is full.
    constexpr qsizetype kLimit = 4096;
    // Keyed by the whole attribute text. A null entry remembers a text that does not end cleanly,
    // so it is not checked again.
    thread_local QHash<QString, std::shared_ptr<TfrxReadPlans::Item>> shared;
    auto it = shared.find(text);
    if (it == shared.end()) {
        std::shared_ptr<TfrxReadPlans::Item> plan;
        if (endsCleanly(text))
            plan = std::make_shared<TfrxReadPlans::Item>();
        // The table is cleared before inserting once it holds 4096 entries. Plans still held
        // through shared pointers stay valid.
        if (shared.size() >= kLimit)
            shared.clear();
        it = shared.insert(text, plan);
    }
    // Held here: a nested read could clear the table.
    const std::shared_ptr<TfrxReadPlans::Item> plan = *it;
    if (!plan)
        return false;
    readPlanned(*plan, text, obj);
    return true;
}

QString TfrxXMLSerializer::itemName(const TfrxXMLItem *item)
{
    // Without plans the Name is read from the element on every call.
    if (!m_plans)
        return item->GetProp(kName);
    std::shared_ptr<TfrxReadPlans::Item> &slot = m_plans->m_items[item];
    if (!slot)
        slot = std::make_shared<TfrxReadPlans::Item>();
    if (!slot->named) {
        slot->name = item->GetProp(kName);
        slot->named = true;
    }
    return slot->name;
}

void TfrxXMLSerializer::XMLToObj(const QString &text, Object *obj)
{
    if (!obj)
        return;
    // Each attribute is resolved and applied on its own, and its errors are collected without
    // stopping the others.
    forEachAttribute(text, [&](const QString &name, const QString &raw) { applyCaught(obj, name, raw); });
}

void TfrxXMLSerializer::applyCaught(Object *obj, const QString &name, const QString &raw)
{
    collectErrors([&] { applyAttribute(obj, name, raw); });
}

void TfrxXMLSerializer::applyAttribute(Object *obj, const QString &name, const QString &raw)
{
    AttributeStep step = resolveAttribute(obj, name, raw);
    applyStep(step, obj);
}

// Entries are name/value pairs. Dotted names walk nested objects; a published property with a
// setter is read, a read-only one is skipped, and anything else is offered to the object's defined
// properties.
void TfrxXMLSerializer::readPropBytes(Object *obj, QByteArray bytes)
{
    // A local reader: collection items inside may carry PropData of their own.
    TfrxComponentReader reader(std::move(bytes));
    try {
        while (!reader.AtEnd()) {
            const QString name = reader.ReadName();
            Object *cur = obj;
            QString rest = name;
            qsizetype dot;
            while ((dot = rest.indexOf(QLatin1Char('.'))) >= 0) {
                const ClassInfo *ci = classOf(cur);
                const PropInfo *p = ci ? ci->findProperty(rest.left(dot)) : nullptr;
                Object *nested = p && p->kind == PropKind::Nested ? p->object(cur) : nullptr;
                if (!nested)
                    break;
                cur = nested;
                rest = rest.mid(dot + 1);
            }
            const ClassInfo *ci = classOf(cur);
            if (const PropInfo *p = ci ? ci->findProperty(rest) : nullptr) {
                if (p->hasSetter())
                    readPropValue(reader, cur, p);
                else
                    reader.SkipValue();
                continue;
            }
            auto *dp = fastCast<TfrxDefinedProperties *>(cur);
            // An entry that nobody takes ends the read, dropping the rest of the bytes; entries
            // already read stay applied.
            if (!dp)
                return;
            ReadFiler filer(this, reader, rest);
            dp->DefineProperties(filer);
            if (!filer.handled())
                return;
        }
    } catch (...) {
        // A broken PropData is dropped without a message.
    }
}

// The property kind and the next value tag together choose how the value is read.
void TfrxXMLSerializer::readPropValue(TfrxComponentReader &r, Object *obj, const PropInfo *p)
{
    const TfrxValueType next = r.NextValue();
    switch (p->kind) {
    case PropKind::Integer:
    case PropKind::Int64:
    case PropKind::Char:
    case PropKind::WideChar:
        if ((p->kind == PropKind::Char || p->kind == PropKind::WideChar)
            && (next == vaString || next == vaWString || next == vaLString || next == vaUTF8String)) {
            const QString s = r.ReadString();
            // A char read from a string takes its first UTF-16 unit; an empty string gives 0.
            p->setOrdinal(obj, s.isEmpty() ? 0 : s.at(0).unicode());
        } else {
            p->setOrdinal(obj, r.ReadInteger());
        }
        break;
    case PropKind::Enumeration: {
        qint64 v;
        if (next == vaInt8 || next == vaInt16 || next == vaInt32 || next == vaInt64)
            v = r.ReadInteger();
        else
            v = p->enumInfo ? p->enumInfo->valueOf(r.ReadIdent()) : -1;
        // Out-of-range and unknown identifiers raise EReadError, just as the attribute form raises
        // EConvertError.
        if (v < 0 || (p->enumInfo && v >= p->enumInfo->names.size()))
            throw EReadError(QStringLiteral("Invalid property value"));
        p->setOrdinal(obj, v);
        break;
    }
    case PropKind::Set: {
        // setMask maps the set's names to a mask; a negative mask means an unknown element.
        const qint64 mask = p->enumInfo ? p->enumInfo->setMask(r.ReadSet()) : -1;
        if (mask < 0)
            throw EReadError(QStringLiteral("Invalid property value"));
        p->setOrdinal(obj, mask);
        break;
    }
    case PropKind::Float: p->set(obj, Variant(r.ReadFloat())); break;
    case PropKind::String:
    case PropKind::WideString: p->set(obj, Variant(r.ReadString())); break;
    case PropKind::Variant:
        // Variants keep their type by tag: small integers as int, vaInt64 as a 64-bit value,
        // float, currency and date as double. vaNull gives a null variant and vaNil an empty one.
        switch (next) {
        case vaInt8:
        case vaInt16:
        case vaInt32: p->set(obj, Variant(int(r.ReadInteger()))); break;
        case vaInt64: p->set(obj, Variant(r.ReadInteger())); break;
        case vaExtended:
        case vaDouble:
        case vaSingle:
        case vaCurrency:
        case vaDate: p->set(obj, Variant(r.ReadFloat())); break;
        case vaFalse:
        case vaTrue: p->set(obj, Variant(r.ReadBoolean())); break;
        case vaNull:
            r.ReadValue();
            p->set(obj, Variant::null());
            break;
        case vaNil:
            r.ReadValue();
            p->set(obj, Variant());
            break;
        default: p->set(obj, Variant(r.ReadString()));
        }
        break;
    case PropKind::ObjectRef: {
        const QString ident = r.ReadIdent();
        // "nil" in any case leaves the property as it is; any other identifier is recorded for
        // later resolution.
        if (ident.compare(QLatin1String("nil"), Qt::CaseInsensitive) != 0)
            RecordReference(obj, p, ident);
        break;
    }
    case PropKind::StringList:
    case PropKind::WideStringList: {
        r.ReadListBegin();
        QString text;
        // Every string gets a CRLF appended, so ["a","b"] becomes "a\r\nb\r\n".
        while (!r.EndOfList())
            text += r.ReadString() + QLatin1String("\r\n");
        r.ReadListEnd();
        p->set(obj, Variant(text));
        break;
    }
    case PropKind::Nested:
    case PropKind::Event: r.SkipValue(); break;
    }
}

// Two forms are read. vaList is what WriteCollection writes: each item is a list of attribute
// strings. vaCollection holds name/value pairs per item. Both clear the collection first, and any
// other tag raises EReadError.
void TfrxXMLSerializer::ReadCollection(TfrxComponentReader &reader, TfrxCollection &collection)
{
    const TfrxValueType t = reader.NextValue();
    if (t == vaList) {
        reader.ReadListBegin();
        collection.ClearItems();
        while (!reader.EndOfList()) {
            reader.ReadListBegin();
            Object *item = collection.AddItem();
            while (!reader.EndOfList())
                XMLToObj(reader.ReadString(), item);
            reader.ReadListEnd();
        }
        reader.ReadListEnd();
        return;
    }
    if (t != vaCollection)
        throw EReadError(QStringLiteral("Invalid property value"));
    reader.ReadValue();
    collection.ClearItems();
    while (!reader.EndOfList()) {
        if (reader.NextValue() != vaList)
            reader.ReadInteger(); // the item's order
        reader.ReadListBegin();
        Object *item = collection.AddItem();
        while (!reader.EndOfList()) {
            const QString name = reader.ReadName();
            const ClassInfo *ci = classOf(item);
            const PropInfo *p = ci ? ci->findProperty(name) : nullptr;
            if (p && p->hasSetter())
                readPropValue(reader, item, p);
            else
                reader.SkipValue();
        }
        reader.ReadListEnd();
    }
    reader.ReadListEnd();
}

// Children named "item" in any case each add an item. Any other child is reported as a class that
// cannot be found, and no item is added for it.
void TfrxXMLSerializer::ReadCollectionElement(TfrxXMLItem *element, TfrxCollection &collection)
{
    collection.ClearItems();
    for (int i = 0; i < element->Count(); ++i) {
        TfrxXMLItem *child = element->Items(i);
        if (child->Name().compare(kItem, Qt::CaseInsensitive) == 0)
            XMLToObj(child->Text(), collection.AddItem());
        else
            addClassNotFound(child->Name());
    }
}

void TfrxXMLSerializer::WriteCollectionElement(TfrxXMLItem *element, const TfrxCollection &collection)
{
    for (int i = 0; i < collection.Count(); ++i)
        element->Add(kItem)->SetText(ObjToXML(collection.Item(i)).trimmed());
}

void TfrxXMLSerializer::addClassNotFound(const QString &className)
{
    AddError(frxResources().Get(QStringLiteral("xrCantFindClass")) + QLatin1Char(' ') + className);
}

// Nothing is set here; the entry waits in m_fixups until ResolveReferences or CopyFixupList.
void TfrxXMLSerializer::RecordReference(Object *obj, const PropInfo *prop, const QString &value)
{
    m_fixups.append(TfrxFixupItem{obj, prop, value});
}

// Lookup order: the owner's findObject, then the owner's components, then, for a report, its
// owner's components. After that come the 2- and 3-part dotted forms through a global container.
// An empty name finds nothing.
Component *TfrxXMLSerializer::FindReferenced(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    if (m_owner) {
        if (Component *c = m_owner->findObject(name))
            return c;
        if (Component *c = m_owner->FindComponent(name))
            return c;
        if (m_owner->isReport() && m_owner->Owner())
            if (Component *c = m_owner->Owner()->FindComponent(name))
                return c;
    }
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() == 2) {
        if (Component *container = Component::findGlobalContainer(parts[0]))
            return container->FindComponent(parts[1]);
    } else if (parts.size() == 3) {
        if (Component *container = Component::findGlobalContainer(parts[0]))
            if (Component *frame = container->FindComponent(parts[1]))
                return frame->FindComponent(parts[2]);
    }
    return nullptr;
}

void TfrxXMLSerializer::ResolveReferences()
{
    // The list is moved out first, so references recorded by setters during this loop stay in
    // m_fixups for the next call.
    const QList<TfrxFixupItem> fixups = std::move(m_fixups);
    m_fixups.clear();
    for (const TfrxFixupItem &f : fixups) {
        Component *c = FindReferenced(f.Value);
        if (m_referenceLog)
            m_referenceLog->append({f, c != nullptr});
        // Unfound references are dropped; only the log records that they were not found. Errors
        // raised by a setter are collected.
        if (!c || !f.PropInfo || !f.PropInfo->hasSetter())
            continue;
        try {
            f.PropInfo->set(f.Obj, Variant::fromObject(c));
        } catch (const Error &e) {
            AddError(e.message());
        }
    }
}

// Pending references pass to the caller and are no longer resolved here; ReadComponentStr with
// dontFixup leaves them waiting for this call.
void TfrxXMLSerializer::CopyFixupList(QList<TfrxFixupItem> &target)
{
    target.append(m_fixups);
    m_fixups.clear();
}

// Depth first: a component's attributes are read before its children, and each component is added
// to loaded in that order.
void TfrxXMLSerializer::readChildren(TfrxXMLItem *item, Component *parent, QList<Component *> &loaded)
{
    static const QString inherited = QStringLiteral("inherited");
    for (int i = 0; i < item->Count(); ++i) {
        TfrxXMLItem *child = item->Items(i);
        // A child element named after one of the parent's element collections fills that
        // collection instead of creating a component.
        if (TfrxCollection *list = parent->elementCollection(child->Name())) {
            ReadCollectionElement(child, *list);
            continue;
        }
        const bool isInherited = child->Name().compare(inherited, Qt::CaseInsensitive) == 0;
        const ClassInfo *ci = nullptr;
        if (!isInherited) {
            ci = findClass(child->Name());
            // A class that is unknown or does not derive from Component is reported and its whole
            // subtree skipped.
            if (!ci || !ci->inheritsFrom(&Component::staticClassInfo())) {
                addClassNotFound(child->Name());
                continue;
            }
        }
        QString name;
        try {
            name = itemName(child);
        } catch (const Error &e) {
            AddError(e.message());
        }
        // m_owner must already be set; each entry point that reaches here sets it first. An
        // existing component with the name is reused whatever the element's class.
        Component *c = m_owner->FindComponent(name);
        if (!c) {
            // An inherited element only updates an existing component; with none found, it and its
            // children are skipped.
            if (isInherited)
                continue;
            Object *o = nullptr;
            try {
                o = ci->create(m_owner, parent);
            } catch (const Error &e) {
                AddError(e.message());
                continue;
            }
            c = fastCast<Component *>(o);
            // A created object that does not cast to Component is deleted and reported.
            if (!c) {
                delete o;
                addClassNotFound(child->Name());
                continue;
            }
        }
        c->SetLoading(true);
        readItem(child, c);
        loaded.append(c);
        readChildren(child, c, loaded);
    }
}

// Called by every read entry point, so references kept by an earlier ReadComponentStr do not leak
// into a later read.
void TfrxXMLSerializer::dropHeldFixups()
{
    // References a component string kept back for CopyFixupList live until the next read.
    if (m_keptFixups) {
        m_fixups.clear();
        m_keptFixups = false;
    }
}

// References resolved, then each object read told it is complete (the report excepted).
void TfrxXMLSerializer::finishReading(const QList<Component *> &loaded)
{
    ResolveReferences();
    for (Component *c : std::as_const(loaded)) {
        c->SetLoading(false);
        if (c->isReport())
            continue;
        try {
            c->Loaded();
        } catch (const Error &e) {
            AddError(e.message());
        }
    }
}

// With no element given, the document is loaded from m_stream and the old-format flag taken from
// it. With one given, m_oldFormat keeps its earlier value.
void TfrxXMLSerializer::ReadRootComponent(Component *root, TfrxXMLItem *item)
{
    dropHeldFixups();
    TfrxXMLDocument doc;
    if (!item) {
        doc.LoadFromStream(m_stream);
        m_oldFormat = doc.OldVersion();
        item = doc.Root();
    }
    // An owner set beforehand wins; otherwise the root owns name lookups and references.
    if (!m_owner)
        m_owner = root;
    QList<Component *> loaded;
    root->SetLoading(true);
    readItem(item, root);
    loaded.append(root);
    readChildren(item, root, loaded);
    finishReading(loaded);
}

// ---------------------------------------------------------------------------------------
// Copying

namespace {

// An attribute name the reader treats apart from the property of that name.
bool readApart(const QString &name, const Component *target)
{
    // Matches the names resolveAttribute handles before looking up a property: any single
    // character, PropData, Text on memo components and Name on reports. Copying these through text
    // gives the target what a read would give it.
    return name.size() == 1 || sameText(name, QLatin1String("PropData"))
           || (target && target->hasMemoText() && sameText(name, QLatin1String("Text")))
           || (target && target->isReport() && sameText(name, QLatin1String("Name")));
}

// Only texts with entities can change on their way through an attribute.
bool textReadsBack(const QString &text)
{
    return !text.contains(QLatin1Char('&'));
}

} // namespace

// The text writeProperties would emit, without the default and ancestor checks. String lists lose
// a final CRLF; nested objects, wide string lists and events give an empty string.
QString TfrxXMLSerializer::writtenValue(Object *obj, const PropInfo *p)
{
    switch (p->kind) {
    case PropKind::Integer:
    case PropKind::Char:
    case PropKind::WideChar:
    case PropKind::Set:
    case PropKind::Int64:
    case PropKind::Enumeration: {
        const qint64 v = p->ordinal(obj);
        if (p->kind == PropKind::Enumeration && p->enumInfo) {
            const QString ident = p->enumInfo->nameOf(v);
            return ident.isEmpty() ? QString::number(v) : ident;
        }
        return QString::number(v);
    }
    case PropKind::Float: return floatText(p->get(obj).toDouble());
    case PropKind::String:
    case PropKind::WideString:
    case PropKind::Variant: return EncodeXMLValue(p->get(obj).toText());
    case PropKind::ObjectRef: {
        Object *ref = p->object(obj);
        return EncodeXMLValue(ReferenceName(ref ? ref->asComponent() : nullptr));
    }
    case PropKind::StringList: return EncodeXMLValue(withoutFinalLineBreak(p->get(obj).toText()));
    case PropKind::Nested:
    case PropKind::WideStringList:
    case PropKind::Event: break;
    }
    return QString();
}

void TfrxXMLSerializer::copyProperty(Object *target, Object *source, const PropInfo *p)
{
    // The value as the reader would set it from the written text; anything whose text
    // could read back differently goes through the text. Reading the source may raise, as
    // it would while writing; what setting raises is collected, as a read collects it.
    auto viaText = [&] {
        // String lists are applied under "Name.Text", the attribute name a read expects.
        const QString name = p->kind == PropKind::StringList ? p->name + QLatin1String(".Text") : p->name;
        applyCaught(target, name, writtenValue(source, p));
    };
    auto set = [&](auto &&assign) {
        if (p->hasSetter())
            collectErrors(assign);
    };
    switch (p->kind) {
    case PropKind::Nested: {
        Object *from = p->object(source);
        Object *to = p->object(target);
        if (from && to)
            copyObject(to, from);
        return;
    }
    case PropKind::WideStringList:
    case PropKind::Event: return;
    default: break;
    }
    // String lists are excluded because their attribute is "Name.Text", not the property name.
    if (p->kind != PropKind::StringList && readApart(p->name, target->asComponent()))
        return viaText();
    switch (p->kind) {
    case PropKind::Integer:
    case PropKind::Char:
    case PropKind::WideChar:
    case PropKind::Set:
    case PropKind::Enumeration: {
        const qint64 v = p->ordinal(source);
        // Ordinals outside 32 bits go through text, where they are parsed as plain integers
        // without the wide flag, as a read would parse them.
        const bool fits = v >= -0x7FFFFFFFLL - 1 && v <= 0x7FFFFFFF;
        // An enumeration value with no name goes through text, where readValue raises and the
        // error is collected.
        const bool known = p->kind != PropKind::Enumeration || !p->enumInfo || (v >= 0 && v < p->enumInfo->names.size());
        if (!fits || !known)
            return viaText();
        return set([&] { p->setOrdinal(target, v); });
    }
    case PropKind::Int64: {
        const qint64 v = p->ordinal(source);
        return set([&] { p->setOrdinal(target, v); });
    }
    case PropKind::Float: {
        const double v = p->get(source).toDouble();
        // A float whose text would not parse back to the same value is copied through text, so the
        // target gets the rounded value. Zero is set as 0.0, which also turns -0.0 into 0.0.
        if (v != 0 && !floatTextReadsBack(v))
            return viaText();
        return set([&] { p->set(target, Variant(v == 0 ? 0.0 : v)); });
    }
    case PropKind::String:
    case PropKind::WideString:
    case PropKind::Variant:
    case PropKind::StringList: {
        QString v = p->get(source).toText();
        if (p->kind == PropKind::StringList)
            v = withoutFinalLineBreak(std::move(v));
        if (!textReadsBack(v))
            return viaText();
        return set([&] { p->set(target, Variant(v)); });
    }
    case PropKind::ObjectRef: {
        // Resolved by name at the end, as a read resolves it.
        Object *ref = p->object(source);
        const QString name = ReferenceName(ref ? ref->asComponent() : nullptr);
        if (!textReadsBack(name))
            return viaText();
        // Recorded under its written name and resolved by finishReading, as a read would do.
        if (p->hasSetter())
            RecordReference(target, p, name);
        return;
    }
    case PropKind::Nested:
    case PropKind::WideStringList:
    case PropKind::Event: return;
    }
}

// Unlike writing, every stored property is copied, with no default or ancestor comparison; a
// component's Name is skipped. WritingMark keeps the writing flag on while isStored and the
// getters run.
void TfrxXMLSerializer::copyObject(Object *target, Object *source)
{
    if (!source->classInfo())
        return;
    auto *comp = source->asComponent();
    WritingMark mark(comp);
    for (const PropInfo *p : source->classInfo()->properties()) {
        if (comp && sameText(p->name, QLatin1String("Name")))
            continue;
        if (p->isStored(source))
            copyProperty(target, source, p);
    }
    if (comp && comp->hasMemoText()) {
        const QString text = withoutFinalLineBreak(comp->memoText());
        auto *to = target->asComponent();
        // Memo text goes through the Text attribute when the target has no memo or the text
        // contains entities; otherwise it is set directly.
        if (!to || !to->hasMemoText() || !textReadsBack(text))
            applyCaught(target, QStringLiteral("Text"), EncodeXMLValue(text));
        else
            collectErrors([&] { to->setMemoText(text); });
    }
    QByteArray data = propData(source);
    // PropData is replayed through readPropBytes, just as an attribute read would replay it.
    if (!data.isEmpty())
        readPropBytes(target, std::move(data));
}

void TfrxXMLSerializer::CopyRootComponent(Component *target, Component *source)
{
    dropHeldFixups();
    if (!m_owner)
        m_owner = target;
    QList<Component *> loaded;
    target->SetLoading(true);
    loaded.append(target);
    // Only the root and children created through readChildren are in loaded, so only they get
    // SetLoading(false) and Loaded.
    copyObject(target, source);
    for (const auto &[name, list] : source->writtenElementCollections()) {
        TfrxCollection *to = target->elementCollection(name);
        // A collection the target does not have is rendered as an element and passed to
        // readChildren. There it may be taken for a child component or reported as a class that
        // cannot be found.
        if (!to) {
            // Read as an element it would be taken for a child object: let the reader decide.
            TfrxXMLItem holder;
            WriteCollectionElement(holder.Add(name), *list);
            readChildren(&holder, target, loaded);
            continue;
        }
        to->ClearItems();
        for (int i = 0; i < list->Count(); ++i)
            copyObject(to->AddItem(), list->Item(i));
    }
    finishReading(loaded);
}

Component *TfrxXMLSerializer::ReadComponentStr(Component *root, const QString &text, bool dontFixup)
{
    dropHeldFixups();
    // Takes "ClassName attributes": the class name ends at the first space. Empty or blank text
    // returns null.
    const QString s = text.trimmed();
    if (s.isEmpty())
        return nullptr;
    const qsizetype sp = s.indexOf(QLatin1Char(' '));
    const QString className = sp < 0 ? s : s.left(sp);
    const QString attrs = sp < 0 ? QString() : s.mid(sp + 1);
    const ClassInfo *ci = findClass(className);
    // The class must be known, derive from Component and have a factory; otherwise EClassNotFound
    // is raised. The object is created with root as owner and no parent.
    if (!ci || !ci->inheritsFrom(&Component::staticClassInfo()) || !ci->factory)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    Object *o = ci->create(root, nullptr);
    auto *c = fastCast<Component *>(o);
    if (!c) {
        delete o;
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
    }
    if (!m_owner)
        m_owner = root;
    c->SetLoading(true);
    XMLToObj(attrs, c);
    // With dontFixup the references stay pending for CopyFixupList until the next read entry point
    // drops them.
    if (dontFixup)
        m_keptFixups = true;
    else
        ResolveReferences();
    c->SetLoading(false);
    // As in finishReading, reports do not get Loaded.
    if (!c->isReport())
        c->Loaded();
    return c;
}

Component *TfrxXMLSerializer::ReadComponent(Component *root)
{
    TfrxXMLItem item;
    {
        // Reads one root element from m_stream with the current old-format flag; the reader is
        // released before parsing starts.
        TfrxXMLReader reader(m_stream);
        reader.SetOldVersion(m_oldFormat);
        if (reader.ReadRootItem(&item))
            return nullptr;
    }
    return ReadComponentStr(root, item.Name() + QLatin1Char(' ') + item.Text());
}

// Reads attributes into any object and resolves references at once. No loading flags are set and
// no Loaded call is made.
void TfrxXMLSerializer::ReadPersistentStr(Component *root, Object *obj, const QString &text)
{
    dropHeldFixups();
    if (!m_owner)
        m_owner = root;
    XMLToObj(text, obj);
    ResolveReferences();
}

} // namespace tw
