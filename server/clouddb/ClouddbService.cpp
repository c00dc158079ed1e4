/*
 * Keeps per-account record databases in an SQL store and answers their calls as JSON. A request
 * passes `serve`, which splits the path, then either `assetTransfer`, which trusts a signed URL,
 * or `call`, which finds the caller by token, applies restrictions and armed faults and runs the
 * named call. Writers of one database first take its row, and each change moves a counter that
 * sync tokens name. Transactions may run again, so their functions reset what they gather, and
 * pushes leave only after the commit. Errors travel as CallError and become replies in `serve`.
 */
#include "server/clouddb/ClouddbService.h"

#include <fnmatch.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "server/clouddb/JsonBody.h"
#include "server/common/CloudServer.h"
#include "server/common/ErrorReplies.h"
#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

using nlohmann::json;

// An error armed by a control call and met by a later one. `takeFault` hands out a copy and counts
// the uses down in the list.
struct ClouddbService::Fault {
    std::string kind;  // "ck-error" or "ck-partial"
    std::string code;
    std::optional<int> retryAfter;
    // 0 leaves the HTTP status to `statusForCode`.
    int status = 0;
    std::string glob;  // the call ("ck-error") or the record name ("ck-partial")
    // Uses left. The fault leaves the list when this reaches 0.
    int count = 1;
};

// The verified device (or one-time web-auth token) a call is made by.
struct ClouddbService::Caller {
    std::string accountId;
    std::string userRecordName;
    std::string deviceId;
    std::string deviceDigest;  // empty for a web-auth token
    // Written "ID:production" or "ID:development". The rows of each environment are kept apart by
    // this text, and `control` splits it at the colon again.
    std::string db;            // account and environment
    bool restricted = false;
    std::int64_t status = 1;
};

