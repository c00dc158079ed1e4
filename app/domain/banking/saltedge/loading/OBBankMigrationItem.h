#pragma once

#include <string>

#include "app/domain/banking/core/OBBankHelper.h"
#include "platform/foundation/Object.h"

namespace orv {

// One moved bank of the relay's migration file: the old bank's code and provider word, the
// new one's. Provider words: "v5" is source 1, "partners" source 2, any other word none.
class OBBankMigrationItem : public fnd::Object {
public:
    OBBankMigrationItem(std::string bankCodeFrom, std::string bankCodeTo, std::string providerFrom,
                        std::string providerTo)
        : bankCodeFrom_(std::move(bankCodeFrom)),
          bankCodeTo_(std::move(bankCodeTo)),
          providerFrom_(std::move(providerFrom)),
          providerTo_(std::move(providerTo)) {}

    std::string className() const override { return "OBBankMigrationItem"; }
    // "{<description>: from -> to, providerFrom -> providerTo}"
    std::string debugDescription() const;

    const std::string& bankCodeFrom() const { return bankCodeFrom_; }
    const std::string& bankCodeTo() const { return bankCodeTo_; }
    const std::string& providerFrom() const { return providerFrom_; }
    const std::string& providerTo() const { return providerTo_; }

    // The source of a provider word (exact comparison).
    static OBBankSource bankSourceWithProviderWord(const std::string& word);

private:
    std::string bankCodeFrom_;
    std::string bankCodeTo_;
    std::string providerFrom_;
    std::string providerTo_;
};

}  // namespace orv
