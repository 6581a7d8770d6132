/*
 * Gives scripts a read-only, database-style view of a report dataset. TField, TFields and TDataSet
 * hold only the owning TfrxCustomDataset, plus a field name for TField. They resolve the
 * underlying db::DataSet through dataOf on each access, which raises "Dataset not open" when there
 * is none. fsRegisterDBClasses declares the field-type enumeration, TLocateOptions and the three
 * classes, and binds their script members to these lookups. Writes to field properties and the six
 * editing methods raise the read-only error.
 */
#include "report/scripting/platformdatasets.h"

#include "base/datetime.h"
#include "db/dataset.h"
#include "db/query.h"
#include "report/data/queries.h"
#include "report/scripting/classhelpers.h"

namespace tw {

namespace {

using Params = QVector<Variant>;

// Used by every write path scripts may not take; it always throws and never returns.
[[noreturn]] void readOnly()
{
    throw Error(QStringLiteral("Cannot modify a read-only dataset"));
}

db::DataSet &dataOf(TfrxCustomDataset *owner)
{
    // The owner yields null when it has no underlying data set, and every caller of dataOf then
    // gets this error instead.
    db::DataSet *d = owner->GetDataSet();
    if (!d)
        throw Error(QStringLiteral("Dataset not open"));
    return *d;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TField

TW_DEFINE_CLASS(TField, &TObject::staticClassInfo())
{
    (void)info;
}

// Only the name is stored, and the field is looked up again on each access. A TField therefore
// follows its dataset through reopening, but fails with "not found" if the name is gone.
TField::TField(TfrxCustomDataset *owner, const QString &fieldName) : m_owner(owner), m_name(fieldName) {}

db::DataField &TField::field() const
{
    // Two errors can come from here: no data set behind the owner, or no field with that name.
    db::DataField *f = dataOf(m_owner).findField(m_name);
    if (!f)
        throw Error(QStringLiteral("Field '%1' not found").arg(m_name));
    return *f;
}

Variant TField::AsVariant() const
{
    return field().asVariant();
}

QString TField::AsString() const
{
    return field().asString();
}

qint64 TField::AsInteger() const
{
    // A null value reads as 0 instead of going through toInt64. AsFloat likewise gives 0.0 and
    // AsBoolean gives false.
    const Variant v = field().asVariant();
    return v.isNull() ? 0 : v.toInt64();
}

double TField::AsFloat() const
{
    const Variant v = field().asVariant();
    return v.isNull() ? 0.0 : v.toDouble();
}

bool TField::AsBoolean() const
{
    const Variant v = field().asVariant();
    return !v.isNull() && v.toBool();
}

bool TField::IsNull() const
{
    return field().isNull();
}

// ---------------------------------------------------------------------------------------
// TFields and TDataSet

TW_DEFINE_CLASS(TFields, &TObject::staticClassInfo())
{
    (void)info;
}

int TFields::Count() const
{
    // Count reports 0 for a dataset with no data set behind it, while Field below throws in that
    // case.
    db::DataSet *d = m_owner->GetDataSet();
    return d ? d->fieldCount() : 0;
}

TField *TFields::Field(int index) const
{
    // Indexes follow the order of fieldNames(). With three fields, index 3 or -1 raises "List
    // index out of bounds". The TField itself comes from the owner's FieldObject by name.
    const QStringList names = dataOf(m_owner).fieldNames();
    if (index < 0 || index >= names.size())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_owner->FieldObject(names[index]);
}

TW_DEFINE_CLASS(TDataSet, &TObject::staticClassInfo())
{
    (void)info;
}

// The TFields gets the same owner, so both objects resolve the same underlying data set.
TDataSet::TDataSet(TfrxCustomDataset *owner) : m_owner(owner), m_fields(std::make_unique<TFields>(owner)) {}

TDataSet::~TDataSet() = default;

// ---------------------------------------------------------------------------------------
// Script classes

void fsRegisterDBClasses(TfsScript *script)
{
    // A null script is ignored and nothing is registered.
    if (!script)
        return;
    script->AddEnum(dbFieldTypeEnum().name, dbFieldTypeEnum().names.join(QStringLiteral(", ")));
    // TLocateOptions is declared only if the script lacks it, so a declaration made elsewhere is
    // kept.
    if (!script->Find(QStringLiteral("TLocateOptions")))
        script->AddEnumSet(QStringLiteral("TLocateOptions"), QStringLiteral("loCaseInsensitive, loPartialKey"));

    if (TfsClassVariable *c = script->AddClass(&TField::staticClassInfo(), QStringLiteral("TObject"))) {
        // prop gives each field property a getter through selfOf<TField> and a setter that always
        // raises the read-only error.
        auto prop = [c](const char *name, const char *type, std::function<Variant(TField *)> get) {
            c->AddProperty(
                QString::fromLatin1(name), QString::fromLatin1(type),
                [get](Object *inst, const ClassInfo *, const QString &) { return get(selfOf<TField>(inst)); },
                [](Object *, const ClassInfo *, const QString &, const Variant &) { readOnly(); });
        };
        prop("AsBoolean", "Boolean", [](TField *f) { return Variant(f->AsBoolean()); });
        // AsCurrency and AsDateTime return the same double that AsFloat does, with no further
        // conversion.
        prop("AsCurrency", "Currency", [](TField *f) { return Variant(f->AsFloat()); });
        prop("AsDateTime", "TDateTime", [](TField *f) { return Variant(f->AsFloat()); });
        prop("AsFloat", "Double", [](TField *f) { return Variant(f->AsFloat()); });
        prop("AsInteger", "Integer", [](TField *f) { return Variant(f->AsInteger()); });
        prop("AsString", "String", [](TField *f) { return Variant(f->AsString()); });
        prop("AsVariant", "Variant", [](TField *f) { return f->AsVariant(); });
        prop("Value", "Variant", [](TField *f) { return f->AsVariant(); });
        // OldValue reads the current value, the same as Value and AsVariant.
        prop("OldValue", "Variant", [](TField *f) { return f->AsVariant(); });
        prop("DataType", "TFieldType", [](TField *f) { return Variant(int(f->field().dataType())); });
        // DisplayName returns the field name, the same as FieldName.
        prop("DisplayName", "String", [](TField *f) { return Variant(f->field().fieldName()); });
        prop("FieldName", "String", [](TField *f) { return Variant(f->field().fieldName()); });
        prop("DisplayText", "String", [](TField *f) { return Variant(f->field().displayText()); });
        prop("IsNull", "Boolean", [](TField *f) { return Variant(f->IsNull()); });
        prop("Size", "Integer", [](TField *f) { return Variant(f->field().size()); });
    }

    if (TfsClassVariable *c = script->AddClass(&TFields::staticClassInfo(), QStringLiteral("TObject"))) {
        // Fields[i] in a script resolves through TFields::Field, so its index rules and errors
        // apply.
        c->AddDefaultProperty(QStringLiteral("Fields"), QStringLiteral("Integer"), QStringLiteral("TField"),
                              [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                                  return Variant::fromObject(selfOf<TFields>(inst)->Field(p[0].toInt()));
                              },
                              true);
        c->AddProperty(QStringLiteral("Count"), QStringLiteral("Integer"),
                       [](Object *inst, const ClassInfo *, const QString &) { return Variant(selfOf<TFields>(inst)->Count()); });
    }

    if (TfsClassVariable *c = script->AddClass(&TDataSet::staticClassInfo(), QStringLiteral("TObject"))) {
        // method adapts a handler to take the owning report dataset instead of the script
        // instance. move does the same for calls that return nothing and yields null.
        auto method = [c](const char *syntax, std::function<Variant(TfrxCustomDataset *, Params &)> fn) {
            c->AddMethod(QString::fromLatin1(syntax), [fn](Object *inst, const ClassInfo *, const QString &, Params &p) {
                return fn(selfOf<TDataSet>(inst)->owner(), p);
            });
        };
        auto move = [method](const char *syntax, void (*fn)(TfrxCustomDataset *)) {
            method(syntax, [fn](TfrxCustomDataset *d, Params &) {
                fn(d);
                return Variant::null();
            });
        };
        // Cursor calls go to the underlying data set, except Last, which goes through the owner.
        move("procedure Open", [](TfrxCustomDataset *d) { dataOf(d).open(); });
        move("procedure Close", [](TfrxCustomDataset *d) { dataOf(d).close(); });
        move("procedure First", [](TfrxCustomDataset *d) { dataOf(d).first(); });
        move("procedure Last", [](TfrxCustomDataset *d) { d->Last(); });
        move("procedure Next", [](TfrxCustomDataset *d) { dataOf(d).next(); });
        move("procedure Prior", [](TfrxCustomDataset *d) { dataOf(d).prior(); });
        // EnableControls and DisableControls are accepted and do nothing.
        move("procedure EnableControls", [](TfrxCustomDataset *) {});
        move("procedure DisableControls", [](TfrxCustomDataset *) {});
        // All six editing calls raise the read-only error.
        for (const char *change : {"procedure Cancel", "procedure Delete", "procedure Post", "procedure Append",
                                   "procedure Insert", "procedure Edit"})
            move(change, [](TfrxCustomDataset *) { readOnly(); });
        method("function FieldByName(const FieldName: string): TField", [](TfrxCustomDataset *d, Params &p) {
            return Variant::fromObject(d->FieldByName(p[0].toText()));
        });
        method("function IsEmpty: Boolean", [](TfrxCustomDataset *d, Params &) { return Variant(d->IsEmpty()); });
        method("procedure GetFieldNames(List: TStrings)", [](TfrxCustomDataset *d, Params &p) {
            // An argument that is not a TStrings is left alone. Otherwise the list is cleared and
            // refilled with the field names in order.
            if (auto *list = dynamic_cast<TStrings *>(p[0].toObject())) {
                list->Clear();
                for (const QString &n : dataOf(d).fieldNames())
                    list->Add(n);
            }
            return Variant::null();
        });
        method("function Locate(const KeyFields: String; const KeyValues: Variant; Options: TLocateOptions): Boolean",
               [](TfrxCustomDataset *d, Params &p) {
                   // The options are read by locateOptions starting from the third parameter.
                   return Variant(d->Locate(p[0].toText(), p[1], locateOptions(p, 2)));
               });
        auto prop = [c](const char *name, const char *type, std::function<Variant(TfrxCustomDataset *)> get) {
            c->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                           [get](Object *inst, const ClassInfo *, const QString &) { return get(selfOf<TDataSet>(inst)->owner()); });
        };
        prop("Bof", "Boolean", [](TfrxCustomDataset *d) {
            // Only a query data set reports Bof; any other data set reports false.
            auto *q = dynamic_cast<db::Query *>(d->GetDataSet());
            return Variant(q ? q->bof() : false);
        });
        prop("Eof", "Boolean", [](TfrxCustomDataset *d) { return Variant(dataOf(d).eof()); });
        prop("FieldCount", "Integer", [](TfrxCustomDataset *d) { return Variant(dataOf(d).fieldCount()); });
        prop("RecordCount", "Integer", [](TfrxCustomDataset *d) { return Variant(dataOf(d).recordCount()); });
        // Fields is the TFields held by the owner's DataSetObject.
        prop("Fields", "TFields", [](TfrxCustomDataset *d) { return Variant::fromObject(d->DataSetObject()->Fields()); });
        // Active is the only writable dataset property, and both reading and writing go through
        // the owner rather than the underlying data set.
        c->AddProperty(
            QStringLiteral("Active"), QStringLiteral("Boolean"),
            [](Object *inst, const ClassInfo *, const QString &) { return Variant(selfOf<TDataSet>(inst)->owner()->Active()); },
            [](Object *inst, const ClassInfo *, const QString &, const Variant &v) {
                selfOf<TDataSet>(inst)->owner()->SetActive(v.toBool());
            });
    }
}

} // namespace tw