namespace clouddb_detail {

// Its row is made with the database. `zoneExists` takes it as present without looking, so it can
// be emptied but not deleted.
constexpr const char* kDefaultZone = "_defaultZone";
constexpr const char* kBlobService = "clouddb";
// The lowest finite double. A query sorts a record without a number in the field by this value, so
// that it has a place in the order that a continuation marker can name.
constexpr double kMissingNumber = -1.7976931348623157e308;

// An error of one call: its HTTP status and the reply's code.
struct CallError : std::runtime_error {
    // Thrown inside a transaction it undoes the whole call, and `serve` turns it into the reply.
    // Where a modify catches it, it becomes the error entry of one record and the others go on.
    // The reason is kept as the exception's text.
    CallError(int status, std::string code, const std::string& reason,
              std::optional<int> retryAfter = std::nullopt)
        : std::runtime_error(reason),
          status(status),
          code(std::move(code)),
          retryAfter(retryAfter) {}
    int status;
    std::string code;
    std::optional<int> retryAfter;
};

// Used for an armed fault that gives no status of its own. A code that is not in the table counts
// as the caller's mistake, 400.
int statusForCode(const std::string& code) {
    static const std::map<std::string, int> statuses = {{"BAD_REQUEST", 400},
                                                        {"CHANGE_TOKEN_EXPIRED", 400},
                                                        {"AUTHENTICATION_REQUIRED", 401},
                                                        {"AUTHENTICATION_FAILED", 401},
                                                        {"ACCESS_DENIED", 403},
                                                        {"NOT_FOUND", 404},
                                                        {"CONFLICT", 409},
                                                        {"EXISTS", 409},
                                                        {"LIMIT_EXCEEDED", 413},
                                                        {"ZONE_NOT_FOUND", 421},
                                                        {"THROTTLED", 429},
                                                        {"INTERNAL_ERROR", 500},
                                                        {"TRY_AGAIN_LATER", 503},
                                                        {"QUOTA_EXCEEDED", 507}};
    const auto found = statuses.find(code);
    return found == statuses.end() ? 400 : found->second;
}

// Sixteen random bytes make 32 hex digits. The digits at 12 and 16 are left out and replaced by
// the fixed "4" and "a", which mark version and variant of a random UUID, so the text has the
// usual 8-4-4-4-12 form.
std::string uuidText() {
    const std::string hex = hexLower(randomBytes(16));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-a" +
           hex.substr(17, 3) + "-" + hex.substr(20, 12);
}

// A json object writes its members sorted by name. The functions below that write their text by
// hand keep to that order.
HttpResponse jsonReply(const json& body, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

// The wait is given twice, as `retryAfter` in the body and as the Retry-After header, and is left
// out of both when there is none.
HttpResponse ckError(int status, const std::string& code, const std::string& reason,
                     std::optional<int> retryAfter = std::nullopt) {
    json body = {{"uuid", uuidText()}, {"serverErrorCode", code}, {"reason", reason}};
    if (retryAfter)
        body["retryAfter"] = *retryAfter;
    HttpResponse response = jsonReply(body, status);
    if (retryAfter)
        response.headers.emplace("Retry-After", std::to_string(*retryAfter));
    return response;
}

// Device and one-time tokens are stored and looked up as this digest, so the tables do not hold a
// token that could be sent.
std::string digestOf(const std::string& token) {
    return hexLower(sha256(token));
}

// An empty pattern matches anything. Without flags a "*" also matches a slash, so "records*"
// covers "records/modify" as well as "records/lookup".
bool globMatches(const std::string& glob, const std::string& text) {
    return glob.empty() || ::fnmatch(glob.c_str(), text.c_str(), 0) == 0;
}

// Splits "a/b/c" into its parts.
std::vector<std::string> pathParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The end counts as a valid start, so a text that ends in a slash still gives its last, empty
    // part.
    while (start <= text.size()) {
        const auto slash = text.find('/', start);
        parts.push_back(
            text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// An empty body reads as an empty object, so a call whose members are all optional needs no body.
// A list or a bare value is refused even though it is valid JSON.
json parseBody(const std::string& body) {
    if (body.empty())
        return json::object();
    auto parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        throw CallError(400, "BAD_REQUEST", "the body is not a JSON object");
    }
    return parsed;
}

// Anything malformed on the way to the name gives the fallback and no error, so a zone ID of the
// wrong shape is treated like an absent one.
std::string zoneNameOf(const json& holder, const std::string& fallback) {
    if (holder.is_object() && holder.contains("zoneID") && holder["zoneID"].is_object()) {
        const auto& zone = holder["zoneID"];
        if (zone.contains("zoneName") && zone["zoneName"].is_string()) {
            return zone["zoneName"].get<std::string>();
        }
    }
    return fallback;
}

// The length is counted in bytes. An operation that names no zone arrives here as an empty text
// and is refused.
void checkZoneName(const std::string& zone) {
    if (zone.empty() || zone.size() > 255) {
        throw CallError(400, "BAD_REQUEST", "a zone name is 1 to 255 characters");
    }
}

// A change token: the database's counter, when it was handed out and the database's token
// epoch (control ends every token handed out before by moving the epoch).
std::string makeToken(std::int64_t counter, std::int64_t issuedMs, std::int64_t epoch) {
    return base64Encode(json{{"c", counter}, {"t", issuedMs}, {"e", epoch}}.dump());
}

struct ParsedToken {
    std::int64_t counter = 0;
    std::int64_t issuedMs = 0;
    std::int64_t epoch = 0;
};

ParsedToken parseToken(const std::string& text) {
    // Text that is no base64, no JSON or lacks one of the three whole numbers gets the same
    // BAD_REQUEST. A client can tell that apart from CHANGE_TOKEN_EXPIRED, which asks it to start
    // over.
    const auto bytes = base64Decode(text);
    if (!bytes)
        throw CallError(400, "BAD_REQUEST", "the sync token is not one of ours");
    const auto parsed = json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("c") ||
        !parsed["c"].is_number_integer() || !parsed.contains("t") ||
        !parsed["t"].is_number_integer() || !parsed.contains("e") ||
        !parsed["e"].is_number_integer()) {
        throw CallError(400, "BAD_REQUEST", "the sync token is not one of ours");
    }
    return {parsed["c"].get<std::int64_t>(), parsed["t"].get<std::int64_t>(),
            parsed["e"].get<std::int64_t>()};
}

// What a field holds for comparing: a number, a text (a reference's record name), or nothing
// comparable (lists, bytes, assets).
struct Comparable {
    // At most one of the two is set. With neither set, no filter but NOT_EQUALS holds for the
    // field.
    std::optional<double> number;
    std::optional<std::string> text;
};

// true, false and null give neither kind, so `parseFilters` refuses them as the value of a filter.
Comparable comparableOf(const json& value) {
    Comparable out;
    if (value.is_number()) {
        out.number = value.get<double>();
    } else if (value.is_string()) {
        out.text = value.get<std::string>();
    } else if (value.is_object() && value.contains("recordName") &&
               value["recordName"].is_string()) {
        out.text = value["recordName"].get<std::string>();
    }
    return out;
}

// `checkedFields` accepts a type only from this set. There is no list of bytes or of assets in it,
// so such a type is refused before its elements are looked at.
const std::set<std::string>& knownTypes() {
    static const std::set<std::string> types = {
        "STRING",  "INT64",       "DOUBLE",     "TIMESTAMP",   "BYTES",          "REFERENCE",
        "ASSETID", "STRING_LIST", "INT64_LIST", "DOUBLE_LIST", "TIMESTAMP_LIST", "REFERENCE_LIST"};
    return types;
}

// Chooses a type for a field sent without one. An empty text means that none can be told, and
// `checkedFields` then refuses the field.
std::string inferredType(JsonBody::Value value) {
    if (value.isString())
        return "STRING";
    // Whole numbers are asked for before numbers in general, so 3 becomes INT64 and 3.5 becomes
    // DOUBLE. TIMESTAMP and BYTES look like a number and a text and have to be named by the
    // client.
    if (value.isInteger())
        return "INT64";
    if (value.isNumber())
        return "DOUBLE";
    if (value["recordName"].present())
        return "REFERENCE";
    if (value["receipt"].present() || value["fileChecksum"].present())
        return "ASSETID";
    if (value.isArray()) {
        const auto elements = value.elements();
        // An empty list shows nothing of its elements, so it has to come with its type.
        if (elements.empty())
            return {};
        // The first element decides for the list: [1, 2.5] is taken for INT64_LIST and is then
        // refused, because `elementFits` checks each element. A list inside a list gives no type.
        const std::string element = inferredType(elements.front());
        if (element == "STRING" || element == "INT64" || element == "DOUBLE" ||
            element == "REFERENCE") {
            return element + "_LIST";
        }
    }
    return {};
}

// Serves single values and the elements of a list alike. BYTES is checked for being a text and is
// not decoded. DOUBLE also takes a whole number, while INT64 and TIMESTAMP take no fraction.
bool elementFits(const std::string& type, JsonBody::Value value) {
    if (type == "STRING" || type == "BYTES")
        return value.isString();
    if (type == "INT64" || type == "TIMESTAMP")
        return value.isInteger();
    if (type == "DOUBLE")
        return value.isNumber();
    if (type == "REFERENCE") {
        // A reference needs a record name that is not empty. Its action may be left out, which
        // counts as NONE; any action but the two known ones is refused.
        const JsonBody::Value name = value["recordName"];
        const JsonBody::Value action = value["action"];
        return name.isString() && !name.string().empty() &&
               (!action.present() || (action.isString() && (action.string() == "NONE" ||
                                                            action.string() == "DELETE_SELF")));
    }
    return false;
}

// A record's row as read for answers and checks.
struct StoredRecord {
    // Database, zone and name together are the key of a row. The database is not held here and is
    // passed along beside the record.
    std::string zone;
    std::string name;
    std::string type;
    // Replaced at each save. A plain update, replace or delete has to send the current one.
    std::string tag;
    // The fields parsed, only where something reads them as a tree (`parsedFields`); null when
    // the record is held as its text alone.
    json fields;
    // The fields' JSON text as stored, when it was read without being parsed (`fields` is then
    // null) or has just been written.
    std::string fieldsText;
    std::int64_t createdMs = 0;
    std::string createdUser;
    std::string createdDevice;
    std::int64_t modifiedMs = 0;
    std::string modifiedUser;
    std::string modifiedDevice;
};

// The order is shared: `recordFromRow` reads these columns by position, `writeRecord` binds its
// values in it, and `runQuery` writes the same list with a table prefix. A new column has to be
// placed in all of them.
constexpr const char* kRecordColumns =
    "zone, name, record_type, change_tag, fields, created_ms, created_user, created_device, "
    "modified_ms, modified_user, modified_device";

// The text of a text column, taken out of a row that is not read again.
std::string takeText(SqlValue& value) {
    if (auto* text = std::get_if<std::string>(&value))
        return std::move(*text);
    return sqlText(value);
}

// The record of a row, its fields kept as their stored text (a reply copies it as it is; what
// reads them as a tree parses them then). The row's texts are moved out.
StoredRecord recordFromRow(SqlRow& row) {
    StoredRecord record;
    record.zone = takeText(row[0]);
    record.name = takeText(row[1]);
    record.type = takeText(row[2]);
    record.tag = takeText(row[3]);
    record.fieldsText = takeText(row[4]);
    record.createdMs = sqlInt(row[5]);
    record.createdUser = takeText(row[6]);
    record.createdDevice = takeText(row[7]);
    record.modifiedMs = sqlInt(row[8]);
    record.modifiedUser = takeText(row[9]);
    record.modifiedDevice = takeText(row[10]);
    return record;
}

// Built once, as lookups and modifies run it for each record.
const std::string& selectRecordSql() {
    static const std::string sql = std::string("SELECT ") + kRecordColumns +
                                   " FROM ck_records WHERE db = $1 AND zone = $2 AND name = $3";
    return sql;
}

std::optional<StoredRecord> loadRecord(SqlTransaction& tx, const std::string& db,
                                       const std::string& zone, const std::string& name) {
    // The three values are the whole key, so there is one row or none.
    SqlRows rows = tx.query(selectRecordSql(), {db, zone, name});
    if (rows.empty())
        return std::nullopt;
    return recordFromRow(rows[0]);
}

// The record's fields as parsed JSON, from its text when it was read without them.
json parsedFields(const StoredRecord& record) {
    if (!record.fields.is_null())
        return record.fields;
    json fields = json::parse(record.fieldsText, nullptr, false);
    return fields.is_object() ? fields : json::object();
}

// A field's value compared by a filter: system fields from the row, the rest from the fields
// (`fields`, the record's parsed).
Comparable recordComparable(const StoredRecord& record, const json& fields,
                            const std::string& field) {
    Comparable out;
    if (field == "___recordID") {
        out.text = record.name;
    } else if (field == "___modTime") {
        out.number = static_cast<double>(record.modifiedMs);
    } else if (field == "___createTime") {
        out.number = static_cast<double>(record.createdMs);
    } else if (field == "___createdBy") {
        out.text = record.createdUser;
    } else if (fields.contains(field) && fields[field].is_object() &&
               fields[field].contains("value")) {
        const auto& type = fields[field].value("type", "");
        // Lists, bytes and assets stay without a comparable value. For BYTES this has to be said
        // by type, since its value is a text in JSON and would otherwise compare as one.
        if (type.find("_LIST") == std::string::npos && type != "BYTES" && type != "ASSETID") {
            out = comparableOf(fields[field]["value"]);
        }
    }
    return out;
}

// The row's column of a system field ("___modTime", ...); "" for a field of the record's own.
std::string systemColumn(const std::string& field);

// One checked condition of a query or subscription. `parseFilters` makes sure that the comparator
// is one of four and that the value holds a number or a text.
struct Filter {
    std::string comparator;
    std::string field;
    Comparable value;
};

// Checks the filters of a query and of a subscription alike, so a subscription that was saved can
// be parsed again at each push without an error. No filterBy means no conditions.
std::vector<Filter> parseFilters(const json& query) {
    std::vector<Filter> filters;
    if (!query.contains("filterBy"))
        return filters;
    if (!query["filterBy"].is_array())
        throw CallError(400, "BAD_REQUEST", "filterBy is a list");
    for (const auto& item : query["filterBy"]) {
        if (!item.is_object() || !item.contains("comparator") || !item["comparator"].is_string() ||
            !item.contains("fieldName") || !item["fieldName"].is_string() ||
            !item.contains("fieldValue") || !item["fieldValue"].is_object() ||
            !item["fieldValue"].contains("value")) {
            throw CallError(400, "BAD_REQUEST",
                            "a filter is {comparator, fieldName, fieldValue: {value}}");
        }
        Filter filter;
        filter.comparator = item["comparator"].get<std::string>();
        // These four are what `filterHolds` and `sqlCompare` tell apart. Both end in a default
        // branch, so a comparator added here would silently be taken for another one there.
        if (filter.comparator != "EQUALS" && filter.comparator != "NOT_EQUALS" &&
            filter.comparator != "LESS_THAN" && filter.comparator != "GREATER_THAN_OR_EQUALS") {
            throw CallError(400, "BAD_REQUEST", "unknown comparator " + filter.comparator);
        }
        filter.field = item["fieldName"].get<std::string>();
        filter.value = comparableOf(item["fieldValue"]["value"]);
        if (!filter.value.number && !filter.value.text) {
            throw CallError(400, "BAD_REQUEST",
                            "a filter compares with a number, a text or a reference");
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Compares a number with a number or a text with a text. For a filter LESS_THAN 5, a field holding
// 3 gives order -1 and holds, while a field holding the text "3" gives no order and does not.
bool filterHolds(const Filter& filter, const Comparable& have) {
    std::optional<int> order;  // <0, 0, >0 when the field has a comparable value of the kind
    if (filter.value.number && have.number) {
        // The comparison after the colon gives 1 for greater and 0 for equal, so with the -1 this
        // covers the three cases.
        order = *have.number < *filter.value.number ? -1 : (*have.number > *filter.value.number);
    } else if (filter.value.text && have.text) {
        order = have.text->compare(*filter.value.text);
    }
    // Asked before the test for a missing order, because a field that is absent or of another kind
    // is not equal to the value either. `runQuery` says the same with IS NOT TRUE.
    if (filter.comparator == "NOT_EQUALS")
        return !order || *order != 0;
    if (!order)
        return false;
    if (filter.comparator == "EQUALS")
        return *order == 0;
    if (filter.comparator == "LESS_THAN")
        return *order < 0;
    return *order >= 0;
}

// Whether the record holds every filter; its fields are parsed (into `record.fields`, kept for
// the next subscription) only when a filter reads one.
bool recordMatches(StoredRecord& record, const std::vector<Filter>& filters) {
    for (const auto& filter : filters) {
        // A system field is answered from the row's own columns, so a filter on ___modTime does
        // not cost a parse of the stored text.
        if (systemColumn(filter.field).empty() && record.fields.is_null())
            record.fields = parsedFields(record);
        if (!filterHolds(filter, recordComparable(record, record.fields, filter.field)))
            return false;
    }
    return true;
}

struct ChangedRecord {
    StoredRecord record;
    // Also the index into the event names of `subscriptionPushes` and the value of "fo" in a push.
    int firesOn = 1;  // 1 create, 2 update, 3 delete
};

// Pushes of a modify: the subscription matches that go to the account's other devices.
struct PushPlan {
    // The account tells which devices to push to and the writer's digest which one to leave out.
    // The changed records are gathered in the order of the modify.
    std::string accountId;
    std::string writerDigest;
    std::vector<ChangedRecord> changed;
};

// What one call works with: the caller, the time and where answers' URLs point.
struct CallContext {
    // These are references to the service's members and to texts of the running call, so a context
    // must not outlive the call it was made for.
    SqlStore& store;
    const std::string& container;
    const std::string& environment;
    const std::string& signingKey;
    // With "" the answers hold paths without a host, as the listing of `control` does.
    std::string base;  // "https://HOST" of the request, or "" (paths only)
    std::int64_t nowMs = 0;
};

// Half of the digest, 32 hex digits for 16 bytes, stands in the URL. `assetTransfer` computes the
// same text from the path it was asked for and compares.
std::string signUrlPath(const std::string& key, const std::string& path) {
    return hexLower(hmacSha256(key, path)).substr(0, 32);
}

// A signed URL of `kind` ("get" or "put") for `subject`, good for ten minutes.
std::string signedUrl(const CallContext& context, const std::string& kind,
                      const std::string& subject, std::int64_t seconds) {
    const std::string path = "/database/1/" + context.container + "/" + context.environment +
                             "/assets/" + kind + "/" + subject + "/" +
                             std::to_string(context.nowMs / 1000 + seconds);
    return context.base + path + "/" + signUrlPath(context.signingKey, path);
}

json zoneIdJson(const std::string& zone, const std::string& owner) {
    return {{"zoneName", zone}, {"ownerRecordName", owner}};
}

// The fields a record's answer holds: all of them, or the names of a "desiredKeys" list (its
// texts; anything but a list asks for all).
class DesiredKeys {
public:
    DesiredKeys() = default;
    // A list asks for the fields it names, and an empty list for none. Entries that are no text
    // are passed over, so a list of numbers also asks for none.
    explicit DesiredKeys(const json& keys) {
        if (!keys.is_array())
            return;
        listed_ = true;
        for (const auto& key : keys) {
            if (key.is_string())
                names_.push_back(key.get<std::string>());
        }
    }
    // The same reading for a body that is read without a tree, as a modify's operations are. An
    // absent value is no list and asks for all fields.
    explicit DesiredKeys(JsonBody::Value keys) {
        if (!keys.isArray())
            return;
        listed_ = true;
        for (const auto& key : keys.elements()) {
            if (key.isString())
                names_.emplace_back(key.string());
        }
    }
    // Not the opposite of `none`: a list with names is neither, and then `wants` has to be asked
    // for each field.
    bool all() const { return !listed_; }
    bool none() const { return listed_ && names_.empty(); }
    bool wants(std::string_view name) const {
        return !listed_ || std::find(names_.begin(), names_.end(), name) != names_.end();
    }

private:
    bool listed_ = false;
    std::vector<std::string> names_;
};

// The fields of a record's answer: only the desired keys when a list of them is given, assets
// with a signed download URL in place of their receipt.
json answeredFields(const CallContext& context, const json& stored, const DesiredKeys& desired) {
    json fields = json::object();
    for (const auto& [name, field] : stored.items()) {
        if (!desired.wants(name))
            continue;
        // A field is answered as stored unless it is an asset with an object as its value. The
        // signed URL carries the receipt, as that is the name of the stored file.
        if (field.value("type", "") == "ASSETID" && field["value"].is_object()) {
            const auto& asset = field["value"];
            fields[name] = {{"type", "ASSETID"},
                            {"value",
                             {{"fileChecksum", asset.value("fileChecksum", "")},
                              {"size", asset.value("size", 0)},
                              {"downloadURL", signedUrl(context, "get", asset.value("receipt", ""),
                                                        ClouddbService::kSignedUrlSeconds)}}}};
        } else {
            fields[name] = field;
        }
    }
    return fields;
}

// The record as a tree, for the serverRecord of an error and for the control listing.
// `appendRecordText` writes the same members as text; one that is added here has to be added there
// in its sorted place.
json recordJson(const CallContext& context, const StoredRecord& record, const std::string& owner) {
    const json fields = answeredFields(
        context, record.fields.is_null() ? parsedFields(record) : record.fields, DesiredKeys());
    return {{"recordName", record.name},
            {"recordType", record.type},
            {"recordChangeTag", record.tag},
            {"fields", fields},
            {"created",
             {{"timestamp", record.createdMs},
              {"userRecordName", record.createdUser},
              {"deviceID", record.createdDevice}}},
            {"modified",
             {{"timestamp", record.modifiedMs},
              {"userRecordName", record.modifiedUser},
              {"deviceID", record.modifiedDevice}}},
            {"zoneID", zoneIdJson(record.zone, owner)}};
}

// Appends the fields of `text` (a stored record's) that `desired` names, each as it is written
// there: the answer a tree of them would write (a stored text has its names sorted, once
// each). Answers false, writing nothing, when the text is no object.
bool appendDesiredFields(std::string& out, const std::string& text, const DesiredKeys& desired) {
    JsonBody stored;
    if (!stored.read(text) || !stored.root().isObject())
        return false;
    out.push_back('{');
    bool first = true;
    for (const auto& [name, field] : stored.root().members()) {
        if (!desired.wants(name))
            continue;
        if (!first)
            out.push_back(',');
        first = false;
        JsonBody::appendString(out, name);
        out.push_back(':');
        // The field's text is copied without a change, so numbers keep the digits they were stored
        // with.
        field.write(out);
    }
    out.push_back('}');
    return true;
}

// Appends the record as recordJson answers it (with only `desired`'s fields), written straight
// into the reply's text. The stored fields' text goes in as it is when the whole of it is
// answered, or as its desired members, when it holds no asset (whose receipt an answer replaces
// by a download URL); else the fields are answered parsed.
void appendRecordText(std::string& out, const CallContext& context, const StoredRecord& record,
                      const std::string& owner, const DesiredKeys& desired) {
    // The key comes with what stands before it, an opening brace for "created" and a comma for
    // "modified", so one function writes both stamps.
    const auto stamp = [&](const char* key, std::int64_t ms, const std::string& user,
                           const std::string& device) {
        out += key;
        out += ":{\"deviceID\":";
        JsonBody::appendString(out, device);
        out += ",\"timestamp\":";
        out += std::to_string(ms);
        out += ",\"userRecordName\":";
        JsonBody::appendString(out, user);
        out += "}";
    };
    // One allocation for the record's text: its fields (when answered whole) and the system
    // fields' texts with their keys, which take under 200 bytes beside them.
    out.reserve(out.size() + (desired.none() ? 0 : record.fieldsText.size()) + record.name.size() +
                record.type.size() + record.zone.size() + owner.size() +
                2 * (record.createdUser.size() + record.createdDevice.size()) + 256);
    stamp("{\"created\"", record.createdMs, record.createdUser, record.createdDevice);
    out += ",\"fields\":";
    // The type's name in quotes is searched in the whole text. A text field that happens to hold
    // exactly this word also sends the record the parsed way, which is slower but gives the same
    // answer.
    const bool plainText = !record.fieldsText.empty() &&
                           record.fieldsText.find("\"ASSETID\"") == std::string::npos;
    // Asked first, so that a record with assets is not parsed either when no field is wanted.
    if (desired.none()) {
        // No key desired: no field is answered.
        out += "{}";
    } else if (plainText && desired.all()) {
        out += record.fieldsText;
    } else if (plainText && appendDesiredFields(out, record.fieldsText, desired)) {
    } else if (!record.fields.is_null()) {
        out += answeredFields(context, record.fields, desired).dump();
    } else {
        out += answeredFields(context, parsedFields(record), desired).dump();
    }
    stamp(",\"modified\"", record.modifiedMs, record.modifiedUser, record.modifiedDevice);
    out += ",\"recordChangeTag\":";
    JsonBody::appendString(out, record.tag);
    out += ",\"recordName\":";
    JsonBody::appendString(out, record.name);
    out += ",\"recordType\":";
    JsonBody::appendString(out, record.type);
    out += ",\"zoneID\":{\"ownerRecordName\":";
    JsonBody::appendString(out, owner);
    out += ",\"zoneName\":";
    JsonBody::appendString(out, record.zone);
    out += "}}";
}

// The entry that stands in a reply's list for a record that failed. Callers add "serverRecord" to
// it where the client needs the stored state; otherwise `errorText` gives the same without a tree.
json recordError(const std::string& name, const std::string& code, const std::string& reason) {
    return {{"recordName", name}, {"serverErrorCode", code}, {"reason", reason}};
}

// recordError's text, written as its tree writes it (members sorted by name).
std::string errorText(const std::string& name, const std::string& code,
                      const std::string& reason) {
    std::string out = "{\"reason\":";
    JsonBody::appendString(out, reason);
    out += ",\"recordName\":";
    JsonBody::appendString(out, name);
    out += ",\"serverErrorCode\":";
    JsonBody::appendString(out, code);
    out += "}";
    return out;
}

// {"records":[...]} of entries already written as JSON texts, with `more` members after the
// list (",\"name\":value", or empty).
HttpResponse recordsReply(const std::vector<std::string>& entries, const std::string& more = {}) {
    // The fixed parts are 12 characters before the list and 2 after it, which the 16 covers. Each
    // entry adds its length and one comma, so the text is allocated once.
    size_t size = 16 + more.size();
    for (const auto& entry : entries)
        size += entry.size() + 1;
    HttpResponse response;
    response.status = 200;
    response.body.reserve(size);
    response.body += "{\"records\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            response.body.push_back(',');
        response.body += entries[i];
    }
    response.body += "]";
    response.body += more;
    response.body += "}";
    return response;
}

// A deleted zone keeps its row with deleted = 1, so that the change feed can report it, and counts
// as absent here.
bool zoneExists(SqlTransaction& tx, const std::string& db, const std::string& zone) {
    if (zone == kDefaultZone)
        return true;
    return !tx.query("SELECT 1 FROM ck_zones WHERE db = $1 AND zone = $2 AND deleted = 0",
                     {db, zone})
                .empty();
}

// Takes the database's row lock: the writers of one database run one after the other, and each
// statement after this one reads what the writer before committed (on PostgreSQL's Read
// Committed; SQLite runs every writer alone anyway). Without it, two writers of one account
// meet serialisation failures and run again until they give up.
void lockDatabase(SqlTransaction& tx, const std::string& db) {
    // Sets the counter to itself: nothing changes, but the row is locked until the transaction
    // ends. It has to come before the first read that the write depends on.
    tx.exec("UPDATE ck_databases SET counter = counter WHERE db = $1", {db});
}

// Bumps the database's change counter and marks `zones` changed at it; answers the counter.
std::int64_t bumpCounter(SqlTransaction& tx, const std::string& db,
                         const std::set<std::string>& zones) {
    tx.exec("UPDATE ck_databases SET counter = counter + 1 WHERE db = $1", {db});
    // Read in the same transaction and after the update, so it is the number this request has just
    // made and not that of another writer.
    const std::int64_t counter =
        sqlInt(tx.query("SELECT counter FROM ck_databases WHERE db = $1", {db}).at(0)[0]);
    for (const auto& zone : zones) {
        tx.exec("UPDATE ck_zones SET changed_at = $3 WHERE db = $1 AND zone = $2",
                {db, zone, counter});
    }
    return counter;
}

// A record's DELETE_SELF reference: the zone and name it points at.
using DeleteSelfTarget = std::pair<std::string, std::string>;

// Writes the record's row (its fields as `record.fieldsText`, which must be their text) and the
// DELETE_SELF references cascades follow (`targets`). Answers false, writing nothing, when a new
// record's name is taken.
bool writeRecord(SqlTransaction& tx, const std::string& db, const StoredRecord& record,
                 bool exists, const std::set<DeleteSelfTarget>& targets) {
    if (exists) {
        // The three columns of creation are left out, so a replace keeps who made the record and
        // when.
        tx.exec(
            "UPDATE ck_records SET record_type = $4, change_tag = $5, fields = $6, "
            "modified_ms = $7, modified_user = $8, modified_device = $9 "
            "WHERE db = $1 AND zone = $2 AND name = $3",
            {db, record.zone, record.name, record.type, record.tag, record.fieldsText,
             record.modifiedMs, record.modifiedUser, record.modifiedDevice});
        // The references are written anew from `targets` below. A row left from the earlier fields
        // would let a cascade delete a record that no longer points at the target.
        tx.exec("DELETE FROM ck_refs WHERE db = $1 AND zone = $2 AND name = $3",
                {db, record.zone, record.name});
    } else {
        // A taken name is found by the count of rows and not by an error. On PostgreSQL a failed
        // statement would spoil the transaction for the operations that follow.
        static const std::string insert =
            std::string("INSERT INTO ck_records (db, ") + kRecordColumns +
            ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
            "ON CONFLICT (db, zone, name) DO NOTHING";
        const std::int64_t inserted =
            tx.exec(insert, {db, record.zone, record.name, record.type, record.tag,
                             record.fieldsText, record.createdMs, record.createdUser,
                             record.createdDevice, record.modifiedMs, record.modifiedUser,
                             record.modifiedDevice});
        if (inserted == 0)
            return false;
    }
    // A set, so a record that refers to the same target from two fields gets one row.
    for (const auto& [zone, name] : targets) {
        tx.exec(
            "INSERT INTO ck_refs (db, zone, name, target_zone, target_name) "
            "VALUES ($1, $2, $3, $4, $5)",
            {db, record.zone, record.name, zone, name});
    }
    return true;
}

// ck_refs is cleared by the record as the source of a reference. Rows that point at it go when
// their own records are removed.
void removeRecordRows(SqlTransaction& tx, const std::string& db, const std::string& zone,
                      const std::string& name) {
    for (const char* table : {"ck_records", "ck_refs"}) {
        tx.exec(std::string("DELETE FROM ") + table + " WHERE db = $1 AND zone = $2 AND name = $3",
                {db, zone, name});
    }
}

// Deletes the record and, recursively, every record whose DELETE_SELF reference points at one
// deleted; each deleted record goes into `changed`.
void deleteCascading(SqlTransaction& tx, const std::string& db, const StoredRecord& first,
                     std::vector<ChangedRecord>& changed, std::set<std::string>& zones) {
    std::deque<StoredRecord> pending{first};
    std::set<std::pair<std::string, std::string>> seen{{first.zone, first.name}};
    while (!pending.empty()) {
        StoredRecord record = std::move(pending.front());
        pending.pop_front();
        // The sources are read before this record's rows go, and the first record starts in
        // `seen`, so one that refers to itself is not taken up again.
        const SqlRows sources = tx.query(
            "SELECT zone, name FROM ck_refs WHERE db = $1 AND target_zone = $2 AND target_name = "
            "$3",
            {db, record.zone, record.name});
        removeRecordRows(tx, db, record.zone, record.name);
        // A source may lie in another zone than its target, so each deleted record adds its own
        // zone for the counter.
        zones.insert(record.zone);
        for (const auto& row : sources) {
            const std::string zone = sqlText(row[0]);
            const std::string name = sqlText(row[1]);
            // Two records that point at each other, or one that points at two deleted ones, are
            // met more than once. Each is queued the first time only, which also ends a circle.
            if (!seen.insert({zone, name}).second)
                continue;
            // A reference row without its record is passed over.
            if (auto source = loadRecord(tx, db, zone, name))
                pending.push_back(std::move(*source));
        }
        changed.push_back({std::move(record), 3});
    }
}

// A field of a record to save, checked: its stored text {"type","value"} (none: the field is
// removed) and the DELETE_SELF references it holds.
struct CheckedField {
    std::string name;
    // None stands for a null value: in a merge it takes the stored field away, in a new or
    // replaced record it adds nothing.
    std::optional<std::string> text;
    // Kept with the field, so that a merge that drops or replaces the field drops its targets as
    // well.
    std::vector<DeleteSelfTarget> deleteSelf;
};

// The DELETE_SELF reference a sent reference (checked) holds, if any.
void addDeleteSelfTarget(JsonBody::Value reference, const std::string& zone,
                         std::vector<DeleteSelfTarget>& targets) {
    if (reference.stringOr("action", "NONE") != "DELETE_SELF")
        return;
    const JsonBody::Value zoneName = reference["zoneID"]["zoneName"];
    targets.emplace_back(zoneName.isString() ? std::string(zoneName.string()) : zone,
                         std::string(reference["recordName"].string()));
}

// The fields of a record to save, checked in the order of their names: each {"value", "type"},
// a null value removing the field (in a merge). Assets must name a complete upload of this
// database, or keep the asset the stored record (if any) has. Throws CallError for the record.
std::vector<CheckedField> checkedFields(SqlTransaction& tx, const std::string& db,
                                        JsonBody::Value sent, const StoredRecord* storedRecord,
                                        const std::string& zone) {
    std::vector<CheckedField> out;
    // The stored fields as a tree, parsed only for an asset sent back without a receipt.
    json stored;
    // Parses at the first use and not again. The result is also read through `stored` directly,
    // which is right only after this was called.
    const auto storedTree = [&]() -> const json& {
        if (stored.is_null() && storedRecord != nullptr)
            stored = parsedFields(*storedRecord);
        return stored;
    };
    // No fields, or null in their place, is no error: an update can then change the type or only
    // the tag.
    if (!sent.present() || sent.isNull())
        return out;
    if (!sent.isObject())
        throw CallError(400, "BAD_REQUEST", "fields is an object");
    for (const auto& [sentName, field] : sent.members()) {
        const std::string name(sentName);
        // The prefix ___ is kept for system fields such as ___modTime, which queries read from the
        // row's columns. A field of that name could be stored but not asked for.
        if (name.empty() || name.size() > 255 || name.rfind("___", 0) == 0) {
            throw CallError(400, "BAD_REQUEST", "field names are 1 to 255 characters, not ___");
        }
        const JsonBody::Value value = field["value"];
        // An absent value is an error, while a null one is the request to remove the field. That
        // way a forgotten value does not delete anything.
        if (!value.present()) {
            throw CallError(400, "BAD_REQUEST", "field " + name + " has no value");
        }
        CheckedField& checked = out.emplace_back();
        checked.name = name;
        // The entry stays in the list without a text, which `mergedFields` reads as a removal. Its
        // type is not looked at.
        if (value.isNull())
            continue;
        const JsonBody::Value sentType = field["type"];
        // A type that is given wins over what the value looks like, so 5 sent as TIMESTAMP is
        // stored as one. The checks below then hold the value to that type.
        std::string type =
            sentType.isString() ? std::string(sentType.string()) : inferredType(value);
        if (knownTypes().count(type) == 0) {
            throw CallError(400, "BAD_REQUEST", "field " + name + " has no known type");
        }
        bool fits = true;
        std::string kept;
        if (type == "ASSETID") {
            fits = value.isObject();
            const JsonBody::Value receipt = value["receipt"];
            if (fits && receipt.isString()) {
                // The upload has to belong to this database, so a receipt from another account or
                // environment names nothing here.
                const SqlRows upload =
                    tx.query("SELECT checksum, size FROM ck_uploads WHERE receipt = $1 AND db = $2",
                             {std::string(receipt.string()), db});
                if (upload.empty()) {
                    throw CallError(400, "BAD_REQUEST",
                                    "asset " + name + " names no complete upload");
                }
                // Checksum and size come from the upload's row, not from what was sent, so the
                // stored field describes the bytes that were received.
                kept = json{{"fileChecksum", sqlText(upload[0][0])},
                            {"size", sqlInt(upload[0][1])},
                            {"receipt", receipt.string()}}
                           .dump();
            } else if (fits && storedTree().is_object() && stored.contains(name) &&
                       stored[name].value("type", "") == "ASSETID" &&
                       stored[name]["value"].value("fileChecksum", "") ==
                           value.stringOr("fileChecksum", "-")) {
                kept = stored[name]["value"].dump();
            } else {
                throw CallError(400, "BAD_REQUEST", "asset " + name + " names no complete upload");
            }
        } else if (type.size() > 5 && type.compare(type.size() - 5, 5, "_LIST") == 0) {
            // The type is in the known set already, so what is left before "_LIST" is one
            // `elementFits` knows. An empty list with its type given passes.
            const std::string element = type.substr(0, type.size() - 5);
            const auto items = value.elements();
            fits = value.isArray() &&
                   std::all_of(items.begin(), items.end(), [&](JsonBody::Value item) {
                       return elementFits(element, item);
                   });
            if (fits && element == "REFERENCE") {
                for (const auto& item : items)
                    addDeleteSelfTarget(item, zone, checked.deleteSelf);
            }
        } else {
            fits = elementFits(type, value);
            if (fits && type == "REFERENCE")
                addDeleteSelfTarget(value, zone, checked.deleteSelf);
        }
        if (!fits)
            throw CallError(400, "BAD_REQUEST", "field " + name + " is not a " + type);
        // The fixed parts take 20 characters with the quotes of the type, within the 24 reserved.
        // "type" before "value" is the order of a sorted tree.
        std::string& text = checked.text.emplace();
        text.reserve(kept.size() + type.size() + 24);
        text += "{\"type\":";
        JsonBody::appendString(text, type);
        text += ",\"value\":";
        // `kept` is filled for assets alone. Any other value is written as it was sent.
        if (kept.empty())
            value.write(text);
        else
            text += kept;
        text += "}";
    }
    return out;
}

// The stored record's fields, in the order of their names, as the texts a merge keeps, with the
// DELETE_SELF references each holds.
std::vector<CheckedField> storedFields(const StoredRecord& record, const std::string& zone) {
    std::vector<CheckedField> out;
    JsonBody stored;
    if (!stored.read(record.fieldsText) || !stored.root().isObject())
        return out;
    for (const auto& [name, field] : stored.root().members()) {
        CheckedField& kept = out.emplace_back();
        kept.name = name;
        field.write(kept.text.emplace());
        // Stored references were checked when saved; a malformed one holds no target.
        const auto addTarget = [&](JsonBody::Value reference) {
            if (reference["recordName"].isString())
                addDeleteSelfTarget(reference, zone, kept.deleteSelf);
        };
        const JsonBody::Value type = field["type"];
        if (type.isString() && type.string() == "REFERENCE") {
            addTarget(field["value"]);
        } else if (type.isString() && type.string() == "REFERENCE_LIST") {
            for (const auto& item : field["value"].elements())
                addTarget(item);
        }
    }
    return out;
}

// `kept` (sorted by name) with `sent` (sorted by name) in their place: a sent field replaces a
// kept one of its name, a sent one without text removes it; the result sorted by name.
std::vector<CheckedField> mergedFields(std::vector<CheckedField> kept,
                                       std::vector<CheckedField> sent) {
    std::vector<CheckedField> out;
    out.reserve(kept.size() + sent.size());
    auto k = kept.begin();
    for (auto& field : sent) {
        for (; k != kept.end() && k->name < field.name; ++k)
            out.push_back(std::move(*k));
        // The kept field of the same name is stepped over in either case. Whether something takes
        // its place is decided by the sent one's text.
        if (k != kept.end() && k->name == field.name)
            ++k;
        if (field.text)
            out.push_back(std::move(field));
    }
    for (; k != kept.end(); ++k)
        out.push_back(std::move(*k));
    return out;
}

// New change tags, random short texts, for the records of one request: their bytes are drawn
// from the system's generator a batch at a time.
class TagMaker {
public:
    std::string next() {
        // The pool starts empty, so the first call fills it. 320 bytes serve 64 tags, and a full
        // request of 400 draws seven times instead of 400.
        if (used_ + kBytes > pool_.size()) {
            pool_ = randomBytes(kBytes * 64);
            used_ = 0;
        }
        // Five bytes give a tag of ten hex digits. Tags are compared for equality only and carry
        // no order.
        std::string tag = hexLower(std::string_view(pool_).substr(used_, kBytes));
        used_ += kBytes;
        return tag;
    }

private:
    static constexpr size_t kBytes = 5;
    std::string pool_;
    size_t used_ = 0;
};

}  // namespace clouddb_detail

namespace cdd = clouddb_detail;

// The file keeps the token across restarts, so clients set up with it go on working. Deleting or
// emptying the file makes a new one at the next start.
std::string loadOrMakeCloudKitApiToken(const std::filesystem::path& dataDir) {
    const auto path = dataDir / "cloudkit.token";
    if (const auto text = readWholeFile(path)) {
        std::string token = *text;
        // Only line ends are cut off, so a file written by hand with an editor's closing newline
        // works. Spaces stay part of the token.
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
            token.pop_back();
        if (!token.empty())
            return token;
    }
    const std::string token = hexLower(randomBytes(32));
    // Written whole and readable by the owner alone. The newline is the one that is cut off again
    // when reading.
    writeFileAtomically(path, token + "\n", 0600);
    return token;
}

// The clock and the push sink are held as pointers and have to outlive the service. The signing
// key is drawn anew for each service, so signed URLs from before a restart are refused.
ClouddbService::ClouddbService(SqlStore& store, ClouddbOptions options, const ServerClock* clock,
                               CloudPushSink* push)
    : store_(store),
      options_(std::move(options)),
      clock_(clock),
      push_(push),
      blobs_(options_.dataDir),
      signingKey_(randomBytes(32)) {
    // The tables are brought up to date before any route can use them.
    Migrator(store_).migrate("clouddb", clouddbMigrations(), nowMillis() / 1000);
}

ClouddbService::~ClouddbService() = default;

// Milliseconds since the epoch, from the given clock or, without one, the system's. Columns named
// created_at take seconds, so those callers divide by 1000.
std::int64_t ClouddbService::nowMillis() const {
    if (clock_ != nullptr)
        return clock_->nowMillis();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Makes the account at the first use of the name and adds a device each time. The token is in the
// answer and nowhere else: the table gets its digest.
ICloudAccountToken ClouddbService::createDeviceToken(const std::string& name) {
    if (name.empty() || name.size() > 64 ||
        std::any_of(name.begin(), name.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        throw std::invalid_argument("an account name is 1 to 64 printable characters");
    }
    ICloudAccountToken made;
    made.webAuthToken = hexLower(randomBytes(32));
    const std::int64_t now = nowMillis() / 1000;
    store_.transaction([&](SqlTransaction& tx) {
        // When the name is taken, the insert does nothing and the select below finds the account
        // that has it. Both cases then go on alike, also when two calls make the same account at
        // once.
        tx.exec(
            "INSERT INTO ck_accounts (id, name, user_record_name, created_at) "
            "VALUES ($1, $2, $3, $4) ON CONFLICT (name) DO NOTHING",
            {hexLower(randomBytes(16)), name, "_" + hexLower(randomBytes(16)), now});
        const SqlRows rows = tx.query("SELECT id FROM ck_accounts WHERE name = $1", {name});
        made.accountIdentifier = sqlText(rows.at(0)[0]);
        tx.exec(
            "INSERT INTO ck_devices (token_digest, account_id, device_id, created_at) "
            "VALUES ($1, $2, $3, $4)",
            {cdd::digestOf(made.webAuthToken), made.accountIdentifier, hexLower(randomBytes(8)),
             now});
    });
    return made;
}

// The routes keep `this`, so the server has to stop before the service is destroyed.
void ClouddbService::registerWith(CloudServer& server) {
    const RouteSpec spec{"clouddb", "clouddb", ErrorShape::CloudKit, ""};
    for (const char* method : {"GET", "POST"}) {
        server.addRoute(method, "/database/1/*", spec,
                        [this](HttpRequest& request) { return serve(request); });
    }
    for (const char* method : {"GET", "POST", "DELETE"}) {
        server.addControlRoute(method, "/icloud/*", [this](HttpRequest& request) {
            // `control` gets the path without the common prefix, so it compares with "/accounts"
            // and not with the full route.
            return control(request.method,
                           request.path.substr(std::string("/control/v1/icloud").size()),
                           request.body);
        });
    }
}

// The same way in for a caller without a listener. It builds the request by hand and passes it to
// `serve`, so both get the same answers.
ClouddbReply ClouddbService::handle(const std::string& method, const std::string& pathWithQuery,
                                    const HeaderMap& headers, std::string body) {
    HttpRequest request;
    request.method = method;
    request.target = pathWithQuery;
    const auto question = pathWithQuery.find('?');
    // Without a question mark the position is npos, and the substring is then the whole target.
    request.rawPath = pathWithQuery.substr(0, question);
    request.rawQuery = question == std::string::npos ? "" : pathWithQuery.substr(question + 1);
    // The path is decoded, the query is kept raw: its values may hold an encoded "&" that must not
    // split them.
    request.path = percentDecode(request.rawPath);
    request.headers = headers;
    request.body = std::move(body);
    request.loopback = true;
    HttpResponse response;
    try {
        response = serve(request);
    } catch (const SqlError&) {
        response = cdd::ckError(500, "INTERNAL_ERROR", "the store failed; try again");
    } catch (const std::exception&) {
        response = cdd::ckError(500, "INTERNAL_ERROR", "the request failed");
    }
    ClouddbReply reply;
    reply.status = response.status;
    reply.headers = response.headers;
    reply.headers.emplace("Content-Type", response.contentType);
    reply.body = std::move(response.body);
    return reply;
}

HttpResponse ClouddbService::serve(HttpRequest& request) {
    // /database/1/{container}/{environment}/{private|assets}/...
    const std::vector<std::string> parts = cdd::pathParts(request.path);
    // parts: "", "database", "1", container, environment, kind, call...
    if (parts.size() < 7 || parts[1] != "database" || parts[2] != "1") {
        return cdd::ckError(404, "NOT_FOUND", "no such call");
    }
    const std::string& container = parts[3];
    const std::string& environment = parts[4];
    // The environment becomes part of the database's name, so an unknown one must not get further
    // and make a database of its own.
    if (container != options_.container ||
        (environment != "development" && environment != "production")) {
        return cdd::ckError(404, "NOT_FOUND", "no such container or environment");
    }
    std::string call;
    // Joins the rest without empty parts, so "users/restrict/" and "users/restrict" are one call.
    for (size_t i = 6; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        if (!call.empty())
            call += "/";
        call += parts[i];
    }
    try {
        if (parts[5] == "assets") {
            // Set before the signature is checked, so the path of a refused transfer is also
            // logged without its subject and signature.
            request.logPath = "/database/1/" + container + "/" + environment + "/assets/" +
                              (parts.size() > 6 ? parts[6] : "") + "/***";
            return assetTransfer(request, environment, call);
        }
        if (parts[5] != "private")
            return cdd::ckError(404, "NOT_FOUND", "no such database");
        return this->call(request, environment, call);
    } catch (const cdd::CallError& error) {
        return cdd::ckError(error.status, error.code, error.what(), error.retryAfter);
    }
}

// Takes the first armed fault of the kind that matches, so faults are met in the order they were
// armed. The lock covers search and count together, so two calls at once do not share a single
// use.
std::optional<ClouddbService::Fault> ClouddbService::takeFault(const std::string& kind,
                                                               const std::string& subject) {
    std::lock_guard lock(faultMutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind || !cdd::globMatches(it->glob, subject))
            continue;
        // Copied before the entry may be erased. A fault armed with count 2 is handed out twice
        // and is gone at the second.
        Fault taken = *it;
        if (--it->count <= 0)
            faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

// Gives one entry for each name, at the same index. It is called before the transaction, because
// that may run again and would then use up the faults a second time.
std::vector<std::optional<ClouddbService::Fault>> ClouddbService::partialFaults(
    const std::vector<std::string>& names) {
    std::vector<std::optional<Fault>> faults;
    for (const auto& name : names) {
        // A record without a name takes no fault, even where an empty pattern would match it.
        faults.push_back(name.empty() ? std::nullopt : takeFault("ck-partial", name));
    }
    return faults;
}

// Without a sink the service runs as usual and pushes nowhere. Called after the transaction has
// ended, so a device that is woken finds the change.
void ClouddbService::fanOut(const std::vector<std::pair<std::string, std::string>>& pushes) {
    if (push_ == nullptr)
        return;
    push_->sendBatch(pushes);
}

}  // namespace orvc

namespace orvc {

namespace clouddb_detail {

// The record names of a lookup's records ("" where none is given).
std::vector<std::string> recordNames(const json& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        const auto name = item.is_object() ? item.find("recordName") : item.end();
        names.push_back(name != item.end() && name->is_string() ? name->get<std::string>()
                                                                 : std::string());
    }
    return names;
}

// The calls a restricted account may still make.
bool allowedWhileRestricted(const std::string& call) {
    return call == "users/unrestrict" || call == "webauth/token" || call == "account/status";
}

// The record names of a modify's operations read from its body ("" where none is given).
std::vector<std::string> recordNames(const std::vector<JsonBody::Value>& operations) {
    std::vector<std::string> names;
    names.reserve(operations.size());
    for (const auto& operation : operations) {
        const JsonBody::Value record = operation["record"];
        names.push_back((record.present() ? record : operation).stringOr("recordName", ""));
    }
    return names;
}

// The body of a call read without a tree; an empty body is an empty object.
void readBody(JsonBody& reader, const std::string& body) {
    if (!reader.read(body.empty() ? std::string_view("{}") : std::string_view(body)) ||
        !reader.root().isObject()) {
        throw CallError(400, "BAD_REQUEST", "the body is not a JSON object");
    }
}

std::vector<JsonBody::Value> requireList(JsonBody::Value body, const char* key) {
    const JsonBody::Value list = body[key];
    if (!list.isArray())
        throw CallError(400, "BAD_REQUEST", std::string(key) + " is a list");
    std::vector<JsonBody::Value> items = list.elements();
    // Exactly 400 pass and 401 are refused. The check comes before any work, so a request that is
    // too long changes nothing.
    if (items.size() > ClouddbService::kMaxOperations) {
        throw CallError(413, "LIMIT_EXCEEDED", "at most 400 operations or records a request");
    }
    return items;
}

// A body's zone name ("zoneID": {"zoneName"}), or `fallback`.
std::string zoneNameOf(JsonBody::Value holder, const std::string& fallback) {
    const JsonBody::Value name = holder["zoneID"]["zoneName"];
    return name.isString() ? std::string(name.string()) : fallback;
}

// The overload for parsed bodies. It answers a reference into `body`, which has to stay alive as
// long as the list is used.
const json& requireList(const json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_array()) {
        throw CallError(400, "BAD_REQUEST", std::string(key) + " is a list");
    }
    if (body[key].size() > ClouddbService::kMaxOperations) {
        throw CallError(413, "LIMIT_EXCEEDED", "at most 400 operations or records a request");
    }
    return body[key];
}

// A sort key of a query: its SQL expression(s) and direction.
struct SortKey {
    // The name as the client sent it. It is turned into a column or into expressions later and is
    // not written into the statement itself.
    std::string field;
    bool ascending = true;
};

// The names it knows are the ones `recordComparable` answers from the row. Its answers are fixed
// texts, which is why they may go into a statement as they are.
std::string systemColumn(const std::string& field) {
    if (field == "___recordID")
        return "r.name";
    if (field == "___modTime")
        return "r.modified_ms";
    if (field == "___createTime")
        return "r.created_ms";
    if (field == "___createdBy")
        return "r.created_user";
    return {};
}

std::string sqlCompare(const std::string& comparator) {
    if (comparator == "LESS_THAN")
        return "<";
    if (comparator == "GREATER_THAN_OR_EQUALS")
        return ">=";
    // Covers EQUALS and NOT_EQUALS. For the second the caller negates the whole test, so that a
    // missing field counts as not equal.
    return "=";
}

// SQL expressions over a record row's fields (the JSON text of ck_records.fields) reading one
// field as a query compares it: as a number for INT64, DOUBLE and TIMESTAMP fields, as a text
// for a STRING's text or a REFERENCE's record name; NULL when the record lacks the field or it
// holds something else (lists, bytes, assets). The field's name is always bound, never written
// into the statement; each expression binds only what it reads.
enum class FieldReading { Number, Text };

// `bind` adds a value to the statement's parameters and answers its "$n". The expression is NULL
// when the field is absent or of the other kind, so a comparison with it is not true and COALESCE
// can give it a place in an order.
std::string fieldExpression(bool postgres, const std::string& name, FieldReading reading,
                            const std::function<std::string(SqlValue)>& bind) {
    if (postgres) {
        const std::string field = "(r.fields::jsonb -> CAST(" + bind(name) + " AS TEXT))";
        if (reading == FieldReading::Number) {
            // The type is tested before the cast. A STRING's value cast to a number would be an
            // error of the statement and fail the query for all records.
            return "CASE WHEN " + field + " ->> 'type' IN ('INT64', 'DOUBLE', 'TIMESTAMP') THEN (" +
                   field + " ->> 'value')::double precision END";
        }
        return "CASE " + field + " ->> 'type' WHEN 'STRING' THEN " + field +
               " ->> 'value' WHEN 'REFERENCE' THEN " + field + " -> 'value' ->> 'recordName' END";
    }
    // SQLite's paths name a member in double quotes, without escapes: a name its JSON text
    // writes as it is (no quote, backslash or control character) is read by path, which
    // shares one parse of the row's text between the expressions; another is found among the
    // members by its decoded name.
    const bool byPath = std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c == '"' || c == '\\' || c < 0x20;
    });
    std::string source = "r.fields";
    std::string prefix = "$.\"" + name + "\"";
    if (!byPath) {
        // The member is found by comparing its decoded key, so the name needs no escaping. The
        // subquery answers the field itself, and the paths below start at its root.
        source = "(SELECT j.value FROM json_each(r.fields) j WHERE j.key = " + bind(name) + ")";
        prefix = "$";
    }
    const std::string type = "json_extract(" + source + ", " + bind(prefix + ".type") + ")";
    const std::string value = "json_extract(" + source + ", " + bind(prefix + ".value") + ")";
    if (reading == FieldReading::Number) {
        return "CASE WHEN " + type + " IN ('INT64', 'DOUBLE', 'TIMESTAMP') THEN CAST(" + value +
               " AS REAL) END";
    }
    return "CASE " + type + " WHEN 'STRING' THEN " + value + " WHEN 'REFERENCE' THEN json_extract(" +
           source + ", " + bind(prefix + ".value.recordName") + ") END";
}

// One page of a query. Filters and sort keys read expressions over the record's fields (one
// row a record) or the row's system columns; the marker holds the last record's sort values
// and name, and the next page starts after them, so records written between pages neither
// repeat nor shift the pages.
HttpResponse runQuery(const CallContext& context, const std::string& db, const std::string& owner,
                      const json& body) {
    if (!body.contains("query") || !body["query"].is_object() ||
        !body["query"].contains("recordType") || !body["query"]["recordType"].is_string()) {
        throw CallError(400, "BAD_REQUEST", "query.recordType is needed");
    }
    const json& query = body["query"];
    const std::string zone = zoneNameOf(body, kDefaultZone);
    // The page size is the default and the most: a larger resultsLimit is lowered to it without an
    // error, a limit below 1 is refused.
    int limit = ClouddbService::kPageSize;
    if (body.contains("resultsLimit")) {
        if (!body["resultsLimit"].is_number_integer() || body["resultsLimit"].get<int>() < 1) {
            throw CallError(400, "BAD_REQUEST", "resultsLimit is a positive number");
        }
        limit = std::min(body["resultsLimit"].get<int>(), ClouddbService::kPageSize);
    }
    const std::vector<Filter> filters = parseFilters(query);
    std::vector<SortKey> sorts;
    if (query.contains("sortBy")) {
        if (!query["sortBy"].is_array())
            throw CallError(400, "BAD_REQUEST", "sortBy is a list");
        for (const auto& item : query["sortBy"]) {
            if (!item.is_object() || !item.contains("fieldName") ||
                !item["fieldName"].is_string()) {
                throw CallError(400, "BAD_REQUEST", "a sort names a fieldName");
            }
            // A sort key without "ascending" sorts upwards.
            sorts.push_back({item["fieldName"].get<std::string>(), item.value("ascending", true)});
        }
    }
    if (sorts.size() > 8 || filters.size() > 32) {
        throw CallError(400, "BAD_REQUEST", "too many filters or sort keys");
    }

    const bool postgres = context.store.backend() == "postgresql";
    // The first three values are $1 to $3 of the condition below. What is bound later gets the
    // numbers from $4 on.
    SqlParams params{db, zone, query["recordType"].get<std::string>()};
    // The number is part of the text that is answered, so the order in which parts of an
    // expression are built does not matter. A value that is used twice is bound twice.
    const std::function<std::string(SqlValue)> bind = [&](SqlValue value) {
        params.push_back(std::move(value));
        return "$" + std::to_string(params.size());
    };
    // A query in name order walks the primary key (db, zone, name) in its order; the type index
    // holds a type's records in the order they were written, which a sort by modification time
    // reads as it is. SQLite would take the type index for its three equal columns and sort every
    // record of the type by name for each page, so there the type's test is kept off the index
    // (a unary "+"); PostgreSQL's planner weighs both by its statistics.
    const bool nameOrder =
        sorts.empty() || systemColumn(sorts.front().field) == "r.name";
    std::string where = std::string("r.db = $1 AND r.zone = $2 AND ") +
                        (nameOrder && !postgres ? "+" : "") + "r.record_type = $3";
    for (const auto& filter : filters) {
        const std::string op = sqlCompare(filter.comparator);
        const std::string system = systemColumn(filter.field);
        // The two times are whole-number columns. Their values are bound as whole numbers, and
        // those of a record's own fields as doubles, to match the expression's type.
        const bool integerColumn = system == "r.modified_ms" || system == "r.created_ms";
        const std::string value = !filter.value.number ? bind(*filter.value.text)
                                  : integerColumn
                                      ? bind(static_cast<std::int64_t>(*filter.value.number))
                                      : bind(*filter.value.number);
        std::string test;
        if (!system.empty()) {
            if (integerColumn != filter.value.number.has_value()) {
                // A text compared with a time, or a number with a name, can hold for no record.
                // The constant says so on both backends, where the comparison itself could be an
                // error or follow the database's own rules. NOT_EQUALS then turns it into a match
                // for every record.
                test = "1 = 0";
            } else {
                test = system + " " + op + " " + value;
            }
        } else {
            test = fieldExpression(postgres, filter.field,
                                   filter.value.number ? FieldReading::Number : FieldReading::Text,
                                   bind) +
                   " " + op + " " + value;
        }
        if (filter.comparator == "NOT_EQUALS") {
            // A record without the field is not equal to the value either.
            where += " AND (" + test + ") IS NOT TRUE";
        } else {
            where += " AND " + test;
        }
    }
    // Each sort key as expressions of one kind each (numbers, texts), a missing field first.
    struct Expression {
        std::string sql;
        bool ascending;
        bool numeric;
        bool integer = false;  // a whole-number column: its marker value binds as one
    };
    // One list drives the ORDER BY, the extra columns, the marker and its check, so they agree in
    // number and order. A sort by one field of the record gives three keys: its number, its text
    // and the name.
    std::vector<Expression> keys;
    for (const auto& sort : sorts) {
        const std::string system = systemColumn(sort.field);
        if (!system.empty()) {
            const bool integer = system == "r.modified_ms" || system == "r.created_ms";
            keys.push_back({system, sort.ascending, integer, integer});
            continue;
        }
        // A field may hold a number in one record and a text in another, so it is sorted by both.
        // Records with a text share the number that stands for a missing one and are then ordered
        // by the text.
        const std::string number = fieldExpression(postgres, sort.field, FieldReading::Number, bind);
        keys.push_back({"COALESCE(" + number + ", " + bind(kMissingNumber) + ")", sort.ascending,
                        true});
        const std::string text = fieldExpression(postgres, sort.field, FieldReading::Text, bind);
        keys.push_back({"COALESCE(" + text + ", '')", sort.ascending, false});
    }
    // The name is unique within the zone, so no two rows are equal in all keys. Without it, rows
    // with equal sort values could be left out or repeated between pages.
    keys.push_back({"r.name", true, false});

    if (body.contains("continuationMarker") && body["continuationMarker"].is_string()) {
        const auto bytes = base64Decode(body["continuationMarker"].get<std::string>());
        const json marker = bytes ? json::parse(*bytes, nullptr, false) : json();
        // The marker comes back from the client, so its count and the kind of each value are
        // checked against this query's keys before they are bound. A marker of a query with other
        // sort keys mostly fails here.
        if (!marker.is_array() || marker.size() != keys.size()) {
            throw CallError(400, "BAD_REQUEST", "the continuation marker is not this query's");
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].numeric ? !marker[i].is_number() : !marker[i].is_string()) {
                throw CallError(400, "BAD_REQUEST", "the continuation marker is not this query's");
            }
        }
        const auto markerValue = [&](size_t i) {
            if (!keys[i].numeric)
                return bind(marker[i].get<std::string>());
            // Marker numbers are written as doubles. For a time column the value is turned back
            // into a whole number, so it is compared as the column is.
            if (keys[i].integer)
                return bind(static_cast<std::int64_t>(marker[i].get<double>()));
            return bind(marker[i].get<double>());
        };
        std::string after;
        // Builds "after the marker" for keys of mixed direction. With keys A descending and name,
        // and the marker (7, "m"), it is (A < 7) OR (A = 7 AND name > "m").
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string term;
            for (size_t j = 0; j < i; ++j) {
                term += keys[j].sql + " = " + markerValue(j) + " AND ";
            }
            term += keys[i].sql + (keys[i].ascending ? " > " : " < ") + markerValue(i);
            after += (after.empty() ? "(" : " OR (") + term + ")";
        }
        // The first key's bound on its own as well (the terms above imply it): an index in that
        // key's order is read from the marker on instead of from its start.
        where += " AND " + keys[0].sql + (keys[0].ascending ? " >= " : " <= ") + markerValue(0) +
                 " AND (" + after + ")";
    }
    std::string select =
        "SELECT r.zone, r.name, r.record_type, r.change_tag, r.fields, "
        "r.created_ms, r.created_user, r.created_device, r.modified_ms, "
        "r.modified_user, r.modified_device";
    std::string order;
    for (const auto& key : keys) {
        // The sort values are read along with the row, after its 11 own columns, so the marker
        // takes what the database sorted by and computes nothing itself.
        select += ", " + key.sql;
        order += (order.empty() ? "" : ", ") + key.sql + (key.ascending ? " ASC" : " DESC");
    }
    const std::string sql = select + " FROM ck_records r WHERE " + where + " ORDER BY " + order +
                            " LIMIT " + std::to_string(limit + 1);
    // The zone and the page are read in one transaction that only reads: queries run beside
    // each other and beside a writer.
    SqlRows rows;
    context.store.transaction(
        [&](SqlTransaction& tx) {
            // A missing zone is an error of the call. Without the check it would look like a zone
            // with no records.
            if (!zoneExists(tx, db, zone))
                throw CallError(421, "ZONE_NOT_FOUND", "no zone " + zone);
            rows = tx.query(sql, params);
        },
        SqlStore::Isolation::ReadOnly);
    std::vector<std::string> records;
    records.reserve(std::min(rows.size(), static_cast<size_t>(limit)));
    const DesiredKeys desired(body.value("desiredKeys", json()));
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(limit); ++i) {
        // `recordFromRow` moves the texts of the first 11 columns out of the row. The sort values
        // behind them stay, and the marker below reads those.
        appendRecordText(records.emplace_back(), context, recordFromRow(rows[i]), owner, desired);
    }
    std::string more;
    if (rows.size() > static_cast<size_t>(limit)) {
        // The last row that was answered, not the extra one: the next page begins after it. With a
        // limit of 200 and 201 rows this is row 199, counted from 0.
        const SqlRow& last = rows[static_cast<size_t>(limit) - 1];
        json marker = json::array();
        for (size_t i = 0; i < keys.size(); ++i) {
            const SqlValue& value = last[11 + i];
            if (keys[i].numeric) {
                // A whole-number column does not come back as a double and is converted, so the
                // marker holds one kind of number for all numeric keys.
                marker.push_back(std::holds_alternative<double>(value)
                                     ? std::get<double>(value)
                                     : static_cast<double>(sqlInt(value)));
            } else {
                marker.push_back(sqlText(value));
            }
        }
        more = ",\"continuationMarker\":" + json(base64Encode(marker.dump())).dump();
    }
    return recordsReply(records, more);
}

