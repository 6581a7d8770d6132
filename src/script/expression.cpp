/*
 * Runs the parsed script tree: expression nodes compute values, designators walk a chain of items
 * (variables, constants, casts, procedure calls, helpers, late-bound members and indexes), and
 * statements run lists of child statements. Operator nodes come from one template with one
 * instantiation per operator; fsMakeOperatorNode picks the instantiation and fsOperatorPriority
 * ranks the operators. A designator evaluates its items left to right, and each step receives the
 * previous item's Ref and value as its parent. Statements share the FBreakCalled, FContinueCalled,
 * FExitCalled and FTerminated flags of their TfsScript. RunList checks these flags after each
 * child, and loops clear the break flag when they end.
 */
#include "script/expression.h"

#include "script/messages.h"

#include <QVarLengthArray>

namespace tw {

namespace {

// A missing child evaluates to null.
inline Variant evalNode(TfsExpressionNode *n) { return n ? n->Eval() : Variant::null(); }

// A condition's truth is the variant's own boolean conversion, whatever its kind.
inline bool isTrue(const Variant &v)
{
    if (v.kind() == Variant::Kind::Boolean)
        return v.toBool();
    return v.toBool();
}

// Wraps a name for the undeclared-identifier message, e.g. Foo becomes 'Foo'.
QString quoted(const QString &name) { return QLatin1Char('\'') + name + QLatin1Char('\''); }

// Gives nullptr for any variant that does not hold an object, so callers need to test only one
// pointer.
Object *objectOf(const Variant &v) { return v.isObject() ? v.toObject() : nullptr; }

// One node class per operator; the if constexpr chains keep only that operator's code in each
// instantiation.
template <TfsOperatorType OP>
class TOpNode : public TfsExpressionNode {
public:
    int Priority() const override { return fsOperatorPriority(OP); }
    TfsOperatorType Op() const override { return OP; }
    Variant Eval() override;
    bool EvalInt(int &out) override;
    // Only fsSetShortCircuit sets this, and only on and/or nodes; while it is false both operands
    // are always evaluated.
    bool ShortCircuit = false;
};

// Integer-only path: it writes out and returns true only when every operand itself yields an int
// and the result fits in 32 bits. False means Eval must use the variant rules. Example: 2147483647
// + 1 gives the qint64 value 2147483648, which is above INT32_MAX, so the result is false.
template <TfsOperatorType OP>
bool TOpNode<OP>::EvalInt(int &out)
{
    if constexpr (OP == opUnMinus) {
        int a;
        // INT32_MIN has no positive 32-bit counterpart, so negating it is left to the variant
        // path.
        if (!Left || !Left->EvalInt(a) || a == INT32_MIN)
            return false;
        out = -a;
        return true;
    } else if constexpr (OP == opPlus || OP == opMinus || OP == opMul || OP == opMod || OP == opDivInt) {
        int a;
        int b;
        if (!Left || !Right || !Left->EvalInt(a) || !Right->EvalInt(b))
            return false;
        qint64 r;
        if constexpr (OP == opPlus)
            r = qint64(a) + b;
        else if constexpr (OP == opMinus)
            r = qint64(a) - b;
        else if constexpr (OP == opMul)
            r = qint64(a) * b;
        else {
            // A zero divisor and INT32_MIN / -1 (which overflows) are refused here. C++ % and /
            // truncate toward zero: -7 mod 2 gives -1 and -7 div 2 gives -3.
            if (b == 0 || (b == -1 && a == INT32_MIN))
                return false;
            r = OP == opMod ? a % b : a / b;
        }
        // The result is computed in 64 bits first, so overflow is detected rather than wrapped.
        if (r < INT32_MIN || r > INT32_MAX)
            return false;
        out = int(r);
        return true;
    } else {
        (void)out;
        // Other operators have no integer path.
        return false;
    }
}

template <TfsOperatorType OP>
Variant TOpNode<OP>::Eval()
{
    // The integer path is tried only when the node's type is fvtInt. If it fails, the operands are
    // evaluated again by the general code below.
    if constexpr (OP == opPlus || OP == opMinus || OP == opMul || OP == opMod || OP == opDivInt || OP == opUnMinus) {
        int r;
        if (Typ == fvtInt && EvalInt(r))
            return Variant(r);
    }
    if constexpr (OP == opNot)
        return var::logicalNot(evalNode(Left));
    else if constexpr (OP == opUnMinus)
        return var::negate(evalNode(Left));
    else if constexpr (OP == opAnd) {
        Variant l = evalNode(Left);
        // Anything other than boolean true on the left is returned as it is, without evaluating
        // Right. So with short-circuit on, 0 and x yields 0, not false.
        if (ShortCircuit && !(l.kind() == Variant::Kind::Boolean && l.toBool()))
            return l;
        return var::logicalAnd(l, evalNode(Right));
    } else if constexpr (OP == opOr) {
        Variant l = evalNode(Left);
        // Only a boolean true on the left stops evaluation; any other left value still combines
        // with Right.
        if (ShortCircuit && l.kind() == Variant::Kind::Boolean && l.toBool())
            return l;
        return var::logicalOr(l, evalNode(Right));
    } else if constexpr (OP == opIn) {
        Variant l = evalNode(Left);
        // A set literal on the right is tested by Contains, ranges included, without building an
        // array.
        if (auto *set = dynamic_cast<TfsSetNode *>(Right))
            return Variant(set->Set->Contains(l));
        Variant r = evalNode(Right);
        // An array on the right is searched element by element with var::equals. Any other value
        // is plain equality, so 3 in 3 is true.
        if (r.isArray()) {
            for (const Variant &e : r.elements())
                if (var::equals(l, e))
                    return Variant(true);
            return Variant(false);
        }
        return Variant(var::equals(l, r));
    } else if constexpr (OP == opIs) {
        Variant l = evalNode(Left);
        Object *obj = objectOf(l);
        auto *dn = dynamic_cast<TfsDesignatorNode *>(Right);
        // False when the left is not an object, when the right is not a designator, or when the
        // designator has no items.
        if (!obj || !dn || dn->Designator->Items.empty())
            return Variant(false);
        auto *cls = dynamic_cast<TfsClassVariable *>(dn->Designator->Items.back()->Ref);
        if (!cls)
            return Variant(false);
        // With a resolved class reference the check uses object inheritance. Otherwise the class
        // name is looked up in the object's ClassInfo ancestry.
        if (cls->ClassRef)
            return Variant(objectInherits(obj, cls->ClassRef));
        const ClassInfo *ci = obj->classInfo();
        return Variant(ci && ci->inheritsFrom(cls->Name()));
    } else {
        Variant l = evalNode(Left);
        Variant r = evalNode(Right);
        // Two 32-bit integers are the common case in templates; skip the general variant rules.
        if (l.kind() == Variant::Kind::Int32 && r.kind() == Variant::Kind::Int32) {
            const int a = l.int32Value();
            const int b = r.int32Value();
            if constexpr (OP == opGreat)
                return Variant(a > b);
            else if constexpr (OP == opLess)
                return Variant(a < b);
            else if constexpr (OP == opLessEq)
                return Variant(a <= b);
            else if constexpr (OP == opGreatEq)
                return Variant(a >= b);
            else if constexpr (OP == opNonEq)
                return Variant(a != b);
            else if constexpr (OP == opEq)
                return Variant(a == b);
            else if constexpr (OP == opMul) {
                // The product is taken in 64 bits; on overflow the code falls through to var::mul.
                const qint64 m = qint64(a) * b;
                if (m >= INT32_MIN && m <= INT32_MAX)
                    return Variant(int(m));
            } else if constexpr (OP == opMod || OP == opDivInt) {
                // A zero divisor or INT32_MIN / -1 falls through to var::mod or var::intDiv, which
                // decide the outcome.
                if (b != 0 && !(b == -1 && a == INT32_MIN))
                    return Variant(OP == opMod ? a % b : a / b);
            }
        }
        if constexpr (OP == opGreat)
            return Variant(var::greater(l, r));
        else if constexpr (OP == opLess)
            return Variant(var::less(l, r));
        else if constexpr (OP == opLessEq)
            return Variant(var::lessOrEqual(l, r));
        else if constexpr (OP == opGreatEq)
            return Variant(var::greaterOrEqual(l, r));
        else if constexpr (OP == opNonEq)
            return Variant(!var::equals(l, r));
        else if constexpr (OP == opEq)
            return Variant(var::equals(l, r));
        else if constexpr (OP == opPlus) {
            if (l.kind() == Variant::Kind::Int32 && r.kind() == Variant::Kind::Int32) {
                // Only a sum that overflows goes to var::add, e.g. 2147483647 + 1.
                const qint64 s = qint64(l.int32Value()) + r.int32Value();
                if (s >= INT32_MIN && s <= INT32_MAX)
                    return Variant(int(s));
            }
            return var::add(l, r);
        } else if constexpr (OP == opStrCat) {
            // A string on the left gets the right operand's text appended, e.g. 'n=' + 5 gives
            // 'n=5'. A non-string left goes through var::add.
            if (l.isString())
                return Variant(l.toString() + r.toText());
            return var::add(l, r);
        } else if constexpr (OP == opMinus) {
            if (l.kind() == Variant::Kind::Int32 && r.kind() == Variant::Kind::Int32) {
                const qint64 s = qint64(l.int32Value()) - r.int32Value();
                if (s >= INT32_MIN && s <= INT32_MAX)
                    return Variant(int(s));
            }
            return var::sub(l, r);
        } else if constexpr (OP == opMul)
            return var::mul(l, r);
        else if constexpr (OP == opDivFloat)
            return var::divide(l, r);
        else if constexpr (OP == opDivInt)
            return var::intDiv(l, r);
        else if constexpr (OP == opMod)
            return var::mod(l, r);
        else if constexpr (OP == opXor)
            return var::logicalXor(l, r);
        else if constexpr (OP == opShl)
            return var::shl(l, r);
        else if constexpr (OP == opShr)
            return var::shr(l, r);
        else
            return r;
    }
}

// Brackets and the root only shape the tree; they are never evaluated once it is complete.
class TStructNode : public TfsExpressionNode {
public:
    explicit TStructNode(TfsOperatorType op) : m_op(op) {}
    int Priority() const override { return fsOperatorPriority(m_op); }
    TfsOperatorType Op() const override { return m_op; }
    // Passes through to the bracketed subexpression.
    Variant Eval() override { return evalNode(Left); }

private:
    TfsOperatorType m_op;
};

} // namespace

using TGreatNode = TOpNode<opGreat>;
using TLessNode = TOpNode<opLess>;
using TLessEqNode = TOpNode<opLessEq>;
using TGreatEqNode = TOpNode<opGreatEq>;
using TNonEqNode = TOpNode<opNonEq>;
using TEqNode = TOpNode<opEq>;
using TPlusNode = TOpNode<opPlus>;
using TStrCatNode = TOpNode<opStrCat>;
using TMinusNode = TOpNode<opMinus>;
using TOrNode = TOpNode<opOr>;
using TXorNode = TOpNode<opXor>;
using TMulNode = TOpNode<opMul>;
using TDivFloatNode = TOpNode<opDivFloat>;
using TDivIntNode = TOpNode<opDivInt>;
using TModNode = TOpNode<opMod>;
using TAndNode = TOpNode<opAnd>;
using TShlNode = TOpNode<opShl>;
using TShrNode = TOpNode<opShr>;
using TNotNode = TOpNode<opNot>;
using TUnMinusNode = TOpNode<opUnMinus>;
using TInNode = TOpNode<opIn>;
using TIsNode = TOpNode<opIs>;

// Ranks the operators from 1 (not, unary minus) to 7 (opNone). As in Pascal, and shares level 2
// with the multiplicative operators, and or and xor share level 3 with addition. Comparisons, in
// and is are level 4. Brackets sit at 5 and 6.
int fsOperatorPriority(TfsOperatorType op)
{
    switch (op) {
    case opNot: case opUnMinus:
        return 1;
    case opMul: case opDivFloat: case opDivInt: case opMod: case opAnd: case opShl: case opShr:
        return 2;
    case opPlus: case opMinus: case opOr: case opXor: case opStrCat:
        return 3;
    case opGreat: case opLess: case opLessEq: case opGreatEq: case opNonEq: case opEq: case opIn: case opIs:
        return 4;
    case opRightBracket:
        return 5;
    case opLeftBracket:
        return 6;
    case opNone:
        return 7;
    }
    // Reached only for a value outside the enum.
    return 7;
}

// Returns a new heap node that the caller owns, or nullptr for a value outside the enum.
TfsExpressionNode *fsMakeOperatorNode(TfsOperatorType op)
{
    switch (op) {
    case opNone: return new TStructNode(opNone);
    case opLeftBracket: return new TStructNode(opLeftBracket);
    case opRightBracket: return new TStructNode(opRightBracket);
    case opGreat: return new TGreatNode;
    case opLess: return new TLessNode;
    case opLessEq: return new TLessEqNode;
    case opGreatEq: return new TGreatEqNode;
    case opNonEq: return new TNonEqNode;
    case opEq: return new TEqNode;
    case opPlus: return new TPlusNode;
    case opStrCat: return new TStrCatNode;
    case opMinus: return new TMinusNode;
    case opOr: return new TOrNode;
    case opXor: return new TXorNode;
    case opMul: return new TMulNode;
    case opDivFloat: return new TDivFloatNode;
    case opDivInt: return new TDivIntNode;
    case opMod: return new TModNode;
    case opAnd: return new TAndNode;
    case opShl: return new TShlNode;
    case opShr: return new TShrNode;
    case opNot: return new TNotNode;
    case opUnMinus: return new TUnMinusNode;
    case opIn: return new TInNode;
    case opIs: return new TIsNode;
    }
    return nullptr;
}

// Nodes other than and/or nodes are left unchanged.
void fsSetShortCircuit(TfsExpressionNode *node)
{
    if (auto *a = dynamic_cast<TAndNode *>(node))
        a->ShortCircuit = true;
    else if (auto *o = dynamic_cast<TOrNode *>(node))
        o->ShortCircuit = true;
}

// Each node owns both children, so deleting the root frees the whole tree.
TfsExpressionNode::~TfsExpressionNode()
{
    delete Left;
    delete Right;
}

// Date counts as a float. Every kind not listed, Int32 included, is typed fvtInt.
TfsOperandNode::TfsOperandNode(const Variant &value) : Value(value)
{
    switch (value.kind()) {
    case Variant::Kind::Boolean: Typ = fvtBool; break;
    case Variant::Kind::Double:
    case Variant::Kind::Date: Typ = fvtFloat; break;
    case Variant::Kind::Int64: Typ = fvtInt64; break;
    case Variant::Kind::String: Typ = fvtString; break;
    default: Typ = fvtInt; break;
    }
}

TfsDesignatorNode::TfsDesignatorNode(TfsDesignator *designator) : Designator(designator)
{
    // A plain-variable designator gets FastVar, so Eval reads the variable directly and skips the
    // item walk.
    if (auto *v = dynamic_cast<TfsVariableDesignator *>(designator))
        FastVar = v->Var;
    Typ = designator->Typ;
    TypeName = designator->TypeName;
}

TfsDesignatorNode::~TfsDesignatorNode() { delete Designator; }

Variant TfsDesignatorNode::Eval() { return FastVar ? FastVar->GetValue() : Designator->GetValue(); }

TfsSetExpression::~TfsSetExpression()
{
    for (TfsExpression *e : Items)
        delete e;
}

// Items encodes a range as three slots (lo, nullptr, hi) and a single value as one slot. Example:
// [1, 3..5] is {e1, e3, null, e5}. For value 4, at i = 1 Items[2] is null and Items[3] is set, so
// 3 <= 4 <= 5 holds and the result is true. The i += 2 step skips the null slot and hi.
bool TfsSetExpression::Contains(const Variant &value)
{
    const int n = int(Items.size());
    for (int i = 0; i < n; ++i) {
        TfsExpression *e = Items[size_t(i)];
        if (!e)
            continue;
        if (i + 2 < n && !Items[size_t(i + 1)] && Items[size_t(i + 2)]) {
            const Variant lo = e->Value();
            const Variant hi = Items[size_t(i + 2)]->Value();
            if (var::lessOrEqual(lo, value) && var::lessOrEqual(value, hi))
                return true;
            i += 2;
        } else if (var::equals(value, e->Value())) {
            return true;
        }
    }
    return false;
}

Variant TfsSetExpression::ToArray()
{
    QVector<Variant> values;
    const int n = int(Items.size());
    for (int i = 0; i < n; ++i) {
        TfsExpression *e = Items[size_t(i)];
        if (!e)
            continue;
        if (i + 2 < n && !Items[size_t(i + 1)] && Items[size_t(i + 2)]) {
            const Variant lo = e->Value();
            const Variant hi = Items[size_t(i + 2)]->Value();
            i += 2;
            // Small integer ranges become their elements; anything else keeps its bounds.
            if (lo.isOrdinal() && hi.isOrdinal() && hi.toInt64() - lo.toInt64() <= 65536) {
                // Example: 1..3 becomes 1, 2, 3. 0..100000 spans more than 65536, so its bounds
                // are kept as two elements.
                for (qint64 v = lo.toInt64(); v <= hi.toInt64(); ++v)
                    values.append(v >= INT32_MIN && v <= INT32_MAX ? Variant(int(v)) : Variant(v));
            } else {
                values << lo << hi;
            }
        } else {
            values.append(e->Value());
        }
    }
    return Variant::arrayOf(values);
}

// The expression owns its tree.
TfsExpression::~TfsExpression() { delete Root; }

// Non-null only when the whole expression is a single designator with no operator. The
// var-parameter write-back depends on this.
TfsDesignator *TfsExpression::SingleDesignator() const
{
    auto *dn = dynamic_cast<TfsDesignatorNode *>(Root);
    return dn ? dn->Designator : nullptr;
}

bool TfsExpression::IsWritable() const
{
    TfsDesignator *d = SingleDesignator();
    return d && !d->IsReadOnly;
}

// The caller owns the result; its type follows the operand's kind.
TfsExpression *fsConstExpression(const Variant &value)
{
    auto *e = new TfsExpression;
    e->Root = new TfsOperandNode(value);
    e->Typ = e->Root->Typ;
    return e;
}

// ---------------------------------------------------------------------------------------
// Designators

Variant TfsDesignator::GetValue()
{
    // Each item gets the previous item's Ref and value as its parent. For a.b, b is evaluated with
    // a's value.
    TfsCustomVariable *prevRef = nullptr;
    Variant v;
    for (auto &item : Items) {
        v = evalStep(item.get(), prevRef, v);
        prevRef = item->Ref;
    }
    return v;
}

// Evaluates every item but the last to get the parent, then assigns through the last item. An
// empty designator does nothing.
void TfsDesignator::SetValue(const Variant &value)
{
    TfsCustomVariable *prevRef = nullptr;
    Variant v;
    const size_t n = Items.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        v = evalStep(Items[i].get(), prevRef, v);
        prevRef = Items[i]->Ref;
    }
    if (n)
        setStep(Items[n - 1].get(), prevRef, v, value);
}

