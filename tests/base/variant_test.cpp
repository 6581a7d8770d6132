/*
 * Table-driven checks of Variant: arithmetic, unary operators, comparisons, conversions and their
 * error texts, kinds and type codes, bounded arrays with copy-on-write and redim, and date values.
 * The VariantTest fixture pins the process FormatSettings to US English for every case and
 * restores the saved settings afterwards, because number and date text is read and written with
 * the process settings. errorOf turns a thrown tw::Error into its message so that expected
 * failures can be compared as text. runCases drives the binary-operator tables, requiring either
 * that exact message or a result identical by sameAs.
 */
#include "base/formatsettings.h"
#include "base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

using namespace tw;

namespace {

// Edge values for the overflow rows: an int result that leaves the int range is expected to widen
// to qint64, and a qint64 result that leaves its range to become a double.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

// Number text in variants is read with the process settings; each test fixes them.
class VariantTest : public ::testing::Test {
protected:
    // The current settings are saved before US English is installed, so that TearDown can put back
    // whatever the process had, including a switch made inside a test body.
    void SetUp() override
    {
        m_saved = FormatSettings::current();
        FormatSettings::setCurrent(FormatSettings::usEnglish());
    }
    // Runs even after a failed expectation, so a test that switches to Russian settings cannot
    // leak them into later tests.
    void TearDown() override { FormatSettings::setCurrent(m_saved); }
    // Copy of the process settings taken in SetUp; only TearDown reads it.
    FormatSettings m_saved;
};

using BinaryOp = std::function<Variant(const Variant &, const Variant &)>;

// Either the exact result or the error text.
struct OpCase {
    // Operator label; it only appears in the SCOPED_TRACE text.
    const char *name;
    BinaryOp op;
    Variant a, b;
    Variant expected;
    // When non-null, the case must throw a tw::Error with exactly this message, and expected is
    // ignored.
    const char *error = nullptr;
};

// Runs f and returns the message of a tw::Error it throws. Exceptions of other types are not
// caught and fail the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    // No throw yields an empty string, so an error case that unexpectedly succeeds fails its
    // comparison instead of passing.
    return QString();
}

// For each case, a trace records the operator and both operands. An error case discards the result
// and compares messages, and any other case needs a result identical in kind and value.
void runCases(const std::vector<OpCase> &cases)
{
    for (const OpCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.a.debugText().toStdString() + ", " + c.b.debugText().toStdString());
        if (c.error) {
            EXPECT_EQ(errorOf([&] { c.op(c.a, c.b); }), QString::fromUtf8(c.error));
            continue;
        }
        const Variant r = c.op(c.a, c.b);
        // sameAs, not equals, so Int32 3 and Double 3.0 count as different results; the tables
        // check result types as well as values.
        EXPECT_TRUE(r.sameAs(c.expected)) << "got " << r.debugText().toStdString() << ", expected "
                                          << c.expected.debugText().toStdString();
    }
}

// Message when a String operand cannot be read as a number in arithmetic or comparison with a
// number.
const char *const kStringToDouble = "Could not convert variant of type (String) into type (Double)";