// A subscription as stored: checked and with its defaults.
json checkedSubscription(const json& sent) {
    if (!sent.is_object())
        throw CallError(400, "BAD_REQUEST", "a subscription is an object");
    json out = sent;
    if (!out.contains("subscriptionID") || !out["subscriptionID"].is_string() ||
        out["subscriptionID"].get<std::string>().empty()) {
        // A subscription without an ID gets one, and the client learns it from the answer.
        out["subscriptionID"] = uuidText();
    }
    if (out.value("subscriptionType", "query") != "query") {
        throw CallError(400, "BAD_REQUEST", "only query subscriptions are kept");
    }
    out["subscriptionType"] = "query";
    if (!out.contains("query") || !out["query"].is_object() ||
        !out["query"].contains("recordType") || !out["query"]["recordType"].is_string()) {
        throw CallError(400, "BAD_REQUEST", "query.recordType is needed");
    }
    // Called for its errors; the result is dropped. A filter that cannot be parsed is refused now
    // and not at the first push, which comes after the record was saved.
    parseFilters(out["query"]);
    if (!out.contains("firesOn"))
        out["firesOn"] = {"create", "update", "delete"};
    if (!out["firesOn"].is_array())
        throw CallError(400, "BAD_REQUEST", "firesOn is a list");
    for (const auto& item : out["firesOn"]) {
        if (item != "create" && item != "update" && item != "delete") {
            throw CallError(400, "BAD_REQUEST", "firesOn holds create, update or delete");
        }
    }
    // Replaces what was sent by the zone's name alone. The owner is added to answers and is not
    // stored.
    out["zoneID"] = {{"zoneName", zoneNameOf(out, kDefaultZone)}};
    return out;
}

