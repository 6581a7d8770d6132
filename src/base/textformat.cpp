/*
 * Turns numbers and text into display strings in three ways, each reading separators, currency
 * text and layout codes from a FormatSettings. formatFloat picks one of up to three ';'-separated
 * pattern sections and renders it; format expands printf-like specifiers against a list of Variant
 * arguments; formatMaskText lays a value out under an edit mask. Numeric output first turns the
 * double into a Decimal digit string with toDecimal, then rounds it with roundKeep through
 * roundDecimals or roundSignificant. That way rounding and padding work on decimal digits, not on
 * binary fractions. Pattern sections are scanned once by scanSection and then walked again by
 * renderSection to emit literals and digits in pattern order.
 */
#include "base/textformat.h"

#include "base/error.h"
#include "base/formatsettings.h"
#include "base/numberformat.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>

namespace tw {

namespace {

// A non-negative decimal number 0.d1d2d3... x 10^exp. Digits carry no leading or trailing
// zeros; no digits means zero. exp is thus the count of integer digits.
struct Decimal {
    QByteArray digits;
    int exp = 0;

    bool isZero() const { return digits.isEmpty(); }
    // Out-of-range positions read as '0', so callers can ask for places before the first or past
    // the last stored digit; for 0.05 (digits "5", exp -1) at(-1) is '0' and at(0) is '5'.
    char at(int i) const { return i >= 0 && i < digits.size() ? digits[i] : '0'; }
};

// Keeps the "no trailing zeros" rule after rounding or truncation. When every digit is gone, exp
// is reset to 0 so all zero values look alike. Leading zeros are not removed here; callers must
// not produce them.
void normalize(Decimal &d)
{
    int n = int(d.digits.size());
    while (n > 0 && d.digits[n - 1] == '0')
        --n;
    d.digits.truncate(n);
    if (d.digits.isEmpty())
        d.exp = 0;
}

// See the decimal model in the header: 15 significant digits, shortest round-trip form
// for values whose integer part is longer than that.
Decimal toDecimal(double value)
{
    // Zero and non-finite inputs both give the empty (zero) Decimal; callers handle NaN and
    // infinity before getting here.
    Decimal d;
    const double a = std::fabs(value);
    if (a == 0 || !std::isfinite(a))
        return d;
    char buf[64];
    // Precision 14 in scientific form gives 15 significant digits. For example, 123.456 becomes
    // "1.23456000000000e+02", which ends as digits "123456" with exp 3.
    std::to_chars_result r = a >= 1e15 ? std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific)
                                       : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    const char *p = buf;
    // Collects mantissa digits and skips the '.', stopping at the exponent marker.
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.append(*p);
    }
    // to_chars does not terminate its text: read the exponent within its bounds.
    int e = 0;
    if (p < r.ptr) {
        const char *q = p + 1;
        // from_chars does not accept a leading '+', so it is skipped first.
        if (q < r.ptr && *q == '+')
            ++q;
        std::from_chars(q, r.ptr, e);
    }
    // The scientific mantissa has one integer digit, so the count of integer digits is the
    // exponent plus one.
    d.exp = e + 1;
    // The mantissa of to_chars never starts with 0 for a non-zero value.
    normalize(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void roundKeep(Decimal &d, int keep)
{
    // Nothing lies beyond the digits to round away.
    if (keep >= d.digits.size())
        return;
    // A negative keep means the value lies wholly below the last kept place (0.006 rounded to 0
    // decimals has keep -2), so it becomes zero.
    if (keep < 0) {
        d = Decimal();
        return;
    }
    // With keep 0, the first digit alone decides. For 0.6 at 0 decimals it rounds up to the empty
    // string, and the carry below makes it "1" with exp 1.
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        // Carry through trailing 9s. For 0.996 at 2 decimals: "99" becomes "00", the carry runs
        // out, '1' is prepended and exp becomes 1; normalize then leaves "1", that is 1.00.
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.prepend('1');
            ++d.exp;
        } else {
            d.digits[i] = char(d.digits[i] + 1);
        }
    }
    normalize(d);
}