// Worked rows: kIntMax + 1 widens to qint64 2147483648, while 46340 * 46340 = 2147395600 still
// fits and stays int. Mixed string and number gives a Double ("1" + 2 = 3.0), and only string +
// string concatenates. Booleans count as -1, so true + true = -2. div rounds half to even before
// dividing, so 7 div 0.4 becomes 7 div 0 and throws.
TEST_F(VariantTest, ArithmeticTable)
{
    // N is the Null variant, which propagates through every operator here; E is
    // default-constructed Empty, which acts as 0 beside numbers and as "" beside strings.
    const Variant N = Variant::null();
    const Variant E;
    // Used only for the rows where any array operand must raise "Invalid variant operation".
    const Variant arr = Variant::arrayOf({1, 2});
    // Further worked rows: 1 shl 31 wraps to kIntMin in 32 bits, and -1 shr 28 shifts in zeros,
    // 0xFFFFFFFF >> 28 = 15. and/or/xor are bitwise on integers (12 and 10 = 8), so true and 6 is
    // -1 and 6 = 6. mod takes the sign of the dividend: -7 mod 2 = -1.
    runCases({
        {"+", var::add, 1, 2, 3},
        {"+", var::add, kIntMax, 1, qint64(2147483648LL)},
        {"-", var::sub, kIntMin, 1, qint64(-2147483649LL)},
        {"*", var::mul, 65536, 65536, qint64(4294967296LL)},
        {"*", var::mul, 46340, 46340, 2147395600},
        {"+", var::add, kInt64Max, 1, 9223372036854775808.0},
        {"+", var::add, qint64(5), 1, qint64(6)},
        {"+", var::add, 1, 2.5, 3.5},
        {"-", var::sub, 10, 0.5, 9.5},
        {"+", var::add, "ab", "cd", "abcd"},
        {"+", var::add, "1", 2, 3.0},
        {"+", var::add, 2, "2.5", 4.5},
        {"*", var::mul, "3", "4", 12.0},
        {"-", var::sub, "10", "4", 6.0},
        {"+", var::add, "abc", 1, {}, kStringToDouble},
        {"*", var::mul, 2, "", {}, kStringToDouble},
        {"+", var::add, N, 1, N},
        {"+", var::add, "a", N, N},
        {"*", var::mul, N, N, N},
        {"/", var::divide, N, 0, N},
        {"div", var::intDiv, 1, N, N},
        {"+", var::add, E, 5, 5},
        {"+", var::add, E, E, 0},
        {"+", var::add, E, "x", "x"},
        {"+", var::add, "x", E, "x"},
        {"*", var::mul, E, 2.5, 0.0},
        {"+", var::add, true, 1, 0},
        {"+", var::add, true, true, -2},
        {"-", var::sub, false, 1, -1},
        {"/", var::divide, 7, 2, 3.5},
        {"/", var::divide, 6, 3, 2.0},
        {"/", var::divide, "1", 4, 0.25},
        {"/", var::divide, 1, 0, {}, "Floating point division by zero"},
        {"/", var::divide, 1.5, 0.0, {}, "Floating point division by zero"},
        {"/", var::divide, 0, 0, {}, "Invalid floating point operation"},
        {"div", var::intDiv, 7, 2, 3},
        {"div", var::intDiv, -7, 2, -3},
        {"div", var::intDiv, qint64(7), 2, qint64(3)},
        {"div", var::intDiv, 7.5, 2, 4},  // 7.5 rounds to 8
        {"div", var::intDiv, 6.5, 2, 3},  // 6.5 rounds to 6
        {"div", var::intDiv, "9", 2, 4},
        {"div", var::intDiv, kIntMin, -1, qint64(2147483648LL)},
        {"div", var::intDiv, 7, 0, {}, "Division by zero"},
        {"div", var::intDiv, 7, 0.4, {}, "Division by zero"},
        {"mod", var::mod, 7, 2, 1},
        {"mod", var::mod, -7, 2, -1},
        {"mod", var::mod, 7, -1, 0},
        {"mod", var::mod, 7, 0, {}, "Division by zero"},
        {"shl", var::shl, 1, 4, 16},
        {"shl", var::shl, 1, 31, kIntMin},
        {"shl", var::shl, qint64(1), 40, qint64(1099511627776LL)},
        {"shr", var::shr, 16, 2, 4},
        {"shr", var::shr, -1, 28, 15},
        {"and", var::logicalAnd, true, false, false},
        {"or", var::logicalOr, true, false, true},
        {"xor", var::logicalXor, true, true, false},
        {"and", var::logicalAnd, true, "True", true},
        {"or", var::logicalOr, E, true, true},
        {"and", var::logicalAnd, 12, 10, 8},
        {"or", var::logicalOr, 12, 3, 15},
        {"xor", var::logicalXor, 12, 10, 6},
        {"and", var::logicalAnd, true, 6, 6},
        {"and", var::logicalAnd, qint64(12), 10, qint64(8)},
        {"and", var::logicalAnd, N, true, N},
        {"+", var::add, arr, 1, {}, "Invalid variant operation"},
        {"=", [](const Variant &a, const Variant &b) { return Variant(var::equals(a, b)); }, arr, 1, {}, "Invalid variant operation"},
    });
}

