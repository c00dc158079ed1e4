/*
 * Translates records, fields, references, errors, predicates and subscriptions between their C++
 * types and the service's JSON. Records and fields are streamed through JsonWriter and JsonReader,
 * while filters, sorts and subscriptions are built as Json trees. The tree versions of the field
 * functions go through text and the streaming versions, so the form of a field is defined once.
 * Input that does not fit is mostly answered with none, null or a default. Names written by one
 * function are matched by another when read, so both sides have to change together.
 */
#include "platform/cloudkit/Wire.h"

#include <cctype>
#include <cmath>
#include <type_traits>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/foundation/Base64.h"

namespace ck::wire {

namespace {

using Value = JsonReader::Value;

// Rounds to the nearest millisecond instead of cutting off, because a product can land just below
// a whole number. Finer parts are lost: 0.0004 seconds becomes 0.
int64_t millisecondsOf(fnd::Date date) {
    return static_cast<int64_t>(std::llround(date.timeIntervalSince1970() * 1000.0));
}

// Callers check isNumber() first. Dividing by 1000.0 keeps the fraction: 2500 becomes 2.5 seconds.
fnd::Date dateOfMilliseconds(Value value) {
    return fnd::Date(value.real() / 1000.0);
}

// The owner name is not sent, so a zone read back has the default owner. It still compares equal,
// as zones are compared by name alone.
void writeZoneID(JsonWriter& out, const RecordZoneID& zoneID) {
    out.beginObject().key("zoneName").string(zoneID.zoneName()).endObject();
}

// A missing zone, or a name that is no string, means the default zone.
RecordZoneID zoneIDOf(Value json) {
    const Value name = json["zoneName"];
    return name.isString() ? RecordZoneID(std::string(name.string())) : RecordZoneID();
}

void writeReference(JsonWriter& out, const Reference& reference) {
    out.beginObject().key("recordName").string(reference.recordID().recordName()).key("zoneID");
    // Writes the value that belongs to the "zoneID" key just opened, so nothing may be written in
    // between.
    writeZoneID(out, reference.recordID().zoneID());
    out.key("action")
        .string(reference.referenceAction() == Reference::Action::DeleteSelf ? "DELETE_SELF"
                                                                              : "NONE")
        .endObject();
}

// The record name is required. An action other than "DELETE_SELF", or none, is read as None, so an
// unknown word does not turn on cascading deletion.
std::optional<Reference> referenceOf(Value json) {
    const Value name = json["recordName"];
    if (!name.isString()) {
        return std::nullopt;
    }
    const Value action = json["action"];
    const bool deleteSelf = action.isString() && action.string() == "DELETE_SELF";
    return Reference(RecordID(std::string(name.string()), zoneIDOf(json["zoneID"])),
                     deleteSelf ? Reference::Action::DeleteSelf : Reference::Action::None);
}

// The result describes the service's copy and has an empty fileURL(). A missing checksum is "" and
// a missing size is 0.
Asset assetOf(Value json) {
    Asset asset;
    const Value size = json["size"];
    asset.setServerFields(json.stringOr("fileChecksum", std::string()),
                          size.isNumber() ? size.integer() : 0);
    return asset;
}

// A list field of one element type; none when an element does not fit.
template <typename T, typename Read>
std::optional<RecordValue> listOf(Value value, Read read) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    const auto elements = value.elements();
    std::vector<T> items;
    items.reserve(elements.size());
    for (const auto& item : elements) {
        auto one = read(item);
        if (!one) {
            return std::nullopt;
        }
        items.push_back(std::move(*one));
    }
    // An empty array arrives here with no items and gives an empty list of the type asked for, not
    // none.
    return RecordValue(std::move(items));
}

std::optional<std::string> readString(Value j) {
    return j.isString() ? std::optional(std::string(j.string())) : std::nullopt;
}
std::optional<int64_t> readInt(Value j) {
    return j.isInteger() ? std::optional(j.integer()) : std::nullopt;
}
// Takes integers as well, since a whole number may be written without a fraction; readInt() above
// is the stricter one.
std::optional<double> readDouble(Value j) {
    return j.isNumber() ? std::optional(j.real()) : std::nullopt;
}
std::optional<fnd::Date> readDate(Value j) {
    return j.isNumber() ? std::optional(dateOfMilliseconds(j)) : std::nullopt;
}

// predicateOfFilters() matches these words when reading. A new operator needs a line in both
// places, or it goes out as "EQUALS" here.
const char* comparatorName(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::Equal: return "EQUALS";
        case Predicate::Operator::NotEqual: return "NOT_EQUALS";
        case Predicate::Operator::LessThan: return "LESS_THAN";
        case Predicate::Operator::GreaterThanOrEqual: return "GREATER_THAN_OR_EQUALS";
    }
    return "EQUALS";
}

