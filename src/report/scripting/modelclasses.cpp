/*
 * Builds the vocabulary a report's script can use: typed constants, enumerations and sets, the
 * object-model classes with extra methods and properties implemented by lambdas, and the report
 * functions. frxRegisterReportRTTI registers, once per process, a factory that gives each new
 * script a TfrxClassRTTI. The constructor of TfrxClassRTTI runs the add helpers in a fixed order:
 * graphics, then TfrxComponent, then its descendants, then the extra members on classes ClassAdder
 * already created. Script-facing wrappers for child lists and memo lines are cached per object in
 * static hashes and refreshed on each read. Every handler resolves its instance through as<T>, so
 * a null or wrong-typed instance raises a script error.
 */
#include "report/scripting/modelclasses.h"

#include "base/datetime.h"
#include "report/scripting/arrayclass.h"
#include "report/scripting/datasetclasses.h"
#include "report/scripting/queryclasses.h"
#include "report/bandengine/engine.h"
#include "report/prepared/outline.h"
#include "report/prepared/previewpages.h"
#include "report/model/report.h"
#include "report/model/colors.h"
#include "report/model/objectmodel.h"
#include "report/model/dialogcontrols.h"
#include "report/model/font.h"
#include "report/model/frame.h"
#include "report/model/memo.h"
#include "report/xml/resources.h"
#include "script/classregistry.h"
#include "script/messages.h"

#include <QHash>
#include <cmath>
#include <mutex>

