#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelFields.h"

namespace orv {

// One of the nine fixed kinds of a transaction (0 expense … 8 balance adjustment). The kinds
// have fixed primary keys and icon names; their names are looked up per language and never
// stored. There is no table: the transaction-type logic makes the nine records in memory.
class TransactionType : public BaseGuideObject {
    ORV_MODEL(TransactionType, BaseGuideObject);

public:
    ORV_FIELD(int32_t, identifier, setIdentifier, asInt32());

    static std::shared_ptr<TransactionType> create() { return createInstance<TransactionType>(); }
    // A type of the identifier with its fixed key and icon name.
    static std::shared_ptr<TransactionType> typeWithIdentifier(int32_t identifier);
    // The open profile's type of the identifier (as its transaction-type logic answers for the
    // identifier's fixed key); without one, or without an open profile, a new type of the
    // identifier. None outside 0..8.
    static std::shared_ptr<TransactionType> openProfileTypeWithIdentifier(int64_t identifier);

    static constexpr int32_t kCount = 9;

    // None outside 0..8.
    static std::optional<std::string> primaryKeyForIndentifier(int64_t identifier);
    // 0 (expense) for a key that is not one of the nine.
    static int32_t identifierForPrimaryKey(const std::string& primaryKey);
    // "" outside 0..8.
    static std::string imageNameForIdentifier(int64_t identifier);
    // The name in the given language (the current one when none); "" when the application has
    // no texts in that language.
    static std::string nameForIdentifier(int64_t identifier,
                                         const std::optional<std::string>& language);
    static std::string nameForIdentifier(int64_t identifier);

    std::string name() const { return nameForIdentifier(identifier_, std::nullopt); }
    std::string nameForLanguage(const std::string& language) const {
        return nameForIdentifier(identifier_, language);
    }
    // -1 money out, +1 money in, 0 neither (and outside 0..8).
    int32_t resolveIncomeExpense() const;
    bool isIncome() const;
    bool isSystemTransactionType() const;
    // Whether the kind may have split lines: neither a system kind nor the transfer.
    bool isSplit() const;

    // The custom icon when it has a width; else the application's picture of the icon name
    // drawn as a template; else none.
    cg::ImagePtr image() override;
    bool isStandartImage() const override;

    // Registers how the dictionary archive keeps transaction types (by identifier).
    static void registerArchiveResolver();
};

}  // namespace orv
