#pragma once

// The records of a "Transactions/List" page made while its text is parsed: each element of
// "Response"."data" becomes an `OVSaltedgeTransaction` straight from the parser's events, by the
// same rules as `initWithSeTransactionDictionary`, without a value for the whole element.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"

namespace orv {

class OBSaltedgeTransactionsPageReader final : public OVJSONListReader {
public:
    // The records of the last "data" list the text held, in its order.
    std::vector<std::shared_ptr<OVSaltedgeTransaction>>& records() { return records_; }
    // An element of that list made no record (the records are then left empty).
    bool isUnreadable() const { return unreadable_; }

    void listOpens() override;
    void elementOpens() override;
    void elementCloses() override;
    void containerOpens(bool isArray) override;
    void containerCloses() override;
    void key(const std::string& key) override;
    void plainValue(fnd::Value& value, bool keptInDocument) override;

private:
    // The keys a transaction reads, and those of its "extra" object.
    enum Field { kId, kDuplicated, kMode, kMadeOn, kCreatedAt, kUpdatedAt, kAmount,
                 kCurrencyCode, kDescription, kCategory, kAccountId, kStatus, kExtra,
                 kFieldCount, kNoField = -1 };
    enum ExtraField { kTime, kConfidence, kAdditional, kPossibleDuplicate, kPayee,
                      kPayeeInformation, kExtraFieldCount };

    static int fieldOf(const std::string& key);
    static int extraFieldOf(const std::string& key);
    void setField(int field, fnd::Value value);
    void clearExtra();

    std::vector<std::shared_ptr<OVSaltedgeTransaction>> records_;
    bool unreadable_ = false;

    // The element being read: its values by key (present or not), and where the events are.
    std::array<fnd::Value, kFieldCount> fields_;
    std::array<bool, kFieldCount> present_{};
    std::array<fnd::Value, kExtraFieldCount> extraFields_;
    std::array<bool, kExtraFieldCount> extraPresent_{};
    bool elementIsObject_ = false;
    bool extraIsObject_ = false;
    bool inExtra_ = false;  // inside the element's "extra" object, at its own level
    int depth_ = 0;         // containers open inside the element
    int field_ = kNoField;  // the element's key whose value comes next
    int extraField_ = kNoField;
};

}  // namespace orv