// Keeps every integer digit plus `decimals` fraction digits. For 123.456 at 2 decimals, keep is 3
// + 2 = 5, giving "12346" with exp 3.
void roundDecimals(Decimal &d, int decimals)
{
    if (!d.isZero())
        roundKeep(d, d.exp + decimals);
}

// A carry can raise exp by one: 9.99 at 2 significant digits becomes "1" with exp 2.
void roundSignificant(Decimal &d, int count)
{
    roundKeep(d, count);
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Integer digits of d ("" for values below 1).
QString integerDigits(const Decimal &d)
{
    QString s;
    for (int i = 0; i < d.exp; ++i)
        s.append(QLatin1Char(d.at(i)));
    return s;
}

// Puts the separator after each digit that has a multiple of three digits to its right, so
// "1234567" becomes "1,234,567".
QString grouped(const QString &digits, QChar sep)
{
    QString s;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        s.append(digits[i]);
        const int rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0)
            s.append(sep);
    }
    return s;
}

// ---- pattern formatting ------------------------------------------------------------

bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// Only 'E' or 'e' followed by a sign starts an exponent; a bare 'E' stays a literal.
bool isExponentAt(const QString &s, int i)
{
    return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size()
        && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// Quoted text is copied whole, quotes included, so a ';' inside quotes does not split. An unclosed
// quote runs to the end of the pattern. Reading stops at the third ';', so at most three sections
// are returned.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (isQuote(c)) {
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? int(pattern.size()) : end + 1;
            cur += pattern.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(';')) {
            out.append(cur);
            cur.clear();
            if (out.size() == 3)
                return out; // a fourth section is never used
        } else {
            cur.append(c);
        }
    }
    out.append(cur);
    return out;
}

// The shape of one section, gathered in one pass before any digit is emitted.
struct SectionScan {
    int intPlaces = 0;    // "0" and "#" before the decimal point
    int forcedInt = 0;    // integer places from the first "0" on
    int fracPlaces = 0;
    int forcedFrac = 0;   // fraction places up to the last "0"
    // Whether a '.' appeared; fraction placeholders are counted only after it.
    bool point = false;
    // Set only by a ',' before the point; commas after the point have no effect.
    bool grouping = false;
    bool scientific = false;
    // Count of '0's after "E+" or "E-"; the exponent is zero-padded to this width.
    int expDigits = 0;

    // False for a section made only of literals, which is then printed without the number.
    bool showsNumber() const { return intPlaces > 0 || fracPlaces > 0 || point; }
};

// Worked example: "#,##0.0#" gives intPlaces 4, forcedInt 1, fracPlaces 2, forcedFrac 1 and
// grouping set.
SectionScan scanSection(const QString &s)
{
    SectionScan sc;
    int firstZero = -1;
    bool afterExp = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            const int end = s.indexOf(c, i + 1);
            // Quoted text is skipped whole; an unclosed quote ends the scan.
            i = end < 0 ? int(s.size()) : end;
            continue;
        }
        // Placeholders after the exponent belong to it and are not counted as digits.
        if (afterExp)
            continue;
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!sc.point) {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = sc.intPlaces;
                ++sc.intPlaces;
            } else {
                ++sc.fracPlaces;
                if (c == QLatin1Char('0'))
                    sc.forcedFrac = sc.fracPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            sc.point = true;
        } else if (c == QLatin1Char(',')) {
            if (!sc.point)
                sc.grouping = true;
        } else if (isExponentAt(s, i)) {
            sc.scientific = true;
            afterExp = true;
            // Steps over the 'E' and its sign. The --i below undoes the extra step the zero loop
            // takes, because the for loop increments again.
            i += 2;
            while (i < s.size() && s[i] == QLatin1Char('0')) {
                ++sc.expDigits;
                ++i;
            }
            --i;
        }
    }
    sc.forcedInt = firstZero < 0 ? 0 : sc.intPlaces - firstZero;
    return sc;
}