// A user is identified by record name alone, so the id is placed in the default zone.
std::optional<RecordID> userOf(Value stamp) {
    const Value name = stamp["userRecordName"];
    return name.isString() ? std::optional(RecordID(std::string(name.string()))) : std::nullopt;
}

std::optional<fnd::Date> timeOf(Value stamp) {
    const Value time = stamp["timestamp"];
    return time.isNumber() ? std::optional(dateOfMilliseconds(time)) : std::nullopt;
}

// A tree value read again through the reader, for the few callers that hold a tree.
template <typename Read>
auto readTree(const Json& json, Read read) {
    // The reader ends with this call, so `read` has to return something that owns its data. Both
    // users do: one returns an error, the other a RecordValue.
    JsonReader reader;
    reader.read(json.dump());
    return read(reader.root());
}

}  // namespace

// The last argument turns off exceptions, so malformed text gives a discarded value to test for.
// Valid JSON that is no object, such as "[1]", is refused as well, which lets callers look up keys
// directly.
std::optional<Json> parseObject(const std::string& text) {
    auto json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

std::optional<AccountStatus> accountStatusFromReply(const std::string& body) {
    const auto json = parseObject(body);
    if (!json || !json->contains("accountStatus") || !(*json)["accountStatus"].is_number()) {
        return std::nullopt;
    }
    const int64_t status = (*json)["accountStatus"].get<int64_t>();
    // The cast below does not check the number, so 4 or -1 has to be turned away here.
    if (status < 0 || status > 3) {
        return std::nullopt;
    }
    return static_cast<AccountStatus>(status);
}

// An empty string stands for a body that is no JSON object or has no user name in it.
std::string userRecordNameFromReply(const std::string& body) {
    const auto json = parseObject(body);
    if (!json) {
        return {};
    }
    return json->value("userRecordName", std::string());
}

std::string tokenRegistration(const std::string& environment, const std::string& token) {
    return Json{{"apnsEnvironment", environment}, {"apnsToken", token}}.dump();
}

// The error described in the body wins over the status, since it is more precise. The status
// decides when the body is unreadable, is no object or carries no error code: 429 alone gives
// kErrorRequestRateLimited, 500 alone gives kErrorServerRejectedRequest.
fnd::Error errorFromReply(int64_t statusCode, const std::string& body) {
    JsonReader reader;
    if (reader.read(body) && reader.root().isObject()) {
        if (auto error = itemError(reader.root())) {
            return *error;
        }
    }
    // A reply without the service's error body: go by the status alone.
    int64_t code = kErrorServerRejectedRequest;
    if (statusCode == 401) {
        code = kErrorNotAuthenticated;
    } else if (statusCode == 403) {
        code = kErrorPermissionFailure;
    } else if (statusCode == 429) {
        code = kErrorRequestRateLimited;
    } else if (statusCode == 503) {
        code = kErrorServiceUnavailable;
    }
    return makeError(code, "The cloud service answered status " + std::to_string(statusCode));
}

// Reads one entry of a reply as an error. None means that the entry has no "serverErrorCode" and
// is not an error, so callers can test each entry with it. The retry delay stays unset unless the
// service sent a number.
std::optional<fnd::Error> itemError(JsonReader::Value entry) {
    const Value code = entry["serverErrorCode"];
    if (!code.isString()) {
        return std::nullopt;
    }
    std::optional<double> retry;
    if (const Value after = entry["retryAfter"]; after.isNumber()) {
        retry = after.real();
    }
    std::string reason = entry.stringOr("reason", std::string());
    // Without a reason the error code itself serves as the message, so the text is not empty just
    // because the service gave none.
    if (reason.empty()) {
        reason = code.string();
    }
    const std::string serverCode(code.string());
    return makeError(codeForServerError(serverCode), reason, serverCode, retry);
}

std::optional<fnd::Error> itemError(const Json& entry) {
    return readTree(entry, [](Value value) { return itemError(value); });
}

Json zoneIDToJSON(const RecordZoneID& zoneID) {
    return Json{{"zoneName", zoneID.zoneName()}};
}

RecordZoneID zoneIDFromJSON(const Json& json) {
    if (json.is_object() && json.contains("zoneName") && json["zoneName"].is_string()) {
        return RecordZoneID(json["zoneName"].get<std::string>());
    }
    return RecordZoneID();
}

// Writes {"value": ..., "type": ...}. The value comes first because the visitor both writes it and
// returns the matching type name, which keeps the two from drifting apart. valueFromField() looks
// for the same names.
void writeField(JsonWriter& out, const RecordValue& value, const Json* assetValue) {
    out.beginObject().key("value");
    const char* type = std::visit(
        [&out, assetValue](const auto& v) -> const char* {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                out.string(v);
                return "STRING";
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.integer(v);
                return "INT64";
            } else if constexpr (std::is_same_v<T, double>) {
                out.real(v);
                return "DOUBLE";
            } else if constexpr (std::is_same_v<T, fnd::Date>) {
                out.integer(millisecondsOf(v));
                return "TIMESTAMP";
            } else if constexpr (std::is_same_v<T, fnd::Data>) {
                // JSON strings cannot hold arbitrary bytes, so data travels as Base64.
                out.string(fnd::base64EncodedString(v));
                return "BYTES";
            } else if constexpr (std::is_same_v<T, Reference>) {
                writeReference(out, v);
                return "REFERENCE";
            } else if constexpr (std::is_same_v<T, Asset>) {
                // An asset's own path, checksum and size are not written. The caller passes the
                // JSON to send for it, and without that an empty object goes out.
                out.raw(assetValue ? assetValue->dump() : "{}");
                return "ASSETID";
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                out.beginArray();
                for (const auto& item : v) {
                    out.string(item);
                }
                out.endArray();
                return "STRING_LIST";
            } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                out.beginArray();
                for (const auto item : v) {
                    out.integer(item);
                }
                out.endArray();
                return "INT64_LIST";
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                out.beginArray();
                for (const auto item : v) {
                    out.real(item);
                }
                out.endArray();
                return "DOUBLE_LIST";
            } else if constexpr (std::is_same_v<T, std::vector<fnd::Date>>) {
                out.beginArray();
                for (const auto& date : v) {
                    out.integer(millisecondsOf(date));
                }
                out.endArray();
                return "TIMESTAMP_LIST";
            } else {
                // The last branch takes what is left of RecordValue, the list of references. A
                // type added to the variant needs its own branch above, or it lands here.
                out.beginArray();
                for (const auto& reference : v) {
                    writeReference(out, reference);
                }
                out.endArray();
                return "REFERENCE_LIST";
            }
        },
        value);
    out.key("type").string(type).endObject();
}