HttpResponse subscriptionCall(SqlStore& store, const std::string& db, const std::string& owner,
                              const std::string& method, const std::string& call,
                              const std::string& text) {
    // Works on a copy, so the object whose text was stored stays without the owner.
    const auto withOwner = [&](json subscription) {
        subscription["zoneID"]["ownerRecordName"] = owner;
        return subscription;
    };
    json out = json::array();
    if (method == "GET" && call == "subscriptions/list") {
        store.transaction([&](SqlTransaction& tx) {
            // Emptied in each run of the function, as the store may run it again after a conflict.
            out = json::array();
            for (const auto& row :
                 tx.query("SELECT body FROM ck_subscriptions WHERE db = $1 ORDER BY id", {db})) {
                out.push_back(withOwner(json::parse(sqlText(row[0]))));
            }
        });
        return jsonReply({{"subscriptions", out}});
    }
    const json body = parseBody(text);
    if (method == "POST" && call == "subscriptions/lookup") {
        const json& asked = requireList(body, "subscriptions");
        store.transaction([&](SqlTransaction& tx) {
            out = json::array();
            for (const auto& item : asked) {
                const std::string id = item.is_object() ? item.value("subscriptionID", "") : "";
                const SqlRows rows = tx.query(
                    "SELECT body FROM ck_subscriptions WHERE db = $1 AND id = $2", {db, id});
                // An unknown ID gets an error entry in its place, and an item that is no object is
                // looked up under the empty ID with the same outcome.
                out.push_back(rows.empty() ? json{{"subscriptionID", id},
                                                  {"serverErrorCode", "NOT_FOUND"},
                                                  {"reason", "no such subscription"}}
                                           : withOwner(json::parse(sqlText(rows[0][0]))));
            }
        });
        return jsonReply({{"subscriptions", out}});
    }
    if (method == "POST" && call == "subscriptions/modify") {
        const json& operations = requireList(body, "operations");
        store.transaction([&](SqlTransaction& tx) {
            // Two devices that save the same subscription at once run one after the other, so the
            // delete and insert below do not meet in the middle.
            lockDatabase(tx, db);
            out = json::array();
            for (const auto& operation : operations) {
                const std::string type =
                    operation.is_object() ? operation.value("operationType", "") : "";
                const json sent =
                    operation.is_object() ? operation.value("subscription", json()) : json();
                std::string id = sent.is_object() ? sent.value("subscriptionID", "") : "";
                // Reads `id` at the time of the call. It ends one operation; the others in the
                // list still run.
                const auto error = [&](const std::string& code, const std::string& reason) {
                    out.push_back(
                        {{"subscriptionID", id}, {"serverErrorCode", code}, {"reason", reason}});
                };
                const bool exists =
                    !id.empty() && !tx.query(
                                          "SELECT 1 FROM ck_subscriptions WHERE db = $1 AND "
                                          "id = $2",
                                          {db, id})
                                        .empty();
                if (type == "delete") {
                    if (!exists) {
                        error("NOT_FOUND", "no such subscription");
                        continue;
                    }
                    tx.exec("DELETE FROM ck_subscriptions WHERE db = $1 AND id = $2", {db, id});
                    out.push_back({{"subscriptionID", id}, {"deleted", true}});
                    continue;
                }
                if (type != "create" && type != "update") {
                    error("BAD_REQUEST", "operationType is create, update or delete");
                    continue;
                }
                // An update asks for an existing subscription, while a create also takes an ID
                // that is in use and replaces it.
                if (type == "update" && !exists) {
                    error("NOT_FOUND", "no such subscription");
                    continue;
                }
                json checked;
                try {
                    checked = checkedSubscription(sent);
                } catch (const CallError& failure) {
                    error(failure.code, failure.what());
                    continue;
                }
                // Read again, as the check may just have made the ID.
                id = checked["subscriptionID"].get<std::string>();
                // Saving a subscription again replaces it: a device saves its own at each start.
                tx.exec("DELETE FROM ck_subscriptions WHERE db = $1 AND id = $2", {db, id});
                tx.exec("INSERT INTO ck_subscriptions (db, id, body) VALUES ($1, $2, $3)",
                        {db, id, checked.dump()});
                out.push_back(withOwner(checked));
            }
        });
        return jsonReply({{"subscriptions", out}});
    }
    throw CallError(404, "NOT_FOUND", "no such call");
}