struct Rendered {
    QString text;
    // Lets formatFloat switch to the zero section when rounding erased a non-zero value.
    bool roundedToZero = false; // a non-zero value shown as zero
};

// Formats the magnitude `a` (>= 0) by one section.
Rendered renderSection(const QString &s, double a, const FormatSettings &fs)
{
    const SectionScan sc = scanSection(s);
    Rendered out;
    Decimal d = toDecimal(a);
    const bool wasZero = d.isZero();

    QString intDigits;
    int exponent = 0;
    int fracShown = 0;
    // In scientific form the fraction follows the first intPlaces significant digits. In fixed
    // form it follows the decimal point, which sits at exp.
    auto fracDigit = [&](int j) -> QChar { // j counts from 1
        const int idx = sc.scientific ? sc.intPlaces + j - 1 : d.exp + j - 1;
        return QLatin1Char(d.at(idx));
    };

    if (sc.scientific) {
        // Rounds to as many significant digits as there are placeholders, and to at least one.
        roundSignificant(d, std::max(sc.intPlaces + sc.fracPlaces, 1));
        if (!d.isZero()) {
            // Places the point after intPlaces digits. For 12345 with "0.00E+00": rounded to "123"
            // with exp 5, so exponent is 4 and the text is "1.23E+04".
            exponent = d.exp - sc.intPlaces;
            for (int i = 0; i < sc.intPlaces; ++i)
                intDigits.append(QLatin1Char(d.at(i)));
        }
        const int sig = std::max(0, int(d.digits.size()) - sc.intPlaces);
        // Optional '#' places show only digits that exist, forced '0' places always show. With
        // "0.0#", 1.5 shows "1.5" and 1.25 shows "1.25".
        fracShown = std::max(sc.forcedFrac, std::min(sig, sc.fracPlaces));
    } else {
        roundDecimals(d, sc.fracPlaces);
        intDigits = integerDigits(d);
        const int sig = std::max(0, int(d.digits.size()) - d.exp);
        fracShown = std::max(sc.forcedFrac, std::min(sig, sc.fracPlaces));
    }
    if (intDigits.size() < sc.forcedInt)
        intDigits = QString(sc.forcedInt - intDigits.size(), QLatin1Char('0')) + intDigits;
    out.roundedToZero = !wasZero && d.isZero() && sc.showsNumber();

    // Commas are dropped and quotes are stripped in a literal-only section.
    if (!sc.showsNumber()) {
        // Plain text section: only its literals.
        for (int i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (isQuote(c)) {
                const int end = s.indexOf(c, i + 1);
                const int stop = end < 0 ? int(s.size()) : end;
                out.text += s.mid(i + 1, stop - i - 1);
                i = stop;
            } else if (c != QLatin1Char(',')) {
                out.text.append(c);
            }
        }
        return out;
    }

    const int n = int(intDigits.size());
    const int places = sc.intPlaces;
    const bool group = sc.grouping && !sc.scientific;
    // Emits the integer digit whose position counted from the right is r (1-based).
    auto emitInt = [&](int r) {
        out.text.append(intDigits[n - r]);
        if (group && r > 1 && (r - 1) % 3 == 0)
            out.text.append(fs.thousandSeparator);
    };

    int intSeen = 0;
    int fracSeen = 0;
    bool inFraction = false;
    bool afterExp = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isQuote(c)) {
            const int end = s.indexOf(c, i + 1);
            const int stop = end < 0 ? int(s.size()) : end;
            out.text += s.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if (afterExp) {
            if (c != QLatin1Char('0') && c != QLatin1Char('#') && c != QLatin1Char(','))
                out.text.append(c);
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!inFraction) {
                const int k = intSeen++;
                // The first integer placeholder also emits every digit that has no placeholder of
                // its own. With "#0" and 12345, it emits "1234" and the second placeholder emits
                // "5". With "###" and 5, only the last placeholder emits anything.
                if (k == 0) {
                    for (int r = n; r >= places && r >= 1; --r)
                        emitInt(r);
                } else {
                    const int r = places - k;
                    if (r >= 1 && r <= n)
                        emitInt(r);
                }
            } else {
                ++fracSeen;
                if (fracSeen <= fracShown)
                    out.text.append(fracDigit(fracSeen));
            }
        } else if (c == QLatin1Char('.') && !inFraction) {
            inFraction = true;
            // With no integer placeholders, the integer digits still appear, just before the
            // point.
            if (places == 0)
                for (int r = n; r >= 1; --r)
                    emitInt(r);
            // The separator appears only when at least one fraction digit is shown.
            if (fracShown > 0)
                out.text.append(fs.decimalSeparator);
        } else if (c == QLatin1Char(',')) {
            // grouping flag only
        } else if (sc.scientific && isExponentAt(s, i)) {
            // The exponent sign is '-' when negative, and '+' only when the pattern wrote "E+".
            // The digits are zero-padded to the pattern's zero count, with at least one digit.
            afterExp = true;
            out.text.append(c);
            const bool plus = s[i + 1] == QLatin1Char('+');
            if (exponent < 0)
                out.text.append(QLatin1Char('-'));
            else if (plus)
                out.text.append(QLatin1Char('+'));
            QString digits = QString::number(std::abs(exponent));
            const int want = std::max(sc.expDigits, 1);
            if (digits.size() < want)
                digits.prepend(QString(want - digits.size(), QLatin1Char('0')));
            out.text += digits;
            // Skips the sign and the exponent zeros; the loop's ++i then moves past them.
            i += 1 + sc.expDigits;
        } else {
            out.text.append(c);
        }
    }
    return out;
}