// Goes through writeField() and parses its text, for callers that need the field inside a larger
// tree.
Json fieldToJSON(const RecordValue& value, const Json* assetValue) {
    JsonWriter out;
    writeField(out, value, assetValue);
    return Json::parse(out.text(), nullptr, false);
}

std::optional<RecordValue> valueFromField(JsonReader::Value field) {
    const Value value = field["value"];
    if (!value.present()) {
        return std::nullopt;
    }
    const Value typeValue = field["type"];
    const std::string_view type = typeValue.isString() ? typeValue.string() : std::string_view();
    // A known type name settles the result: if the value does not fit, the answer is none and its
    // shape is not tried. {"type": "INT64", "value": "12"} is therefore nothing, not the string
    // "12".
    if (type == "STRING") return readString(value);
    if (type == "INT64") return readInt(value);
    if (type == "DOUBLE") return readDouble(value);
    if (type == "TIMESTAMP") return readDate(value);
    if (type == "BYTES") {
        auto bytes = value.isString() ? fnd::dataWithBase64EncodedString(value.string())
                                      : std::nullopt;
        return bytes ? std::optional<RecordValue>(std::move(*bytes)) : std::nullopt;
    }
    if (type == "REFERENCE") return referenceOf(value);
    if (type == "ASSETID") {
        return value.isObject() ? std::optional<RecordValue>(assetOf(value)) : std::nullopt;
    }
    if (type == "STRING_LIST") return listOf<std::string>(value, readString);
    if (type == "INT64_LIST") return listOf<int64_t>(value, readInt);
    if (type == "DOUBLE_LIST") return listOf<double>(value, readDouble);
    if (type == "TIMESTAMP_LIST") return listOf<fnd::Date>(value, readDate);
    if (type == "REFERENCE_LIST") return listOf<Reference>(value, referenceOf);
    // No type: read by the value's shape.
    if (value.isString()) return std::string(value.string());
    // Integers must be tested before numbers in general, or an untyped 3 would come back as the
    // double 3.0. A date or Base64 data without its type cannot be told apart here and is read as
    // a number or a string.
    if (value.isInteger()) return value.integer();
    if (value.isNumber()) return value.real();
    if (value["recordName"].present()) return referenceOf(value);
    if (value["fileChecksum"].present()) return assetOf(value);
    return std::nullopt;
}

