#pragma once

#include <memory>
#include <string>

namespace orv {

class Currency;

// Amounts are kept as the stored double (REAL columns) from the keypad to the database. Under
// this magnitude an amount counts as zero, and two amounts closer than it are the same amount:
// the double's relative precision at 1 (2^-52), the one threshold amount comparisons use.
inline constexpr double kZeroAmount = 2.220446049250313e-16;

// An amount of money: the double exactly as it is stored, and the decimal places of its
// currency (the currency record's, two when no record is known). The double is never changed
// behind the caller's back: making, copying and adding amounts keeps it bit for bit, and only
// rounded() rounds, so what is saved is what was stored before.
//
// There is no implicit conversion from or to double: an amount is made with an explicit
// constructor or of(), and read with value() or an explicit cast. A value type; any thread.
class Money {
public:
    // The places when no currency record is known.
    static constexpr int kDefaultPlaces = 2;
    // Places are brought into 0...kMaxPlaces, as the rounding allows.
    static constexpr int kMaxPlaces = 9;

    // Zero, with two places.
    constexpr Money() = default;
    constexpr explicit Money(double value, int places = kDefaultPlaces)
        : value_(value), places_(clampedPlaces(places)) {}

    // The amount with the currency's places; two without a currency.
    static Money of(double value, const Currency* currency);
    static Money of(double value, const std::shared_ptr<Currency>& currency) {
        return of(value, currency.get());
    }
    // The currency's places brought into 0...kMaxPlaces; two without a currency.
    static int placesOf(const Currency* currency);

    // The stored double.
    constexpr double value() const { return value_; }
    constexpr explicit operator double() const { return value_; }
    constexpr int places() const { return places_; }
    // The same double with other places (the amount moved to another currency's record).
    constexpr Money withPlaces(int places) const { return Money(value_, places); }

    // Banking rounding at the amount's places: the double read as its shortest decimal text
    // and rounded half to even at the last kept place (1.005 gives 1.00, 2.675 gives 2.68,
    // 0.125 gives 0.12), the rounding every saved amount goes through. Never a negative zero;
    // infinities and NaN stay as they are.
    Money rounded() const;

    // Whether the amount is below kZeroAmount in magnitude.
    bool isZero() const;
    // Two amounts are the same when they differ by less than kZeroAmount (whatever their
    // places); NaN is the same as nothing.
    friend bool operator==(const Money& a, const Money& b);

    // Sums keep the places (the larger of the two when they differ); scaling keeps them too.
    // The double is computed exactly as the bare doubles would be, without rounding.
    friend Money operator+(const Money& a, const Money& b);
    friend Money operator-(const Money& a, const Money& b);
    friend Money operator-(const Money& a) { return Money(-a.value_, a.places_); }
    friend Money operator*(const Money& a, double factor) {
        return Money(a.value_ * factor, a.places_);
    }
    friend Money operator*(double factor, const Money& a) { return a * factor; }
    friend Money operator/(const Money& a, double divisor) {
        return Money(a.value_ / divisor, a.places_);
    }
    Money& operator+=(const Money& other) { return *this = *this + other; }
    Money& operator-=(const Money& other) { return *this = *this - other; }

    // The amount text of the screens (CurrencyFormatter's full form in the formatter locale):
    // the currency's shown symbol (none without a currency) and exactly the amount's places.
    // The stored double is formatted as it is; the formatter rounds half to even itself.
    std::string formatted(const Currency* currency) const;
    std::string formatted(const std::shared_ptr<Currency>& currency) const {
        return formatted(currency.get());
    }
    // The short form (up to the amount's places, trailing zeros dropped) when
    // `alwaysDisplayDecimalFractionPart` is false and the amount is whole, else the full form.
    std::string formatted(const Currency* currency, bool alwaysDisplayDecimalFractionPart) const;

private:
    static constexpr int clampedPlaces(int places) {
        return places < 0 ? 0 : (places > kMaxPlaces ? kMaxPlaces : places);
    }

    double value_ = 0;
    int places_ = kDefaultPlaces;
};

}  // namespace orv