// The unary operators follow the same rules as the table: not is bitwise on integers, a String is
// parsed first, and Null passes through.
TEST_F(VariantTest, UnaryOperations)
{
    EXPECT_TRUE(var::logicalNot(true).sameAs(false));
    // Bitwise not of 0 is -1, which is also the value of true.
    EXPECT_TRUE(var::logicalNot(0).sameAs(-1));
    EXPECT_TRUE(var::logicalNot(qint64(0)).sameAs(qint64(-1)));
    EXPECT_TRUE(var::logicalNot("False").sameAs(true));
    EXPECT_TRUE(var::logicalNot(Variant::null()).isNull());
    EXPECT_TRUE(var::negate(5).sameAs(-5));
    // -kIntMin does not fit in int, so the result widens to qint64 just as kIntMax + 1 does.
    EXPECT_TRUE(var::negate(kIntMin).sameAs(qint64(2147483648LL)));
    EXPECT_TRUE(var::negate(2.5).sameAs(-2.5));
    EXPECT_TRUE(var::negate("3").sameAs(-3.0));
    EXPECT_TRUE(var::negate(Variant::null()).isNull());
    EXPECT_EQ(errorOf([] { var::negate("x"); }), QString::fromUtf8(kStringToDouble));
}

// Switches the process settings to Russian inside the body; TearDown restores them.
TEST_F(VariantTest, StringNumbersFollowTheSettings)
{
    FormatSettings::setCurrent(FormatSettings::russian());
    EXPECT_TRUE(var::add("2,5", 1).sameAs(3.5));
    // Under Russian settings a dot is read as a decimal separator as well as the comma, while
    // under US English the comma form is refused.
    EXPECT_TRUE(var::add("2.5", 1).sameAs(3.5));
    EXPECT_EQ(Variant(2.5).toString(), QStringLiteral("2,5"));
    // Both operands are strings, so the comma-formatted number is concatenated, not parsed.
    EXPECT_TRUE(var::add("x", Variant(2.5).toString()).sameAs("x2,5"));
    FormatSettings::setCurrent(FormatSettings::usEnglish());
    EXPECT_EQ(errorOf([] { var::add("2,5", 1); }), QString::fromUtf8(kStringToDouble));
    EXPECT_EQ(Variant(2.5).toString(), QStringLiteral("2.5"));
    // An explicit settings argument overrides the process settings for that one call.
    EXPECT_EQ(Variant(2.5).toString(FormatSettings::russian()), QStringLiteral("2,5"));
}

struct CompareCase {
    Variant a, b;
    var::Order expected;
};

