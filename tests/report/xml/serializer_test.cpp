/*
 * Tests TfrxXMLSerializer on the test classes. It turns objects into attribute strings with
 * ObjToXML and back with XMLToObj, reads and writes whole component trees through streams and XML
 * items, handles PropData binary entries, compares against ancestors, and resolves references
 * after reading. The Serializer fixture registers the test classes and builds a host named Form1
 * that owns a report named Report1. It gives the shared serializer that report as owner and
 * Russian format settings, which is why floats are written with a comma. readAndWriteBack reads a
 * parsed document into a fresh report and writes it back with every value, so later tests can
 * check that plans, per serializer or shared, set and report exactly what a plain read does by
 * comparing bytes.
 */
#include "report/xml/xmlserializer.h"

#include "base/codepage.h"
#include "report/xml/xmldocument.h"
#include "testclasses.h"

#include <QBuffer>
#include <cmath>
#include <functional>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Texts compared as UTF-8 so that a failure shows them.
std::string u8(const QString &s)
{
    return s.toStdString();
}

class Serializer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads that create objects from a class name, such as a TTestMemo element, depend on this
        // registration; an unknown name throws EClassNotFound (see ComponentStrings).
        registerTestClasses();
        host = new TTestHost;
        host->SetName(QStringLiteral("Form1"));
        report = new TTestReport(host);
        report->SetName(QStringLiteral("Report1"));
        ser.SetOwner(report);
        // These settings make ',' the decimal separator, so 10.5 is written "10,5" in the
        // expectations below.
        ser.SetFormatSettings(FormatSettings::russian());
    }
    // Only the host is deleted here; the report is created with the host as owner, and views made
    // by view() are owned by the report.
    void TearDown() override { delete host; }

    TTestView *view(const QString &name)
    {
        // The report is both owner and parent, so the view is a direct child of the report and can
        // be found by name when references are resolved.
        auto *v = new TTestView(report, report);
        v->SetName(name);
        return v;
    }

    // Reads `xml` into a new report with the reader set up by `configure`, then writes that
    // report back with every value: what the read set. *errors gets the read's errors.
    QByteArray readAndWriteBack(const TfrxXMLDocument &doc, const std::function<void(TfrxXMLSerializer &)> &configure,
                                QStringList *errors)
    {
        // A fresh target for each call keeps one pass from seeing what an earlier pass set; the
        // unique_ptr deletes it when the function returns.
        auto target = std::make_unique<TTestReport>(host);
        TfrxXMLSerializer reader;
        reader.SetOwner(target.get());
        configure(reader);
        // Reads from the already parsed document root, so several calls can share one
        // TfrxXMLDocument.
        reader.ReadRootComponent(target.get(), doc.Root());
        *errors = reader.Errors();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TfrxXMLSerializer writer(&out);
        writer.SetOwner(target.get());
        // With defaults included, two reads give the same bytes only if they set the same values,
        // even where a value equals its default.
        writer.SetSerializeDefaultValues(true);
        writer.WriteRootComponent(target.get());
        return out.data();
    }

    // Wraps the raw bytes in a read-only QBuffer, because LoadFromStream takes a device and not a
    // byte array.
    static void load(TfrxXMLDocument &doc, const QByteArray &xml)
    {
        QBuffer in;
        in.setData(xml);
        in.open(QIODevice::ReadOnly);
        doc.LoadFromStream(&in);
    }

    TTestHost *host = nullptr;
    TTestReport *report = nullptr;
    TfrxXMLSerializer ser;
};

} // namespace

TEST_F(Serializer, OmitsDefaultsAndFormatsEveryKind)
{
    TTestView *v = view(QStringLiteral("V1"));
    // Everything at its default: floats, variants, the Boolean without a default and text
    // lists stay.
    EXPECT_EQ(u8(ser.ObjToXML(v)), u8(QStringLiteral(" Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\" ReadOnlyTag=\"1\""
                                              " Font.Name=\"Arial\" Value=\"\" Lines.Text=\"\"")));
    // The report writes DotMatrixReport and PropData even at its defaults, so the expected string
    // lists them.
    EXPECT_EQ(u8(ser.ObjToXML(report)), u8(QStringLiteral(" DotMatrixReport=\"False\" ScriptText.Text=\"\""
                                                   " PropData=\"095661726961626C65730100\"")));

    TTestView *ds = view(QStringLiteral("DS"));
    // Each field leaves its default: left shows the comma, top and width show exponent form,
    // hAlign 2 becomes "haCenter", and tag -7 makes ReadOnlyTag -6, i.e. tag + 1 (0 gave 1 above).
    v->left = 10.5;
    v->top = 0.000001;
    v->width = 1e20;
    v->hAlign = 2;
    v->visible = false;
    v->tag = -7;
    // Style bits 1 | 4 are written as their number, 5, not as names.
    v->font.style = 1 | 4;
    v->font.size = 12;
    v->dataSet = ds;
    v->caption = QStringLiteral("a\"<b>&\r\n");
    v->value = Variant(42);
    // A char is written as its code: 'Z' becomes "90".
    v->ch = QLatin1Char('Z');
    v->big = qint64(1) << 40;
    // The list loses its final line break on writing: "one\r\ntwo\r\n" is written as
    // one&#13;&#10;two.
    v->lines = QStringLiteral("one\r\ntwo\r\n");
    v->onClick = QStringLiteral("V1OnClick");
    // events is set but never appears in the output, neither here nor with defaults below.
    v->events = QStringLiteral("x");
    EXPECT_EQ(u8(ser.ObjToXML(v)), u8(QStringLiteral(" Left=\"10,5\" Top=\"1E-6\" Width=\"1E20\" Height=\"0\" HAlign=\"haCenter\" Visible=\"False\""
                             " Tag=\"-7\" ReadOnlyTag=\"-6\" Font.Name=\"Arial\" Font.Size=\"12\" Font.Style=\"5\""
                             " DataSet=\"DS\" Caption=\"a&#34;&#60;b&#62;&#38;&#13;&#10;\" Value=\"42\" Ch=\"90\""
                             " Big=\"1099511627776\" Lines.Text=\"one&#13;&#10;two\" OnClick=\"V1OnClick\"")));

    // The font follows its stored rule.
    v->parentFont = true;
    // With parentFont set, no Font.* attribute is written at all, not even Font.Name.
    EXPECT_FALSE(ser.ObjToXML(v).contains(QLatin1String("Font.")));

    // Written with every default when asked to.
    TTestView *w = view(QStringLiteral("W"));
    // The flag stays on for the rest of this test, so every later ObjToXML call also writes
    // defaults.
    ser.SetSerializeDefaultValues(true);
    const QString all = ser.ObjToXML(w);
    for (const char *attr : {" HAlign=\"haLeft\"", " Visible=\"True\"", " Tag=\"0\"", " Caption=\"\"", " DataSet=\"\"", " Font.Style=\"0\""})
        EXPECT_TRUE(all.contains(QLatin1String(attr))) << attr;
    // Even with every default written, these two never appear.
    EXPECT_FALSE(all.contains(QLatin1String("Hidden")));
    EXPECT_FALSE(all.contains(QLatin1String("OnHostEvent")));
}