void TfsDesignator::prepareHelper(TfsDesignatorItem *item, TfsCustomHelper *helper, TfsCustomVariable *prevRef,
                                  const Variant &prev)
{
    // Arguments are evaluated before any is assigned: an argument may call the same helper.
    const int n = std::min(int(item->Args.size()), helper->Count());
    QVarLengthArray<Variant, 8> values;
    for (int i = 0; i < n; ++i)
        values.append(helper->IsMacro ? Variant(item->Args[size_t(i)]->Source) : item->Args[size_t(i)]->Value());
    for (int i = 0; i < n; ++i)
        helper->Params(i)->SetRawValue(values[i]);
    // The helper's getter or setter sees the object it is called on through ParentRef and
    // ParentValue.
    helper->ParentRef = prevRef;
    helper->ParentValue = prev;
    helper->Prog = Prog;
}

// After a helper call, var-parameter values are copied back, but only into arguments that are a
// single writable designator.
void TfsDesignator::writeBack(TfsDesignatorItem *item, TfsCustomVariable *callee)
{
    if (!item->HasVarParams)
        return;
    const int n = std::min(int(item->Args.size()), callee->Count());
    for (int i = 0; i < n; ++i) {
        TfsParamItem *p = callee->Params(i);
        if (p->IsVarParam && item->Args[size_t(i)]->IsWritable())
            item->Args[size_t(i)]->SingleDesignator()->SetValue(p->RawValue());
    }
}

