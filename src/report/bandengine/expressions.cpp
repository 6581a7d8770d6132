// How a report turns names and expressions into values while it runs.
#include "base/sametext.h"
#include "report/data/datasets.h"
#include "report/bandengine/engine.h"
#include "report/scripting/expressioncache.h"
#include "report/model/report.h"
#include "report/xml/resources.h"
#include "script/interpreter.h"

namespace tw {

namespace {

// LookupValue casts the index of the matching m_sysVariables entry straight to this enum, so that
// list and these enumerators must stay in the same order.
enum SysVariable { svDate, svTime, svPage, svPageN, svTotalPages, svTotalPagesN, svLine, svLineN, svCopyName };

// A plain variable of a script: not a procedure, method, class, type or member helper.
bool isScriptVariable(TfsCustomVariable *v)
{
    return v && !dynamic_cast<TfsProcVariable *>(v) && !dynamic_cast<TfsCustomHelper *>(v)
        && !dynamic_cast<TfsClassVariable *>(v) && !dynamic_cast<TfsTypeVariable *>(v);
}

// Only the text before the first '(' is checked, trimmed and upper-cased. "sum(x)" and " Count
// (a)" count as calls, while "SUMX(a)" or a name with no '(' do not.
bool isAggregateCall(const QString &name)
{
    const int p = int(name.indexOf(QLatin1Char('(')));
    if (p < 0)
        return false;
    const QString fn = name.left(p).trimmed().toUpper();
    return fn == QLatin1String("SUM") || fn == QLatin1String("MIN") || fn == QLatin1String("MAX")
        || fn == QLatin1String("AVG") || fn == QLatin1String("COUNT");
}

} // namespace

// The sources are tried in a fixed order and the first hit wins: dataset field, system variable,
// report variable, global variable, then plain script variable. A name found in none leaves value
// as it was and returns false.
bool TfrxReport::LookupValue(const QString &name, Variant &value)
{
    TfrxDataSet *ds = nullptr;
    QString field;
    GetDatasetAndField(name, ds, field);
    if (ds && !field.isEmpty()) {
        value = ds->GetValue(field);
        // With ConvertNulls, a Null field becomes the empty value of its field type: 0, empty text
        // or false. Fields of any other type stay Null.
        if (EngineOptions()->ConvertNulls && value.isNull()) {
            switch (ds->GetFieldType(field)) {
            case fftNumeric: value = Variant(0); break;
            case fftString: value = Variant(QString()); break;
            case fftBoolean: value = Variant(false); break;
            }
        }
        return true;
    }

    // The search runs from the last entry down with a case-insensitive compare. It ends at -1 when
    // nothing matches.
    int sys = int(m_sysVariables.size()) - 1;
    while (sys >= 0 && !sameText(m_sysVariables.at(sys), name))
        --sys;
    if (sys >= 0) {
        TfrxCustomEngine *e = Engine();
        switch (SysVariable(sys)) {
        case svDate: value = Variant::fromDateTime(e->StartDate); break;
        case svTime: value = Variant::fromDateTime(e->StartTime); break;
        case svPage: value = Variant(e->LogicalPageNumber()); break;
        case svPageN: value = Variant(e->PreparedPageNumber()); break;
        case svTotalPages: value = Variant(e->LogicalTotalPages()); break;
        case svTotalPagesN: value = Variant(e->TotalPages); break;
        case svLine: value = Variant(e->CurLine); break;
        case svLineN: value = Variant(e->CurLineThrough); break;
        case svCopyName: value = frxGlobalVariables().Get(QStringLiteral("CopyName0")); break;
        }
        return true;
    }

    // A report variable is evaluated on each lookup, so Calc can come back here for the names that
    // its expression uses.
    if (const int i = m_variables.IndexOf(name); i >= 0) {
        value = m_variables.Items(i)->Value;
        // Report variables hold expressions; a multi-line text is taken as it is.
        if (value.isString() && !value.toText().contains(QLatin1String("\r\n")))
            value = Calc(value.toText());
        return true;
    }

    if (const int i = frxGlobalVariables().IndexOf(name); i >= 0) {
        value = frxGlobalVariables().Items(i)->Value;
        return true;
    }

    if (TfsCustomVariable *v = m_script->Find(name); isScriptVariable(v)) {
        value = v->GetValue();
        return true;
    }
    return false;
}

// Names that LookupValue knows are returned without parsing. Anything else goes to the expression
// cache with the given script, or the report's own script when none is given.
Variant TfrxReport::Calc(const QString &expr, TfsScript *script, bool toolCall)
{
    Variant value;
    if (LookupValue(expr, value))
        return value;

    QString error;
    value = m_expressionCache->Calc(expr, error, script ? script : m_script.get());
    if (error.isEmpty())
        return value;
    // With IgnoreDevByZero, only this exact error text passes, and whatever value the cache
    // produced is returned.
    if (EngineOptions()->IgnoreDevByZero && error == QLatin1String("Floating point division by zero"))
        return value;
    // A tool call gets the resource prefix and is not added to the report's error list. Any other
    // call is prefixed with the current object's name and recorded with AddError. Both paths still
    // throw.
    if (toolCall) {
        error = frxResources().Get(QStringLiteral("clErrorInExp")) + error;
    } else {
        if (!CurObject.isEmpty())
            error = CurObject + QStringLiteral(": ") + error;
        AddError(error);
    }
    throw Error(error);
}

// An unknown name does not throw here: it records an error and returns Null. Aggregate calls such
// as "SUM(x)" go through Calc, which can throw.
Variant TfrxReport::GetScriptValue(const QString &name)
{
    Variant value;
    if (LookupValue(name, value))
        return value;
    if (isAggregateCall(name))
        return Calc(name);
    AddError(frxResources().Get(QStringLiteral("clUnknownVar")) + QLatin1Char(' ') + name);
    return Variant::null();
}

} // namespace tw