TEST_F(Serializer, FloatsKeepFixedNotationDownToAHundredThousandth)
{
    // The boundary is 0.00001: 0.00001 and -0.00005 stay fixed, 0.0000099 and 1e-6 switch to
    // exponent form, and large values keep 15 significant digits.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.0001, "0,0001"},       {0.00001, "0,00001"},  {0.000012345, "0,000012345"},
        {-0.00005, "-0,00005"},   {0.0000099, "9,9E-6"}, {1e-6, "1E-6"},
        {1.0 / 30000, "0,0000333333333333333"},          {123456789012345678.0, "1,23456789012346E17"},
        {10.5, "10,5"},
    };
    TTestView *v = view(QStringLiteral("F"));
    for (const auto &c : cases) {
        v->left = c.value;
        const QString out = ser.ObjToXML(v);
        // Left is the first attribute written, so startsWith pins its exact text.
        EXPECT_TRUE(out.startsWith(QStringLiteral(" Left=\"%1\"").arg(QString::fromUtf8(c.text)))) << u8(out);
        // Reset to 0 so the read-back must set the value itself.
        v->left = 0;
        ser.XMLToObj(out, v);
        // A relative tolerance of 1e-14 allows for the 15 significant digits of the text, e.g.
        // 1/30000 written as 0,0000333333333333333.
        EXPECT_NEAR(v->left, c.value, std::fabs(c.value) * 1e-14) << c.text;
    }
}

TEST_F(Serializer, MemoTextAndPropData)
{
    auto *m = new TTestMemo(report, report);
    m->SetName(QStringLiteral("Memo1"));
    // An empty memo still ends with an empty Text attribute.
    EXPECT_TRUE(ser.ObjToXML(m).endsWith(QLatin1String(" Text=\"\"")));
    // The final break is dropped on writing, so Text holds "Итого" alone.
    m->text = QStringLiteral("Итого\r\n");
    m->picture.data = QByteArray("\x00\x01\xFF", 3);
    const QString out = ser.ObjToXML(m);
    EXPECT_TRUE(out.contains(QStringLiteral(" Text=\"Итого\""))) << out.toStdString();
    // Name, vaBinary, length 3, bytes.
    EXPECT_TRUE(out.contains(QLatin1String(" Picture.PropData=\"04446174610A030000000001FF\""))) << u8(out);

    auto *back = new TTestMemo(report, report);
    // Reading into a second memo checks that Text and the binary picture data both come back.
    ser.XMLToObj(out, back);
    EXPECT_EQ(back->text, QStringLiteral("Итого"));
    EXPECT_EQ(back->picture.data, m->picture.data);
    EXPECT_TRUE(ser.Errors().isEmpty());

    // The host design position: "Left", vaInt8 3; kept by a class without a published Left.
    report->setDesignPosition(3, 0);
    const QString rep = ser.ObjToXML(report);
    // The report's PropData grows by the design position entry ahead of the part it had at its
    // default.
    EXPECT_TRUE(rep.endsWith(QLatin1String(" PropData=\"044C6566740203095661726961626C65730100\""))) << rep.toStdString();
    // A report with no host still takes the design position from PropData.
    TTestReport other;
    ser.XMLToObj(rep, &other);
    EXPECT_EQ(other.designLeft(), 3);

    // A broken PropData is dropped without a message; the attributes after it still apply.
    ser.XMLToObj(QStringLiteral(" PropData=\"04446174610A0300\" Tag=\"5\" PropData=\"ZZ\""), back);
    // The Tag between the two broken PropData values still applies.
    EXPECT_EQ(back->tag, 5);
    EXPECT_TRUE(ser.Errors().isEmpty());
}