// Without var parameters the call is direct. With them, the callee fills finals with the final
// argument values, which are copied back into the writable arguments.
Variant TfsDesignator::callProc(TfsDesignatorItem *item)
{
    auto *proc = static_cast<TfsProcVariable *>(item->Ref);
    QVarLengthArray<Variant, 8> values;
    for (auto &arg : item->Args)
        values.append(proc->IsMacro ? Variant(arg->Source) : arg->Value());
    if (!item->HasVarParams)
        return proc->Call(values.data(), int(values.size()));
    QVector<Variant> finals;
    Variant result = proc->Call(values.data(), int(values.size()), &finals);
    const int n = std::min(int(item->Args.size()), int(finals.size()));
    for (int i = 0; i < n; ++i)
        if (proc->Params(i)->IsVarParam && item->Args[size_t(i)]->IsWritable())
            item->Args[size_t(i)]->SingleDesignator()->SetValue(finals[i]);
    return result;
}

// Looks the member up at run time in the class registered for the object; an index takes the
// class's default property. An index with a class but no default property raises SClassError with
// the class name in place of %s. An index on a non-object raises SArrayRequired. An unknown name
// raises SIdUndeclared followed by the quoted name.
TfsCustomHelper *TfsDesignator::lateMember(TfsDesignatorItem *item, const Variant &prev, bool index)
{
    Object *obj = objectOf(prev);
    TfsClassVariable *cls = obj ? Prog->FindClassOf(obj) : nullptr;
    TfsCustomHelper *member = nullptr;
    if (cls)
        member = index ? cls->DefProperty : cls->Find(item->Name);
    if (!member) {
        if (index && cls)
            throw Error(fsmsg::SClassError().replace(QStringLiteral("%s"), cls->Name()));
        if (index)
            throw Error(fsmsg::SArrayRequired());
        throw Error(fsmsg::SIdUndeclared() + quoted(item->Name));
    }
    return member;
}