// Every case is checked through compare and all five predicates. kInt64Max against 2^63 must be
// Less even though kInt64Max converts to exactly 2^63 as a double. "B" < "a" shows case-sensitive
// string order; "10" vs 9 compares as numbers but "10" vs "9" as text. Null sorts below everything
// except Null, and Empty equals 0, "" and false.
TEST_F(VariantTest, ComparisonTable)
{
    using O = var::Order;
    const Variant N = Variant::null();
    const Variant E;
    // A non-null Object pointer whose only role is to be compared by identity against itself and
    // against nullptr.
    static int target = 0;
    Object *someObject = reinterpret_cast<Object *>(&target);
    const CompareCase cases[] = {
        {1, 1.0, O::Equal},
        {1, 2, O::Less},
        {qint64(5), 5, O::Equal},
        {2.5, 2, O::Greater},
        {kInt64Max, 9223372036854775808.0, O::Less},
        {"abc", "abc", O::Equal},
        {"abc", "abd", O::Less},
        {"B", "a", O::Less},
        {"a", "A", O::Greater},
        {"10", 9, O::Greater},
        {"10", "9", O::Less},
        {"2.5", 2.5, O::Equal},
        {N, N, O::Equal},
        {N, 0, O::Less},
        {0, N, O::Greater},
        {N, E, O::Less},
        {N, "", O::Less},
        {"", N, O::Greater},
        {E, E, O::Equal},
        {E, 0, O::Equal},
        {E, "", O::Equal},
        {E, "a", O::Less},
        {E, false, O::Equal},
        {true, false, O::Greater},
        {true, -1, O::Equal},
        {false, 0, O::Equal},
        {true, "true", O::Equal},
        {Variant::fromObject(nullptr), 0, O::Equal},
        {Variant::fromObject(nullptr), E, O::Equal},
        {Variant::fromObject(someObject), Variant::fromObject(someObject), O::Equal},
        {Variant::fromObject(someObject), Variant::fromObject(nullptr), O::Greater},
        {std::nan(""), 1, O::Unordered},
    };
    // The predicates must agree with compare, so an Unordered result such as NaN against 1 makes
    // every one of them false.
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.a.debugText().toStdString() + " vs " + c.b.debugText().toStdString());
        EXPECT_EQ(var::compare(c.a, c.b), c.expected);
        EXPECT_EQ(var::equals(c.a, c.b), c.expected == O::Equal);
        EXPECT_EQ(var::less(c.a, c.b), c.expected == O::Less);
        EXPECT_EQ(var::greater(c.a, c.b), c.expected == O::Greater);
        EXPECT_EQ(var::lessOrEqual(c.a, c.b), c.expected == O::Less || c.expected == O::Equal);
        EXPECT_EQ(var::greaterOrEqual(c.a, c.b), c.expected == O::Greater || c.expected == O::Equal);
    }
    // An unconvertible string makes equals throw rather than return false.
    EXPECT_EQ(errorOf([] { var::equals("abc", 1); }), QString::fromUtf8(kStringToDouble));
    // Beside a Boolean, the String is converted to Boolean instead of Double, hence the different
    // message.
    EXPECT_EQ(errorOf([] { var::less(true, "maybe"); }),
              QStringLiteral("Could not convert variant of type (String) into type (Boolean)"));
}

// toInt rounds half to even (2.5 to 2, 3.5 to 4, -2.5 to -2) and reads " $10 " as hexadecimal 16
// with the spaces ignored. Values beyond int, including NaN, raise "Variant overflow", while Empty
// and a nil object give 0.
TEST_F(VariantTest, ConversionsAndTheirErrors)
{
    struct IntCase {
        Variant v;
        std::optional<int> expected;
        const char *error;
    };
    // A case with an expected value must convert to it; a case with none must throw its error
    // text.
    const IntCase ints[] = {
        {2.5, 2, nullptr},
        {3.5, 4, nullptr},
        {-2.5, -2, nullptr},
        {2.6, 3, nullptr},
        {"42", 42, nullptr},
        {" $10 ", 16, nullptr},
        {"2.5", 2, nullptr},
        {true, -1, nullptr},
        {Variant(), 0, nullptr},
        {Variant::fromObject(nullptr), 0, nullptr},
        {Variant::null(), std::nullopt, "Could not convert variant of type (Null) into type (Integer)"},
        {"abc", std::nullopt, "Could not convert variant of type (String) into type (Integer)"},
        {qint64(1) << 40, std::nullopt, "Variant overflow"},
        {1e10, std::nullopt, "Variant overflow"},
        {std::nan(""), std::nullopt, "Variant overflow"},
        {Variant::arrayOf({1}), std::nullopt, "Could not convert variant of type (Array Variant) into type (Integer)"},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.v.debugText().toStdString());
        if (c.expected) {
            EXPECT_EQ(c.v.toInt(), *c.expected);
        } else {
            EXPECT_EQ(errorOf([&] { c.v.toInt(); }), QString::fromUtf8(c.error));
        }
    }

    // 1e15 overflows int but fits in qint64, so toInt64 succeeds where toInt would not.
    EXPECT_EQ(Variant(1e15).toInt64(), qint64(1000000000000000LL));
    EXPECT_DOUBLE_EQ(Variant("1e3").toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(Variant(true).toDouble(), -1.0);
    EXPECT_EQ(errorOf([] { Variant::null().toDouble(); }),
              QStringLiteral("Could not convert variant of type (Null) into type (Double)"));

    // Boolean text is matched regardless of case, and numeric text is true when non-zero ("2") and
    // false when zero ("0").
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("FALSE").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_TRUE(Variant("2").toBool());
    EXPECT_FALSE(Variant(0.0).toBool());
    EXPECT_FALSE(Variant().toBool());
    EXPECT_EQ(errorOf([] { Variant("abc").toBool(); }),
              QStringLiteral("Could not convert variant of type (String) into type (Boolean)"));
    // Null converts to no type here: Boolean, Double, Integer and String all throw.
    EXPECT_THROW(Variant::null().toBool(), EVariantError);

    // true prints as "True", and a large double uses the exponent form "1E20".
    EXPECT_EQ(Variant(true).toString(), QStringLiteral("True"));
    EXPECT_EQ(Variant(qint64(-9000000000LL)).toString(), QStringLiteral("-9000000000"));
    EXPECT_EQ(Variant(1e20).toString(), QStringLiteral("1E20"));
    EXPECT_EQ(Variant().toString(), QString());
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }),
              QStringLiteral("Could not convert variant of type (Null) into type (String)"));
    // toText differs from toString only for Null, which becomes empty text instead of an error.
    EXPECT_EQ(Variant::null().toText(), QString());
    EXPECT_EQ(Variant(7).toText(), QStringLiteral("7"));

    // Zero and Null both yield a nil object; any other number or a string throws.
    EXPECT_EQ(Variant(0).toObject(), nullptr);
    EXPECT_EQ(Variant::null().toObject(), nullptr);
    EXPECT_THROW(Variant(5).toObject(), EVariantError);
    EXPECT_THROW(Variant("x").toObject(), EVariantError);
}