namespace tw {

namespace {

using Params = QVector<Variant>;

Variant obj(Object *o) { return Variant::fromObject(o); }

template <class T>
T *as(Object *o)
{
    // A null instance and an instance of another class both end in the same "Object is nil" error,
    // which reaches the script as an error rather than a crash.
    T *t = dynamic_cast<T *>(o);
    if (!t)
        throw Error(QStringLiteral("Object is nil"));
    return t;
}

// The script sees a component's children as a TList; one list per component is refilled
// on every read so scripts never hold a dangling list.
TList *componentList(const TfrxComponent *c, const QList<TfrxComponent *> &items, int which)
{
    // Keyed by component and list kind: 0 for Objects and 1 for AllObjects, so the two properties
    // of one component never share a list.
    static QHash<QPair<const TfrxComponent *, int>, TList *> lists;
    TList *&l = lists[qMakePair(c, which)];
    if (!l)
        l = new TList;
    // Refilling the same list object means a list a script read earlier now shows the latest
    // children, not a stale copy.
    l->Clear();
    for (TfrxComponent *item : items)
        l->Add(Variant::fromObject(item));
    return l;
}

// A memo's lines as the TStrings scripts expect (Memo1.Lines.Add ...).
class TfrxMemoLines : public TStrings {
    TW_OBJECT(TfrxMemoLines)
    explicit TfrxMemoLines(TfrxCustomMemoView *memo) : m_memo(memo) {}
    // memoLines calls this on every lookup, so the cached adapter always works on the memo it was
    // requested for.
    void rebind(TfrxCustomMemoView *memo) { m_memo = memo; }
    // Every operation reads or edits the list returned by the memo's Lines() directly; nothing is
    // copied into the adapter.
    int Count() const override { return int(lines().size()); }
    QString Get(int index) const override
    {
        checkIndex(index);
        return lines().at(index);
    }
    void Put(int index, const QString &s) override
    {
        checkIndex(index);
        lines()[index] = s;
    }
    // Memo lines carry no objects: GetObject yields nullptr and PutObject discards its argument.
    Object *GetObject(int) const override { return nullptr; }
    void PutObject(int, Object *) override {}
    void Insert(int index, const QString &s) override
    {
        checkIndex(index, true);
        lines().insert(index, s);
    }
    void Delete(int index) override
    {
        checkIndex(index);
        lines().removeAt(index);
    }
    void Clear() override { lines().clear(); }

private:
    QStringList &lines() const { return m_memo->Lines(); }
    TfrxCustomMemoView *m_memo;
};

TW_DEFINE_CLASS(TfrxMemoLines, &TStrings::staticClassInfo()) {}

TfrxMemoLines *memoLines(TfrxCustomMemoView *memo)
{
    // One adapter per memo address, created on first use and handed out again on later reads of
    // Lines.
    static QHash<const TfrxCustomMemoView *, TfrxMemoLines *> adapters;
    TfrxMemoLines *&a = adapters[memo];
    if (!a)
        a = new TfrxMemoLines(memo);
    a->rebind(memo);
    return a;
}

// Registers model classes in a script so that each one appears after its ancestors, under the
// ancestor name the script uses.
class ClassAdder {
public:
    explicit ClassAdder(TfsScript *s) : m_s(s) {}
    // Adds the class after its registered ancestors; returns the script's class either way.
    TfsClassVariable *add(const ClassInfo *ci)
    {
        if (!ci)
            return nullptr;
        // A class already in the script stops the recursion and is only returned, so adding the
        // same class twice creates nothing new.
        if (TfsClassVariable *c = m_s->FindClass(ci->name))
            return c;
        // Ancestor rule: a class whose parent is named Component derives from TComponent, and a
        // class with no parent derives from TPersistent. Otherwise the parent is added first,
        // recursively, and named as ancestor. Example: for a chain C, B, Component, B is added
        // under TComponent and then C under B.
        QString ancestor = QStringLiteral("TComponent");
        if (ci->parent && ci->parent->name != QLatin1String("Component")) {
            add(ci->parent);
            ancestor = ci->parent->name;
        } else if (!ci->parent) {
            ancestor = QStringLiteral("TPersistent");
        }
        m_s->AddClass(ci, ancestor);
        return m_s->FindClass(ci->name);
    }

private:
    TfsScript *m_s;
};

// Unit sizes as Extended constants and cursor and transparency values as Integer constants, each
// added under its literal name.
void addConstants(TfsScript *s)
{
    for (auto [name, value] : {std::pair{"fr01cm", fr01cm}, {"fr1cm", fr1cm}, {"fr01in", fr01in}, {"fr1in", fr1in},
                               {"fr1CharX", 9.6}, {"fr1CharY", 17.0}})
        s->AddConst(QString::fromLatin1(name), QStringLiteral("Extended"), Variant(value));
    for (auto [name, value] : {std::pair{"clTransparent", clTransparent}, {"crHand", 1}, {"crZoom", 2}, {"crFormat", 4}})
        s->AddConst(QString::fromLatin1(name), QStringLiteral("Integer"), Variant(value));
}

void addEnums(TfsScript *s)
{
    // Each model enumeration is registered under its own name, with its value names joined by ", "
    // into the list text AddEnum takes.
    for (const EnumInfo *e : {&stretchModeEnum(), &shiftModeEnum(), &alignEnum(), &hAlignEnum(), &vAlignEnum(),
                              &shapeKindEnum(), &rangeBeginEnum(), &rangeEndEnum(), &fieldTypeEnum(), &formatKindEnum()})
        s->AddEnum(e->name, e->names.join(QStringLiteral(", ")));
    // These three enumerations, and the preview-button and font-style sets below, are spelled out
    // here rather than taken from model metadata.
    s->AddEnum(QStringLiteral("TfrxDuplexMode"), QStringLiteral("dmNone, dmVertical, dmHorizontal, dmSimplex"));
    s->AddEnum(QStringLiteral("TfrxZoomMode"), QStringLiteral("zmDefault, zmWholePage, zmPageWidth, zmManyPages"));
    s->AddEnum(QStringLiteral("TfrxPrintPages"), QStringLiteral("ppAll, ppOdd, ppEven"));
    // Set types such as frame types and restrictions get their member names from the model's
    // enumeration info.
    s->AddEnumSet(QStringLiteral("TfrxFrameTypes"), frameTypeEnum().names.join(QStringLiteral(", ")));
    s->AddEnumSet(QStringLiteral("TfrxRestrictions"), frxRestrictionsEnum().names.join(QStringLiteral(", ")));
    s->AddEnumSet(QStringLiteral("TfrxPreviewButtons"),
                  QStringLiteral("pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, "
                                 "pbEdit, pbNavigator, pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail"));
    s->AddEnumSet(QStringLiteral("TfrxDMPFontStyles"),
                  QStringLiteral("fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, "
                                 "fsxWide, fsx12cpi, fsx15cpi"));
}

// What templates use of the platform's graphics: fonts, frames, highlights and display
// formats of objects, font styles and the standard colours.
void addGraphics(TfsScript *s, ClassAdder &adder)
{
    s->AddEnumSet(QStringLiteral("TFontStyles"), fontStyleEnum().names.join(QStringLiteral(", ")));
    s->AddEnum(QStringLiteral("TfrxFrameStyle"), frameStyleEnum().names.join(QStringLiteral(", ")));
    for (const ClassInfo *ci : {&TFont::staticClassInfo(), &TfrxFrame::staticClassInfo(), &TfrxHighlight::staticClassInfo(),
                                &TfrxFormat::staticClassInfo()})
        adder.add(ci);
    // A standard colour whose name the script already knows, for example from addConstants, is
    // skipped, so the earlier definition keeps its value.
    for (const auto &[name, value] : frxStandardColors())
        if (!s->Find(QString::fromLatin1(name)))
            s->AddConst(QString::fromLatin1(name), QStringLiteral("Integer"), Variant(value));
}

// Members that every component class gets in the script. Each handler resolves the instance as
// TfrxComponent and reads parameters in signature order.
void addComponentMembers(TfsClassVariable *c)
{
    c->AddMethod(QStringLiteral("procedure Clear"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxComponent>(inst)->Clear();
        return Variant();
    });
    c->AddMethod(QStringLiteral("function FindObject(s: String): TfrxComponent"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     return obj(as<TfrxComponent>(inst)->FindObject(p[0].toText()));
                 });
    c->AddMethod(QStringLiteral("procedure LoadFromStream(Stream: TStream)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     // The Stream argument must be a TStream; the component reads from or writes
                     // to that stream's device.
                     as<TfrxComponent>(inst)->LoadFromStream(as<TStream>(p[0].toObject())->Device());
                     return Variant();
                 });
    c->AddMethod(QStringLiteral("procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     // p[1] is the SaveChildren argument of the signature.
                     as<TfrxComponent>(inst)->SaveToStream(as<TStream>(p[0].toObject())->Device(), p[1].toBool());
                     return Variant();
                 });
    c->AddMethod(QStringLiteral("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     as<TfrxComponent>(inst)->SetBounds(p[0].toDouble(), p[1].toDouble(), p[2].toDouble(), p[3].toDouble());
                     return Variant();
                 });
    // Objects and AllObjects both go through componentList, in separate slots, and return the
    // refreshed shared list.
    c->AddProperty(QStringLiteral("Objects"), QStringLiteral("TList"), [](Object *inst, const ClassInfo *, const QString &) {
        auto *t = as<TfrxComponent>(inst);
        return obj(componentList(t, t->Objects(), 0));
    });
    c->AddProperty(QStringLiteral("AllObjects"), QStringLiteral("TList"), [](Object *inst, const ClassInfo *, const QString &) {
        auto *t = as<TfrxComponent>(inst);
        return obj(componentList(t, t->AllObjects(), 1));
    });
    c->AddProperty(QStringLiteral("Parent"), QStringLiteral("TfrxComponent"),
                   [](Object *inst, const ClassInfo *, const QString &) { return obj(as<TfrxComponent>(inst)->Parent()); },
                   [](Object *inst, const ClassInfo *, const QString &, const Variant &v) {
                       // Assigning a value that is not a component passes nullptr to SetParent.
                       as<TfrxComponent>(inst)->SetParent(dynamic_cast<TfrxComponent *>(v.toObject()));
                   });
    // Page, AbsLeft and AbsTop have getters only, so scripts cannot assign them.
    c->AddProperty(QStringLiteral("Page"), QStringLiteral("TfrxPage"),
                   [](Object *inst, const ClassInfo *, const QString &) { return obj(as<TfrxComponent>(inst)->Page()); });
    c->AddProperty(QStringLiteral("AbsLeft"), QStringLiteral("Extended"),
                   [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxComponent>(inst)->AbsLeft()); });
    c->AddProperty(QStringLiteral("AbsTop"), QStringLiteral("Extended"),
                   [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxComponent>(inst)->AbsTop()); });
}