Variant TfsDesignator::evalStep(TfsDesignatorItem *item, TfsCustomVariable *prevRef, const Variant &prev)
{
    switch (item->Kind) {
    case TfsStepKind::Variable:
        return item->Ref->GetValue();
    case TfsStepKind::Constant:
        return item->Constant;
    case TfsStepKind::Cast:
        return item->Args.empty() ? Variant::null() : item->Args[0]->Value();
    case TfsStepKind::Proc:
        return callProc(item);
    case TfsStepKind::Helper: {
        auto *h = static_cast<TfsCustomHelper *>(item->Ref);
        prepareHelper(item, h, prevRef, prev);
        Variant r = h->GetValue();
        // Reset after each call so the shared helper does not keep the parent value between calls.
        h->ParentValue = Variant();
        writeBack(item, h);
        return r;
    }
    case TfsStepKind::Late: {
        TfsCustomHelper *h = lateMember(item, prev, false);
        prepareHelper(item, h, prevRef, prev);
        Variant r = h->GetValue();
        h->ParentValue = Variant();
        writeBack(item, h);
        return r;
    }
    case TfsStepKind::LateIndex: {
        // String indexing is 1-based. For s = 'abc', index 2 gives 'b'; 0 or 4 gives the empty
        // string.
        if (prev.isString()) {
            const int i = item->Args.empty() ? 0 : item->Args[0]->Value().toInt();
            const QString s = prev.toString();
            return (i >= 1 && i <= s.size()) ? Variant(QString(s.at(i - 1))) : Variant(QString());
        }
        // An array is indexed by every argument, each converted to an int.
        if (prev.isArray()) {
            QVector<int> idx;
            for (auto &a : item->Args)
                idx.append(a->Value().toInt());
            return prev.at(idx);
        }
        // Unlike Late, a default-property read does no var-parameter write-back.
        TfsCustomHelper *h = lateMember(item, prev, true);
        prepareHelper(item, h, prevRef, prev);
        Variant r = h->GetValue();
        h->ParentValue = Variant();
        return r;
    }
    }
    // Reached only for a kind outside the switch.
    return Variant::null();
}

