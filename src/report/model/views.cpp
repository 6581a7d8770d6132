/*
 * Describes report view components to a class-metadata system and implements their runtime
 * behaviour. Named enum tables and a name-driven publisher register each property's getter, setter
 * and default on a ClassInfo, and each class definition calls the publisher, sometimes between its
 * own ClassBuilder calls, so properties are added in the order written. TfrxView binds to a
 * dataset by pointer or by name. Around printing it snapshots its bounds, TagStr and URL,
 * evaluates bracketed expressions in TagStr and URL, then restores the snapshot. TfrxSubreport
 * keeps a two-way link with its page, and registerViewClasses registers the view and
 * dialog-control classes once per process.
 */
#include "report/model/views.h"

#include "report/bandengine/memotext.h"

#include "report/model/dialogcontrols.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "report/model/memo.h"
#include "report/model/picture.h"
#include "report/model/viewsextra.h"

namespace tw {

const EnumInfo &alignEnum()
{
    // Each table is a function-local static, built on the first call and returned by the same
    // reference afterwards, with one-time initialisation guaranteed by C++.
    static const EnumInfo e{QStringLiteral("TfrxAlign"),
                            enumNames({"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient"})};
    return e;
}

const EnumInfo &shiftModeEnum()
{
    static const EnumInfo e{QStringLiteral("TfrxShiftMode"), enumNames({"smDontShift", "smAlways", "smWhenOverlapped"})};
    return e;
}

const EnumInfo &stretchModeEnum()
{
    static const EnumInfo e{QStringLiteral("TfrxStretchMode"),
                            enumNames({"smDontStretch", "smActualHeight", "smMaxHeight"})};
    return e;
}

const EnumInfo &brushStyleEnum()
{
    static const EnumInfo e{QStringLiteral("TBrushStyle"), enumNames({"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                                  "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"})};
    return e;
}

const EnumInfo &shapeKindEnum()
{
    static const EnumInfo e{QStringLiteral("TfrxShapeKind"),
                            enumNames({"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond",
                                   "skDiagonal1", "skDiagonal2"})};
    return e;
}

const QStringList &viewCommonProperties()
{
    // The order here is the order in which TfrxView publishes these properties. Every name must
    // have a branch in publishViewProperties, or the assertion there fires.
    static const QStringList list = enumNames({"Align", "Printable", "ShiftMode", "Left", "Top", "Width", "Height",
                                           "GroupIndex", "Restrictions", "Visible", "OnAfterData", "OnAfterPrint",
                                           "OnBeforePrint", "OnPreviewClick", "OnPreviewDblClick", "Hint", "ShowHint"});
    return list;
}

// Names are handled one at a time in the order given, so a caller can split its list around its
// own ClassBuilder calls to control the final property order.
void publishViewProperties(ClassInfo &info, const QStringList &props)
{
    using V = TfrxView;
    ClassBuilder<V> b(info);
    for (const QString &n : props) {
        // Names with no branch hit Q_ASSERT_X, which stops only debug builds, so in a release
        // build an unknown name is skipped silently. StretchMode uses a
        // ClassBuilder<TfrxStretcheable> because its accessors belong to that subclass, so that
        // name only fits the info of TfrxStretcheable or a class derived from it. Font is stored
        // only while ParentFont is false.
        if (n == QLatin1String("Align"))
            b.enumeration(n, alignEnum(), &V::Align, &V::SetAlign, 0);
        else if (n == QLatin1String("Printable"))
            b.boolean(n, &V::Printable, &V::SetPrintable, true);
        else if (n == QLatin1String("ShiftMode"))
            b.enumeration(n, shiftModeEnum(), &V::ShiftMode, &V::SetShiftMode, int(TfrxShiftMode::smAlways));
        else if (n == QLatin1String("Left"))
            b.floating(n, &V::Left, &V::SetLeft);
        else if (n == QLatin1String("Top"))
            b.floating(n, &V::Top, &V::SetTop);
        else if (n == QLatin1String("Width"))
            b.floating(n, &V::Width, &V::SetWidth);
        else if (n == QLatin1String("Height"))
            b.floating(n, &V::Height, &V::SetHeight);
        else if (n == QLatin1String("GroupIndex"))
            b.integer(n, &V::GroupIndex, &V::SetGroupIndex, 0);
        else if (n == QLatin1String("Restrictions"))
            b.set(n, QStringLiteral("TfrxRestrictions"), frxRestrictionsEnum(), &V::Restrictions, &V::SetRestrictions, 0);
        else if (n == QLatin1String("Visible"))
            b.boolean(n, &V::Visible, &V::SetVisible, true);
        else if (n == QLatin1String("OnAfterData"))
            b.string(n, [](const V *v) { return v->OnAfterData; }, [](V *v, const QString &s) { v->OnAfterData = s; });
        else if (n == QLatin1String("OnAfterPrint"))
            b.string(n, [](const V *v) { return v->OnAfterPrint; }, [](V *v, const QString &s) { v->OnAfterPrint = s; });
        else if (n == QLatin1String("OnBeforePrint"))
            b.string(n, [](const V *v) { return v->OnBeforePrint; },
                     [](V *v, const QString &s) { v->OnBeforePrint = s; });
        else if (n == QLatin1String("OnPreviewClick"))
            b.string(n, [](const V *v) { return v->OnPreviewClick; },
                     [](V *v, const QString &s) { v->OnPreviewClick = s; });
        else if (n == QLatin1String("OnPreviewDblClick"))
            b.string(n, [](const V *v) { return v->OnPreviewDblClick; },
                     [](V *v, const QString &s) { v->OnPreviewDblClick = s; });
        else if (n == QLatin1String("Hint"))
            b.string(n, &V::Hint, &V::SetHint);
        else if (n == QLatin1String("ShowHint"))
            b.boolean(n, &V::ShowHint, &V::SetShowHint);
        else if (n == QLatin1String("StretchMode"))
            ClassBuilder<TfrxStretcheable>(info).enumeration(n, stretchModeEnum(), &TfrxStretcheable::StretchMode,
                                                             &TfrxStretcheable::SetStretchMode, 0);
        else if (n == QLatin1String("Cursor"))
            b.integer(n, &V::Cursor, &V::SetCursor, 0);
        else if (n == QLatin1String("TagStr"))
            b.string(n, &V::TagStr, &V::SetTagStr);
        else if (n == QLatin1String("URL"))
            b.string(n, &V::URL, &V::SetURL);
        else if (n == QLatin1String("BrushStyle"))
            b.enumeration(n, brushStyleEnum(), &V::BrushStyle, &V::SetBrushStyle, 0);
        else if (n == QLatin1String("Color"))
            b.integer(n, &V::Color, &V::SetColor, clTransparent);
        else if (n == QLatin1String("Frame"))
            b.nested(n, TfrxFrame::staticClassInfo(), &V::Frame);
        else if (n == QLatin1String("Font"))
            b.nested(n, TFont::staticClassInfo(), &V::Font).storedIf([](const V *v) { return !v->ParentFont(); });
        else if (n == QLatin1String("ParentFont"))
            b.boolean(n, &V::ParentFont, &V::SetParentFont, true);
        else if (n == QLatin1String("DataField"))
            b.string(n, &V::DataField, &V::SetDataField);
        else if (n == QLatin1String("DataSet"))
            b.reference<TfrxDataSet>(n, TfrxDataSet::staticClassInfo(), &V::DataSet, &V::SetDataSet);
        else if (n == QLatin1String("DataSetName"))
            b.string(n, &V::DataSetName, &V::SetDataSetName);
        else
            Q_ASSERT_X(false, "publishViewProperties", qPrintable(n));
    }
}

// ---------------------------------------------------------------------------------------

// TfrxDataSet is defined with the datasets (report/data/datasets.cpp).

TW_DEFINE_CLASS(TfrxView, &TfrxReportComponent::staticClassInfo())
{
    // The base view publishes the full common list, and subclasses add to it through their base
    // ClassInfo pointer.
    publishViewProperties(info, viewCommonProperties());
}

TfrxView::TfrxView(Component *owner) : TfrxReportComponent(owner)
{
    // The OR keeps the style bits set by the base class and adds preview visibility.
    SetfrComponentStyle(frComponentStyle() | csPreviewVisible);
}

void TfrxView::SetDataSet(TfrxDataSet *v)
{
    m_dataSet = v;
    // The name is cached so that clearing the pointer with nullptr also clears the name, and
    // setting a dataset records its current user name.
    m_dataSetName = v ? v->UserName() : QString();
}

QString TfrxView::DataSetName() const
{
    // A bound dataset wins, so renaming it shows up here. The stored name is used only when no
    // dataset is bound.
    return m_dataSet ? m_dataSet->UserName() : m_dataSetName;
}

void TfrxView::SetDataSetName(const QString &v)
{
    m_dataSetName = v;
    // The name is stored before the lookup, so if frxFindDataSet gives back null, DataSetName
    // still returns the name that was set.
    m_dataSet = frxFindDataSet(this, v, m_dataSet.get());
}

void TfrxView::BeforePrint()
{
    // AfterPrint restores this snapshot, so changes made during printing, including GetData's
    // expansion of TagStr and URL, do not stay in the design. BeforePrint must run first, or
    // AfterPrint restores an older snapshot.
    m_saved = {Left(), Top(), Width(), Height(), m_tagStr, m_url};
}

void TfrxView::AfterPrint()
{
    // All four bounds are restored through one SetBounds call instead of four separate setters.
    SetBounds(m_saved.left, m_saved.top, m_saved.width, m_saved.height);
    m_tagStr = m_saved.tagStr;
    m_url = m_saved.url;
}

void TfrxView::GetData()
{
    // With no owning report there is nothing to evaluate, so TagStr and URL stay as they are.
    TfrxReport *report = Report();
    if (!report)
        return;
    const QString open = QStringLiteral("["), close = QStringLiteral("]");
    // Each expression found between the brackets is evaluated by the report and turned into text.
    const auto evaluate = [report](const QString &e) { return report->Calc(e).toText(); };
    // Strings with no opening bracket skip expandBrackets altogether.
    if (m_tagStr.contains(open))
        m_tagStr = expandBrackets(m_tagStr, open, close, evaluate);
    if (m_url.contains(open))
        m_url = expandBrackets(m_url, open, close, evaluate);
}

TW_DEFINE_CLASS(TfrxStretcheable, &TfrxView::staticClassInfo())
{
    // Only StretchMode is added here, and every TfrxView property comes in through the base class
    // info.
    publishViewProperties(info, {QStringLiteral("StretchMode")});
}

TW_DEFINE_CLASS(TfrxCustomLineView, &TfrxStretcheable::staticClassInfo())
{
    using L = TfrxCustomLineView;
    // The properties are published as TagStr, then the arrow properties (ArrowLength defaults to
    // 20 and ArrowWidth to 5), then Frame, then Diagonal, because of the interleaved calls.
    ClassBuilder<L>(info).factory(frxFactory<L>()).style(csPreviewVisible);
    publishViewProperties(info, {QStringLiteral("TagStr")});
    ClassBuilder<L>(info)
        .boolean(QStringLiteral("ArrowEnd"), &L::ArrowEnd, &L::SetArrowEnd, false)
        .integer(QStringLiteral("ArrowLength"), &L::ArrowLength, &L::SetArrowLength, 20)
        .boolean(QStringLiteral("ArrowSolid"), &L::ArrowSolid, &L::SetArrowSolid, false)
        .boolean(QStringLiteral("ArrowStart"), &L::ArrowStart, &L::SetArrowStart, false)
        .integer(QStringLiteral("ArrowWidth"), &L::ArrowWidth, &L::SetArrowWidth, 5);
    publishViewProperties(info, {QStringLiteral("Frame")});
    ClassBuilder<L>(info).boolean(QStringLiteral("Diagonal"), &L::Diagonal, &L::SetDiagonal, false);
}

TfrxCustomLineView::TfrxCustomLineView(Component *owner) : TfrxStretcheable(owner) {}

TW_DEFINE_CLASS(TfrxLineView, &TfrxCustomLineView::staticClassInfo())
{
    // Only the factory and preview style are set, so TfrxLineView's properties all come from
    // TfrxCustomLineView.
    ClassBuilder<TfrxLineView>(info).factory(frxFactory<TfrxLineView>()).style(csPreviewVisible);
}

TW_DEFINE_CLASS(TfrxShapeView, &TfrxView::staticClassInfo())
{
    using S = TfrxShapeView;
    ClassBuilder<S>(info).factory(frxFactory<S>()).style(csPreviewVisible);
    // The interleaved calls give the order BrushStyle, Color, Cursor, Curve, Frame, Shape, TagStr,
    // URL.
    publishViewProperties(info, enumNames({"BrushStyle", "Color", "Cursor"}));
    ClassBuilder<S>(info).integer(QStringLiteral("Curve"), &S::Curve, &S::SetCurve, 0);
    publishViewProperties(info, {QStringLiteral("Frame")});
    ClassBuilder<S>(info).enumeration(QStringLiteral("Shape"), shapeKindEnum(), &S::Shape, &S::SetShape, 0);
    publishViewProperties(info, enumNames({"TagStr", "URL"}));
}

TW_DEFINE_CLASS(TfrxSubreport, &TfrxView::staticClassInfo())
{
    using S = TfrxSubreport;
    // Page is published as a reference to a TfrxReportPage, and PrintOnParent defaults to false.
    ClassBuilder<S>(info)
        .factory(frxFactory<S>())
        .reference<TfrxReportPage>(QStringLiteral("Page"), TfrxReportPage::staticClassInfo(), &S::Page, &S::SetPage)
        .boolean(QStringLiteral("PrintOnParent"), &S::PrintOnParent, &S::SetPrintOnParent, false);
}

TfrxSubreport::TfrxSubreport(Component *owner) : TfrxView(owner)
{
    // Its page is printed in its place, so the view itself is not copied to prepared pages.
    SetfrComponentStyle(frComponentStyle() & ~int(csPreviewVisible));
    // Only the designer shows these.
    Frame()->SetTyp(ftAllSides);
    // The font is set up on a local object and then passed through SetFont.
    TFont f;
    f.SetName(QStringLiteral("Tahoma"));
    f.SetSize(8);
    SetFont(f);
    SetColor(12632256);
}

TfrxReportPage *TfrxSubreport::Page() const
{
    return m_page.get();
}

void TfrxSubreport::SetPage(TfrxReportPage *page)
{
    // The old page is detached only when it is a different page and still points back to this
    // subreport, so a page already taken by another subreport is left alone. Setting the same page
    // again just sets the back-link once more, and nullptr detaches without attaching anything.
    if (m_page && m_page.get() != page && m_page->SubReport() == this)
        m_page->SetSubReport(nullptr);
    m_page = page;
    if (page)
        m_page->SetSubReport(this);
}

void registerViewClasses()
{
    // The lambda initialises a function-local static, so it runs only on the first call and later
    // calls do nothing.
    static const bool done = [] {
        for (const ClassInfo *c :
             {&TfrxMemoView::staticClassInfo(), &TfrxCustomMemoView::staticClassInfo(),
              &TfrxSysMemoView::staticClassInfo(), &TfrxLineView::staticClassInfo(),
              &TfrxCustomLineView::staticClassInfo(), &TfrxShapeView::staticClassInfo(),
              &TfrxPictureView::staticClassInfo(), &TfrxSubreport::staticClassInfo(), &TfrxFrame::staticClassInfo(),
              &TfrxHighlight::staticClassInfo(), &TfrxCheckBoxView::staticClassInfo(),
              &TfrxDMPMemoView::staticClassInfo(), &TfrxDMPLineView::staticClassInfo(),
              &TfrxDMPCommand::staticClassInfo()})
            registerClass(c);
        // Dialog-control classes are registered after all the view classes.
        for (const ClassInfo *c : dialogControlClasses())
            registerClass(c);
        return true;
    }();
    (void)done;
}

} // namespace tw
