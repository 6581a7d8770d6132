/*
 * Registers the report query classes with a script. It first registers the database classes
 * TDataSet, TFields and TField, then takes each report class's script entry from classToFill and
 * adds methods and properties to it. Each callback turns the untyped script instance back into the
 * C++ object with selfOf and calls that object. Base classes are filled before the classes that
 * derive from them (datasets before tables and queries, the custom database before the ADO
 * database). When classToFill gives no class, that class's members are skipped.
 */
#include "report/scripting/queryclasses.h"

#include "report/data/databasecomponents.h"
#include "report/scripting/platformdatasets.h"
#include "report/data/queries.h"
#include "report/scripting/classhelpers.h"
#include "script/classregistry.h"

namespace tw {

namespace {

using Params = QVector<Variant>;

// Wraps a typed callback as a script method. The lambda holds its own copy of fn and casts the
// instance to T before calling it.
template <class T>
void addMethod(TfsClassVariable *c, const char *syntax, std::function<Variant(T *, Params &)> fn)
{
    c->AddMethod(QString::fromLatin1(syntax),
                 [fn](Object *inst, const ClassInfo *, const QString &, Params &p) { return fn(selfOf<T>(inst), p); });
}

// Registers a getter only, with no setter, so scripts can read the property but not assign it.
template <class T>
void addReadOnly(TfsClassVariable *c, const char *name, const char *type, std::function<Variant(T *)> get)
{
    c->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type),
                   [get](Object *inst, const ClassInfo *, const QString &) { return get(selfOf<T>(inst)); });
}

} // namespace