// Members only for memo views. Lines hands out the shared adapter from memoLines, so a script that
// edits Lines changes the memo's own lines in place.
void addMemoMembers(TfsClassVariable *c)
{
    c->AddProperty(
        QStringLiteral("Text"), QStringLiteral("String"),
        [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxCustomMemoView>(inst)->Text()); },
        [](Object *inst, const ClassInfo *, const QString &, const Variant &v) {
            as<TfrxCustomMemoView>(inst)->SetText(v.toText());
        });
    c->AddProperty(
        QStringLiteral("AnsiText"), QStringLiteral("String"),
        [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxCustomMemoView>(inst)->AnsiText()); },
        [](Object *inst, const ClassInfo *, const QString &, const Variant &v) {
            as<TfrxCustomMemoView>(inst)->SetAnsiText(v.toText());
        });
    c->AddProperty(QStringLiteral("Lines"), QStringLiteral("TStrings"), [](Object *inst, const ClassInfo *, const QString &) {
        return obj(memoLines(as<TfrxCustomMemoView>(inst)));
    });
    c->AddProperty(
        QStringLiteral("Value"), QStringLiteral("Variant"),
        [](Object *inst, const ClassInfo *, const QString &) { return as<TfrxCustomMemoView>(inst)->Value(); },
        [](Object *inst, const ClassInfo *, const QString &, const Variant &v) { as<TfrxCustomMemoView>(inst)->SetValue(v); });
}