// Integer kinds follow the value range: 7u stays Int32, 4000000000u needs Int64, and the largest
// quint64 exceeds qint64 and becomes Double. QChar and char16_t both become one-character Strings.
TEST_F(VariantTest, KindsAndVarTypeCodes)
{
    struct KindCase {
        Variant v;
        Variant::Kind kind;
        int code;
    };
    const KindCase cases[] = {
        {Variant(), Variant::Kind::Empty, 0},
        {Variant::null(), Variant::Kind::Null, 1},
        {true, Variant::Kind::Boolean, 11},
        {7, Variant::Kind::Int32, 3},
        {qint64(7), Variant::Kind::Int64, 20},
        {std::int64_t(7), Variant::Kind::Int64, 20},
        {7u, Variant::Kind::Int32, 3},
        {4000000000u, Variant::Kind::Int64, 20},
        {std::numeric_limits<quint64>::max(), Variant::Kind::Double, 5},
        {7.0, Variant::Kind::Double, 5},
        {"s", Variant::Kind::String, 256},
        {QChar(u'ж'), Variant::Kind::String, 256},
        {u'ж', Variant::Kind::String, 256},
        {Variant::arrayOf({1}), Variant::Kind::Array, 0x2000 | 12},
        {Variant::fromObject(nullptr), Variant::Kind::Object, 20},
    };
    for (const KindCase &c : cases) {
        EXPECT_EQ(c.v.kind(), c.kind) << c.v.debugText().toStdString();
        EXPECT_EQ(c.v.varType(), c.code) << c.v.debugText().toStdString();
    }
    // A pointer that is not an object must not turn into a Boolean silently.
    static_assert(!std::is_constructible_v<Variant, int *>);
    static_assert(std::is_constructible_v<Variant, Object *>);
    // The non-ASCII character survives the String kind unchanged, as does the multi-character
    // literal on the next line.
    EXPECT_EQ(Variant(QChar(u'ж')).toString(), QStringLiteral("ж"));
    EXPECT_EQ(Variant("жук").toString(), QStringLiteral("жук"));
}