std::optional<RecordValue> valueFromField(const Json& field) {
    return readTree(field, [](Value value) { return valueFromField(value); });
}

// Writes just the fields named in `keys`, so the caller decides between a full save and one of
// changedKeys(). The record's zone is not written here.
void writeRecord(JsonWriter& out, const Record& record, const std::vector<std::string>& keys,
                 bool withChangeTag, const std::map<std::string, Json>& assetValues) {
    out.beginObject()
        .key("recordName")
        .string(record.recordID().recordName())
        .key("recordType")
        .string(record.recordType())
        .key("fields")
        .beginObject();
    for (const auto& key : keys) {
        out.key(key);
        const RecordValue* value = record.objectForKey(key);
        // A key without a value is a removed field. After removeObjectForKey("b"), "b" is still
        // among the changed keys and goes out as {"value": null}.
        if (!value) {
            out.beginObject().key("value").null().endObject();
            continue;
        }
        const auto asset = assetValues.find(key);
        // The pointer refers into the caller's map and is used during this call only. A null
        // matters to asset fields alone; the other types ignore it.
        writeField(out, *value, asset == assetValues.end() ? nullptr : &asset->second);
    }
    out.endObject();
    // A record the service has not answered yet has an empty tag, so none is sent even when the
    // caller asks for it.
    if (withChangeTag && !record.recordChangeTag().empty()) {
        out.key("recordChangeTag").string(record.recordChangeTag());
    }
    out.endObject();
}

// Builds a record from a reply entry, or gives null when it has no record name. `zoneID` is the
// zone used when the entry does not name its own.
std::shared_ptr<Record> recordFromJSON(JsonReader::Value json, const RecordZoneID& zoneID,
                                       std::map<std::string, std::string>* downloadURLs) {
    const Value name = json["recordName"];
    if (!name.isString()) {
        return nullptr;
    }
    const Value zone = json["zoneID"];
    auto record = std::make_shared<Record>(json.stringOr("recordType", std::string()),
                                           RecordID(std::string(name.string()),
                                                    zone.present() ? zoneIDOf(zone) : zoneID));
    for (const auto& [name, field] : json["fields"].members()) {
        auto value = valueFromField(field);
        // A field that cannot be read is left out, and the rest of the record is still returned.
        if (!value) {
            continue;
        }
        const std::string key(name);
        // Asked before the next line moves the value into the record.
        const bool asset = std::holds_alternative<Asset>(*value);
        record->setServerValue(key, std::move(*value));
        if (downloadURLs && asset) {
            // Asset has no place for the download address, so it is handed back beside the record
            // under the field's key. Callers that do not want it pass null.
            if (const Value url = field["value"]["downloadURL"]; url.isString()) {
                (*downloadURLs)[key] = url.string();
            }
        }
    }
    record->setSystemFields(systemFieldsOf(json));
    return record;
}

