/*
 * Keeps the fixed kinds of a transaction in one table indexed by identifier, and answers keys,
 * picture names, signs and localized names from it. The lookups go through one range check and
 * turn a miss into their own empty answer. Type records are either made afresh from the table or
 * found in the open profile by the kind's fixed key. The archive reaches the second path through a
 * resolver, which works once registerArchiveResolver has installed it.
 */
#include "app/core/model/TransactionType.h"

#include <array>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/archive/TransactionTypeResolver.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Bundle.h"

namespace orv {

namespace transaction_kinds {

struct Kind {
    const char* primaryKey;
    const char* imageName;
    int32_t sign;
};

// A row's position is its identifier, so rows must not be reordered or inserted in between: stored
// identifiers and keys would then name other kinds.
constexpr std::array<Kind, TransactionType::kCount> kKinds = {{
    {"CEAFD00D-D319-4311-B405-A58CC28848D6", "expense", -1},
    {"24715B86-D04C-48E5-9D64-97C7281ECDF4", "income", +1},
    {"544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "exchange", 0},
    {"18FA1777-6B4C-497D-83FE-8AA32E54D470", "1426", -1},
    {"8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "451", +1},
    {"09867C96-F234-4B34-8A3B-E907F087D318", "liability_add", +1},
    {"34B65126-F1C7-4093-B3A3-704AB4130CFC", "liability_remove", -1},
    {"F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", "488", +1},
    {"F9EA3B78-2BED-11DE-829A-8CA455D89593", "488", +1},
}};

// The range is checked on the 64-bit value before it is narrowed, so a huge identifier cannot wrap
// round into a valid row.
const Kind* kindOf(int64_t identifier) {
    return identifier >= 0 && identifier < TransactionType::kCount ? &kKinds[size_t(identifier)]
                                                                   : nullptr;
}

// The dictionary archive keeps a type by its identifier and reads it back as the open
// profile's type of that identifier, or as a new one.
class ArchiveResolver final : public TransactionTypeResolver {
public:
    int64_t identifierOfTransactionType(const fnd::Object& transactionType) const override {
        const auto* type = dynamic_cast<const TransactionType*>(&transactionType);
        // An object that is not a TransactionType is archived as 0, which reads back as an
        // expense.
        return type != nullptr ? type->identifier() : 0;
    }
    fnd::ObjectPtr transactionTypeWithIdentifier(int64_t identifier) const override {
        return TransactionType::openProfileTypeWithIdentifier(identifier);
    }
};

}  // namespace transaction_kinds

namespace tk = transaction_kinds;

// An identifier outside the table still gives a record. It keeps that identifier, gets no fixed
// key and has an empty picture name.
std::shared_ptr<TransactionType> TransactionType::typeWithIdentifier(int32_t identifier) {
    auto type = create();
    type->setIdentifier(identifier);
    if (auto key = primaryKeyForIndentifier(identifier)) {
        type->setPrimaryKey(*key);
    }
    type->setImageName(imageNameForIdentifier(identifier));
    return type;
}

std::shared_ptr<TransactionType> TransactionType::openProfileTypeWithIdentifier(
    int64_t identifier) {
    // Finding the key first doubles as the range check, so the narrowing cast at the end is
    // reached just for 0 to 8.
    std::optional<std::string> key = primaryKeyForIndentifier(identifier);
    if (!key) {
        return nullptr;
    }
    if (auto known = std::dynamic_pointer_cast<TransactionType>(
            ModelEnvironment::lookUpRecord("TransactionType", *key))) {
        return known;
    }
    return typeWithIdentifier(int32_t(identifier));
}

std::optional<std::string> TransactionType::primaryKeyForIndentifier(int64_t identifier) {
    const tk::Kind* kind = tk::kindOf(identifier);
    return kind != nullptr ? std::optional<std::string>(kind->primaryKey) : std::nullopt;
}

int32_t TransactionType::identifierForPrimaryKey(const std::string& primaryKey) {
    for (int32_t i = 0; i < kCount; ++i) {
        if (primaryKey == tk::kKinds[size_t(i)].primaryKey) {
            return i;
        }
    }
    // A caller cannot tell an unknown key from the expense key by this result.
    return 0;
}

std::string TransactionType::imageNameForIdentifier(int64_t identifier) {
    const tk::Kind* kind = tk::kindOf(identifier);
    return kind != nullptr ? kind->imageName : "";
}

std::string TransactionType::nameForIdentifier(int64_t identifier,
                                               const std::optional<std::string>& language) {
    // Identifier 3 looks up "TransactionType_3". An identifier outside the table gets an empty
    // key.
    const std::string key =
        tk::kindOf(identifier) != nullptr ? "TransactionType_" + std::to_string(identifier) : "";
    const std::string lang = language ? *language : OVTextServices::shared()->currentLanguageKey();
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    // The language is checked first, so that a language without a text table gives an empty name
    // and not whatever the bundle answers for a missing table.
    if (!bundle.pathForResource("Localizable", "strings", {}, lang)) {
        return {};
    }
    return bundle.localizedString(key, {}, "Localizable", lang);
}

std::string TransactionType::nameForIdentifier(int64_t identifier) {
    return nameForIdentifier(identifier, std::nullopt);
}

int32_t TransactionType::resolveIncomeExpense() const {
    const tk::Kind* kind = tk::kindOf(identifier_);
    return kind != nullptr ? kind->sign : 0;
}

// These are the kinds of sign +1 except the system ones: 7 and 8 also carry +1 in the table but do
// not count as income.
bool TransactionType::isIncome() const {
    return identifier_ == 1 || identifier_ == 4 || identifier_ == 5;
}

bool TransactionType::isSystemTransactionType() const {
    return identifier_ == 7 || identifier_ == 8;
}

bool TransactionType::isSplit() const {
    return !isSystemTransactionType() && identifier_ != 2;
}

cg::ImagePtr TransactionType::image() {
    cg::ImagePtr inherited = BaseGuideObject::image();
    // A picture of zero width counts as no picture. It is still what the caller gets back when the
    // picture name is empty or finds no resource, so the result may be null or zero wide.
    if (inherited && inherited->size().width != 0) {
        return inherited;
    }
    if (imageName().empty()) {
        return inherited;
    }
    cg::ImagePtr resource = cg::Image::imageNamed(imageName());
    return resource ? resource->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                    : inherited;
}

bool TransactionType::isStandartImage() const {
    return BaseGuideObject::isStandartImage() ||
           (!imageName().empty() && cg::Image::imageNamed(imageName()) != nullptr);
}

void TransactionType::registerArchiveResolver() {
    AnyCoder::setTransactionTypeResolver(std::make_shared<tk::ArchiveResolver>());
}

}  // namespace orv