// ---- printf-like formatting ----------------------------------------------------------

QString padDigits(QString digits, int precision)
{
    // A negative precision (none given) leaves the digits unpadded.
    if (precision > digits.size())
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return digits;
}

// Always prints exactly `decimals` fraction digits, padding with zeros via at(), and "0" for
// values below 1.
QString fixedText(double value, int decimals, bool group, const FormatSettings &fs, bool *negative = nullptr)
{
    Decimal d = toDecimal(value);
    roundDecimals(d, decimals);
    QString ip = integerDigits(d);
    if (ip.isEmpty())
        ip = QStringLiteral("0");
    QString s = group ? grouped(ip, fs.thousandSeparator) : ip;
    if (decimals > 0) {
        s.append(fs.decimalSeparator);
        for (int j = 1; j <= decimals; ++j)
            s.append(QLatin1Char(d.at(d.exp + j - 1)));
    }
    // The sign is kept only when the rounded value is non-zero, so -0.001 at 2 decimals gives
    // "0.00".
    const bool neg = value < 0 && !d.isZero();
    // When a caller asks for the sign separately, it is not written into the text; moneyText
    // places it itself.
    if (negative)
        *negative = neg;
    else if (neg)
        s.prepend(QLatin1Char('-'));
    return s;
}

// One digit before the point, precision - 1 after, and an exponent that always has a sign and at
// least three digits. For 1234.5 at precision 4 the result is "1.235E+003"; zero gives
// "0.000E+000".
QString exponentText(double value, int precision, const FormatSettings &fs)
{
    Decimal d = toDecimal(value);
    roundSignificant(d, precision);
    QString s;
    if (value < 0 && !d.isZero())
        s.append(QLatin1Char('-'));
    s.append(QLatin1Char(d.isZero() ? '0' : d.at(0)));
    if (precision > 1) {
        s.append(fs.decimalSeparator);
        for (int i = 1; i < precision; ++i)
            s.append(QLatin1Char(d.at(i)));
    }
    const int e = d.isZero() ? 0 : d.exp - 1;
    s.append(QLatin1Char('E'));
    s.append(QLatin1Char(e < 0 ? '-' : '+'));
    s += padDigits(QString::number(std::abs(e)), 3);
    return s;
}

