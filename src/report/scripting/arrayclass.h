#pragma once

#include "base/variant.h"
#include "script/classregistry.h"

#include <QHash>
#include <QString>

namespace tw {

// A script's associative array: any variant as key, any variant as value. Numbers are
// one key whatever their kind (1 and 1.0 meet), texts compare exactly, and a number is
// never the same key as a text. A key never set reads as Null.
class TfrxArray : public TObject {
    TW_OBJECT(TfrxArray)
    Variant Get(const Variant &key) const;
    void Set(const Variant &key, const Variant &value);
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    QHash<QString, Variant> m_items;
};

// Adds TfrxArray with its constructor and default property to a script's table.
void frxRegisterArrayClass(TfsScript *script);

} // namespace tw