// Variant::array takes one {low, high} pair per dimension, and bound numbers dimensions from 1.
// New elements are Empty, and an index outside the bounds or an index list of the wrong length
// throws.
TEST_F(VariantTest, ArraysHaveBoundsAndCheckIndexes)
{
    Variant a = Variant::array({{1, 3}});
    EXPECT_EQ(a.dimCount(), 1);
    EXPECT_EQ(a.bound(1).low, 1);
    EXPECT_EQ(a.bound(1).high, 3);
    EXPECT_EQ(a.elementCount(), 3);
    EXPECT_TRUE(a.at({2}).isEmpty());
    a.at({1}) = 10;
    a.at({3}) = "c";
    EXPECT_TRUE(a.at({1}).sameAs(10));
    EXPECT_TRUE(a.elements().at(2).sameAs("c"));
    for (int bad : {0, 4}) {
        EXPECT_EQ(errorOf([&] { a.at({bad}); }), QStringLiteral("Variant or safe array index out of bounds")) << bad;
    }
    EXPECT_EQ(errorOf([&] { a.at({1, 1}); }), QStringLiteral("Variant or safe array index out of bounds"));

    // Two dimensions of 2 and 3 elements give 6 in total; the lowest index pair lands at the front
    // of elements() and the highest pair at the back.
    Variant grid = Variant::array({{0, 1}, {1, 3}});
    EXPECT_EQ(grid.dimCount(), 2);
    EXPECT_EQ(grid.elementCount(), 6);
    grid.at({1, 3}) = "last";
    grid.at({0, 1}) = "first";
    EXPECT_TRUE(grid.elements().front().sameAs("first"));
    EXPECT_TRUE(grid.elements().back().sameAs("last"));
    EXPECT_TRUE(grid.at({1, 3}).sameAs("last"));

    // An empty arrayOf is zero-based with high one below low, 0 to -1; {5, 4} is likewise an empty
    // range.
    EXPECT_EQ(Variant::arrayOf({}).bound(1).high, -1);
    EXPECT_EQ(Variant::array({{5, 4}}).elementCount(), 0);
    // A high bound more than one below low, or no dimensions at all, is refused.
    EXPECT_EQ(errorOf([] { Variant::array({{3, 1}}); }), QStringLiteral("Error creating variant or safe array"));
    EXPECT_EQ(errorOf([] { Variant::array({}); }), QStringLiteral("Error creating variant or safe array"));
    // A size that would exhaust memory is refused, not attempted.
    EXPECT_THROW(Variant::array({{0, 100000}, {0, 100000}}), EVariantError);
    // Array queries on a non-array throw, and bound(2) on a one-dimensional array is out of range.
    EXPECT_EQ(errorOf([] { Variant(5).dimCount(); }), QStringLiteral("Variant is not an array"));
    EXPECT_THROW(a.bound(2), EVariantError);
}

// Assigning an array shares nothing observable: a write through the copy leaves the source
// unchanged, at every nesting level.
TEST_F(VariantTest, ArraysAreCopiedOnWrite)
{
    Variant a = Variant::arrayOf({1, 2, 3});
    Variant b = a;
    b.at({0}) = 99;
    EXPECT_TRUE(a.at({0}).sameAs(1));
    EXPECT_TRUE(b.at({0}).sameAs(99));

    // Nested arrays are values too.
    Variant outer = Variant::arrayOf({Variant::arrayOf({"x"})});
    Variant copy = outer;
    copy.at({0}).at({0}) = "y";
    EXPECT_TRUE(outer.at({0}).at({0}).sameAs("x"));
    EXPECT_TRUE(copy.at({0}).at({0}).sameAs("y"));

    // redim sets the new high bound: 4 gives 5 elements with the old three kept and the new ones
    // Empty, and 0 keeps just the first element.
    Variant c = a;
    c.redim(4);
    EXPECT_EQ(a.elementCount(), 3);
    EXPECT_EQ(c.elementCount(), 5);
    EXPECT_TRUE(c.at({2}).sameAs(3));
    EXPECT_TRUE(c.at({4}).isEmpty());
    c.redim(0);
    EXPECT_EQ(c.elementCount(), 1);
    EXPECT_TRUE(c.at({0}).sameAs(1));
    // A high bound of -2 with low bound 0 is refused.
    EXPECT_THROW(c.redim(-2), EVariantError);
}

