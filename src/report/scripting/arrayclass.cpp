/*
 * Gives scripts an associative array. keyOf turns each key variant into a string tagged with a
 * letter for its kind, and Get and Set look that string up in the hash. frxRegisterArrayClass adds
 * a Create constructor and one default property. That property's single callback serves both
 * reading and writing, and arrayOf checks the instance before either.
 */
#include "report/scripting/arrayclass.h"

#include "base/error.h"

#include <cmath>

namespace tw {

TW_DEFINE_CLASS(TfrxArray, &TObject::staticClassInfo()) {}

namespace {

// The hash key of a variant: its kind family and its value.
QString keyOf(const Variant &key)
{
    // Traced: Int32 1 and Double 1.0 both give "i1", Double 1.5 gives "d1.5", and the string "1"
    // gives "s1". Date values take the Double path.
    switch (key.kind()) {
    case Variant::Kind::Empty: return QStringLiteral("e");
    case Variant::Kind::Null: return QStringLiteral("n");
    case Variant::Kind::Boolean: return key.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case Variant::Kind::Int32:
    case Variant::Kind::Int64: return QLatin1Char('i') + QString::number(key.toInt64());
    case Variant::Kind::Double:
    case Variant::Kind::Date: {
        const double d = key.toDouble();
        // An integral number is the same key as the integer.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
            return QLatin1Char('i') + QString::number(qint64(d));
        return QLatin1Char('d') + QString::number(d, 'g', 17);
    }
    case Variant::Kind::String: return QLatin1Char('s') + key.toString();
    case Variant::Kind::Object:
        // An object key is its address in hex, so two references to one object reach the same
        // entry.
        return QLatin1Char('o') + QString::number(quintptr(key.toObject()), 16);
    case Variant::Kind::Array: return QLatin1Char('a') + key.debugText();
    }
    return QString();
}

TfrxArray *arrayOf(Object *inst)
{
    if (!inst)
        throw Error(QStringLiteral("Access violation: the object is nil"));
    // A freed array's address is not dereferenced.
    if (!TObject::IsLive(inst))
        throw Error(QStringLiteral("Access violation: the object was freed"));
    auto *a = dynamic_cast<TfrxArray *>(inst);
    if (!a)
        throw Error(QStringLiteral("Invalid class typecast"));
    return a;
}

} // namespace

Variant TfrxArray::Get(const Variant &key) const { return m_items.value(keyOf(key), Variant::null()); }

void TfrxArray::Set(const Variant &key, const Variant &value) { m_items.insert(keyOf(key), value); }

void frxRegisterArrayClass(TfsScript *script)
{
    TfsClassVariable *c = script->AddClass(&TfrxArray::staticClassInfo(), QStringLiteral("TObject"));
    if (!c)
        return;
    c->AddConstructor(QStringLiteral("constructor Create"), [](Object *, const ClassInfo *, const QString &, QVector<Variant> &) {
        return Variant::fromObject(new TfrxArray);
    });
    c->AddDefaultProperty(QStringLiteral("Variables"), QStringLiteral("Variant"), QStringLiteral("Variant"),
                          [](Object *inst, const ClassInfo *, const QString &name, QVector<Variant> &p) {
                              TfrxArray *a = arrayOf(inst);
                              // A write arrives with the key in p[0] and the value in p[1], and
                              // yields Null. Any other member name is a read of p[0].
                              if (name.endsWith(QLatin1String(".SET"))) {
                                  a->Set(p[0], p[1]);
                                  return Variant::null();
                              }
                              return a->Get(p[0]);
                          });
}

} // namespace tw