TEST_F(Serializer, PropDataEntriesSetPublishedProperties)
{
    TTestView *ds = view(QStringLiteral("DS"));
    // Builds a binary entry stream by hand, as a name followed by a typed value for each published
    // property.
    TfrxComponentWriter w;
    w.WriteName(QStringLiteral("Tag"));
    w.WriteInteger(300);
    w.WriteName(QStringLiteral("HAlign"));
    w.WriteIdent(QStringLiteral("haBlock"));
    w.WriteName(QStringLiteral("Visible"));
    w.WriteBoolean(false);
    w.WriteName(QStringLiteral("Font.Style"));
    w.WriteSet({QStringLiteral("fsItalic")});
    w.WriteName(QStringLiteral("Caption"));
    w.WriteString(QStringLiteral("Итог"));
    w.WriteName(QStringLiteral("Left"));
    w.WriteFloat(2.5);
    w.WriteName(QStringLiteral("Value"));
    w.WriteDouble(0.5);
    w.WriteName(QStringLiteral("DataSet"));
    w.WriteIdent(QStringLiteral("DS"));
    w.WriteName(QStringLiteral("Lines"));
    w.WriteListBegin();
    w.WriteString(QStringLiteral("a"));
    w.WriteString(QStringLiteral("b"));
    w.WriteListEnd();
    w.WriteName(QStringLiteral("ReadOnlyTag"));
    w.WriteInteger(1);
    w.WriteName(QStringLiteral("Ch"));
    w.WriteString(QStringLiteral("Q"));
    TTestView *v = view(QStringLiteral("V"));
    // The bytes go into a PropData attribute as hex, just as ObjToXML writes them.
    ser.XMLToObj(QStringLiteral("PropData=\"") + BytesToHex(w.Data()) + QLatin1Char('"'), v);
    // DataSet is only a name until ResolveReferences runs; before it v->dataSet would still be
    // unset.
    ser.ResolveReferences();
    EXPECT_EQ(v->tag, 300);
    // The identifier "haBlock" maps to the ordinal 3.
    EXPECT_EQ(v->hAlign, 3);
    EXPECT_FALSE(v->visible);
    // The set {fsItalic} maps to bit value 2.
    EXPECT_EQ(v->font.style, 2);
    EXPECT_EQ(v->caption, QStringLiteral("Итог"));
    EXPECT_DOUBLE_EQ(v->left, 2.5);
    EXPECT_TRUE(v->value.sameAs(Variant(0.5)));
    EXPECT_EQ(v->dataSet, ds);
    // Each list item is stored with its own line break, "a\r\nb\r\n".
    EXPECT_EQ(v->lines, QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(v->ch, QLatin1Char('Q'));
    EXPECT_TRUE(ser.Errors().isEmpty());

    // An entry nobody knows ends the reading there, silently.
    TfrxComponentWriter u;
    u.WriteName(QStringLiteral("Tag"));
    u.WriteInteger(1);
    u.WriteName(QStringLiteral("Mystery"));
    u.WriteInteger(2);
    u.WriteName(QStringLiteral("Caption"));
    u.WriteString(QStringLiteral("never"));
    ser.XMLToObj(QStringLiteral("PropData=\"") + BytesToHex(u.Data()) + QLatin1Char('"'), v);
    // Tag, before the unknown entry, is applied; Caption, after it, is not, so the value from the
    // read above stays.
    EXPECT_EQ(v->tag, 1);
    EXPECT_EQ(v->caption, QStringLiteral("Итог"));
    EXPECT_TRUE(ser.Errors().isEmpty());
}

TEST_F(Serializer, AncestorComparison)
{
    TTestView *anc = view(QStringLiteral("V"));
    TTestView *v = view(QStringLiteral("V"));
    TTestView *ds = view(QStringLiteral("DS"));
    anc->dataSet = ds;
    anc->caption = v->caption = QStringLiteral("same");
    anc->left = 1.0;
    v->left = 1.0000001;
    v->tag = 4;
    // Only the differences from the ancestor are written: Caption matches and is left out, Left is
    // left out though it differs by 1e-7, and DataSet is written as "nil" because the ancestor has
    // one and v does not.
    EXPECT_EQ(u8(ser.ObjToXML(v, QString(), anc)), u8(QStringLiteral(" Tag=\"4\" ReadOnlyTag=\"5\" DataSet=\"nil\"")));
    // With no ancestor passed, the serializer asks this callback by the object's name and gets the
    // same output.
    ser.OnGetAncestor = [&](const QString &name) -> Object * { return name == QLatin1String("V") ? anc : nullptr; };
    EXPECT_EQ(u8(ser.ObjToXML(v)), u8(QStringLiteral(" Tag=\"4\" ReadOnlyTag=\"5\" DataSet=\"nil\"")));
}

TEST_F(Serializer, ReadsAttributesByKind)
{
    TTestView *v = view(QStringLiteral("V"));
    // One string covers each reader: a comma or a dot in floats, a space in "1 000,25", a
    // case-insensitive enumeration name, "$" and "0x" hex integers, a char code, entities, and
    // names that are unknown, read-only or events, which are all ignored without errors.
    ser.XMLToObj(QStringLiteral("Left=\"10,5\" Top=\"10.5\" Width=\"1 000,25\" HAlign=\"haRIGHT\" Visible=\"False\""
                                " Font.Style=\"1\" Font.Name=\"Times\" Tag=\"$10\" Big=\"0x10000000000\" Ch=\"66\""
                                " Caption=\"a&#34;b\" Value=\"x&#60;\" Lines.Text=\"1&#13;&#10;2\" Font.Unknown.X=\"1\""
                                " NoSuch=\"1\" ReadOnlyTag=\"9\" OnHostEvent=\"e\""),
                 v);
    EXPECT_DOUBLE_EQ(v->left, 10.5);
    EXPECT_DOUBLE_EQ(v->top, 10.5);
    EXPECT_DOUBLE_EQ(v->width, 1000.25);
    EXPECT_EQ(v->hAlign, 1);
    EXPECT_FALSE(v->visible);
    EXPECT_EQ(v->font.style, 1);
    EXPECT_EQ(v->font.name, QStringLiteral("Times"));
    // "$10" is read as 16.
    EXPECT_EQ(v->tag, 16);
    EXPECT_EQ(v->big, qint64(1) << 40);
    // Code 66 gives 'B'.
    EXPECT_EQ(v->ch, QLatin1Char('B'));
    EXPECT_EQ(v->caption, QStringLiteral("a\"b"));
    EXPECT_TRUE(v->value.sameAs(Variant(QStringLiteral("x<"))));
    EXPECT_EQ(v->lines, QStringLiteral("1\r\n2"));
    // OnHostEvent does not reach events.
    EXPECT_TRUE(v->events.isEmpty());
    EXPECT_TRUE(ser.Errors().isEmpty()) << ser.Errors().join(QLatin1Char('|')).toStdString();

    // An enumeration also accepts its ordinal as a number.
    ser.XMLToObj(QStringLiteral("HAlign=\"2\""), v);
    EXPECT_EQ(v->hAlign, 2);

    // Bad values are recorded and the scan goes on.
    ser.XMLToObj(QStringLiteral("Tag=\"abc\" HAlign=\"haNowhere\" Left=\"1,2,x\" Caption=\"&#zz;\" Top=\"7\""), v);
    // Failed values leave the field as it was: tag keeps 16 and hAlign keeps 2, while Top, after
    // all the bad values, is still read.
    EXPECT_EQ(v->tag, 16);
    EXPECT_EQ(v->hAlign, 2);
    EXPECT_DOUBLE_EQ(v->top, 7);
    // Four errors, one each for Tag, HAlign, Left and Caption.
    ASSERT_EQ(ser.Errors().size(), 4) << ser.Errors().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ser.Errors().contains(QStringLiteral("'abc' is not a valid integer value")));
}