// The account's push tokens other than the writing device's (and other than a token the
// writing device registered too).
std::vector<std::string> otherDevicesTokens(SqlTransaction& tx, const std::string& accountId,
                                            const std::string& writerDigest) {
    std::vector<std::string> tokens;
    // Two device rows may hold the same push token, for instance when a device got a new account
    // token. The writer's own token is looked up so that it is left out under the other row as
    // well.
    std::string writerToken;
    if (!writerDigest.empty()) {
        const SqlRows own =
            tx.query("SELECT push_token FROM ck_devices WHERE token_digest = $1", {writerDigest});
        if (!own.empty())
            writerToken = sqlText(own[0][0]);
    }
    // DISTINCT sends one push to a token that several rows share. A writer without a device has an
    // empty digest, which equals none, so then all devices are pushed to.
    for (const auto& row : tx.query("SELECT DISTINCT push_token FROM ck_devices WHERE "
                                    "account_id = $1 AND revoked = 0 AND push_token IS NOT NULL "
                                    "AND token_digest <> $2 ORDER BY push_token",
                                    {accountId, writerDigest})) {
        const std::string token = sqlText(row[0]);
        if (!token.empty() && token != writerToken)
            tokens.push_back(token);
    }
    return tokens;
}

// The pushes a committed modify makes: one per changed record and subscription it matches,
// to each of the account's other devices.
std::vector<std::pair<std::string, std::string>> subscriptionPushes(SqlStore& store,
                                                                    const std::string& container,
                                                                    const std::string& db,
                                                                    PushPlan plan) {
    std::vector<std::pair<std::string, std::string>> pushes;
    // A modify that changed nothing, or whose account has no subscription, ends here without
    // touching the store.
    if (plan.changed.empty())
        return pushes;
    std::vector<json> subscriptions;
    std::vector<std::string> tokens;
    store.transaction([&](SqlTransaction& tx) {
        // The function may run a second time, so the list starts empty in each run.
        subscriptions.clear();
        for (const auto& row : tx.query("SELECT body FROM ck_subscriptions WHERE db = $1", {db})) {
            subscriptions.push_back(json::parse(sqlText(row[0])));
        }
        tokens = subscriptions.empty() ? std::vector<std::string>{}
                                       : otherDevicesTokens(tx, plan.accountId, plan.writerDigest);
    });
    if (subscriptions.empty() || tokens.empty())
        return pushes;
    // Indexed by `firesOn` of a change, 1 to 3. The empty first entry keeps the numbers in step.
    static const char* const kFiresOn[] = {"", "create", "update", "delete"};
    for (const auto& subscription : subscriptions) {
        const std::vector<Filter> filters = parseFilters(subscription["query"]);
        const std::string type = subscription["query"]["recordType"].get<std::string>();
        const std::string zone = zoneNameOf(subscription, kDefaultZone);
        for (auto& change : plan.changed) {
            const auto& fires = subscription["firesOn"];
            // The cheap tests come first. The filters, which may parse the record's fields, are
            // tried only for a record of the right type, zone and event.
            if (change.record.type != type || change.record.zone != zone ||
                std::find(fires.begin(), fires.end(), json(kFiresOn[change.firesOn])) ==
                    fires.end() ||
                !recordMatches(change.record, filters)) {
                continue;
            }
            // Made once for each match and sent to every device alike, with the same "nid". It
            // names the record but not its fields, so the device fetches the content itself.
            const json payload = {{"aps", {{"content-available", 1}}},
                                  {"ck",
                                   {{"nid", uuidText()},
                                    {"cid", container},
                                    {"qry",
                                     {{"sid", subscription["subscriptionID"]},
                                      {"rid", change.record.name},
                                      {"zid", change.record.zone},
                                      {"fo", change.firesOn},
                                      {"dbs", 2}}}}}};
            for (const auto& token : tokens)
                pushes.emplace_back(token, payload.dump());
        }
    }
    return pushes;
}