// Only Variable, Helper, Late and LateIndex items can be assigned; other kinds are silently
// ignored.
void TfsDesignator::setStep(TfsDesignatorItem *item, TfsCustomVariable *prevRef, const Variant &prev,
                            const Variant &value)
{
    switch (item->Kind) {
    case TfsStepKind::Variable:
        item->Ref->SetValue(value);
        return;
    case TfsStepKind::Helper: {
        auto *h = static_cast<TfsCustomHelper *>(item->Ref);
        prepareHelper(item, h, prevRef, prev);
        h->SetValue(value);
        h->ParentValue = Variant();
        return;
    }
    case TfsStepKind::Late: {
        TfsCustomHelper *h = lateMember(item, prev, false);
        prepareHelper(item, h, prevRef, prev);
        h->SetValue(value);
        h->ParentValue = Variant();
        return;
    }
    case TfsStepKind::LateIndex: {
        // An element write changes a copy of the parent value and stores it back through prevRef.
        // Without a prevRef the write goes to the default property. Example: with s = 'abc', s[2]
        // := 'xy' stores 'axc', using only the first character.
        if ((prev.isString() || prev.isArray()) && prevRef) {
            if (prev.isArray()) {
                QVector<int> idx;
                for (auto &a : item->Args)
                    idx.append(a->Value().toInt());
                Variant arr = prev;
                arr.at(idx) = value;
                prevRef->SetValue(arr);
            } else {
                const int i = item->Args.empty() ? 0 : item->Args[0]->Value().toInt();
                QString s = prev.toString();
                const QString c = value.toText();
                if (i >= 1 && i <= s.size() && !c.isEmpty()) {
                    s[i - 1] = c.at(0);
                    prevRef->SetValue(Variant(s));
                }
            }
            return;
        }
        TfsCustomHelper *h = lateMember(item, prev, true);
        prepareHelper(item, h, prevRef, prev);
        h->SetValue(value);
        h->ParentValue = Variant();
        return;
    }
    default:
        return;
    }
}