TEST_F(Serializer, CompactPreparedPageAttributes)
{
    auto *m = new TTestMemo(report, report);
    // The short names l, t, w, h and x map to left, top, width, height and text; l uses a comma
    // and w a dot, and both are read.
    ser.XMLToObj(QStringLiteral("l=\"1,5\" t=\"2\" w=\"30.25\" h=\"4\" x=\"a&#13;&#10;&#60;b&#62;\""), m);
    EXPECT_DOUBLE_EQ(m->left, 1.5);
    EXPECT_DOUBLE_EQ(m->top, 2);
    EXPECT_DOUBLE_EQ(m->width, 30.25);
    EXPECT_DOUBLE_EQ(m->height, 4);
    EXPECT_EQ(m->text, QStringLiteral("a\r\n<b>"));

    // In an old-kind document the value of u (and of Text) is UTF-8 read as single bytes.
    codepage::setAnsiCodePage(1252);
    // Builds the mangled form: the UTF-8 bytes of a Cyrillic word decoded one byte at a time as
    // code page 1252.
    const QString mangled = codepage::fromAnsi(QStringLiteral("Сумма").toUtf8());
    ser.SetOldFormat(true);
    ser.XMLToObj(QStringLiteral("u=\"") + mangled + QLatin1Char('"'), m);
    // In the old format u re-reads those bytes as UTF-8 and gets the word back.
    EXPECT_EQ(m->text, QStringLiteral("Сумма"));
    ser.XMLToObj(QStringLiteral("x=\"") + mangled + QLatin1Char('"'), m);
    // x takes the value as it stands, so the mangled text stays.
    EXPECT_EQ(m->text, mangled);
    ser.XMLToObj(QStringLiteral("Text=\"") + mangled + QLatin1Char('"'), m);
    EXPECT_EQ(m->text, QStringLiteral("Сумма"));
}