void addReportMembers(TfsClassVariable *c)
{
    // Calc hands the expression text to the report's own Calc and returns its value unchanged.
    c->AddMethod(QStringLiteral("function Calc(const Expr: String): Variant"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) { return as<TfrxReport>(inst)->Calc(p[0].toText()); });
    c->AddMethod(QStringLiteral("function GetDataset(const Alias: String): TfrxDataset"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     return obj(as<TfrxReport>(inst)->GetDataset(p[0].toText()));
                 });
    c->AddMethod(QStringLiteral("function LoadFromFile(const FileName: String): Boolean"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     return Variant(as<TfrxReport>(inst)->LoadFromFile(p[0].toText()));
                 });
    c->AddMethod(QStringLiteral("procedure SaveToFile(const FileName: String)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     as<TfrxReport>(inst)->SaveToFile(p[0].toText());
                     return Variant();
                 });
    // Terminated reads and writes the report's public flag directly.
    c->AddProperty(
        QStringLiteral("Terminated"), QStringLiteral("Boolean"),
        [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxReport>(inst)->Terminated); },
        [](Object *inst, const ClassInfo *, const QString &, const Variant &v) { as<TfrxReport>(inst)->Terminated = v.toBool(); });
    // Variables exposes the report's list by address, so scripts edit the report's variables
    // themselves.
    c->AddProperty(QStringLiteral("Variables"), QStringLiteral("TfrxVariables"),
                   [](Object *inst, const ClassInfo *, const QString &) { return obj(&as<TfrxReport>(inst)->Variables()); });
}

void addVariablesClass(TfsScript *s, ClassAdder &adder)
{
    // If the class could not be added or found, nothing else here is registered,
    // frxGlobalVariables included.
    TfsClassVariable *c = adder.add(&TfrxVariables::staticClassInfo());
    if (!c)
        return;
    // Create returns a new TfrxVariables object wrapped for the script.
    c->AddConstructor(QStringLiteral("constructor Create"),
                      [](Object *, const ClassInfo *, const QString &, Params &) { return obj(new TfrxVariables); });
    c->AddDefaultProperty(
        QStringLiteral("Variables"), QStringLiteral("String"), QStringLiteral("Variant"),
        [](Object *inst, const ClassInfo *, const QString &name, Params &p) {
            auto *v = as<TfrxVariables>(inst);
            // The interpreter calls an indexed property as "VARIABLES.GET" / "VARIABLES.SET".
            if (name.endsWith(QLatin1String(".SET"))) {
                v->Set(p[0].toText(), p[1]);
                return Variant();
            }
            // Any other name, the GET form, reads the value for the String index. Example:
            // Variables['Total'] := 5 arrives with a name ending in .SET, p[0] = 'Total' and p[1]
            // = 5.
            return v->Get(p[0].toText());
        });
    // Scripts reach the process-wide variable list through this global object.
    s->AddObject(QStringLiteral("frxGlobalVariables"), &frxGlobalVariables());
}