// Uses plain notation while exp is between -4 and precision. So 0.00012 (digits "12", exp -3)
// gives "0.00012". 1e20 at precision 15 has exp 21 and gives "1E20". Trailing zeros are never
// shown because the digits are normalized.
QString generalText(double value, int precision, const FormatSettings &fs)
{
    Decimal d = toDecimal(value);
    roundSignificant(d, precision);
    if (d.isZero())
        return QStringLiteral("0");
    QString s;
    if (value < 0)
        s.append(QLatin1Char('-'));
    const int e = d.exp;
    const int count = int(d.digits.size());
    if (e <= precision && e >= -4) {
        if (e > 0)
            s += integerDigits(d);
        else
            s.append(QLatin1Char('0'));
        if (count > e) {
            s.append(fs.decimalSeparator);
            for (int i = e; i < 0; ++i)
                s.append(QLatin1Char('0'));
            for (int i = std::max(e, 0); i < count; ++i)
                s.append(QLatin1Char(d.digits[i]));
        }
    } else {
        s.append(QLatin1Char(d.digits[0]));
        if (count > 1) {
            s.append(fs.decimalSeparator);
            s += QString::fromLatin1(d.digits.mid(1));
        }
        s.append(QLatin1Char('E'));
        s += QString::number(e - 1);
    }
    return s;
}

// Grouped fixed text with the sign held back, then laid out by the currency codes; codes the
// switches do not list take the default layout. With currency string "kr", -1234.5 at 2 decimals
// under negCurrFormat 8 gives "-1,234.50 kr" when ',' and '.' are the separators.
QString moneyText(double value, int decimals, const FormatSettings &fs)
{
    bool neg = false;
    const QString n = fixedText(value, decimals, true, fs, &neg);
    const QString &c = fs.currencyString;
    const QString sp = QStringLiteral(" ");
    if (!neg) {
        switch (fs.currencyFormat) {
        case 1: return n + c;
        case 2: return c + sp + n;
        case 3: return n + sp + c;
        default: return c + n;
        }
    }
    const QString m = QStringLiteral("-");
    switch (fs.negCurrFormat) {
    case 1: return m + c + n;
    case 2: return c + m + n;
    case 3: return c + n + m;
    case 4: return QLatin1Char('(') + n + c + QLatin1Char(')');
    case 5: return m + n + c;
    case 6: return n + m + c;
    case 7: return n + c + m;
    case 8: return m + n + sp + c;
    case 9: return m + c + sp + n;
    case 10: return n + sp + c + m;
    case 11: return c + sp + n + m;
    case 12: return c + sp + m + n;
    case 13: return n + m + sp + c;
    case 14: return QStringLiteral("(") + c + sp + n + QLatin1Char(')');
    case 15: return QLatin1Char('(') + n + sp + c + QLatin1Char(')');
    default: return QLatin1Char('(') + c + n + QLatin1Char(')');
    }
}

bool isInteger(const Variant &v)
{
    return v.kind() == Variant::Kind::Int32 || v.kind() == Variant::Kind::Int64;
}

bool isNumber(const Variant &v)
{
    // Dates count as numbers, so the float specifiers accept them.
    return isInteger(v) || v.kind() == Variant::Kind::Double || v.kind() == Variant::Kind::Date;
}

// Widths and precisions beyond this are refused rather than allocated.
constexpr qint64 maxFieldSize = 1 << 20;

} // namespace