// GET ?since=N answers what changed after N; POST {"set", "remove"} applies whole or not at
// all and pushes the new counter to the account's other devices.
HttpResponse keyValueCall(SqlStore& store, const ClouddbService::Caller& caller,
                          const std::string& method, const HttpRequest& request,
                          std::vector<std::pair<std::string, std::string>>& pushes);

}  // namespace clouddb_detail

HttpResponse ClouddbService::call(HttpRequest& request, const std::string& environment,
                                  const std::string& call) {
    using namespace clouddb_detail;
    const auto apiToken = request.queryValue("ckAPIToken");
    // Compared in constant time and before anything is read from the store. An absent token and a
    // wrong one get the same answer.
    if (!apiToken || !constantTimeEquals(*apiToken, options_.apiToken)) {
        throw CallError(401, "AUTHENTICATION_FAILED", "the API token is not this container's");
    }
    const std::int64_t now = nowMillis();
    // These two calls alone may be made with a one-time token in place of a device's.
    const bool restrictCall = call == "users/restrict" || call == "users/unrestrict";

    // The caller: a device token of an account, not revoked; for restrict and unrestrict also a
    // one-time web-auth token, used up here. The lookup first runs in a transaction that only
    // reads, so that calls of devices whose database and default zone exist run beside each
    // other and beside a writer; a web-auth token (used up) or a database or zone to make runs
    // it again in a writing transaction.
    Caller caller;
    const std::string token = request.queryValue("ckWebAuthToken").value_or("");
    bool known = false;
    bool needsWrite = false;
    const auto lookUp = [&](SqlTransaction& tx, bool writing) {
        // Starts from nothing in each run: it runs once for reading, perhaps again for writing,
        // and the store may repeat either.
        caller = Caller();
        known = false;
        needsWrite = false;
        const std::string digest = digestOf(token);
        SqlRows rows = tx.query(
            "SELECT a.id, a.user_record_name, d.device_id, a.restricted, a.status "
            "FROM ck_devices d JOIN ck_accounts a ON a.id = d.account_id "
            "WHERE d.token_digest = $1 AND d.revoked = 0",
            {digest});
        if (!rows.empty()) {
            caller.deviceDigest = digest;
        } else if (restrictCall) {
            // Using the token up is a write. The reading run only notes that one is needed, and
            // the search itself is left to the writing run.
            if (!writing) {
                needsWrite = true;
                return;
            }
            rows = tx.query(
                "SELECT a.id, a.user_record_name, '', a.restricted, a.status "
                "FROM ck_webauth w JOIN ck_accounts a ON a.id = w.account_id "
                "WHERE w.token_digest = $1 AND w.expires_at > $2",
                {digest, now});
            // The token goes at its first use, in the transaction that read it, so of two calls
            // that send it at once only one finds it. Expired ones of any account are cleared
            // along with it.
            tx.exec("DELETE FROM ck_webauth WHERE token_digest = $1 OR expires_at <= $2",
                    {digest, now});
        }
        if (rows.empty())
            return;
        caller.accountId = sqlText(rows[0][0]);
        caller.userRecordName = sqlText(rows[0][1]);
        caller.deviceId = sqlText(rows[0][2]);
        caller.restricted = sqlInt(rows[0][3]) != 0;
        caller.status = sqlInt(rows[0][4]);
        caller.db = caller.accountId + ":" + environment;
        // The environment's database and its default zone, made when missing; looked up
        // first, so that a call finding both writes nothing (no commit to disk per call).
        const SqlRows present = tx.query(
            "SELECT (SELECT COUNT(*) FROM ck_databases WHERE db = $1), "
            "(SELECT COUNT(*) FROM ck_zones WHERE db = $1 AND zone = $2)",
            {caller.db, std::string(kDefaultZone)});
        const bool missingDatabase = sqlInt(present[0][0]) == 0;
        const bool missingZone = sqlInt(present[0][1]) == 0;
        if ((missingDatabase || missingZone) && !writing) {
            needsWrite = true;
            return;
        }
        // ON CONFLICT covers two first calls of an account at the same moment: the second insert
        // does nothing and both go on.
        if (missingDatabase) {
            tx.exec(
                "INSERT INTO ck_databases (db, account_id, retention_seconds) "
                "VALUES ($1, $2, $3) ON CONFLICT (db) DO NOTHING",
                {caller.db, caller.accountId, options_.retentionSeconds});
        }
        if (missingZone) {
            tx.exec(
                "INSERT INTO ck_zones (db, zone, changed_at) VALUES ($1, $2, 0) "
                "ON CONFLICT (db, zone) DO NOTHING",
                {caller.db, std::string(kDefaultZone)});
        }
        known = true;
    };
    // An absent token skips the store and ends in the error below, as an unknown or revoked one
    // does.
    if (!token.empty()) {
        store_.transaction([&](SqlTransaction& tx) { lookUp(tx, false); },
                           SqlStore::Isolation::ReadOnly);
        if (needsWrite)
            store_.transaction([&](SqlTransaction& tx) { lookUp(tx, true); });
    }
    if (!known) {
        throw CallError(401, "AUTHENTICATION_REQUIRED",
                        "the call needs a device token of an iCloud account");
    }
    if (caller.restricted && !allowedWhileRestricted(call)) {
        throw CallError(403, "ACCESS_DENIED", "the account is restricted");
    }
    // Comes after the token and the restriction, so a call refused there does not use up a fault.
    // It comes before the call is chosen, so nothing has been changed when it strikes.
    if (auto fault = takeFault("ck-error", call)) {
        throw CallError(fault->status != 0 ? fault->status : statusForCode(fault->code),
                        fault->code, "an armed fault", fault->retryAfter);
    }

    // URLs in the answers point at the host the client itself used, so they work through whatever
    // name it reached the server by.
    const std::string host = request.header("Host");
    CallContext context{
        store_, options_.container, environment, signingKey_, host.empty() ? "" : "https://" + host,
        now};
    const std::string& method = request.method;
    const bool get = method == "GET";
    const std::string& owner = caller.userRecordName;

    if (get && call == "users/caller") {
        return jsonReply({{"userRecordName", caller.userRecordName}});
    }
    if (get && call == "account/status") {
        // A restriction hides the status set by control and shows 2 until it is lifted; the stored
        // status is not changed.
        return jsonReply({{"accountStatus", caller.restricted ? 2 : caller.status}});
    }
    if (get && restrictCall) {
        store_.transaction([&](SqlTransaction& tx) {
            // The flag is on the account, so it holds for all its devices and in both
            // environments.
            tx.exec("UPDATE ck_accounts SET restricted = $2 WHERE id = $1",
                    {caller.accountId, std::int64_t{call == "users/restrict" ? 1 : 0}});
        });
        return jsonReply(json::object());
    }
    if (method == "POST" && call == "webauth/token") {
        // Only the digest is stored, as for device tokens, and the end is in milliseconds like
        // `now`, which it is compared with. The token can be used for restrict and unrestrict
        // alone.
        const std::string made = hexLower(randomBytes(32));
        store_.transaction([&](SqlTransaction& tx) {
            tx.exec(
                "INSERT INTO ck_webauth (token_digest, account_id, expires_at) "
                "VALUES ($1, $2, $3)",
                {digestOf(made), caller.accountId, now + kWebAuthSeconds * 1000});
        });
        return jsonReply({{"webAuthToken", made}});
    }
    if (method == "POST" && call == "tokens/register") {
        const json body = parseBody(request.body);
        if (!body.contains("apnsToken") || !body["apnsToken"].is_string() ||
            body["apnsToken"].get<std::string>().empty() ||
            body["apnsToken"].get<std::string>().size() > 200) {
            throw CallError(400, "BAD_REQUEST", "apnsToken is a text");
        }
        if (caller.deviceDigest.empty()) {
            throw CallError(401, "AUTHENTICATION_REQUIRED", "only a device registers a token");
        }
        const std::string environmentName = body.value("apnsEnvironment", "production");
        // Written over the device's earlier token, so a device has one push token at a time.
        store_.transaction([&](SqlTransaction& tx) {
            tx.exec(
                "UPDATE ck_devices SET push_token = $2, push_environment = $3 "
                "WHERE token_digest = $1",
                {caller.deviceDigest, body["apnsToken"].get<std::string>(), environmentName});
        });
        return jsonReply({{"apnsEnvironment", environmentName}, {"apnsToken", body["apnsToken"]}});
    }
    if (method == "POST" && call == "records/lookup") {
        const json body = parseBody(request.body);
        const json& asked = requireList(body, "records");
        const std::string zone = zoneNameOf(body, kDefaultZone);
        const DesiredKeys desired(body.value("desiredKeys", json()));
        // The items are checked before faults are taken, so a malformed lookup uses up none, and
        // the names can be read below without a check.
        for (const auto& item : asked) {
            if (!item.is_object() || !item.contains("recordName") ||
                !item["recordName"].is_string()) {
                throw CallError(400, "BAD_REQUEST", "each record names a recordName");
            }
        }
        const std::vector<std::optional<Fault>> faults = partialFaults(recordNames(asked));
        // The answer's entries as JSON texts, records written straight from their fields' text.
        std::vector<std::string> out;
        // Only reads: lookups run beside each other and beside a writer.
        store_.transaction(
            [&](SqlTransaction& tx) {
                out.clear();
                out.reserve(asked.size());
                // The zone of the whole request has to exist. An item may name another zone, and a
                // missing one there shows as NOT_FOUND for that record.
                if (!zoneExists(tx, caller.db, zone)) {
                    throw CallError(421, "ZONE_NOT_FOUND", "no zone " + zone);
                }
                for (size_t index = 0; index < asked.size(); ++index) {
                    const json& item = asked[index];
                    const std::string name = item["recordName"].get<std::string>();
                    // The faults were taken before the transaction and are only read here, so a
                    // repeated run answers the same records with an error.
                    if (const auto& fault = faults[index]) {
                        out.push_back(errorText(name, fault->code, "an armed fault"));
                        continue;
                    }
                    const auto record = loadRecord(tx, caller.db, zoneNameOf(item, zone), name);
                    if (record) {
                        appendRecordText(out.emplace_back(), context, *record, owner, desired);
                    } else {
                        out.push_back(errorText(name, "NOT_FOUND", "no such record"));
                    }
                }
            },
            SqlStore::Isolation::ReadOnly);
        return recordsReply(out);
    }
    if (method == "POST" && call == "records/modify") {
        JsonBody body;
        readBody(body, request.body);
        const std::vector<JsonBody::Value> operations = requireList(body.root(), "operations");
        const std::string defaultZone = zoneNameOf(body.root(), kDefaultZone);
        const std::vector<std::optional<Fault>> faults = partialFaults(recordNames(operations));
        // The answer's entries as JSON texts, records written straight from their fields' text.
        std::vector<std::string> out;
        PushPlan plan{caller.accountId, caller.deviceDigest, {}};
        store_.transaction([&](SqlTransaction& tx) {
            // The lock comes first, so that the tags and records read below cannot be changed by
            // another writer before this one has written.
            lockDatabase(tx, caller.db);
            out.clear();
            out.reserve(operations.size());
            plan.changed.clear();
            // The changed records are kept for the pushes only when a subscription may want them.
            const bool subscribed =
                !tx.query("SELECT 1 FROM ck_subscriptions WHERE db = $1 LIMIT 1", {caller.db})
                     .empty();
            bool changedAny = false;
            TagMaker tags;
            std::set<std::string> zones;
            for (size_t index = 0; index < operations.size(); ++index) {
                const JsonBody::Value operation = operations[index];
                const JsonBody::Value sent = operation["record"];
                // An operation of the wrong shape throws and undoes the whole request. The errors
                // after this one are entries in the answer: that record is left alone and the
                // others are saved.
                if (!sent.isObject() || !operation["operationType"].isString()) {
                    throw CallError(400, "BAD_REQUEST", "an operation is {operationType, record}");
                }
                const std::string type(operation["operationType"].string());
                std::string name = sent.stringOr("recordName", "");
                // Only a create gets a name made for it. Any other operation without one gets an
                // error, as it could not mean a particular record.
                if (name.empty() && type == "create")
                    name = uuidText();
                if (name.empty() || name.size() > 255) {
                    out.push_back(errorText(name, "BAD_REQUEST", "recordName is needed"));
                    continue;
                }
                if (const auto& fault = faults[index]) {
                    out.push_back(errorText(name, fault->code, "an armed fault"));
                    continue;
                }
                const std::string zone = zoneNameOf(sent, defaultZone);
                if (!zoneExists(tx, caller.db, zone)) {
                    out.push_back(errorText(name, "ZONE_NOT_FOUND", "no zone " + zone));
                    continue;
                }
                // A "force" operation skips the tag check and may find no record. The exact
                // spellings are checked below, so an unknown word with this prefix does not pass.
                const bool force = type.rfind("force", 0) == 0;
                const bool isDelete = type == "delete" || type == "forceDelete";
                const bool isReplace = type == "replace" || type == "forceReplace";
                const bool isUpdate = type == "update" || type == "forceUpdate";
                if (!isDelete && !isReplace && !isUpdate && type != "create") {
                    out.push_back(errorText(name, "BAD_REQUEST", "unknown operationType " + type));
                    continue;
                }
                // A create finds a taken name when it writes.
                const auto stored =
                    type == "create" ? std::nullopt : loadRecord(tx, caller.db, zone, name);
                const auto storedJson = [&] { return recordJson(context, *stored, owner); };
                // forceUpdate and forceReplace make a record that is missing. A delete of either
                // kind and a plain update or replace answer NOT_FOUND.
                if (!stored && (isDelete || (!force && type != "create"))) {
                    out.push_back(errorText(name, "NOT_FOUND", "no such record"));
                    continue;
                }
                // A tag that was not sent reads as "", which no stored tag equals, so leaving it
                // out is a conflict too. The stored record goes along, so the client can merge and
                // try again with its tag.
                if (stored && !force && type != "create" &&
                    sent.stringOr("recordChangeTag", "") != stored->tag) {
                    json error = recordError(name, "CONFLICT", "the record changed since its tag");
                    error["serverRecord"] = storedJson();
                    out.push_back(error.dump());
                    continue;
                }
                if (isDelete) {
                    // The cascade adds each record it removes to the plan and its zone to `zones`.
                    // The answer names only the record that was asked for.
                    deleteCascading(tx, caller.db, *stored, plan.changed, zones);
                    changedAny = true;
                    out.push_back(json{{"recordName", name},
                                       {"deleted", true},
                                       {"zoneID", zoneIdJson(zone, owner)}}
                                      .dump());
                    continue;
                }
                StoredRecord record;
                // The record's fields in the order of their names as their stored texts, with
                // the DELETE_SELF references each holds: the stored ones kept by a merge, with
                // the sent ones in their place.
                std::vector<CheckedField> fields;
                try {
                    // The sent fields are checked before anything is written for this record, so a
                    // refused field leaves the stored record as it was.
                    std::vector<CheckedField> checked =
                        checkedFields(tx, caller.db, sent["fields"], stored ? &*stored : nullptr,
                                      zone);
                    if (stored) {
                        // The copy carries the creation stamps and the type over. What changes is
                        // set again further down.
                        record = *stored;
                        // An update starts from the stored fields and a replace from none, so a
                        // field that is not sent survives the first and is gone after the second.
                        if (!isReplace)
                            fields = storedFields(*stored, zone);
                    } else {
                        record.zone = zone;
                        record.name = name;
                        record.createdMs = now;
                        record.createdUser = caller.userRecordName;
                        record.createdDevice = caller.deviceId;
                    }
                    fields = mergedFields(std::move(fields), std::move(checked));
                } catch (const CallError& error) {
                    out.push_back(errorText(name, error.code, error.what()));
                    continue;
                }
                const std::string recordType = sent.stringOr("recordType", "");
                // A type that is not sent keeps the stored one. A new record has none to keep and
                // is refused without it.
                if (!recordType.empty())
                    record.type = recordType;
                if (record.type.empty()) {
                    out.push_back(errorText(name, "BAD_REQUEST", "recordType is needed"));
                    continue;
                }
                // A new tag for each save, also when the fields are the same as before, so a
                // client that holds the old tag learns of the save.
                record.tag = tags.next();
                record.modifiedMs = now;
                record.modifiedUser = caller.userRecordName;
                record.modifiedDevice = caller.deviceId;
                std::set<DeleteSelfTarget> targets;
                // Two for the braces, and for each field its quotes, colon and comma with some
                // room for escapes. It is an estimate for the allocation; a longer text only
                // grows.
                size_t size = 2;
                for (const auto& field : fields)
                    size += field.name.size() + field.text->size() + 8;
                record.fieldsText.clear();
                record.fieldsText.reserve(size);
                record.fieldsText += "{";
                // The list is sorted by name and holds each name once, so the text is what a
                // sorted tree would write. `appendRecordText` copies it into answers on that
                // ground.
                for (const auto& field : fields) {
                    if (record.fieldsText.size() > 1)
                        record.fieldsText += ",";
                    JsonBody::appendString(record.fieldsText, field.name);
                    record.fieldsText += ":";
                    record.fieldsText += *field.text;
                    targets.insert(field.deleteSelf.begin(), field.deleteSelf.end());
                }
                record.fieldsText += "}";
                // Held as its text: a subscription's filter parses the fields when it reads one.
                record.fields = json();
                // False only for a create whose name is taken. Nothing was written then, and the
                // record that has the name is loaded for the answer.
                if (!writeRecord(tx, caller.db, record, stored.has_value(), targets)) {
                    json error = recordError(name, "EXISTS", "the record exists");
                    if (const auto taken = loadRecord(tx, caller.db, zone, name)) {
                        error["serverRecord"] = recordJson(context, *taken, owner);
                    }
                    out.push_back(error.dump());
                    continue;
                }
                zones.insert(zone);
                appendRecordText(out.emplace_back(), context, record, owner,
                                 DesiredKeys(operation["desiredKeys"]));
                changedAny = true;
                // The record is moved away here, so this has to stay after the answer was written
                // from it.
                if (subscribed)
                    plan.changed.push_back({std::move(record), stored ? 2 : 1});
            }
            // Once for the request and only when something was saved, so a request of nothing but
            // errors does not show in the change feed.
            if (changedAny)
                bumpCounter(tx, caller.db, zones);
            // `deleteCascading` fills the plan without asking for subscriptions, so it is emptied
            // here.
            if (!subscribed)
                plan.changed.clear();
        });
        // After the transaction: a push for a change that was rolled back would wake devices for
        // nothing. A repeated run has emptied the plan, so no change is pushed twice.
        fanOut(subscriptionPushes(store_, options_.container, caller.db, std::move(plan)));
        return recordsReply(out);
    }
    if (method == "POST" && call == "records/query") {
        return runQuery(context, caller.db, owner, parseBody(request.body));
    }
    if (method == "POST" && call == "changes/database") {
        const json body = parseBody(request.body);
        int limit = kPageSize;
        if (body.contains("resultsLimit")) {
            if (!body["resultsLimit"].is_number_integer() || body["resultsLimit"].get<int>() < 1) {
                throw CallError(400, "BAD_REQUEST", "resultsLimit is a positive number");
            }
            limit = std::min(body["resultsLimit"].get<int>(), kPageSize);
        }
        json out;
        store_.transaction([&](SqlTransaction& tx) {
            const SqlRows database = tx.query(
                "SELECT counter, tokens_expired_at, retention_seconds FROM ck_databases "
                "WHERE db = $1",
                {caller.db});
            const std::int64_t counter = sqlInt(database.at(0)[0]);
            const std::int64_t epoch = sqlInt(database[0][1]);
            const std::int64_t retention = sqlInt(database[0][2]);
            std::int64_t since = 0;
            // Without a token the feed starts at 0 and lists each zone that has changed so far. A
            // zone still at 0 has had no change and is not listed.
            if (body.contains("syncToken") && body["syncToken"].is_string()) {
                const ParsedToken parsed = parseToken(body["syncToken"].get<std::string>());
                // Two ways to expire: the epoch was moved by control, or the token is older than
                // the retention in seconds. Each answer hands out a token with the present time,
                // so a client that keeps asking does not run into the second.
                if (parsed.epoch != epoch || parsed.issuedMs < now - retention * 1000) {
                    throw CallError(400, "CHANGE_TOKEN_EXPIRED", "the sync token has expired");
                }
                // A counter ahead of the database's would hide the changes up to it, so it is
                // refused.
                if (parsed.counter > counter) {
                    throw CallError(400, "BAD_REQUEST", "the sync token is not one of ours");
                }
                since = parsed.counter;
            }
            // Deleted zones are included: their row is what tells a client of the deletion. A zone
            // is listed once, at its latest change, however often it changed.
            const SqlRows rows = tx.query(
                "SELECT zone, changed_at, deleted FROM ck_zones WHERE db = $1 AND changed_at > $2 "
                "ORDER BY changed_at, zone",
                {caller.db, since});
            // A page ends between counters, never inside one: a token names a counter.
            size_t end = rows.size();
            bool more = false;
            // With counters 5, 7, 7, 9 and a limit of 2, the page is extended to the third row,
            // because the token 7 would otherwise skip the second zone of that counter. The next
            // page starts with 9.
            if (rows.size() > static_cast<size_t>(limit)) {
                end = static_cast<size_t>(limit);
                while (end < rows.size() && sqlInt(rows[end][1]) == sqlInt(rows[end - 1][1])) {
                    ++end;
                }
                more = end < rows.size();
            }
            json zones = json::array();
            for (size_t i = 0; i < end; ++i) {
                json zone = {{"zoneID", zoneIdJson(sqlText(rows[i][0]), owner)},
                             {"syncToken", makeToken(sqlInt(rows[i][1]), now, epoch)}};
                if (sqlInt(rows[i][2]) != 0)
                    zone["deleted"] = true;
                zones.push_back(zone);
            }
            // When nothing is left, the token names the database's counter itself, so the next
            // call starts from now.
            const std::int64_t reached = more ? sqlInt(rows[end - 1][1]) : counter;
            out = {{"zones", zones},
                   {"syncToken", makeToken(reached, now, epoch)},
                   {"moreComing", more}};
        });
        return jsonReply(out);
    }
    if (get && call == "zones/list") {
        json zones = json::array();
        store_.transaction([&](SqlTransaction& tx) {
            zones = json::array();
            // The tokens of the zones carry the epoch too, so they expire along with those of
            // changes/database.
            const std::int64_t epoch = sqlInt(
                tx.query("SELECT tokens_expired_at FROM ck_databases WHERE db = $1", {caller.db})
                    .at(0)[0]);
            for (const auto& row : tx.query("SELECT zone, changed_at FROM ck_zones WHERE db = $1 "
                                            "AND deleted = 0 ORDER BY zone",
                                            {caller.db})) {
                zones.push_back({{"zoneID", zoneIdJson(sqlText(row[0]), owner)},
                                 {"syncToken", makeToken(sqlInt(row[1]), now, epoch)}});
            }
        });
        return jsonReply({{"zones", zones}});
    }
    if (method == "POST" && call == "zones/modify") {
        const json body = parseBody(request.body);
        const json& operations = requireList(body, "operations");
        json out;
        store_.transaction([&](SqlTransaction& tx) {
            // Taken before the zones are read, so that a record cannot be saved into a zone while
            // it is being deleted.
            lockDatabase(tx, caller.db);
            out = json::array();
            std::set<std::string> zones;
            for (const auto& operation : operations) {
                if (!operation.is_object()) {
                    throw CallError(400, "BAD_REQUEST", "an operation is an object");
                }
                const std::string type = operation.value("operationType", "");
                const std::string zone = zoneNameOf(operation.value("zone", json::object()), "");
                // Throws for the whole request, unlike a zone that does not exist, which gets an
                // entry of its own.
                checkZoneName(zone);
                const json zoneId = zoneIdJson(zone, owner);
                if (type == "create") {
                    tx.exec(
                        "INSERT INTO ck_zones (db, zone, changed_at) VALUES ($1, $2, 0) "
                        "ON CONFLICT (db, zone) DO NOTHING",
                        {caller.db, zone});
                    // Finds a zone that is new, was deleted or has not changed yet. Only such a
                    // zone counts as changed; creating one that exists and has changed before is
                    // answered the same but leaves the counter.
                    if (!tx.query("SELECT 1 FROM ck_zones WHERE db = $1 AND zone = $2 AND "
                                  "(deleted = 1 OR changed_at = 0)",
                                  {caller.db, zone})
                             .empty()) {
                        tx.exec("UPDATE ck_zones SET deleted = 0 WHERE db = $1 AND zone = $2",
                                {caller.db, zone});
                        zones.insert(zone);
                    }
                    out.push_back({{"zoneID", zoneId}});
                } else if (type == "delete") {
                    if (!zoneExists(tx, caller.db, zone)) {
                        out.push_back({{"zoneID", zoneId},
                                       {"serverErrorCode", "ZONE_NOT_FOUND"},
                                       {"reason", "no zone " + zone}});
                        continue;
                    }
                    // Records and references go for good. A zone created again under this name
                    // starts empty.
                    for (const char* table : {"ck_records", "ck_refs"}) {
                        tx.exec(
                            std::string("DELETE FROM ") + table + " WHERE db = $1 AND zone = $2",
                            {caller.db, zone});
                    }
                    // The default zone loses its records but keeps its row undeleted, in step with
                    // `zoneExists`, which takes it as present in any case.
                    if (zone != kDefaultZone) {
                        tx.exec("UPDATE ck_zones SET deleted = 1 WHERE db = $1 AND zone = $2",
                                {caller.db, zone});
                    }
                    zones.insert(zone);
                    out.push_back({{"zoneID", zoneId}, {"deleted", true}});
                } else {
                    throw CallError(400, "BAD_REQUEST", "operationType is create or delete");
                }
            }
            if (!zones.empty())
                bumpCounter(tx, caller.db, zones);
        });
        // Records removed with their zone are not pushed one by one: the zone's deletion is
        // in the database's changes.
        return jsonReply({{"zones", out}});
    }
    // The method is checked inside, where list is a GET and the other two are POSTs.
    if (call.rfind("subscriptions/", 0) == 0) {
        return subscriptionCall(store_, caller.db, owner, method, call, request.body);
    }
    if (method == "POST" && call == "assets/upload") {
        const json body = parseBody(request.body);
        const json& tokens = requireList(body, "tokens");
        json out = json::array();
        for (const auto& item : tokens) {
            if (!item.is_object() || !item.contains("fieldName") ||
                !item["fieldName"].is_string()) {
                throw CallError(400, "BAD_REQUEST", "each token names a fieldName");
            }
            // The account and a random upload ID form the subject. `assetTransfer` reads the
            // account back from the path to name the database, and the signature keeps it from
            // being changed. Nothing is stored until the bytes arrive.
            out.push_back({{"recordName", item.value("recordName", "")},
                           {"fieldName", item["fieldName"]},
                           {"url", signedUrl(context, "put",
                                             caller.accountId + "/" + hexLower(randomBytes(16)),
                                             kSignedUrlSeconds)}});
        }
        return jsonReply({{"tokens", out}});
    }
    if (call == "kvs/values" && (get || method == "POST")) {
        // Filled inside the transaction and sent after it, when the new counter can be read by the
        // devices.
        std::vector<std::pair<std::string, std::string>> pushes;
        HttpResponse response = keyValueCall(store_, caller, method, request, pushes);
        fanOut(pushes);
        return response;
    }
    // Also reached by a known call with the wrong method, which is answered as unknown.
    throw CallError(404, "NOT_FOUND", "no such call");
}

}  // namespace orvc

