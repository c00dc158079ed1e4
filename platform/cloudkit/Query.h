#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloudkit/Record.h"

namespace ck {

// The conditions a query or a subscription selects records by: always true, or comparisons of
// a field with a value joined by AND. The record's system fields go by their keys
// "modificationDate", "creationDate", "creatorUserRecordID" and "recordID".
class Predicate {
public:
    enum class Operator { Equal, NotEqual, LessThan, GreaterThanOrEqual };
    struct Comparison {
        std::string key;
        Operator op = Operator::Equal;
        RecordValue value;
        friend bool operator==(const Comparison&, const Comparison&) = default;
    };

    // The always-true predicate.
    Predicate() = default;
    static Predicate predicateWithValue(bool value);
    // "%K == %@" (also "!=", "<", ">=") joined by " AND ": each %K takes the next argument's text
    // as the key, each %@ the next argument as the value. None when the format is not of that
    // form or the arguments do not fit it.
    static std::optional<Predicate> predicateWithFormat(std::string_view format,
                                                        const std::vector<RecordValue>& arguments);
    static Predicate comparison(std::string key, Operator op, RecordValue value);
    // Both predicates' conditions (the always-true predicate adds none).
    Predicate andPredicate(const Predicate& other) const;

    bool isAlwaysTrue() const { return value_ && comparisons_.empty(); }
    bool isAlwaysFalse() const { return !value_; }
    const std::vector<Comparison>& comparisons() const { return comparisons_; }
    // The predicate as text: "TRUEPREDICATE", "FALSEPREDICATE", or the comparisons, as in
    // `profileID == "7.u" AND modificationDate >= CAST(1700000000.000000, "NSDate")`.
    std::string predicateFormat() const;

    friend bool operator==(const Predicate&, const Predicate&) = default;

private:
    bool value_ = true;
    std::vector<Comparison> comparisons_;
};

struct SortDescriptor {
    std::string key;
    bool ascending = true;
    friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};

class Query {
public:
    Query(std::string recordType, Predicate predicate)
        : recordType_(std::move(recordType)), predicate_(std::move(predicate)) {}

    const std::string& recordType() const { return recordType_; }
    const Predicate& predicate() const { return predicate_; }
    const std::vector<SortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<SortDescriptor> sortDescriptors) {
        sortDescriptors_ = std::move(sortDescriptors);
    }

private:
    std::string recordType_;
    Predicate predicate_;
    std::vector<SortDescriptor> sortDescriptors_;
};

// Where a query stopped: a later query operation made from it reads the next page.
class QueryCursor {
public:
    QueryCursor(std::shared_ptr<const Query> query, RecordZoneID zoneID, std::string marker)
        : query_(std::move(query)), zoneID_(std::move(zoneID)), marker_(std::move(marker)) {}

    const std::shared_ptr<const Query>& query() const { return query_; }
    const RecordZoneID& zoneID() const { return zoneID_; }
    const std::string& continuationMarker() const { return marker_; }

private:
    std::shared_ptr<const Query> query_;
    RecordZoneID zoneID_;
    std::string marker_;
};

}  // namespace ck