QString formatFloat(const QString &pattern, double value, const FormatSettings &fs)
{
    // Non-finite values ignore the pattern.
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const QStringList sections = splitSections(pattern);
    // A missing or empty section falls back to the first.
    auto sectionOrFirst = [&](int i) {
        return i < sections.size() && !sections[i].isEmpty() ? i : 0;
    };
    const bool negative = value < 0;
    // Zero uses the third section, a negative value the second, everything else the first.
    const int idx = value == 0 ? sectionOrFirst(2) : negative ? sectionOrFirst(1) : 0;
    // An empty chosen section means the first section is empty too, so default float text is used.
    if (sections[idx].isEmpty())
        return floatToStr(value, fs);
    // Only the magnitude is rendered. A negative value gets a '-' only when it fell back to the
    // first section; a negative section supplies its own signs.
    const Rendered r = renderSection(sections[idx], std::fabs(value), fs);
    // A value that rounds to zero is shown by the zero section. With "0.0;-0.0;'nil'", 0.02 gives
    // "nil". Without a third section, the first section is rendered with 0.0, so -0.02 gives "0.0"
    // and not "-0.0".
    if (r.roundedToZero) {
        const int zi = sectionOrFirst(2);
        if (sections[zi].isEmpty())
            return floatToStr(0.0, fs);
        return renderSection(sections[zi], 0.0, fs).text;
    }
    if (negative && idx == 0)
        return QLatin1Char('-') + r.text;
    return r.text;
}

