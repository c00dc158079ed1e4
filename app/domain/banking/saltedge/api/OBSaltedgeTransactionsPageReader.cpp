/*
 * Follows the parser's events with a small state machine and makes one record from each list
 * element. `depth_` tells the levels apart: 1 is the element itself, 2 the values inside it, 3 the
 * containers inside its "extra". `key` remembers which field comes next, and the following value
 * or container event stores it and forgets the key. `elementCloses` then hands the collected
 * fields to `OVSaltedgeTransaction`. The first element that makes no record empties the list and
 * stops collection until `listOpens` starts over.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsPageReader.h"

#include <string_view>

namespace orv {

namespace {

// A container met where a plain value was read: of no record's type, as in the dictionary.
fnd::Value containerValue(bool isArray) {
    return isArray ? fnd::Value(fnd::Value::Array()) : fnd::Value(fnd::Value::Dictionary());
}

// The place of `key` among `keys`, or kNoField (-1); most keys differ in length or first
// letter and are not compared whole.
template <size_t Count>
int indexOf(const std::string_view (&keys)[Count], const std::string& key) {
    // The size test comes first, so an empty key is turned away before its first letter is looked
    // at.
    for (size_t index = 0; index < Count; ++index) {
        const std::string_view candidate = keys[index];
        if (candidate.size() == key.size() && candidate[0] == key[0] && candidate == key) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace

// The position in this table is the `Field` value, so both lists have to keep the same order:
// "made_on" is at index 3, which is `kMadeOn`.
int OBSaltedgeTransactionsPageReader::fieldOf(const std::string& key) {
    static constexpr std::string_view kKeys[] = {"id",         "duplicated",    "mode",
                                                 "made_on",    "created_at",    "updated_at",
                                                 "amount",     "currency_code", "description",
                                                 "category",   "account_id",    "status",
                                                 "extra"};
    return indexOf(kKeys, key);
}

// Indexes here are the `ExtraField` values in the same way, and an unknown key gives the same -1.
int OBSaltedgeTransactionsPageReader::extraFieldOf(const std::string& key) {
    static constexpr std::string_view kKeys[] = {"time",  "categorization_confidence",
                                                 "additional", "possible_duplicate",
                                                 "payee", "payee_information"};
    return indexOf(kKeys, key);
}

void OBSaltedgeTransactionsPageReader::listOpens() {
    records_.clear();
    unreadable_ = false;
}

void OBSaltedgeTransactionsPageReader::clearExtra() {
    extraIsObject_ = false;
    extraPresent_.fill(false);
}

// Only the flags are reset. Values of the previous element stay in `fields_` and `extraFields_`,
// and are hidden because a field is read only when its presence flag is set.
void OBSaltedgeTransactionsPageReader::elementOpens() {
    present_.fill(false);
    clearExtra();
    elementIsObject_ = false;
    inExtra_ = false;
    depth_ = 0;
    field_ = kNoField;
    extraField_ = kNoField;
}

void OBSaltedgeTransactionsPageReader::setField(int field, fnd::Value value) {
    if (field == kExtra) {
        return;  // "extra" is read through its own keys; any other value leaves it out
    }
    // A key repeated within one element overwrites the earlier value, so the last one counts.
    fields_[field] = std::move(value);
    present_[field] = true;
}

// The depth is raised first, so the branches see the level of the container that has just opened.
// For {"extra": {"additional": {}}} the three opening braces arrive as depths 1, 2 and 3.
void OBSaltedgeTransactionsPageReader::containerOpens(bool isArray) {
    ++depth_;
    if (depth_ == 1) {
        elementIsObject_ = !isArray;
    } else if (depth_ == 2) {
        // A container under a known key is stored as an empty one of its kind, and its contents
        // are ignored unless it is the "extra" object.
        if (field_ != kNoField) {
            setField(field_, containerValue(isArray));
            if (field_ == kExtra && !isArray) {
                extraIsObject_ = true;
                inExtra_ = true;
            }
        }
        // The key is used up even when it is unknown, so a later value cannot be stored under it.
        field_ = kNoField;
    } else if (depth_ == 3 && inExtra_) {
        if (extraField_ != kNoField) {
            extraFields_[extraField_] = containerValue(isArray);
            extraPresent_[extraField_] = true;
        }
        extraField_ = kNoField;
    }
}

void OBSaltedgeTransactionsPageReader::containerCloses() {
    // Checked before the depth drops, because 2 is the level of "extra" itself; a container
    // closing at depth 3 leaves the reader inside it.
    if (depth_ == 2) {
        inExtra_ = false;
    }
    --depth_;
}

// Keys at other levels are ignored, so an "id" nested in some inner object cannot replace the
// transaction's own.
void OBSaltedgeTransactionsPageReader::key(const std::string& key) {
    if (depth_ == 1) {
        field_ = fieldOf(key);
        if (field_ == kExtra) {
            clearExtra();  // a later "extra" replaces an earlier one, whatever it holds
        }
    } else if (depth_ == 2 && inExtra_) {
        extraField_ = extraFieldOf(key);
    }
}

void OBSaltedgeTransactionsPageReader::plainValue(fnd::Value& value, bool keptInDocument) {
    if (depth_ == 1) {
        if (field_ != kNoField) {
            // A value the document keeps is copied, since moving it would empty the parser's own;
            // otherwise it can be taken over.
            setField(field_, keptInDocument ? value : std::move(value));
        }
        field_ = kNoField;
    } else if (depth_ == 2 && inExtra_) {
        if (extraField_ != kNoField) {
            extraFields_[extraField_] = keptInDocument ? value : std::move(value);
            extraPresent_[extraField_] = true;
        }
        extraField_ = kNoField;
    }
}

void OBSaltedgeTransactionsPageReader::elementCloses() {
    if (unreadable_) {
        return;
    }
    std::shared_ptr<OVSaltedgeTransaction> record;
    // An element that is not an object leaves `record` null and so makes the whole list
    // unreadable.
    if (elementIsObject_) {
        const auto at = [&](int field) { return present_[field] ? &fields_[field] : nullptr; };
        const auto extraAt = [&](int field) {
            return extraPresent_[field] ? &extraFields_[field] : nullptr;
        };
        // The pointers are passed by position, null for an absent key, and point into this
        // reader's arrays, which the next element overwrites.
        const OVSaltedgeTransaction::Fields fields{
            at(kId),     at(kDuplicated),   at(kMode),        at(kMadeOn),
            at(kCreatedAt), at(kUpdatedAt), at(kAmount),      at(kCurrencyCode),
            at(kDescription), at(kCategory), at(kAccountId),  at(kStatus)};
        const OVSaltedgeTransactionExtra::Fields extra{
            extraAt(kTime),  extraAt(kConfidence), extraAt(kAdditional),
            extraAt(kPossibleDuplicate), extraAt(kPayee), extraAt(kPayeeInformation)};
        record = OVSaltedgeTransaction::initWithSeTransactionFields(
            fields, extraIsObject_ ? &extra : nullptr);
    }
    if (!record) {
        unreadable_ = true;
        records_.clear();
        return;
    }
    records_.push_back(std::move(record));
}

}  // namespace orv