namespace {
QVector<int> indexesOf(TfsDesignatorItem *item)
{
    QVector<int> idx;
    idx.reserve(int(item->Args.size()));
    for (auto &a : item->Args)
        idx.append(a->Value().toInt());
    return idx;
}
} // namespace

// When the variable has a read hook, the character comes from GetValue rather than from the stored
// string.
Variant TfsStringDesignator::GetValue()
{
    const int i = Index->Value().toInt();
    const QString &s = static_cast<TfsStringVariable *>(Var)->Str();
    if (Var->OnGetVarValue) {
        const QString v = Var->GetValue().toText();
        return (i >= 1 && i <= v.size()) ? Variant(QString(v.at(i - 1))) : Variant(QString());
    }
    return (i >= 1 && i <= s.size()) ? Variant(QString(s.at(i - 1))) : Variant(QString());
}

// Writes one character straight into the stored string. An index out of range or an empty value is
// ignored.
void TfsStringDesignator::SetValue(const Variant &value)
{
    const int i = Index->Value().toInt();
    QString &s = static_cast<TfsStringVariable *>(Var)->Str();
    const QString c = value.toText();
    if (i >= 1 && i <= s.size() && !c.isEmpty())
        s[i - 1] = c.at(0);
}

Variant TfsArrayDesignator::GetValue()
{
    // Items[1] carries the indexes. More than three of them read as null, and SetValue ignores
    // them.
    TfsDesignatorItem *item = Items[1].get();
    if (item->Args.size() > 3)
        return Variant::null();
    return static_cast<const TfsCustomVariable *>(Var)->RawValue().at(indexesOf(item));
}

void TfsArrayDesignator::SetValue(const Variant &value)
{
    TfsDesignatorItem *item = Items[1].get();
    if (item->Args.size() > 3)
        return;
    const QVector<int> idx = indexesOf(item);
    // The write is made in place through the variable's raw value reference, bypassing SetValue.
    Var->RawValueRef().at(idx) = value;
}

// ---------------------------------------------------------------------------------------
// Statements

TfsStatement::TfsStatement(TfsScript *program, const QString &unitName, const QString &sourcePos)
    : Program(program), UnitName(unitName), SourcePos(sourcePos)
{
}

// A statement owns its child statements.
TfsStatement::~TfsStatement() { Clear(); }

void TfsStatement::Clear()
{
    for (TfsStatement *st : m_items)
        delete st;
    m_items.clear();
}

void TfsStatement::Execute() { RunList(); }

// Stops before the next child once the script is terminated, and after any child that set break,
// continue or exit. Those flags stay set for the enclosing loop or procedure to consume.
void TfsStatement::RunList()
{
    TfsScript *p = Program;
    for (TfsStatement *st : m_items) {
        if (p->FTerminated)
            break;
        try {
            st->Execute();
        } catch (...) {
            // The failing child's unit and position are noted before rethrowing. Each enclosing
            // RunList does the same for its own child as the exception passes up.
            p->NoteRunError(st->UnitName, st->SourcePos);
            throw;
        }
        if (p->FBreakCalled || p->FContinueCalled || p->FExitCalled)
            break;
    }
}

// Fires the owner's OnRunLine before the statement runs. It returns false once the script is
// terminated, so the caller skips its work.
bool TfsStatement::runLine()
{
    if (TfsScript *owner = Program->RunLineOwner())
        owner->OnRunLine(owner, UnitName, SourcePos);
    return !Program->FTerminated;
}

TfsAssignmentStmt::~TfsAssignmentStmt()
{
    delete Designator;
    delete Expression;
}

void TfsAssignmentStmt::Execute()
{
    if (!runLine())
        return;
    // Var is set when the target is a plain variable; otherwise the designator chain does the
    // assignment.
    const Variant v = sourceValue();
    if (Var)
        Var->SetValue(v);
    else
        Designator->SetValue(v);
}

// A compound assignment reads the current value and writes op(current, value), so the designator
// chain is evaluated twice.
void TfsAssignmentStmt::combineWith(Variant (*op)(const Variant &, const Variant &), const Variant &value)
{
    if (Var)
        Var->SetValue(op(Var->GetValue(), value));
    else
        Designator->SetValue(op(Designator->GetValue(), value));
}

void TfsAssignPlusStmt::Execute()
{
    if (!runLine())
        return;
    const Variant e = sourceValue();
    if (Var) {
        // A string variable without a read hook is appended in place instead of being rebuilt
        // through SetValue.
        if (Var->Typ == fvtString && e.isString() && !Var->OnGetVarValue) {
            if (auto *sv = dynamic_cast<TfsStringVariable *>(Var)) {
                sv->Str() += e.toString();
                return;
            }
        }
        const Variant cur = Var->GetValue();
        // Example: an Int32 of 2147483647 += 1 overflows here and goes to var::add.
        if (cur.kind() == Variant::Kind::Int32 && e.kind() == Variant::Kind::Int32) {
            const qint64 s = qint64(cur.int32Value()) + e.int32Value();
            if (s >= INT32_MIN && s <= INT32_MAX) {
                Var->SetValue(Variant(int(s)));
                return;
            }
        }
        Var->SetValue(var::add(cur, e));
    } else {
        Designator->SetValue(var::add(Designator->GetValue(), e));
    }
}