QString format(const QString &fmt, const QVector<Variant> &args, const FormatSettings &fs)
{
    auto invalid = [&]() {
        return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
    };
    auto noArgument = [&]() { return EConvertError(QStringLiteral("No argument for format '%1'").arg(fmt)); };

    QString out;
    // Set by an "N:" index; later specifiers go on from the index after it.
    qint64 argIndex = 0;
    const int n = int(fmt.size());
    auto nextArg = [&]() -> const Variant & {
        if (argIndex < 0 || argIndex >= args.size())
            throw noArgument();
        return args[int(argIndex++)];
    };
    auto digit = [&](int i) { return i < n && fmt[i] >= QLatin1Char('0') && fmt[i] <= QLatin1Char('9'); };
    // A number or "*" at i; false when there is neither.
    auto readNumber = [&](int &i, qint64 &value) {
        if (i < n && fmt[i] == QLatin1Char('*')) {
            const Variant &a = nextArg();
            if (!isInteger(a))
                throw invalid();
            value = a.toInt64();
            ++i;
            return true;
        }
        if (!digit(i))
            return false;
        value = 0;
        while (digit(i)) {
            value = value * 10 + (fmt[i].unicode() - '0');
            if (value > maxFieldSize)
                throw invalid();
            ++i;
        }
        return true;
    };

    for (int i = 0; i < n; ++i) {
        const QChar ch = fmt[i];
        if (ch != QLatin1Char('%')) {
            out.append(ch);
            continue;
        }
        ++i;
        // "%%" is a literal percent sign.
        if (i < n && fmt[i] == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            continue;
        }
        bool left = false;
        qint64 width = -1;
        qint64 precision = -1;
        qint64 number = 0;
        bool haveWidth = false;
        // Syntax is [index:][-][width][.precision]type. A leading number followed by ':' is the
        // index, otherwise it is the width. In "%1:-8.3f", argument 1 is left-justified in width 8
        // with 3 decimals.
        if (readNumber(i, number)) {
            if (i < n && fmt[i] == QLatin1Char(':')) {
                argIndex = number;
                ++i;
            } else {
                width = number;
                haveWidth = true;
            }
        }
        if (!haveWidth) {
            if (i < n && fmt[i] == QLatin1Char('-')) {
                left = true;
                ++i;
            }
            if (readNumber(i, number)) {
                width = number;
                haveWidth = true;
            }
        }
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            // A '.' with no number after it means precision 0.
            if (!readNumber(i, precision))
                precision = 0;
        }
        // A negative precision from '*' is kept and acts as if none was given.
        if (haveWidth && width < 0) { // "*" gave a negative width
            left = true;
            width = -width;
        }
        // Checked again here because '*' values skip the per-digit limit.
        if (width > maxFieldSize || precision > maxFieldSize)
            throw invalid();
        if (i >= n)
            throw invalid();

        // Case-insensitive type letter; non-ASCII letters map to 0 and hit the default case.
        const char type = char(fmt[i].toLower().unicode() < 128 ? fmt[i].toLower().unicode() : 0);
        QString text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            const Variant &a = nextArg();
            if (!isInteger(a))
                throw invalid();
            const qint64 v = a.toInt64();
            const bool is64 = a.kind() == Variant::Kind::Int64;
            quint64 mag;
            bool neg = false;
            if (type == 'd') {
                neg = v < 0;
                // Negation in unsigned arithmetic also handles the lowest Int64 value.
                mag = neg ? quint64(0) - quint64(v) : quint64(v);
            } else {
                // 'u' and 'x' read an Int32 as unsigned 32-bit, so -1 prints as 4294967295 or
                // FFFFFFFF; an Int64 is read as unsigned 64-bit.
                mag = is64 ? quint64(v) : quint64(quint32(qint32(v)));
            }
            text = type == 'x' ? QString::number(mag, 16).toUpper() : QString::number(mag);
            // Precision is a minimum digit count and goes before the sign: "%.4d" of -5 gives
            // "-0005".
            text = padDigits(text, int(precision));
            if (neg)
                text.prepend(QLatin1Char('-'));
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            const Variant &a = nextArg();
            if (!isNumber(a))
                throw invalid();
            const double v = a.toDouble();
            if (!std::isfinite(v)) {
                text = nonFiniteText(v);
            } else if (type == 'e') {
                // 'e' and 'g' default to 15 significant digits, clamped to 1..18.
                text = exponentText(v, int(std::clamp<qint64>(precision < 0 ? 15 : precision, 1, 18)), fs);
            } else if (type == 'g') {
                text = generalText(v, int(std::clamp<qint64>(precision < 0 ? 15 : precision, 1, 18)), fs);
            } else if (type == 'm') {
                // 'm' defaults to the settings' currency decimals; 'f' and 'n' default to 2, and
                // only 'n' groups.
                const qint64 dec = precision < 0 ? fs.currencyDecimals : precision;
                text = moneyText(v, int(std::clamp<qint64>(dec, 0, 18)), fs);
            } else {
                const int dec = int(std::clamp<qint64>(precision < 0 ? 2 : precision, 0, 18));
                text = fixedText(v, dec, type == 'n', fs);
            }
            break;
        }
        case 's': {
            const Variant &a = nextArg();
            if (a.isArray() || a.isObject())
                throw invalid();
            // Empty and Null print as empty text; precision then truncates to that many
            // characters.
            text = a.isEmptyOrNull() ? QString() : a.isString() ? a.toString() : a.toString(fs);
            if (precision >= 0 && precision < text.size())
                text.truncate(int(precision));
            break;
        }
        case 'p': {
            const Variant &a = nextArg();
            quint64 p;
            if (a.isObject())
                p = quint64(quintptr(a.toObject()));
            else if (isInteger(a))
                p = quint64(a.toInt64());
            else
                throw invalid();
            // Objects print their pointer value and integers their own value, in upper-case hex
            // with at least 8 digits.
            text = padDigits(QString::number(p, 16).toUpper(), 8);
            break;
        }
        default:
            throw invalid();
        }
        // Width pads with spaces but never truncates longer text.
        if (width > text.size()) {
            const QString pad(int(width - text.size()), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

namespace {

// One mask position: a data placeholder that takes a value character, or a fixed literal.
struct MaskItem {
    bool data = false;
    QChar literal;
    // 1 upper, 2 lower, as the item comment gives; set by '>' and '<', cleared by "<>", and
    // applied to every later data placeholder.
    int caseMode = 0; // 0 none, 1 upper, 2 lower
};

QChar applyCase(QChar c, int mode)
{
    return mode == 1 ? c.toUpper() : mode == 2 ? c.toLower() : c;
}

} // namespace

QString formatMaskText(const QString &editMask, const QString &value, const FormatSettings &fs)
{
    // Split off the ";save;blank" trailer; an escaped ";" belongs to the mask.
    int sep = -1;
    for (int i = 0; i < editMask.size(); ++i) {
        if (editMask[i] == QLatin1Char('\\')) {
            ++i;
        } else if (editMask[i] == QLatin1Char(';')) {
            sep = i;
            break;
        }
    }
    const QString mask = sep < 0 ? editMask : editMask.left(sep);
    // Literals count as saved unless the character right after the first ';' is '0'.
    const bool saveLiterals = !(sep >= 0 && sep + 1 < editMask.size() && editMask[sep + 1] == QLatin1Char('0'));

    QVector<MaskItem> items;
    bool reverse = false;
    int caseMode = 0;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        case '!':
            // '!' fills data places from the right instead of the left.
            reverse = true;
            continue;
        case '>':
            caseMode = 1;
            continue;
        case '<':
            if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                caseMode = 0;
                ++i;
            } else {
                caseMode = 2;
            }
            continue;
        case '\\':
            // A trailing lone backslash adds nothing.
            if (i + 1 < mask.size())
                items.append({false, mask[++i], 0});
            continue;
        case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
            items.append({true, QChar(), caseMode});
            continue;
        case '/':
            // '/' and ':' become the settings' date and time separators, and '_' becomes a space.
            items.append({false, fs.dateSeparator, 0});
            continue;
        case ':':
            items.append({false, fs.timeSeparator, 0});
            continue;
        case '_':
            items.append({false, QLatin1Char(' '), 0});
            continue;
        default:
            items.append({false, c, 0});
        }
    }

    const QChar blank = QLatin1Char(' ');
    QString out;
    if (!saveLiterals) {
        // The value holds only data characters: literals are inserted around them.
        if (!reverse) {
            int vi = 0;
            for (const MaskItem &it : items) {
                if (!it.data)
                    out.append(it.literal);
                else
                    out.append(vi < value.size() ? applyCase(value[vi++], it.caseMode) : blank);
            }
            out += value.mid(vi);
        } else {
            // Filling from the right: "!000-000;0" with "12345" gives " 12-345"; leftover
            // characters at the front of the value are put before the text.
            int vi = int(value.size());
            for (int k = int(items.size()) - 1; k >= 0; --k) {
                const MaskItem &it = items[k];
                if (!it.data)
                    out.prepend(it.literal);
                else
                    out.prepend(vi > 0 ? applyCase(value[--vi], it.caseMode) : blank);
            }
            out.prepend(value.left(vi));
        }
        return out;
    }

    // The value may hold the literals: read each run of data characters up to its literal.
    int vi = 0;
    const int vn = int(value.size());
    for (int k = 0; k < items.size();) {
        if (!items[k].data) {
            // A literal is consumed from the value only when it sits at the current position; it
            // is written either way.
            if (vi < vn && value[vi] == items[k].literal)
                ++vi;
            out.append(items[k].literal);
            ++k;
            continue;
        }
        // A run of data places takes value characters up to the next literal if that literal
        // appears within the run's length. Otherwise it takes at most as many characters as there
        // are places.
        int end = k;
        while (end < items.size() && items[end].data)
            ++end;
        const int places = end - k;
        const bool hasLiteral = end < items.size();
        int take = -1;
        if (hasLiteral) {
            for (int j = 0; j <= places && vi + j < vn; ++j) {
                if (value[vi + j] == items[end].literal) {
                    take = j;
                    break;
                }
            }
        }
        if (take < 0)
            take = std::min(places, vn - vi);
        QString run = value.mid(vi, take);
        vi += take;
        const QString pad(places - run.size(), blank);
        // Short runs are padded with blanks, on the left when reversed. For "99/99" with "1/12"
        // and '/' as the date separator, the result is "1 /12".
        run = reverse ? pad + run : run + pad;
        for (int j = 0; j < places; ++j)
            out.append(run[j] == blank ? blank : applyCase(run[j], items[k + j].caseMode));
        k = end;
    }
    // Value characters left over after the mask are appended unchanged.
    out += value.mid(vi);
    return out;
}

QString formatMaskText(const QString &editMask, const QString &value)
{
    // Uses the current settings, so date and time separator literals follow them.
    return formatMaskText(editMask, value, FormatSettings::current());
}

} // namespace tw