// redim changes only the last dimension and keeps every row: {0,1}x{0,1} becomes {0,1}x{0,2} with
// 6 elements, and redim(0) leaves column 0 of both rows, 2 elements.
TEST_F(VariantTest, RedimOfTheLastDimensionKeepsEveryRow)
{
    Variant g = Variant::array({{0, 1}, {0, 1}});
    g.at({0, 0}) = "a";
    g.at({0, 1}) = "b";
    g.at({1, 0}) = "c";
    g.at({1, 1}) = "d";
    g.redim(2);
    EXPECT_EQ(g.bound(2).high, 2);
    EXPECT_TRUE(g.at({0, 1}).sameAs("b"));
    EXPECT_TRUE(g.at({1, 0}).sameAs("c"));
    EXPECT_TRUE(g.at({1, 1}).sameAs("d"));
    EXPECT_TRUE(g.at({1, 2}).isEmpty());
    g.redim(0);
    EXPECT_TRUE(g.at({1, 0}).sameAs("c"));
    EXPECT_EQ(g.elementCount(), 2);
}

// Unlike compare, sameAs needs an identical kind, so NaN is the same as NaN. For arrays both the
// elements and the bounds must match.
TEST_F(VariantTest, SameAsIsExactIdentity)
{
    EXPECT_FALSE(Variant(1).sameAs(qint64(1)));
    EXPECT_FALSE(Variant(1).sameAs(1.0));
    EXPECT_TRUE(Variant(std::nan("")).sameAs(std::nan("")));
    EXPECT_TRUE(Variant::arrayOf({1, "a"}).sameAs(Variant::arrayOf({1, "a"})));
    EXPECT_FALSE(Variant::arrayOf({1, "a"}).sameAs(Variant::arrayOf({1, "b"})));
    EXPECT_FALSE(Variant::array({{1, 2}}).sameAs(Variant::array({{0, 1}})));
}

} // namespace

// Date variants: text by the settings, numbers everywhere else.
TEST_F(VariantTest, DatesPrintAsDatesInTheSettingsFormats)
{
    // Date values are day numbers with the time of day as the fraction; the cases below show day 0
    // printing only as a time and -1.5 printing in the calendar before it.
    const double day = 41808;                          // 2014-06-18
    const double time = (13 * 3600 + 51 * 60 + 41) / 86400.0; // 13:51:41
    const struct {
        double value;
        const char *ru;
        const char *us;
    } cases[] = {
        {day, "18.06.2014", "6/18/2014"},                           // midnight: the date only
        {time, "13:51:41", "1:51:41 PM"},                           // day 0: the time only
        {day + time, "18.06.2014 13:51:41", "6/18/2014 1:51:41 PM"},
        {0, "0:00:00", "12:00:00 AM"},                              // day 0 at midnight
        {-1.5, "29.12.1899 12:00:00", "12/29/1899 12:00:00 PM"},   // before day 0: fraction is a time
        {1e10, "10000000000", "10000000000"},                       // outside the calendar
    };
    // Each value is printed with explicit settings and with the process settings. The process is
    // set back to US English at the end of each pass, so the next pass starts from the fixture's
    // state.
    for (const auto &c : cases) {
        const Variant v = Variant::fromDateTime(c.value);
        SCOPED_TRACE(v.debugText().toStdString());
        EXPECT_EQ(v.toString(FormatSettings::russian()), QString::fromUtf8(c.ru));
        EXPECT_EQ(v.toString(FormatSettings::usEnglish()), QString::fromUtf8(c.us));
        FormatSettings::setCurrent(FormatSettings::russian());
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.ru)) << "the process settings";
        EXPECT_EQ(v.toText(), QString::fromUtf8(c.ru));
        FormatSettings::setCurrent(FormatSettings::usEnglish());
    }
    // A plain number of the same value stays a number.
    EXPECT_EQ(Variant(day + 0.5).toString(FormatSettings::russian()), "41808,5");

    // A Date is numeric and converts like the Double it holds; toInt sees 41808.5 and rounds to
    // the even 41808. Its kind still keeps it apart from an equal Double in sameAs.
    const Variant d = Variant::fromDateTime(day + 0.5);
    EXPECT_EQ(d.kind(), Variant::Kind::Date);
    EXPECT_EQ(d.varType(), Variant::varDate);
    EXPECT_EQ(d.typeName(), "Date");
    EXPECT_TRUE(d.isNumeric());
    EXPECT_DOUBLE_EQ(d.toDouble(), day + 0.5);
    EXPECT_EQ(d.toInt(), 41808); // half to even
    EXPECT_EQ(d.toInt64(), 41808);
    EXPECT_TRUE(d.toBool());
    EXPECT_FALSE(Variant::fromDateTime(0).toBool());
    EXPECT_FALSE(d.sameAs(Variant(day + 0.5)));
    EXPECT_TRUE(d.sameAs(Variant::fromDateTime(day + 0.5)));
}