TEST_F(Serializer, TreeRoundTripWithReferencesAndUnknownClasses)
{
    // The parameter dataset belongs to the host, not the report, so a reference to it must be
    // found outside the report.
    auto *param = new TTestView(host); // the host's parameter dataset
    param->SetName(QStringLiteral("CUST"));
    TTestView *page = view(QStringLiteral("Page1"));
    auto *memo = new TTestMemo(report, page);
    memo->SetName(QStringLiteral("Memo1"));
    memo->text = QStringLiteral("<CUST.\"id\">");
    memo->dataSet = param;
    TTestView *band = view(QStringLiteral("Band1"));
    // A band can reference a report object nested under another one, here the memo under Page1.
    band->dataSet = memo;
    report->script = QStringLiteral("begin\r\nend.\r\n");
    auto *var = static_cast<TTestVariable *>(report->variables.AddItem());
    var->name = QStringLiteral("v1");
    var->value = Variant(QStringLiteral("<CUST.\"x\">"));
    var->dataSet = param;

    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TfrxXMLSerializer writer(&buf);
    writer.SetOwner(report);
    writer.WriteRootComponent(report);
    QByteArray xml = buf.data();
    // The writer emits the UTF-8 declaration with CRLF and then the root element named by the
    // report's class.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<TTestReport "));
    EXPECT_TRUE(xml.contains("<TTestMemo Name=\"Memo1\" ")) << xml.constData();
    // An unknown class twice, with a child: one message, no objects.
    xml.replace("</TTestReport>", "<TfrxChartView Name=\"C1\"><TTestView Name=\"Inner\"/></TfrxChartView>"
                                  "<TfrxChartView Name=\"C2\"/><TTestView Name=\"Band2\" DataSet=\"Nobody\"/></TTestReport>");

    TTestHost host2;
    host2.SetName(QStringLiteral("Form2"));
    auto *param2 = new TTestView(&host2);
    // The second host names its dataset in lower case; references to "CUST" must still reach it.
    param2->SetName(QStringLiteral("cust"));
    auto *report2 = new TTestReport(&host2);
    QBuffer in;
    in.setData(xml);
    in.open(QIODevice::ReadOnly);
    TfrxXMLSerializer reader(&in);
    reader.SetOwner(report2);
    // This reader gets its XML from a stream rather than from a parsed document.
    reader.ReadRootComponent(report2);

    // The unknown class appears twice, but only one message is recorded, and C1's child Inner is
    // skipped with it.
    EXPECT_EQ(reader.Errors(), QStringList{QStringLiteral("Cannot find class TfrxChartView")});
    EXPECT_EQ(report2->Name(), QString()); // a template never renames the report
    EXPECT_EQ(report2->script, QStringLiteral("begin\r\nend."));
    // The three objects are Page1, Band1 and Band2; no chart view and no Inner are created.
    ASSERT_EQ(report2->objects.size(), 3);
    TTestComponent *page2 = report2->objects[0];
    ASSERT_EQ(page2->objects.size(), 1);
    auto *memo2 = dynamic_cast<TTestMemo *>(page2->objects[0]);
    ASSERT_TRUE(memo2);
    EXPECT_EQ(memo2->text, memo->text);
    EXPECT_EQ(memo2->dataSet, param2);  // resolved in the host container
    auto *band2 = static_cast<TTestView *>(report2->objects[1]);
    EXPECT_EQ(band2->dataSet, memo2); // a report object anywhere below
    // "Nobody" resolves to nothing, leaves the reference null and adds no error.
    EXPECT_EQ(static_cast<TTestView *>(report2->objects[2])->dataSet, nullptr);
    EXPECT_EQ(report2->FindComponent(QStringLiteral("Inner")), nullptr);
    // Loaded runs once per memo, and by then the memo no longer reports itself as loading.
    EXPECT_EQ(memo2->loadedCalls, 1);
    EXPECT_FALSE(memo2->loadingSeenByLoaded);
    // ReadRootComponent does not call Loaded on the root report.
    EXPECT_EQ(report2->loadedCalls, 0);
    ASSERT_EQ(report2->variables.Count(), 1);
    EXPECT_EQ(report2->variables.items[0]->name, QStringLiteral("v1"));
    EXPECT_TRUE(report2->variables.items[0]->value.sameAs(Variant(QStringLiteral("<CUST.\"x\">"))));
    EXPECT_EQ(report2->variables.items[0]->dataSet, param2);
}

TEST_F(Serializer, ReferenceNamesAcrossContainers)
{
    TTestHost dm;
    dm.SetName(QStringLiteral("DM"));
    // The registration is global, so it is undone at the end of the test so that other tests
    // cannot see DM.
    Component::registerGlobalContainer(&dm);
    auto *q = new TTestView(&dm);
    q->SetName(QStringLiteral("Query"));
    auto *frame = new TTestHost(&dm); // owner kind of the frame's children is decided by the frame
    frame->SetName(QStringLiteral("Fr"));
    TTestView *v = view(QStringLiteral("V"));
    v->dataSet = q;
    // A reference into another container is written with that container's name as a prefix.
    EXPECT_TRUE(ser.ObjToXML(v).contains(QLatin1String(" DataSet=\"DM.Query\"")));
    v->dataSet = nullptr;
    // The reference is read case-insensitively and resolves only after ResolveReferences.
    ser.XMLToObj(QStringLiteral("DataSet=\"dm.query\""), v);
    ser.ResolveReferences();
    EXPECT_EQ(v->dataSet, q);
    ser.XMLToObj(QStringLiteral("DataSet=\"nil\""), v);
    ser.ResolveReferences();
    // Reading "nil" here leaves the existing reference in place.
    EXPECT_EQ(v->dataSet, q);
    Component::unregisterGlobalContainer(&dm);
}