// Engine calls are forwarded one to one. ShowBand passes nullptr to the engine when its argument
// is not a band.
void addEngineMembers(TfsClassVariable *c)
{
    c->AddMethod(QStringLiteral("procedure StopReport"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxCustomEngine>(inst)->StopReport();
        return Variant();
    });
    c->AddMethod(QStringLiteral("function FreeSpace: Extended"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        return Variant(as<TfrxCustomEngine>(inst)->FreeSpace());
    });
    c->AddMethod(QStringLiteral("procedure AddAnchor(const Text: String)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     as<TfrxCustomEngine>(inst)->AddAnchor(p[0].toText());
                     return Variant();
                 });
    c->AddMethod(QStringLiteral("function GetAnchorPage(const Text: String): Integer"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     return Variant(as<TfrxCustomEngine>(inst)->GetAnchorPage(p[0].toText()));
                 });
    c->AddMethod(QStringLiteral("procedure NewPage"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxCustomEngine>(inst)->NewPage();
        return Variant();
    });
    c->AddMethod(QStringLiteral("procedure NewColumn"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxCustomEngine>(inst)->NewColumn();
        return Variant();
    });
    c->AddMethod(QStringLiteral("procedure ShowBand(Band: TfrxBand)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     as<TfrxCustomEngine>(inst)->ShowBand(dynamic_cast<TfrxBand *>(p[0].toObject()));
                     return Variant();
                 });
}

// The prepared report's outline as scripts see it: items at the engine's current Y.
void addOutlineClass(TfsScript *s)
{
    // The base class is declared first so TfrxOutline can name it as its ancestor.
    s->AddClass(QStringLiteral("TfrxCustomOutline"), QStringLiteral("TPersistent"));
    TfsClassVariable *c = s->AddClass(&TfrxOutline::staticClassInfo(), QStringLiteral("TfrxCustomOutline"));
    // When AddClass yields nullptr, the class is looked up by name; if that also fails, no outline
    // members are added.
    if (!c)
        c = s->FindClass(QStringLiteral("TfrxOutline"));
    if (!c)
        return;
    c->AddMethod(QStringLiteral("procedure AddItem(const Text: String)"),
                 [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                     auto *o = as<TfrxOutline>(inst);
                     // The item's position is the engine's current Y rounded to the nearest
                     // integer, so CurY 120.5 gives 121. Without pages, report or engine it is 0.
                     const TfrxCustomEngine *e = o->Pages() && o->Pages()->Report() ? o->Pages()->Report()->Engine() : nullptr;
                     o->AddItem(p[0].toText(), e ? int(std::lround(e->CurY)) : 0);
                     return Variant();
                 });
    c->AddMethod(QStringLiteral("procedure LevelRoot"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxOutline>(inst)->LevelRoot();
        return Variant();
    });
    c->AddMethod(QStringLiteral("procedure LevelUp"), [](Object *inst, const ClassInfo *, const QString &, Params &) {
        as<TfrxOutline>(inst)->LevelUp();
        return Variant();
    });
}

// The report functions of the designer's list; a report's script puts its macro functions
// of the same names in front of the last six.
void addFunctions(TfsScript *s)
{
    // datePart builds one handler per part: 0 returns the day, 1 the month and 2 the year, all
    // decoded by decodeDate from the TDateTime number.
    auto datePart = [](int part) {
        return [part](Object *, const ClassInfo *, const QString &, Params &p) {
            int y = 0, m = 0, d = 0;
            decodeDate(p[0].toDouble(), y, m, d);
            return Variant(part == 0 ? d : part == 1 ? m : y);
        };
    };
    s->AddMethod(QStringLiteral("function DayOf(Date: TDateTime): Integer"), datePart(0), QStringLiteral("ctDate"));
    s->AddMethod(QStringLiteral("function MonthOf(Date: TDateTime): Integer"), datePart(1), QStringLiteral("ctDate"));
    s->AddMethod(QStringLiteral("function YearOf(Date: TDateTime): Integer"), datePart(2), QStringLiteral("ctDate"));
    // IIF and the aggregates are declared with a handler that only returns null; here they give
    // the signatures and the ctOther and ctAggregate categories.
    auto none = [](Object *, const ClassInfo *, const QString &, Params &) { return Variant::null(); };
    s->AddMethod(QStringLiteral("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant"), none,
                 QStringLiteral("ctOther"));
    // Expands to four declarations that differ only in name, for example "function SUM(Expr:
    // Variant; Band: Variant = 0; Flags: Integer = 0): Variant".
    for (const char *fn : {"SUM", "AVG", "MIN", "MAX"})
        s->AddMethod(QStringLiteral("function %1(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant")
                         .arg(QLatin1String(fn)),
                     none, QStringLiteral("ctAggregate"));
    s->AddMethod(QStringLiteral("function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant"), none,
                 QStringLiteral("ctAggregate"));
}