// Adding or subtracting a number keeps the Date kind, even number minus Date (41809 - d = Date
// 1.0). Date minus Date, *, / and negation give plain numbers. div rounds 41808.75 to 41809 before
// dividing by 1.
TEST_F(VariantTest, DateArithmeticWorksOnDayNumbers)
{
    const Variant N = Variant::null();
    const Variant d = Variant::fromDateTime(41808.0);
    const Variant t = Variant::fromDateTime(0.25);
    runCases({
        {"+", var::add, d, 1, Variant::fromDateTime(41809.0)},
        {"+", var::add, 1, d, Variant::fromDateTime(41809.0)},
        {"+", var::add, d, 0.5, Variant::fromDateTime(41808.5)},
        {"+", var::add, d, qint64(2), Variant::fromDateTime(41810.0)},
        {"+", var::add, d, t, Variant::fromDateTime(41808.25)},
        {"+", var::add, d, "1", Variant::fromDateTime(41809.0)},
        {"+", var::add, d, Variant(), Variant::fromDateTime(41808.0)},
        {"+", var::add, d, N, N},
        {"-", var::sub, d, 1, Variant::fromDateTime(41807.0)},
        {"-", var::sub, 41809, d, Variant::fromDateTime(1.0)},
        {"-", var::sub, Variant::fromDateTime(41808.75), d, 0.75}, // days between: a number
        {"-", var::sub, d, d, 0.0},
        {"*", var::mul, t, 2, 0.5},
        {"/", var::divide, d, 2, 20904.0},
        {"div", var::intDiv, Variant::fromDateTime(41808.75), 1, 41809},
        {"mod", var::mod, d, 7, 41808 % 7},
    });
    EXPECT_TRUE(var::negate(t).sameAs(Variant(-0.25)));
}

TEST_F(VariantTest, DatesCompareWithNumbersAndDateTexts)
{
    using O = var::Order;
    // Russian settings make the "18.06.2014" text readable as the same day; a date text with a
    // later time compares Greater, and plain numeric text compares as a day number.
    FormatSettings::setCurrent(FormatSettings::russian());
    const Variant d = Variant::fromDateTime(41808.0);
    const CompareCase cases[] = {
        {d, 41808, O::Equal},
        {d, 41808.5, O::Less},
        {d, Variant::fromDateTime(41807.9), O::Greater},
        {41809, d, O::Greater},
        {d, "18.06.2014", O::Equal},
        {"19.06.2014 10:00:00", d, O::Greater},
        {d, "41808", O::Equal},
        {Variant::null(), d, O::Less},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(c.a.debugText().toStdString() + " vs " + c.b.debugText().toStdString());
        EXPECT_EQ(var::compare(c.a, c.b), c.expected);
    }
    // Text that is neither a date nor a number cannot be compared with a Date and throws rather
    // than returning false.
    EXPECT_EQ(errorOf([&] { var::equals(d, "soon"); }),
              QStringLiteral("Could not convert variant of type (String) into type (Date)"));
}