void TfsAssignMinusStmt::Execute()
{
    if (runLine())
        combineWith(var::sub, sourceValue());
}

void TfsAssignMulStmt::Execute()
{
    if (runLine())
        combineWith(var::mul, sourceValue());
}

void TfsAssignDivStmt::Execute()
{
    if (runLine())
        combineWith(var::divide, sourceValue());
}

TfsCallStmt::~TfsCallStmt() { delete Designator; }

void TfsCallStmt::Execute()
{
    if (!runLine())
        return;
    if (Modificator.isEmpty()) {
        Designator->GetValue();
        return;
    }
    const Variant v = Designator->GetValue();
    // A modifier of "+" adds 1; any other non-empty modifier subtracts 1.
    Designator->SetValue(Modificator == QLatin1String("+") ? var::add(v, Variant(1)) : var::sub(v, Variant(1)));
}

TfsIfStmt::TfsIfStmt(TfsScript *program, const QString &unitName, const QString &sourcePos)
    : TfsStatement(program, unitName, sourcePos), ElseStmt(new TfsStatement(program, unitName, sourcePos))
{
}

TfsIfStmt::~TfsIfStmt() { delete Condition; }

void TfsIfStmt::Execute()
{
    if (!runLine())
        return;
    // The then-branch is this statement's own list; the else-branch lives in ElseStmt.
    if (isTrue(Condition->Value()))
        RunList();
    else
        ElseStmt->RunList();
}

TfsCaseSelector::~TfsCaseSelector() { delete SetExpression; }

TfsCaseStmt::TfsCaseStmt(TfsScript *program, const QString &unitName, const QString &sourcePos)
    : TfsStatement(program, unitName, sourcePos), ElseStmt(new TfsStatement(program, unitName, sourcePos))
{
}

TfsCaseStmt::~TfsCaseStmt() { delete Condition; }

void TfsCaseStmt::Execute()
{
    if (!runLine())
        return;
    const Variant v = Condition->Value();
    // Every child must be a TfsCaseSelector. The first selector whose set contains the value runs,
    // and only that one.
    for (TfsStatement *st : m_items) {
        auto *sel = static_cast<TfsCaseSelector *>(st);
        if (sel->SetExpression->Contains(v)) {
            sel->RunList();
            return;
        }
    }
    ElseStmt->RunList();
}

TfsRepeatStmt::~TfsRepeatStmt() { delete Condition; }

// The body runs at least once. The loop ends when the condition is true, or false with
// InverseCondition. Continue is cleared before the condition is tested.
void TfsRepeatStmt::Execute()
{
    if (!runLine())
        return;
    TfsScript *p = Program;
    for (;;) {
        RunList();
        fsinternal::runCheckStep();
        if (p->FBreakCalled || p->FExitCalled || p->FTerminated)
            break;
        p->FContinueCalled = false;
        const bool c = isTrue(Condition->Value());
        if (InverseCondition ? !c : c)
            break;
    }
    // Break is consumed here so it does not stop the enclosing list; exit stays set.
    p->FBreakCalled = false;
}

TfsWhileStmt::~TfsWhileStmt() { delete Condition; }

void TfsWhileStmt::Execute()
{
    if (!runLine())
        return;
    TfsScript *p = Program;
    // The condition is tested before each pass, so a false condition runs the body zero times.
    while (!p->FTerminated && isTrue(Condition->Value())) {
        RunList();
        if (p->FBreakCalled || p->FExitCalled)
            break;
        p->FContinueCalled = false;
        fsinternal::runCheckStep();
    }
    p->FBreakCalled = false;
}

TfsForStmt::~TfsForStmt()
{
    delete BeginValue;
    delete EndValue;
}

void TfsForStmt::Execute()
{
    // Both bounds are evaluated once, before the line hook, and converted to int. Changing them in
    // the body does not change the count.
    const Variant b = BeginValue->Value();
    const Variant e = EndValue->Value();
    if (!runLine())
        return;
    const int start = b.toInt();
    const int end = e.toInt();
    TfsScript *p = Program;
    if (!Down) {
        // The counter is kept in 64 bits, so an end of INT32_MAX still terminates. Example: 1 to 3
        // runs with 1, 2, 3; 5 to 3 runs zero times.
        for (qint64 i = start; i <= end; ++i) {
            Variable->SetRawValue(Variant(int(i)));
            RunList();
            fsinternal::runCheckStep();
            if (p->FBreakCalled || p->FExitCalled || p->FTerminated)
                break;
            p->FContinueCalled = false;
        }
    } else {
        for (qint64 i = start; i >= end; --i) {
            Variable->SetRawValue(Variant(int(i)));
            RunList();
            fsinternal::runCheckStep();
            if (p->FBreakCalled || p->FExitCalled || p->FTerminated)
                break;
            p->FContinueCalled = false;
        }
    }
    // Both flags are cleared here, unlike the other loops, which clear only break.
    p->FBreakCalled = false;
    p->FContinueCalled = false;
}