namespace orvc {

namespace clouddb_detail {

HttpResponse keyValueCall(SqlStore& store, const ClouddbService::Caller& caller,
                          const std::string& method, const HttpRequest& request,
                          std::vector<std::pair<std::string, std::string>>& pushes) {
    if (method == "GET") {
        std::int64_t since = 0;
        if (const auto text = request.queryValue("since")) {
            // At most 18 digits fit into 64 bits, so the conversion below cannot overflow or
            // throw.
            if (text->empty() || text->size() > 18 ||
                text->find_first_not_of("0123456789") != std::string::npos) {
                throw CallError(400, "BAD_REQUEST", "since is a whole number");
            }
            since = std::stoll(*text);
        }
        json values = json::object();
        json removed = json::array();
        std::int64_t counter = 0;
        store.transaction([&](SqlTransaction& tx) {
            values = json::object();
            removed = json::array();
            counter =
                sqlInt(tx.query("SELECT kvs_counter FROM ck_databases WHERE db = $1", {caller.db})
                           .at(0)[0]);
            for (const auto& row : tx.query("SELECT k, v FROM ck_kvs WHERE db = $1 AND "
                                            "counter > $2 ORDER BY k",
                                            {caller.db, since})) {
                // A removed key keeps its row with NULL as its value and the counter of its
                // removal. That is how a client that asks for what changed since then learns of
                // it.
                if (isNull(row[1])) {
                    removed.push_back(sqlText(row[0]));
                } else {
                    values[sqlText(row[0])] = json::parse(sqlText(row[1]));
                }
            }
        });
        // The client sends this counter as its next "since". It was read in the same transaction
        // as the values, so nothing falls between the two.
        return jsonReply({{"values", values}, {"removed", removed}, {"counter", counter}});
    }
    const json body = parseBody(request.body);
    const json set = body.value("set", json::object());
    const json remove = body.value("remove", json::array());
    if (!set.is_object() || !remove.is_array()) {
        throw CallError(400, "BAD_REQUEST", "the body is {\"set\": {...}, \"remove\": [...]}");
    }
    for (const auto& [key, value] : set.items()) {
        if (key.empty() || key.size() > ClouddbService::kMaxKvsKeyBytes) {
            throw CallError(400, "BAD_REQUEST", "a key is 1 to 64 bytes");
        }
        // NULL marks a removed key in the table, so a null value is refused instead of being
        // stored as the text "null".
        if (value.is_null())
            throw CallError(400, "BAD_REQUEST", "remove a key with remove");
    }
    for (const auto& key : remove) {
        if (!key.is_string() || key.get<std::string>().empty() ||
            key.get<std::string>().size() > ClouddbService::kMaxKvsKeyBytes) {
            throw CallError(400, "BAD_REQUEST", "a key is 1 to 64 bytes");
        }
    }
    // What is answered is the counter after the change, or the present one when the body asks for
    // nothing.
    std::int64_t counter = 0;
    const bool changes = !set.empty() || !remove.empty();
    store.transaction([&](SqlTransaction& tx) {
        // Taking the row first makes the writers of one store run one after the other.
        if (changes) {
            // One step for the whole body, so its keys share a counter and a client sees them
            // together or not at all.
            tx.exec("UPDATE ck_databases SET kvs_counter = kvs_counter + 1 WHERE db = $1",
                    {caller.db});
        }
        counter = sqlInt(
            tx.query("SELECT kvs_counter FROM ck_databases WHERE db = $1", {caller.db}).at(0)[0]);
        // The sets run before the removes, so a key named in both ends up removed.
        for (const auto& [key, value] : set.items()) {
            const std::string text = value.dump();
            tx.exec(
                "INSERT INTO ck_kvs (db, k, v, size, counter) VALUES ($1, $2, $3, $4, $5) "
                "ON CONFLICT (db, k) DO UPDATE SET v = $3, size = $4, counter = $5",
                {caller.db, key, text, static_cast<std::int64_t>(key.size() + text.size()),
                 counter});
        }
        for (const auto& key : remove) {
            // An update, so removing a key that was never set makes no row. The counter has moved
            // all the same.
            tx.exec("UPDATE ck_kvs SET v = NULL, size = 0, counter = $3 WHERE db = $1 AND k = $2",
                    {caller.db, key.get<std::string>(), counter});
        }
        // The limits hold for the store as it would be: over them, nothing is written.
        const SqlRows totals = tx.query(
            "SELECT COUNT(*), COALESCE(SUM(size), 0) FROM ck_kvs "
            "WHERE db = $1 AND v IS NOT NULL",
            {caller.db});
        // The totals include this body's writes, and throwing undoes them. A body that removes
        // enough to make room for what it sets is therefore accepted. Removed keys do not count.
        if (static_cast<std::size_t>(sqlInt(totals.at(0)[0])) > ClouddbService::kMaxKvsKeys ||
            static_cast<std::size_t>(sqlInt(totals[0][1])) > ClouddbService::kMaxKvsBytes) {
            throw CallError(413, "LIMIT_EXCEEDED", "the store holds at most 1,024 keys and 1 MiB");
        }
        // Emptied for a repeated run, which would otherwise add its pushes to those of the run
        // before.
        pushes.clear();
        if (changes) {
            const json payload = {{"aps", {{"content-available", 1}}},
                                  {"kvs", {{"counter", counter}}}};
            for (const auto& token :
                 otherDevicesTokens(tx, caller.accountId, caller.deviceDigest)) {
                pushes.emplace_back(token, payload.dump());
            }
        }
    });
    return jsonReply({{"counter", counter}});
}

// The account a control call names, by name or AccountIdentifier.
std::string accountNamed(SqlTransaction& tx, const std::string& account) {
    const SqlRows rows =
        tx.query("SELECT id FROM ck_accounts WHERE name = $1 OR id = $1", {account});
    if (rows.empty())
        throw std::out_of_range("no such account");
    return sqlText(rows[0][0]);
}

}  // namespace clouddb_detail

HttpResponse ClouddbService::assetTransfer(HttpRequest& request, const std::string& environment,
                                           const std::string& rest) {
    using namespace clouddb_detail;
    // put/ACCOUNT/UPLOAD/EXPIRES/SIGNATURE or get/RECEIPT/EXPIRES/SIGNATURE
    const std::vector<std::string> parts = pathParts(rest);
    // The number of parts is fixed for each kind, so the indexes below are in range and a path
    // with parts added does not pass. Uploads are POSTs and downloads GETs.
    const bool put =
        !parts.empty() && parts[0] == "put" && parts.size() == 5 && request.method == "POST";
    const bool get =
        !parts.empty() && parts[0] == "get" && parts.size() == 4 && request.method == "GET";
    if (!put && !get)
        throw CallError(404, "NOT_FOUND", "no such asset");
    std::string signedPath = "/database/1/" + options_.container + "/" + environment + "/assets";
    // Rebuilds the path as `signedUrl` signed it: all parts but the last, which is the signature.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        signedPath += "/" + parts[i];
    const std::string& expires = parts[parts.size() - 2];
    // No token is asked for here; the signature is what admits the request. It covers the expiry,
    // so a changed end fails as well. The digits are checked before the conversion, and 12 of them
    // times 1000 still fit into 64 bits.
    if (!constantTimeEquals(parts.back(), signUrlPath(signingKey_, signedPath)) ||
        expires.empty() || expires.size() > 12 ||
        expires.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(expires) * 1000 < nowMillis()) {
        throw CallError(403, "ACCESS_DENIED", "the URL is not signed here or has expired");
    }
    if (get) {
        // The receipt is the name of the file. A URL can outlast its file, so a missing one is
        // answered with 404.
        const auto bytes = blobs_.get(kBlobService, parts[1]);
        if (!bytes)
            throw CallError(404, "NOT_FOUND", "no such asset");
        HttpResponse response;
        response.contentType = "application/octet-stream";
        response.body = *bytes;
        return response;
    }
    // The bytes are a file first (written whole, then renamed), then a receipt: a cut upload
    // never gets one, so no record can name it.
    const std::string receipt = hexLower(randomBytes(16));
    blobs_.put(kBlobService, receipt, request.body);
    const std::string checksum = base64Encode(sha256(request.body));
    const auto size = static_cast<std::int64_t>(request.body.size());
    // The same form as the caller's database, so that `checkedFields` finds the receipt under it
    // when the record is saved.
    const std::string db = parts[1] + ":" + environment;
    try {
        store_.transaction([&](SqlTransaction& tx) {
            tx.exec(
                "INSERT INTO ck_uploads (receipt, db, checksum, size, created_at) "
                "VALUES ($1, $2, $3, $4, $5)",
                {receipt, db, checksum, size, nowMillis() / 1000});
        });
    } catch (...) {
        blobs_.remove(kBlobService, receipt);
        throw;
    }
    // The client puts "singleFile" into the record's field as it is. Of its members the save needs
    // the receipt; checksum and size are read from the table again.
    return jsonReply({{"singleFile",
                       {{"fileChecksum", checksum},
                        {"size", size},
                        {"receipt", receipt},
                        {"wrappingKey", ""},
                        {"referenceChecksum", checksum}}}});
}

HttpResponse ClouddbService::control(const std::string& method, const std::string& path,
                                     const std::string& text) {
    using namespace clouddb_detail;
    // Parsed without exceptions, so a malformed text is told by the discarded value and gets the
    // same error as a list or a number.
    const auto body = text.empty() ? json::object() : json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw std::invalid_argument("the body is not a JSON object");
    }
    // For members that must be given. Optional ones are read with a default where they are used.
    const auto textOf = [&](const char* key) {
        if (!body.contains(key) || !body[key].is_string()) {
            throw std::invalid_argument(std::string(key) + " is a text");
        }
        return body[key].get<std::string>();
    };
    const auto notFound = [] {
        return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such account");
    };
    try {
        if (method == "POST" && path == "/accounts") {
            const ICloudAccountToken made = createDeviceToken(textOf("name"));
            return jsonReply({{"AccountIdentifier", made.accountIdentifier},
                              {"WebAuthToken", made.webAuthToken}});
        }
        if (method == "POST" && path == "/fault") {
            // Built and checked in full before the lock is taken, so a refused body arms nothing.
            Fault fault;
            fault.kind = textOf("kind");
            fault.code = textOf("serverErrorCode");
            if (fault.kind == "ck-error") {
                // An empty call matches any call, so a fault without one meets the next call that
                // gets that far.
                fault.glob = body.value("call", "");
                if (body.contains("retryAfter")) {
                    if (!body["retryAfter"].is_number_integer()) {
                        throw std::invalid_argument("retryAfter is a whole number");
                    }
                    fault.retryAfter = body["retryAfter"].get<int>();
                }
                fault.status = body.value("status", 0);
            } else if (fault.kind == "ck-partial") {
                // The name is required here, as an empty pattern would strike whichever record
                // came next.
                fault.glob = textOf("recordName");
            } else {
                throw std::invalid_argument("kind is ck-error or ck-partial");
            }
            fault.count = body.value("count", 1);
            if (fault.count < 1)
                throw std::invalid_argument("count is at least 1");
            std::lock_guard lock(faultMutex_);
            faults_.push_back(fault);
            // The number of faults now armed, read under the same lock as the addition.
            return jsonReply({{"armed", faults_.size()}});
        }
        if (method == "DELETE" && path == "/fault") {
            std::lock_guard lock(faultMutex_);
            faults_.clear();
            return jsonReply(json::object());
        }
        if (method == "POST" && path == "/expire-tokens") {
            const std::string account = textOf("account");
            // With retentionSeconds the call sets how long tokens last from now on, and without it
            // ends the ones handed out so far. A retention of 0 refuses a token as soon as the
            // clock has moved on.
            std::optional<std::int64_t> retention;
            if (body.contains("retentionSeconds")) {
                if (!body["retentionSeconds"].is_number_integer() ||
                    body["retentionSeconds"].get<std::int64_t>() < 0) {
                    throw std::invalid_argument("retentionSeconds is a whole number");
                }
                retention = body["retentionSeconds"].get<std::int64_t>();
            }
            store_.transaction([&](SqlTransaction& tx) {
                const std::string id = accountNamed(tx, account);
                if (retention) {
                    tx.exec("UPDATE ck_databases SET retention_seconds = $2 WHERE account_id = $1",
                            {id, *retention});
                } else {
                    // The epoch goes up by one in each of the account's databases. A token with
                    // "e" 0 no longer equals the epoch 1, while those handed out afterwards do.
                    tx.exec(
                        "UPDATE ck_databases SET tokens_expired_at = tokens_expired_at + 1 "
                        "WHERE account_id = $1",
                        {id});
                }
            });
            return jsonReply(json::object());
        }
        if (method == "POST" && path == "/status") {
            const std::string account = textOf("account");
            if (!body.contains("accountStatus") || !body["accountStatus"].is_number_integer() ||
                body["accountStatus"].get<int>() < 0 || body["accountStatus"].get<int>() > 3) {
                throw std::invalid_argument("accountStatus is 0 to 3");
            }
            store_.transaction([&](SqlTransaction& tx) {
                // Only account/status shows this value. It does not keep the account's calls from
                // being answered; the restriction does that.
                tx.exec("UPDATE ck_accounts SET status = $2 WHERE id = $1",
                        {accountNamed(tx, account), body["accountStatus"].get<std::int64_t>()});
            });
            return jsonReply(json::object());
        }
        if (method == "POST" && path == "/revoke") {
            std::int64_t revoked = 0;
            store_.transaction([&](SqlTransaction& tx) {
                // Found by digest, since the token itself is not stored. The row stays and is
                // passed over at the next call, when a caller is looked up. The number of rows
                // tells whether the token was known.
                revoked = tx.exec("UPDATE ck_devices SET revoked = 1 WHERE token_digest = $1",
                                  {digestOf(textOf("WebAuthToken"))});
            });
            if (revoked == 0) {
                return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such token");
            }
            return jsonReply(json::object());
        }
        const std::vector<std::string> parts = pathParts(path);
        // The path "/dana/records" gives "", "dana" and "records". It is tried last, after the
        // fixed paths.
        if (method == "GET" && parts.size() == 3 && parts[0].empty() && parts[2] == "records") {
            json records = json::array();
            store_.transaction([&](SqlTransaction& tx) {
                records = json::array();
                const std::string id = accountNamed(tx, parts[1]);
                const std::string owner =
                    sqlText(tx.query("SELECT user_record_name FROM ck_accounts WHERE id = $1", {id})
                                .at(0)[0]);
                for (const auto& row :
                     tx.query(std::string("SELECT r.db, ") + kRecordColumns +
                                  " FROM ck_records r JOIN ck_databases d ON d.db = r.db WHERE "
                                  "d.account_id = $1 ORDER BY r.db, r.zone, r.name",
                              {id})) {
                    const std::string db = sqlText(row[0]);
                    // The account's identifier is hex and holds no colon, so the first one ends it
                    // and the rest is the environment.
                    const std::string environment = db.substr(db.find(':') + 1);
                    // The database's column is taken off the front, so the record's columns start
                    // at 0, where `recordFromRow` expects them.
                    SqlRow rest(row.begin() + 1, row.end());
                    // There is no request to take a host from, so download URLs are given as
                    // paths. They are signed for the environment the record lies in.
                    const CallContext context{store_, options_.container, environment, signingKey_,
                                              "",     nowMillis()};
                    json record = recordJson(context, recordFromRow(rest), owner);
                    record["environment"] = environment;
                    records.push_back(record);
                }
            });
            return jsonReply({{"records", records}});
        }
    } catch (const std::out_of_range&) {
        // The only source of this exception meant here is an unknown account. A wrong body throws
        // invalid_argument, which is left to the caller.
        return notFound();
    }
    return errorReply(ErrorShape::Gateway, 404, "NotFoundException", "no such control call");
}

}  // namespace orvc