// The per-script module that fills a new script. Order matters, because later steps look up or
// extend classes that earlier steps created.
class TfrxClassRTTI : public TfsRTTIModule {
public:
    explicit TfrxClassRTTI(TfsScript *s) : TfsRTTIModule(s)
    {
        ClassAdder adder(s);
        addConstants(s);
        addEnums(s);
        addGraphics(s, adder);
        // TfrxComponent gets its shared members before the loop, so its descendants are added
        // under a class that already has them.
        addComponentMembers(adder.add(&TfrxComponent::staticClassInfo()));
        // Every class of the object model, each after its ancestors.
        for (const ClassInfo *ci : registeredClasses())
            if (ci->inheritsFrom(&TfrxComponent::staticClassInfo()))
                adder.add(ci);
        // The engine classes are added here explicitly; if the loop has already added them, add
        // only returns them.
        for (const ClassInfo *ci : {&TfrxEngineOptions::staticClassInfo(), &TfrxEngine::staticClassInfo()})
            adder.add(ci);

        // FindClass yields nullptr when no TfrxDialogControl class was added, and then SetFocus is
        // not attached.
        if (TfsClassVariable *c = s->FindClass(QStringLiteral("TfrxDialogControl")))
            c->AddMethod(QStringLiteral("procedure SetFocus"), [](Object *, const ClassInfo *, const QString &, Params &) {
                return Variant(); // no window behind dialog controls in a batch run
            });
        // adder.add returns the class the loop already created, so the extra members land on that
        // same class variable.
        addMemoMembers(adder.add(&TfrxCustomMemoView::staticClassInfo()));
        if (TfsClassVariable *c = adder.add(&TfrxPictureView::staticClassInfo()))
            c->AddMethod(QStringLiteral("procedure LoadFromFile(filename: String)"),
                         [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                             as<TfrxPictureView>(inst)->LoadFromFile(p[0].toText());
                             return Variant();
                         });
        if (TfsClassVariable *c = adder.add(&TfrxBand::staticClassInfo()))
            c->AddProperty(
                QStringLiteral("Overflow"), QStringLiteral("Boolean"),
                [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxBand>(inst)->Overflow() != nullptr); });
        if (TfsClassVariable *c = adder.add(&TfrxEngineOptions::staticClassInfo()))
            c->AddProperty(
                QStringLiteral("DestroyForms"), QStringLiteral("Boolean"),
                [](Object *inst, const ClassInfo *, const QString &) { return Variant(as<TfrxEngineOptions>(inst)->DestroyForms); },
                [](Object *inst, const ClassInfo *, const QString &, const Variant &v) {
                    as<TfrxEngineOptions>(inst)->DestroyForms = v.toBool();
                });
        addReportMembers(adder.add(&TfrxReport::staticClassInfo()));
        addEngineMembers(adder.add(&TfrxCustomEngine::staticClassInfo()));
        addOutlineClass(s);
        addVariablesClass(s, adder);
        // Array, dataset and query classes come from their own modules, after all model classes
        // exist.
        frxRegisterArrayClass(s);
        frxRegisterDataSetClasses(s);
        frxRegisterQueryScriptClasses(s);
        addFunctions(s);
    }
};

} // namespace

// fsRegisterClassesRTTI runs on every call. The report's own registration runs only once per
// process through call_once, even when reports start on several threads at once.
void frxRegisterReportRTTI()
{
    fsRegisterClassesRTTI();
    static std::once_flag once;
    std::call_once(once, [] {
        frxRegisterClasses();
        // Gives the script engine a way to find an object's owner. An object that is not a
        // Component has none, so the function yields nullptr.
        fsSetComponentOwnerFunction([](const Object *o) -> Object * {
            auto *c = dynamic_cast<const Component *>(o);
            return c ? c->Owner() : nullptr;
        });
        // The factory is called for each script, so each script gets its own TfrxClassRTTI and
        // therefore its own copy of every registration above.
        fsRegisterRTTIModule([](TfsScript *script) -> TfsRTTIModule * { return new TfrxClassRTTI(script); });
    });
}

void frxInstallScriptMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
    // The handler passes on texts from later table loads, and the loop copies the texts already
    // loaded, so the script engine gets both current and future messages.
    TfrxResources::SetScriptMessageHandler([](const QString &key, const QString &text) { fsSetMessage(key, text); });
    const TfrxResources &table = frxResources();
    for (const QString &key : TfrxResources::ScriptMessageKeys())
        fsSetMessage(key, table.Get(key));
    });
}

} // namespace tw