// "created" and "modified" are stamps of the same form, each with a time and a user. Whatever is
// missing stays unset, and a missing change tag is "".
Record::SystemFields systemFieldsOf(JsonReader::Value json) {
    Record::SystemFields system;
    system.changeTag = json.stringOr("recordChangeTag", std::string());
    const Value created = json["created"];
    const Value modified = json["modified"];
    system.creationDate = timeOf(created);
    system.modificationDate = timeOf(modified);
    system.creator = userOf(created);
    system.lastModifier = userOf(modified);
    return system;
}

// System fields have their own names in queries; other keys pass through unchanged.
// predicateOfFilters() holds the reverse table.
std::string fieldNameForKey(const std::string& key) {
    if (key == "modificationDate") return "___modTime";
    if (key == "creationDate") return "___createTime";
    if (key == "creatorUserRecordID") return "___createdBy";
    if (key == "recordID") return "___recordID";
    return key;
}

// Each comparison becomes one filter, and the list means all of them together. An always-false
// predicate has no such list and gives none, which is not the same as an empty list: that reads
// back as the always-true predicate.
std::optional<Json> filtersOfPredicate(const Predicate& predicate) {
    if (predicate.isAlwaysFalse()) {
        return std::nullopt;
    }
    Json filters = Json::array();
    for (const auto& comparison : predicate.comparisons()) {
        const std::string name = fieldNameForKey(comparison.key);
        Json value = fieldToJSON(comparison.value);
        // The creator and the record id compare by record name.
        if ((name == "___createdBy" || name == "___recordID") &&
            std::holds_alternative<Reference>(comparison.value)) {
            // Replaces the full reference, dropping its zone and action. A creator of "_abc" goes
            // out as {"value": {"recordName": "_abc"}, "type": "REFERENCE"} and reads back as a
            // reference in the default zone with action None.
            value = Json{
                {"value",
                 {{"recordName", std::get<Reference>(comparison.value).recordID().recordName()}}},
                {"type", "REFERENCE"}};
        }
        filters.push_back(Json{{"comparator", comparatorName(comparison.op)},
                               {"fieldName", name},
                               {"fieldValue", value}});
    }
    return filters;
}

// Starts from the always-true predicate and joins one comparison per filter, so an empty list, or
// input that is no array, leaves it always true.
Predicate predicateOfFilters(const Json& filters) {
    Predicate predicate;
    if (!filters.is_array()) {
        return predicate;
    }
    for (const auto& filter : filters) {
        const std::string comparator = filter.value("comparator", std::string());
        Predicate::Operator op = Predicate::Operator::Equal;
        if (comparator == "NOT_EQUALS") op = Predicate::Operator::NotEqual;
        if (comparator == "LESS_THAN") op = Predicate::Operator::LessThan;
        if (comparator == "GREATER_THAN_OR_EQUALS") op = Predicate::Operator::GreaterThanOrEqual;
        std::string name = filter.value("fieldName", std::string());
        // Undoes fieldNameForKey(), so that a predicate read back equals the one that was sent:
        // "___modTime" becomes "modificationDate" again.
        if (name == "___modTime") name = "modificationDate";
        if (name == "___createTime") name = "creationDate";
        if (name == "___createdBy") name = "creatorUserRecordID";
        if (name == "___recordID") name = "recordID";
        auto value = valueFromField(filter.value("fieldValue", Json::object()));
        if (value) {
            predicate = predicate.andPredicate(Predicate::comparison(name, op, std::move(*value)));
        }
    }
    return predicate;
}

