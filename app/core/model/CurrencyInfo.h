#pragma once

#include <string>

namespace orv {

// What amount-bearing records read of their currency record: its key, its symbol and its rate
// (units of the currency per unit of the profile's default currency). The currency record
// implements it.
class CurrencyInfo {
public:
    virtual ~CurrencyInfo() = default;
    virtual std::string key() const = 0;
    virtual std::string symbol() const = 0;
    virtual double rate() const = 0;
};

}  // namespace orv
