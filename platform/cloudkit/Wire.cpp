#include "platform/cloudkit/Wire.h"

#include <cctype>
#include <cmath>
#include <type_traits>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/foundation/Base64.h"

namespace ck::wire {

namespace {

int64_t millisecondsOf(fnd::Date date) {
    return static_cast<int64_t>(std::llround(date.timeIntervalSince1970() * 1000.0));
}

fnd::Date dateOfMilliseconds(const Json& value) {
    return fnd::Date(value.get<double>() / 1000.0);
}

Json referenceToJSON(const Reference& reference) {
    return Json{{"recordName", reference.recordID().recordName()},
                {"zoneID", zoneIDToJSON(reference.recordID().zoneID())},
                {"action", reference.referenceAction() == Reference::Action::DeleteSelf
                               ? "DELETE_SELF"
                               : "NONE"}};
}

std::optional<Reference> referenceFromJSON(const Json& json) {
    if (!json.is_object() || !json.contains("recordName") || !json["recordName"].is_string()) {
        return std::nullopt;
    }
    const bool deleteSelf = json.value("action", std::string()) == "DELETE_SELF";
    return Reference(RecordID(json["recordName"].get<std::string>(),
                              zoneIDFromJSON(json.value("zoneID", Json::object()))),
                     deleteSelf ? Reference::Action::DeleteSelf : Reference::Action::None);
}

Asset assetFromJSON(const Json& json) {
    Asset asset;
    asset.setServerFields(json.value("fileChecksum", std::string()),
                          json.value("size", int64_t{0}));
    return asset;
}

// A list field of one element type; none when an element does not fit.
template <typename T, typename Read>
std::optional<RecordValue> listOf(const Json& value, Read read) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<T> items;
    for (const auto& item : value) {
        auto one = read(item);
        if (!one) {
            return std::nullopt;
        }
        items.push_back(std::move(*one));
    }
    return RecordValue(std::move(items));
}

std::optional<std::string> readString(const Json& j) {
    return j.is_string() ? std::optional(j.get<std::string>()) : std::nullopt;
}
std::optional<int64_t> readInt(const Json& j) {
    return j.is_number_integer() ? std::optional(j.get<int64_t>()) : std::nullopt;
}
std::optional<double> readDouble(const Json& j) {
    return j.is_number() ? std::optional(j.get<double>()) : std::nullopt;
}
std::optional<fnd::Date> readDate(const Json& j) {
    return j.is_number() ? std::optional(dateOfMilliseconds(j)) : std::nullopt;
}

const char* comparatorName(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::Equal: return "EQUALS";
        case Predicate::Operator::NotEqual: return "NOT_EQUALS";
        case Predicate::Operator::LessThan: return "LESS_THAN";
        case Predicate::Operator::GreaterThanOrEqual: return "GREATER_THAN_OR_EQUALS";
    }
    return "EQUALS";
}

std::optional<RecordID> userOf(const Json& stamp) {
    if (!stamp.is_object() || !stamp.contains("userRecordName") ||
        !stamp["userRecordName"].is_string()) {
        return std::nullopt;
    }
    return RecordID(stamp["userRecordName"].get<std::string>());
}

std::optional<fnd::Date> timeOf(const Json& stamp) {
    if (!stamp.is_object() || !stamp.contains("timestamp") || !stamp["timestamp"].is_number()) {
        return std::nullopt;
    }
    return dateOfMilliseconds(stamp["timestamp"]);
}

}  // namespace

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
    if (status < 0 || status > 3) {
        return std::nullopt;
    }
    return static_cast<AccountStatus>(status);
}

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

