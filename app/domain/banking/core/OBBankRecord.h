#pragma once

#include <optional>
#include <string>

namespace orv {

// What a bank takes from the provider's own bank record (`OBBank::bankObject`): the provider
// libraries' records implement it, so the core needs none of their types.
class OBBankRecord {
public:
    virtual ~OBBankRecord() = default;
    // The bank signs in through its own application or site.
    virtual bool isOAuth() const = 0;
    virtual std::optional<std::string> instruction() const = 0;
    virtual std::optional<std::string> mode() const = 0;
};

}  // namespace orv