TfsVbForStmt::~TfsVbForStmt()
{
    delete BeginValue;
    delete EndValue;
    delete Step;
}

void TfsVbForStmt::Execute()
{
    // The count lives in a local, so assigning the loop variable in the body does not change it.
    // Example: 1 to 10 step 3 runs with 1, 4, 7, 10. A step of 0 counts as non-negative and
    // compares with <=.
    Variant counter = BeginValue->Value();
    const Variant end = EndValue->Value();
    const Variant step = Step ? Step->Value() : Variant(1);
    if (!runLine())
        return;
    TfsScript *p = Program;
    const bool negative = var::less(step, Variant(0));
    while (!p->FTerminated && (negative ? var::greaterOrEqual(counter, end) : var::lessOrEqual(counter, end))) {
        Variable->SetValue(counter);
        RunList();
        if (p->FBreakCalled || p->FExitCalled)
            break;
        p->FContinueCalled = false;
        fsinternal::runCheckStep();
        counter = var::add(counter, step);
    }
    p->FBreakCalled = false;
}

TfsCppForStmt::TfsCppForStmt(TfsScript *program, const QString &unitName, const QString &sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      FirstStmt(new TfsStatement(program, unitName, sourcePos)),
      SecondStmt(new TfsStatement(program, unitName, sourcePos))
{
}

TfsCppForStmt::~TfsCppForStmt() { delete Expression; }

void TfsCppForStmt::Execute()
{
    if (!runLine())
        return;
    TfsScript *p = Program;
    // The init list runs once. With no Expression the loop has no condition, and the increment
    // list runs after each body pass, including after continue.
    FirstStmt->RunList();
    for (;;) {
        if (p->FTerminated || p->FExitCalled)
            break;
        if (Expression && !isTrue(Expression->Value()))
            break;
        RunList();
        if (p->FBreakCalled || p->FExitCalled)
            break;
        p->FContinueCalled = false;
        SecondStmt->RunList();
        fsinternal::runCheckStep();
    }
    p->FBreakCalled = false;
}

TfsTryStmt::TfsTryStmt(TfsScript *program, const QString &unitName, const QString &sourcePos)
    : TfsStatement(program, unitName, sourcePos), ExceptStmt(new TfsStatement(program, unitName, sourcePos))
{
}

void TfsTryStmt::Execute()
{
    if (!runLine())
        return;
    TfsScript *p = Program;
    // The except form catches Error and std::exception only. A std::exception is reported with
    // class name "Exception".
    if (IsExcept) {
        bool raised = false;
        QString cls;
        QString msg;
        try {
            RunList();
        } catch (const Error &e) {
            raised = true;
            cls = e.className();
            msg = e.message();
        } catch (const std::exception &e) {
            raised = true;
            cls = QStringLiteral("Exception");
            msg = QString::fromUtf8(e.what());
        }
        if (raised) {
            TfsScript *root = p->Root();
            // Clearing the root's error position and unit keeps an error handled here from being
            // reported.
            root->RunErrorPos.clear();
            root->RunErrorUnit.clear();
            if (ClassNameVar)
                ClassNameVar->SetValue(Variant(cls));
            if (MessageVar)
                MessageVar->SetValue(Variant(msg));
            ExceptStmt->RunList();
        }
        return;
    }
    // The flags that left the body would otherwise cut the handler short after its first
    // statement; they take effect again once it has run.
    auto runFinally = [&] {
        const bool savedExit = p->FExitCalled;
        const bool savedBreak = p->FBreakCalled;
        const bool savedContinue = p->FContinueCalled;
        p->FExitCalled = false;
        p->FBreakCalled = false;
        p->FContinueCalled = false;
        ExceptStmt->RunList();
        // A flag set by either the body or the handler survives the handler.
        p->FExitCalled = savedExit || p->FExitCalled;
        p->FBreakCalled = savedBreak || p->FBreakCalled;
        p->FContinueCalled = savedContinue || p->FContinueCalled;
    };
    try {
        RunList();
    } catch (...) {
        runFinally();
        throw;
    }
    runFinally();
}

void TfsExitStmt::Execute()
{
    // The line hook runs, but exit is flagged even when the hook reports termination.
    runLine();
    Program->FExitCalled = true;
}

TfsWithStmt::~TfsWithStmt() { delete Designator; }

// Stores the designator's value in the with variable, without calling the line hook.
void TfsWithStmt::Execute() { Variable->SetValue(Designator->GetValue()); }

TfsDeleteStmt::~TfsDeleteStmt() { delete Designator; }

void TfsDeleteStmt::Execute()
{
    if (!runLine())
        return;
    // Frees the object through the Free method helper of its registered class, with the object as
    // parent. A non-object, or a class with no Free helper, does nothing.
    const Variant v = Designator->GetValue();
    Object *obj = objectOf(v);
    if (!obj)
        return;
    TfsClassVariable *cls = Program->FindClassOf(obj);
    auto *m = cls ? dynamic_cast<TfsMethodHelper *>(cls->Find(QStringLiteral("Free"))) : nullptr;
    if (!m)
        return;
    m->ParentValue = v;
    m->Prog = Program;
    m->GetValue();
    m->ParentValue = Variant();
}

} // namespace tw
