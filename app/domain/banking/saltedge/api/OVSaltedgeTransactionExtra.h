#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// The "extra" object of a Salt Edge transaction. Made only by the transaction.
class OVSaltedgeTransactionExtra {
public:
    // The values of the keys it reads, each none when the key is missing.
    struct Fields {
        const fnd::Value* time = nullptr;
        const fnd::Value* categorizationConfidence = nullptr;
        const fnd::Value* additional = nullptr;
        const fnd::Value* possibleDuplicate = nullptr;
        const fnd::Value* payee = nullptr;
        const fnd::Value* payeeInformation = nullptr;
    };

    explicit OVSaltedgeTransactionExtra(const fnd::Value::Dictionary& extra);
    explicit OVSaltedgeTransactionExtra(const Fields& extra);

    // "HH:mm:ss" in UTC on the reader's default day: only its time of day counts.
    std::optional<fnd::Date> time;
    std::optional<double> categorizationConfidence;
    std::optional<std::string> additional;
    bool possibleDuplicate = false;
    std::optional<std::string> payee;
    std::optional<std::string> payeeInformation;

    // `additional`, then the payee information and the payee, each after a line break when
    // text comes before it (also when the part itself is empty).
    std::string additionalDescription() const;
};

}  // namespace orv
