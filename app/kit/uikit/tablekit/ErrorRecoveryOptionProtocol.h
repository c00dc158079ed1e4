#pragma once

#include <cstdint>
#include <string>

namespace orv {

// What the error rows read of a recovery choice that online banking offers
// with an error: its kind, its button title and the recovery it runs.
// Online banking implements it; the table kit only shows it.
class ErrorRecoveryOptionProtocol {
public:
    // ErrorRecoveryOptionType: an ordinary choice, or contacting support
    // (shown after an "or" label).
    static constexpr uint64_t kOrdinaryType = 0;
    static constexpr uint64_t kContactSupportType = 1;

    virtual ~ErrorRecoveryOptionProtocol() = default;
    virtual uint64_t type() const = 0;
    virtual std::string title() const = 0;
    // Runs the option's recovery (nothing when it has none).
    virtual void recovery() = 0;
};

}  // namespace orv