TEST_F(Serializer, ComponentStrings)
{
    auto *m = new TTestMemo(report, report);
    m->SetName(QStringLiteral("M"));
    m->left = 2;
    m->text = QStringLiteral("x");
    TTestView *ds = view(QStringLiteral("DS"));
    m->dataSet = ds;
    // The component string is the class name followed by the attributes.
    const QString s = ser.WriteComponentStr(m);
    EXPECT_TRUE(s.startsWith(QLatin1String("TTestMemo Left=\"2\"")));

    // Leading and trailing spaces around the string are accepted.
    Component *c = ser.ReadComponentStr(report, QStringLiteral("  ") + s + QStringLiteral(" "));
    auto *back = dynamic_cast<TTestMemo *>(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Owner(), report);
    EXPECT_EQ(back->text, QStringLiteral("x"));
    EXPECT_EQ(back->dataSet, ds);
    EXPECT_EQ(back->loadedCalls, 1);

    // The third argument holds references back, so DataSet stays null until the pending fixups are
    // applied by the caller.
    auto *pending = dynamic_cast<TTestMemo *>(ser.ReadComponentStr(report, s, true));
    EXPECT_EQ(pending->dataSet, nullptr);
    QList<TfrxFixupItem> fixups;
    // The copy shows one pending fixup, which holds the name "DS".
    ser.CopyFixupList(fixups);
    ASSERT_EQ(fixups.size(), 1);
    EXPECT_EQ(fixups[0].Value, QStringLiteral("DS"));

    // References held back and not copied out are dropped by the next read of any kind,
    // not resolved onto an object the caller may no longer own.
    for (int kind = 0; kind < 2; ++kind) {
        auto *held = dynamic_cast<TTestMemo *>(ser.ReadComponentStr(report, s, true));
        ASSERT_TRUE(held);
        if (kind == 0) {
            TTestVariable var;
            ser.ReadPersistentStr(report, &var, QStringLiteral("Name=\"v\""));
        } else {
            TfrxXMLItem item;
            ser.ReadRootComponent(report, &item);
        }
        EXPECT_EQ(held->dataSet, nullptr) << kind;
        EXPECT_TRUE(ser.Fixups().isEmpty()) << kind;
    }

    // A blank string creates nothing and returns null rather than throwing.
    EXPECT_EQ(ser.ReadComponentStr(report, QStringLiteral("   ")), nullptr);
    EXPECT_THROW(ser.ReadComponentStr(report, QStringLiteral("TNoSuchView l=\"1\"")), EClassNotFound);

    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // Both components go one after the other into the same buffer, which is then read back in
    // order.
    ser.SetStream(&buf);
    ser.WriteComponent(m);
    ser.WriteComponent(back);
    buf.seek(0);
    auto *r1 = dynamic_cast<TTestMemo *>(ser.ReadComponent(report));
    auto *r2 = dynamic_cast<TTestMemo *>(ser.ReadComponent(report));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r2->text, QStringLiteral("x"));
    // A read past the last component returns null.
    EXPECT_EQ(ser.ReadComponent(report), nullptr);
}

TEST_F(Serializer, RandomAttributeStringsNeverCrash)
{
    const QString seed = QStringLiteral("Left=\"1,5\" Font.Style=\"1\" HAlign=\"haRight\" x=\"a&#10;\" DataSet=\"DS\""
                                        " Lines.Text=\"a\" PropData=\"0446617461140100000041\" Text=\"&amp;\"");
    // A fixed seed makes every run apply the same 20000 mutations, so a crash can be reproduced.
    QRandomGenerator rng(7);
    const QString alphabet = QStringLiteral("=\" .&#;$x0A9-");
    for (int round = 0; round < 20000; ++round) {
        QString s = seed;
        // Each round makes one to five edits: inserting one character from the alphabet or
        // removing one to three characters at a random spot.
        for (int e = 0, n = 1 + int(rng.bounded(5)); e < n; ++e) {
            const int pos = int(rng.bounded(qsizetype(s.size() + 1)));
            if (rng.bounded(2))
                s.insert(pos, alphabet[int(rng.bounded(qsizetype(alphabet.size())))]);
            else
                s.remove(pos, 1 + int(rng.bounded(3)));
        }
        auto *m = new TTestMemo(report, report);
        ser.XMLToObj(s, m);
        ser.ResolveReferences();
        // References are resolved before the delete, so no pending reference is left on the freed
        // memo.
        delete m;
    }
    // Reaching this point without a crash is the whole check.
    SUCCEED();
}