fnd::Error errorFromReply(int64_t statusCode, const std::string& body) {
    const auto json = parseObject(body);
    if (json) {
        if (auto error = itemError(*json)) {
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

std::optional<fnd::Error> itemError(const Json& entry) {
    if (!entry.is_object() || !entry.contains("serverErrorCode") ||
        !entry["serverErrorCode"].is_string()) {
        return std::nullopt;
    }
    const auto serverCode = entry["serverErrorCode"].get<std::string>();
    std::optional<double> retry;
    if (entry.contains("retryAfter") && entry["retryAfter"].is_number()) {
        retry = entry["retryAfter"].get<double>();
    }
    std::string reason = entry.value("reason", std::string());
    if (reason.empty()) {
        reason = serverCode;
    }
    return makeError(codeForServerError(serverCode), reason, serverCode, retry);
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

Json fieldToJSON(const RecordValue& value, const Json* assetValue) {
    return std::visit(
        [assetValue](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return {{"value", v}, {"type", "STRING"}};
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return {{"value", v}, {"type", "INT64"}};
            } else if constexpr (std::is_same_v<T, double>) {
                return {{"value", v}, {"type", "DOUBLE"}};
            } else if constexpr (std::is_same_v<T, fnd::Date>) {
                return {{"value", millisecondsOf(v)}, {"type", "TIMESTAMP"}};
            } else if constexpr (std::is_same_v<T, fnd::Data>) {
                return {{"value", fnd::base64EncodedString(v)}, {"type", "BYTES"}};
            } else if constexpr (std::is_same_v<T, Reference>) {
                return {{"value", referenceToJSON(v)}, {"type", "REFERENCE"}};
            } else if constexpr (std::is_same_v<T, Asset>) {
                return {{"value", assetValue ? *assetValue : Json::object()}, {"type", "ASSETID"}};
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                return {{"value", v}, {"type", "STRING_LIST"}};
            } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                return {{"value", v}, {"type", "INT64_LIST"}};
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                return {{"value", v}, {"type", "DOUBLE_LIST"}};
            } else if constexpr (std::is_same_v<T, std::vector<fnd::Date>>) {
                Json list = Json::array();
                for (const auto& date : v) {
                    list.push_back(millisecondsOf(date));
                }
                return {{"value", list}, {"type", "TIMESTAMP_LIST"}};
            } else {
                Json list = Json::array();
                for (const auto& reference : v) {
                    list.push_back(referenceToJSON(reference));
                }
                return {{"value", list}, {"type", "REFERENCE_LIST"}};
            }
        },
        value);
}

std::optional<RecordValue> valueFromField(const Json& field) {
    if (!field.is_object() || !field.contains("value")) {
        return std::nullopt;
    }
    const Json& value = field["value"];
    const std::string type = field.value("type", std::string());
    if (type == "STRING") return readString(value);
    if (type == "INT64") return readInt(value);
    if (type == "DOUBLE") return readDouble(value);
    if (type == "TIMESTAMP") return readDate(value);
    if (type == "BYTES") {
        auto text = readString(value);
        auto bytes = text ? fnd::dataWithBase64EncodedString(*text) : std::nullopt;
        return bytes ? std::optional<RecordValue>(std::move(*bytes)) : std::nullopt;
    }
    if (type == "REFERENCE") return referenceFromJSON(value);
    if (type == "ASSETID") {
        return value.is_object() ? std::optional<RecordValue>(assetFromJSON(value)) : std::nullopt;
    }
    if (type == "STRING_LIST") return listOf<std::string>(value, readString);
    if (type == "INT64_LIST") return listOf<int64_t>(value, readInt);
    if (type == "DOUBLE_LIST") return listOf<double>(value, readDouble);
    if (type == "TIMESTAMP_LIST") return listOf<fnd::Date>(value, readDate);
    if (type == "REFERENCE_LIST") return listOf<Reference>(value, referenceFromJSON);
    // No type: read by the value's shape.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number()) return value.get<double>();
    if (value.is_object() && value.contains("recordName")) return referenceFromJSON(value);
    if (value.is_object() && value.contains("fileChecksum")) return assetFromJSON(value);
    return std::nullopt;
}

Json recordToJSON(const Record& record, const std::vector<std::string>& keys, bool withChangeTag,
                  const std::map<std::string, Json>& assetValues) {
    Json fields = Json::object();
    for (const auto& key : keys) {
        const RecordValue* value = record.objectForKey(key);
        if (!value) {
            fields[key] = Json{{"value", nullptr}};
            continue;
        }
        const auto asset = assetValues.find(key);
        fields[key] = fieldToJSON(*value, asset == assetValues.end() ? nullptr : &asset->second);
    }
    Json json{{"recordName", record.recordID().recordName()},
              {"recordType", record.recordType()},
              {"fields", fields}};
    if (withChangeTag && !record.recordChangeTag().empty()) {
        json["recordChangeTag"] = record.recordChangeTag();
    }
    return json;
}

std::shared_ptr<Record> recordFromJSON(const Json& json, const RecordZoneID& zoneID,
                                       std::map<std::string, std::string>* downloadURLs) {
    if (!json.is_object() || !json.contains("recordName") || !json["recordName"].is_string()) {
        return nullptr;
    }
    const RecordZoneID zone = json.contains("zoneID") ? zoneIDFromJSON(json["zoneID"]) : zoneID;
    auto record = std::make_shared<Record>(json.value("recordType", std::string()),
                                           RecordID(json["recordName"].get<std::string>(), zone));
    if (json.contains("fields") && json["fields"].is_object()) {
        for (const auto& [name, field] : json["fields"].items()) {
            if (auto value = valueFromField(field)) {
                record->setServerValue(name, std::move(*value));
                if (downloadURLs && std::holds_alternative<Asset>(*value) &&
                    field["value"].contains("downloadURL") &&
                    field["value"]["downloadURL"].is_string()) {
                    (*downloadURLs)[name] = field["value"]["downloadURL"].get<std::string>();
                }
            }
        }
    }
    Record::SystemFields system;
    system.changeTag = json.value("recordChangeTag", std::string());
    const Json created = json.value("created", Json::object());
    const Json modified = json.value("modified", Json::object());
    system.creationDate = timeOf(created);
    system.modificationDate = timeOf(modified);
    system.creator = userOf(created);
    system.lastModifier = userOf(modified);
    record->setSystemFields(std::move(system));
    return record;
}

std::string fieldNameForKey(const std::string& key) {
    if (key == "modificationDate") return "___modTime";
    if (key == "creationDate") return "___createTime";
    if (key == "creatorUserRecordID") return "___createdBy";
    if (key == "recordID") return "___recordID";
    return key;
}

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
        const int64_t options = query->querySubscriptionOptions();
        if (options & QuerySubscription::kFiresOnRecordCreation) firesOn.push_back("create");
        if (options & QuerySubscription::kFiresOnRecordUpdate) firesOn.push_back("update");
        if (options & QuerySubscription::kFiresOnRecordDeletion) firesOn.push_back("delete");
        json["firesOn"] = firesOn;
        json["zoneID"] = zoneIDToJSON(query->zoneID().value_or(RecordZoneID()));
    }
    if (const auto& info = subscription.notificationInfo()) {
        Json notification{{"shouldSendContentAvailable", info->shouldSendContentAvailable()},
                          {"shouldBadge", info->shouldBadge()}};
        if (!info->alertBody().empty()) {
            notification["alertBody"] = info->alertBody();
        }
        json["notificationInfo"] = notification;
    }
    return json;
}

std::shared_ptr<Subscription> subscriptionFromJSON(const Json& json) {
    if (!json.is_object() || !json.contains("subscriptionID") ||
        !json["subscriptionID"].is_string() || json.value("subscriptionType", "") != "query") {
        return nullptr;
    }
    const Json query = json.value("query", Json::object());
    int64_t options = 0;
    for (const auto& fires : json.value("firesOn", Json::array())) {
        if (fires == "create") options |= QuerySubscription::kFiresOnRecordCreation;
        if (fires == "update") options |= QuerySubscription::kFiresOnRecordUpdate;
        if (fires == "delete") options |= QuerySubscription::kFiresOnRecordDeletion;
    }
    auto subscription = std::make_shared<QuerySubscription>(
        query.value("recordType", std::string()),
        predicateOfFilters(query.value("filterBy", Json::array())),
        json["subscriptionID"].get<std::string>(), options);
    if (json.contains("zoneID")) {
        subscription->setZoneID(zoneIDFromJSON(json["zoneID"]));
    }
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