// The array keeps the order of the descriptors, and is empty for a query without any.
Json sortOfQuery(const Query& query) {
    Json sort = Json::array();
    for (const auto& descriptor : query.sortDescriptors()) {
        sort.push_back(
            Json{{"fieldName", fieldNameForKey(descriptor.key)}, {"ascending", descriptor.ascending}});
    }
    return sort;
}

Json subscriptionToJSON(const Subscription& subscription) {
    Json json{{"subscriptionID", subscription.subscriptionID()}};
    if (const auto* query = dynamic_cast<const QuerySubscription*>(&subscription)) {
        json["subscriptionType"] = "query";
        json["query"] = Json{{"recordType", query->recordType()},
                             {"filterBy", filtersOfPredicate(query->predicate())
                                              .value_or(Json::array())}};
        Json firesOn = Json::array();
        // Each option bit becomes a word: 5 is 1 | 4 and gives ["create", "delete"].
        const int64_t options = query->querySubscriptionOptions();
        if (options & QuerySubscription::kFiresOnRecordCreation) firesOn.push_back("create");
        if (options & QuerySubscription::kFiresOnRecordUpdate) firesOn.push_back("update");
        if (options & QuerySubscription::kFiresOnRecordDeletion) firesOn.push_back("delete");
        json["firesOn"] = firesOn;
        // A subscription without a zone is written with the default one, so it has a zone set once
        // it is read back.
        json["zoneID"] = zoneIDToJSON(query->zoneID().value_or(RecordZoneID()));
    }
    if (const auto& info = subscription.notificationInfo()) {
        Json notification{{"shouldSendContentAvailable", info->shouldSendContentAvailable()},
                          {"shouldBadge", info->shouldBadge()}};
        // The key is left out for an empty text; the reader then falls back to "", so nothing
        // changes on the way round.
        if (!info->alertBody().empty()) {
            notification["alertBody"] = info->alertBody();
        }
        json["notificationInfo"] = notification;
    }
    return json;
}

// Reads query subscriptions only. An entry of another type, or one without a textual id, gives
// null, so callers have to check before use.
std::shared_ptr<Subscription> subscriptionFromJSON(const Json& json) {
    if (!json.is_object() || !json.contains("subscriptionID") ||
        !json["subscriptionID"].is_string() || json.value("subscriptionType", "") != "query") {
        return nullptr;
    }
    const Json query = json.value("query", Json::object());
    int64_t options = 0;
    for (const auto& fires : json.value("firesOn", Json::array())) {
        // Words that are not known set no bit, and a repeated word sets the same bit again without
        // harm.
        if (fires == "create") options |= QuerySubscription::kFiresOnRecordCreation;
        if (fires == "update") options |= QuerySubscription::kFiresOnRecordUpdate;
        if (fires == "delete") options |= QuerySubscription::kFiresOnRecordDeletion;
    }
    // The constructor replaces an empty id with a new UUID, so an entry with "" as its id comes
    // back under a different one.
    auto subscription = std::make_shared<QuerySubscription>(
        query.value("recordType", std::string()),
        predicateOfFilters(query.value("filterBy", Json::array())),
        json["subscriptionID"].get<std::string>(), options);
    if (json.contains("zoneID")) {
        subscription->setZoneID(zoneIDFromJSON(json["zoneID"]));
    }
    // Without this object the subscription keeps no info at all, which differs from an info whose
    // flags are all false.
    if (json.contains("notificationInfo") && json["notificationInfo"].is_object()) {
        const Json& info = json["notificationInfo"];
        NotificationInfo notification;
        notification.setShouldSendContentAvailable(info.value("shouldSendContentAvailable", false));
        notification.setShouldBadge(info.value("shouldBadge", false));
        notification.setAlertBody(info.value("alertBody", std::string()));
        subscription->setNotificationInfo(notification);
    }
    return subscription;
}

}  // namespace ck::wire