// A copy must leave the target exactly as writing the source and reading the text would,
// including what the text loses: float digits past fifteen, the sign of zero, "&quot;",
// final line breaks, a variant's type.
TEST_F(Serializer, CopyEqualsWritingAndReading)
{
    auto *param = new TTestView(host);
    param->SetName(QStringLiteral("CUST"));
    TTestView *other = view(QStringLiteral("Other"));
    const double nan = std::nan("");
    const struct {
        const char *what;
        std::function<void(TTestMemo *)> setup;
    } cases[] = {
        {"defaults", [](TTestMemo *) {}},
        {"floats with digits the text drops",
         [](TTestMemo *m) {
             m->left = 1.0 / 3;
             m->top = -0.0;
             m->width = 0.0000123456789012345678;
             m->height = 18.897637795275593;
         }},
        {"floats the text keeps", [](TTestMemo *m) { m->left = 94.48819; m->top = -2.5; m->width = 1e20; m->height = 1.5e-10; }},
        {"floats that cannot be read", [nan](TTestMemo *m) { m->left = nan; m->top = HUGE_VAL; }},
        {"texts with entities and breaks",
         [](TTestMemo *m) {
             m->caption = QStringLiteral("a &quot;b&quot; <c> & d\r\ne");
             m->lines = QStringLiteral("one\r\ntwo &quot;\r\n");
             m->text = QStringLiteral("Итого: &quot;[SUM]&quot;\r\n");
             m->onClick = QStringLiteral("Memo1OnClick");
         }},
        {"memo text with a final break", [](TTestMemo *m) { m->text = QStringLiteral("line\r\n\r\n"); }},
        {"ordinals", [](TTestMemo *m) { m->hAlign = 2; m->tag = -7; m->ch = QChar(0x416); m->big = 1LL << 40; m->visible = false; }},
        {"an enumeration out of its range", [](TTestMemo *m) { m->hAlign = 9; }},
        {"variants become text", [](TTestMemo *m) { m->value = Variant(5); }},
        {"references", [param](TTestMemo *m) { m->dataSet = param; }},
        {"a reference inside the report", [other](TTestMemo *m) { m->dataSet = other; }},
        {"nested objects and their data",
         [](TTestMemo *m) {
             m->font.name = QStringLiteral("Times & Sons");
             m->font.size = 14;
             m->picture.data = QByteArray("\x00\x01\xFF", 3);
         }},
        {"a nested object not stored", [](TTestMemo *m) { m->parentFont = true; m->font.size = 20; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *source = new TTestMemo(report, report);
        source->SetName(QStringLiteral("Source"));
        c.setup(source);

        auto *viaText = new TTestMemo(report, report);
        QStringList textErrors;
        {
            // The text path writes the source with defaults into an XML item and reads it back;
            // its result and errors are what the copy must match.
            TfrxXMLItem item;
            TfrxXMLSerializer w;
            w.SetOwner(report);
            w.SetFormatSettings(FormatSettings::russian());
            w.SetSerializeDefaultValues(true);
            w.WriteRootComponent(source, false, false, &item);
            TfrxXMLSerializer r;
            r.SetOwner(report);
            r.ReadRootComponent(viaText, &item);
            textErrors = r.Errors();
        }
        auto *copied = new TTestMemo(report, report);
        TfrxXMLSerializer s;
        s.SetOwner(report);
        s.SetFormatSettings(FormatSettings::russian());
        // The copy runs on its own serializer, whose errors are compared with the text path's
        // below.
        s.CopyRootComponent(copied, source);

        for (auto [a, b] : {std::pair{viaText->left, copied->left}, {viaText->top, copied->top},
                            {viaText->width, copied->width}, {viaText->height, copied->height}}) {
            // NaN never equals itself, so only whether both are NaN is compared.
            EXPECT_EQ(std::isnan(a), std::isnan(b));
            if (!std::isnan(a)) {
                EXPECT_EQ(a, b);
                // -0.0 equals 0.0, so the sign is checked separately to catch a zero whose sign is
                // lost on one path only.
                EXPECT_EQ(std::signbit(a), std::signbit(b));
            }
        }
        EXPECT_EQ(u8(viaText->caption), u8(copied->caption));
        EXPECT_EQ(u8(viaText->lines), u8(copied->lines));
        EXPECT_EQ(u8(viaText->text), u8(copied->text));
        EXPECT_EQ(u8(viaText->onClick), u8(copied->onClick));
        EXPECT_TRUE(viaText->value.sameAs(copied->value));
        EXPECT_EQ(viaText->hAlign, copied->hAlign);
        EXPECT_EQ(viaText->tag, copied->tag);
        EXPECT_EQ(viaText->ch, copied->ch);
        EXPECT_EQ(viaText->big, copied->big);
        EXPECT_EQ(viaText->visible, copied->visible);
        EXPECT_EQ(viaText->parentFont, copied->parentFont);
        EXPECT_EQ(viaText->dataSet, copied->dataSet);
        EXPECT_EQ(u8(viaText->font.name), u8(copied->font.name));
        EXPECT_EQ(viaText->font.size, copied->font.size);
        EXPECT_EQ(viaText->picture.data, copied->picture.data);
        EXPECT_EQ(viaText->events, copied->events);
        EXPECT_EQ(viaText->loadedCalls, copied->loadedCalls);
        EXPECT_EQ(textErrors, s.Errors());
        EXPECT_FALSE(copied->IsLoading());
        // The copy does not take the source's name "Source".
        EXPECT_EQ(copied->Name(), QString());
        delete source;
        delete viaText;
        delete copied;
    }
    // Copying a reference to Other changes only the copy, never Other's own dataSet.
    EXPECT_EQ(other->dataSet, nullptr);
}

TEST_F(Serializer, ReadingThroughPlansSetsWhatAPlainReadSets)
{
    // Every kind of attribute, bad values included: each read reports them again.
    const QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
        "<TTestReport Name=\"Renamed\" DotMatrixReport=\"True\" ScriptText.Text=\"begin&#13;&#10;end.\""
        " PropData=\"095661726961626C65730101061F204E616D653D22546F70222056616C75653D222220446174615365743D22220000\">"
        "<TTestView Name=\"Page1\" l=\"1,5\" t=\"2\" w=\"300\" h=\"bad\" Tag=\"12x\" HAlign=\"haNowhere\" Visible=\"False\">"
        "<TTestMemo Name=\"Memo1\" Left=\"10.25\" HAlign=\"haRight\" Font.Size=\"14\" Font.Style=\"3\" Font.Nope=\"1\""
        " Picture.PropData=\"04446174610A020000000102\" Picture.PropData=\"zz\" DataSet=\"Page1\" Caption=\"a &#38; b\""
        " Value=\"v\" Ch=\"66\" Big=\"9000000000\" Lines.Text=\"one&#13;&#10;two\" OnClick=\"Memo1Click\""
        " Unknown=\"1\" ReadOnlyTag=\"5\" Text=\"[Customer]\"/>"
        "<TTestMemo Name=\"Memo2\" x=\"plain &#60;x&#62;\"/>"
        "</TTestView></TTestReport>");
    TfrxXMLDocument doc;
    load(doc, xml);
    // Each call reads the same parsed document with the given plans; nullptr means a plain read.
    const auto read = [&](TfrxReadPlans *plans, QStringList &errors) {
        return readAndWriteBack(doc, [&](TfrxXMLSerializer &r) { r.SetReadPlans(plans); }, &errors);
    };
    QStringList plainErrors;
    const QByteArray plain = read(nullptr, plainErrors);
    EXPECT_TRUE(plain.contains("Font.Size=\"14\"")) << plain.constData();
    EXPECT_TRUE(plain.contains("DataSet=\"Page1\""));
    // Three errors: h="bad", Tag="12x" and HAlign="haNowhere"; the broken PropData and the unknown
    // names add none.
    EXPECT_EQ(plainErrors.size(), 3) << plainErrors.join(QLatin1Char('\n')).toStdString();

    // One plans object serves all three passes, so later passes read through plans that earlier
    // passes built.
    TfrxReadPlans plans;
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        QStringList errors;
        EXPECT_EQ(read(&plans, errors), plain);
        EXPECT_EQ(errors, plainErrors);
    }
}