void frxRegisterQueryScriptClasses(TfsScript *script)
{
    // Without a script nothing is registered.
    if (!script)
        return;
    // Must run first: the signatures and property types below name TField, TDataSet and TFields.
    fsRegisterDBClasses(script);

    if (TfsClassVariable *c = classToFill(script, TfrxParamItem::staticClassInfo(), QStringLiteral("TPersistent"), nullptr)) {
        // The value as it is: the stored form's reading of an empty text does not apply.
        c->AddProperty(
            QStringLiteral("Value"), QStringLiteral("Variant"),
            [](Object *inst, const ClassInfo *, const QString &) { return selfOf<TfrxParamItem>(inst)->Value; },
            [](Object *inst, const ClassInfo *, const QString &, const Variant &v) { selfOf<TfrxParamItem>(inst)->Value = v; });
    }
    // As the default property, Items lets a script write Params[i] as well as Params.Items[i].
    if (TfsClassVariable *c = classToFill(script, TfrxParams::staticClassInfo(), QStringLiteral("TPersistent"), "Items")) {
        c->AddDefaultProperty(QStringLiteral("Items"), QStringLiteral("Integer"), QStringLiteral("TfrxParamItem"),
                              [](Object *inst, const ClassInfo *, const QString &, Params &p) {
                                  TfrxParams *params = selfOf<TfrxParams>(inst);
                                  const int i = p[0].toInt();
                                  // Both ends are checked. With two parameters, Params[2] or
                                  // Params[-1] raises "List index out of bounds (2)" or "(-1)"
                                  // instead of reading past the list.
                                  if (i < 0 || i >= params->Count())
                                      throw Error(QStringLiteral("List index out of bounds (%1)").arg(i));
                                  return Variant::fromObject(params->Items(i));
                              },
                              true);
        addReadOnly<TfrxParams>(c, "Count", "Integer", [](TfrxParams *p) { return Variant(p->Count()); });
    }

    // DataSet and Fields both go through DataSetObject(). Fields is that object's field list, not
    // a separate one kept per report dataset.
    if (TfsClassVariable *c = classToFill(script, TfrxCustomDataset::staticClassInfo(), QStringLiteral("TfrxDBDataset"), "FieldByName")) {
        // Returns null, like every procedure registered here, because the script expects a Variant
        // from each call.
        addMethod<TfrxCustomDataset>(c, "procedure Last", [](TfrxCustomDataset *d, Params &) {
            d->Last();
            return Variant::null();
        });
        addMethod<TfrxCustomDataset>(c, "function FieldByName(Name: String): TField", [](TfrxCustomDataset *d, Params &p) {
            return Variant::fromObject(d->FieldByName(p[0].toText()));
        });
        addReadOnly<TfrxCustomDataset>(c, "DataSet", "TDataSet", [](TfrxCustomDataset *d) { return Variant::fromObject(d->DataSetObject()); });
        addReadOnly<TfrxCustomDataset>(c, "Fields", "TFields",
                                       [](TfrxCustomDataset *d) { return Variant::fromObject(d->DataSetObject()->Fields()); });
        c->AddProperty(
            QStringLiteral("Active"), QStringLiteral("Boolean"),
            [](Object *inst, const ClassInfo *, const QString &) { return Variant(selfOf<TfrxCustomDataset>(inst)->Active()); },
            [](Object *inst, const ClassInfo *, const QString &, const Variant &v) { selfOf<TfrxCustomDataset>(inst)->SetActive(v.toBool()); });
    }

    // Registered with no members of its own, so tables get only what TfrxCustomDataset offers plus
    // their published properties.
    classToFill(script, TfrxCustomTable::staticClassInfo(), QStringLiteral("TfrxCustomDataset"), nullptr);
    if (TfsClassVariable *c = classToFill(script, TfrxCustomQuery::staticClassInfo(), QStringLiteral("TfrxCustomDataset"), "ParamByName")) {
        addMethod<TfrxCustomQuery>(c, "function ParamByName(Name: String): TfrxParamItem", [](TfrxCustomQuery *q, Params &p) {
            return Variant::fromObject(q->ParamByName(p[0].toText()));
        });
        // Hands out the query's own parameter list by address, so changes made through the script
        // reach the query.
        addReadOnly<TfrxCustomQuery>(c, "Params", "TfrxParams", [](TfrxCustomQuery *q) { return Variant::fromObject(&q->Params()); });
    }
    // The lines are an object scripts change in place (SQL.Text := ..., SQL.Add ...). Every
    // query class lists its published SQL text itself, so each one gets the lines.
    for (const ClassInfo *ci : registeredClasses())
        if (ci->inheritsFrom(&TfrxCustomQuery::staticClassInfo()))
            if (TfsClassVariable *c = script->FindClass(ci->name))
                addReadOnly<TfrxCustomQuery>(c, "SQL", "TStrings", [](TfrxCustomQuery *q) { return Variant::fromObject(q->SQLLines()); });
    // Filled before TfrxADODatabase below, which names it as its base.
    classToFill(script, TfrxCustomDatabase::staticClassInfo(), QStringLiteral("TfrxDialogComponent"), nullptr);

    classToFill(script, TfrxADODatabase::staticClassInfo(), QStringLiteral("TfrxCustomDatabase"), nullptr);
    // Table and Query return the same object as the inherited DataSet property, under the names
    // scripts use for these classes.
    if (TfsClassVariable *c = classToFill(script, TfrxADOTable::staticClassInfo(), QStringLiteral("TfrxCustomTable"), "Table"))
        addReadOnly<TfrxADOTable>(c, "Table", "TDataSet", [](TfrxADOTable *t) { return Variant::fromObject(t->DataSetObject()); });
    if (TfsClassVariable *c = classToFill(script, TfrxADOQuery::staticClassInfo(), QStringLiteral("TfrxCustomQuery"), "ExecSQL")) {
        addMethod<TfrxADOQuery>(c, "procedure ExecSQL", [](TfrxADOQuery *q, Params &) {
            q->ExecSQL();
            return Variant::null();
        });
        addReadOnly<TfrxADOQuery>(c, "Query", "TDataSet", [](TfrxADOQuery *q) { return Variant::fromObject(q->DataSetObject()); });
    }
}

} // namespace tw
