#pragma once

// The service's JSON forms of records, values, queries and subscriptions. Used inside the
// library only: the JSON library stays out of the public headers.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/JsonReader.h"
#include "platform/cloudkit/JsonWriter.h"
#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Record.h"
#include "platform/cloudkit/Subscription.h"
#include "platform/foundation/Error.h"

namespace ck::wire {

using Json = nlohmann::json;

// The JSON of a reply, or none when the text is no JSON object.
std::optional<Json> parseObject(const std::string& text);

std::optional<AccountStatus> accountStatusFromReply(const std::string& body);
std::string userRecordNameFromReply(const std::string& body);
std::string tokenRegistration(const std::string& environment, const std::string& token);
// The error of a reply with a status outside 2xx.
fnd::Error errorFromReply(int64_t statusCode, const std::string& body);
// The error of one item of a reply ({"serverErrorCode","reason"[,"retryAfter"]}); none when the
// entry is no error.
std::optional<fnd::Error> itemError(JsonReader::Value entry);
std::optional<fnd::Error> itemError(const Json& entry);

Json zoneIDToJSON(const RecordZoneID& zoneID);
RecordZoneID zoneIDFromJSON(const Json& json);

// A field as sent; an asset field takes its upload's receipt from `assetValue`.
void writeField(JsonWriter& out, const RecordValue& value, const Json* assetValue = nullptr);
Json fieldToJSON(const RecordValue& value, const Json* assetValue = nullptr);
std::optional<RecordValue> valueFromField(JsonReader::Value field);
std::optional<RecordValue> valueFromField(const Json& field);
// The record as sent: the given keys (a key without a value is sent as null, removing it),
// the change tag when `withChangeTag`.
void writeRecord(JsonWriter& out, const Record& record, const std::vector<std::string>& keys,
                 bool withChangeTag, const std::map<std::string, Json>& assetValues);
// A record of a reply; null when the entry names no record. Assets carry their download URL
// in `downloadURLs` (by field name) until fetched.
std::shared_ptr<Record> recordFromJSON(JsonReader::Value json, const RecordZoneID& zoneID,
                                       std::map<std::string, std::string>* downloadURLs = nullptr);
// The system fields of a record of a reply (its change tag, dates, creator and last modifier).
Record::SystemFields systemFieldsOf(JsonReader::Value json);
// The service's name of a record key ("modificationDate" is "___modTime", ...).
std::string fieldNameForKey(const std::string& key);

// The filters of a predicate; none when the service cannot express it (always false).
std::optional<Json> filtersOfPredicate(const Predicate& predicate);
Predicate predicateOfFilters(const Json& filters);
Json sortOfQuery(const Query& query);

Json subscriptionToJSON(const Subscription& subscription);
std::shared_ptr<Subscription> subscriptionFromJSON(const Json& json);

}  // namespace ck::wire