TEST_F(Serializer, SharedPlansReadWhatAPlainReadReads)
{
    // The same attribute strings read again from other documents and into other objects,
    // bad values included: each read sets and reports what a plain read does.
    const QByteArray xml = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
        "<TTestReport Name=\"R\"><TTestView Name=\"Page1\" l=\"1,5\" h=\"bad\" Tag=\"12x\">"
        "<TTestMemo Name=\"Memo1\" Left=\"10.25\" HAlign=\"haRight\" Font.Size=\"14\" DataSet=\"Page1\""
        " Caption=\"a &#38; b\" Lines.Text=\"one&#13;&#10;two\" Text=\"[Customer]\" PropData=\"zz\"/>"
        "<TTestView Name=\"View2\" Left=\"10.25\" HAlign=\"haRight\" Font.Size=\"14\"/>"
        "</TTestView></TTestReport>");
    // Each read loads its own document, so shared plans must not depend on a document that is
    // gone.
    const auto read = [&](bool shared, QStringList &errors) {
        // A document of its own each time: the shared plans outlive it.
        TfrxXMLDocument doc;
        load(doc, xml);
        return readAndWriteBack(doc, [&](TfrxXMLSerializer &r) { r.SetSharedPlans(shared); }, &errors);
    };
    QStringList plainErrors;
    const QByteArray plain = read(false, plainErrors);
    EXPECT_TRUE(plain.contains("DataSet=\"Page1\"")) << plain.constData();
    // Two errors: h="bad" and Tag="12x".
    EXPECT_EQ(plainErrors.size(), 2) << plainErrors.join(QLatin1Char('\n')).toStdString();
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        QStringList errors;
        EXPECT_EQ(read(true, errors), plain);
        EXPECT_EQ(errors, plainErrors);
    }

    // One string into objects of different classes: each gets what a plain read gives it.
    const QString text = QStringLiteral("Left=\"3\" Text=\"memo\" Tag=\"7\"");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        // Objects without an owner are enough here, since this string holds no reference.
        TTestMemo plainMemo(nullptr), sharedMemo(nullptr);
        TTestView plainView(nullptr), sharedView(nullptr);
        TfrxXMLSerializer s;
        s.XMLToObj(text, &plainMemo);
        s.XMLToObj(text, &plainView);
        // XMLToObjShared reports whether the string was read; only memos have Text, so the view
        // must skip it just as a plain read does.
        EXPECT_TRUE(s.XMLToObjShared(text, &sharedMemo));
        EXPECT_TRUE(s.XMLToObjShared(text, &sharedView));
        EXPECT_EQ(sharedMemo.text, QStringLiteral("memo"));
        EXPECT_EQ(sharedMemo.left, plainMemo.left);
        EXPECT_EQ(sharedMemo.tag, 7);
        EXPECT_EQ(sharedView.left, plainView.left);
        EXPECT_EQ(sharedView.tag, 7);
    }
}

TEST_F(Serializer, PlansResolveANestedNameAgainWhereTheNestedObjectWasMissing)
{
    // Made while the nested object was missing, the plan must not keep later objects, which
    // have one, from reading into it.
    const QString text = QStringLiteral("Extra.Size=\"14\" Tag=\"3\"");
    TTestOptional without(nullptr), with(nullptr), withAgain(nullptr);
    with.extra = std::make_unique<TTestFont>();
    withAgain.extra = std::make_unique<TTestFont>();
    TfrxXMLSerializer s;
    // The first plan is made while extra is missing.
    EXPECT_TRUE(s.XMLToObjShared(text, &without));
    EXPECT_TRUE(s.XMLToObjShared(text, &with));
    EXPECT_EQ(with.extra->size, 14);
    TTestOptional withoutAgain(nullptr);
    // Alternating objects without and with extra checks that neither kind of object fixes the plan
    // for the other.
    EXPECT_TRUE(s.XMLToObjShared(text, &withoutAgain));
    EXPECT_TRUE(s.XMLToObjShared(text, &withAgain));
    EXPECT_EQ(withAgain.extra->size, 14);
}

TEST_F(Serializer, SharedPlansRefuseStringsThatDoNotEndCleanly)
{
    // Joined to more attributes these would read differently from apart: nothing is read.
    const QStringList unclean = {
        QStringLiteral("Tag=\"1\" Left=\"2"),   // an open value
        QStringLiteral("Tag=\"1\" Left"),         // a name without a value
        QStringLiteral("Tag=\"1\" Left=2"),       // a value without quotes
        QStringLiteral("Tag=\"1\" =\"2\""),       // a value without a name
    };
    for (const QString &text : unclean) {
        SCOPED_TRACE(text.toStdString());
        TTestView view(nullptr);
        TfrxXMLSerializer s;
        // The second call must refuse too, and Tag=1 before the bad part must not be applied
        // either.
        EXPECT_FALSE(s.XMLToObjShared(text, &view));
        EXPECT_FALSE(s.XMLToObjShared(text, &view));
        EXPECT_EQ(view.tag, 0);
    }
    TTestView view(nullptr);
    TfrxXMLSerializer s;
    // Extra spaces before, between and around names and "=" are still a clean string.
    EXPECT_TRUE(s.XMLToObjShared(QStringLiteral("  Tag=\"1\"  Left = \"2\"  "), &view));
    EXPECT_EQ(view.tag, 1);
    EXPECT_EQ(view.left, 2);
}
