/*
 * Asks for one page of transactions and makes the records while the reply's text is being parsed.
 * `parseJSONData` fills a page reader and remembers it together with the object it answered.
 * `initWithJSON` takes those records only when it is given that same object; for another one it
 * reads "data" from the object itself. The two calls therefore belong together in this order, and
 * the remembered pair serves a single reply.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"

#include "app/domain/banking/saltedge/api/OBSaltedgeListReading.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeGetTransactionsRequest::apiParameters() const {
    fnd::Value::Dictionary parameters{{"connection_id", connectionId_}, {"account_id", accountId_}};
    // Without a cursor the key is left out altogether, while a cursor that is set but empty is
    // still sent.
    if (fromId_) {
        parameters["from_id"] = *fromId_;
    }
    return parameters;
}

OVAPIResponseClass OVOBAPISaltedgeGetTransactionsRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeGetTransactionsResponse>();
}

void OBSaltedgeTransactionsListResponse::initWithJSON(const OVJSON& json) {
    OBSaltedgeBaseResponse::initWithJSON(json);
    transactionsList.clear();
    isUnreadable = false;
    // Stopping here leaves the list empty and `isUnreadable` false, so the error stands as the
    // only reason for the missing records.
    if (error) {
        return;
    }
    isUnreadable = !saltedge_lists::readDataList<OVSaltedgeTransaction>(
        json, &OVSaltedgeTransaction::initWithSeTransactionDictionary, transactionsList);
}

void OBSaltedgeTransactionsListResponse::initWithJSON(const OVJSON& json,
                                                      OBSaltedgeTransactionsPageReader& page) {
    OBSaltedgeBaseResponse::initWithJSON(json);
    transactionsList.clear();
    isUnreadable = false;
    if (error) {
        return;
    }
    // The document keeps the last "data" it met, as the page reader keeps that list's records.
    const auto found = json.internalStorage()->find("data");
    // A "data" that is missing or no list counts as an empty, readable page.
    if (found == json.internalStorage()->end() || !found->second.isArray()) {
        return;
    }
    isUnreadable = page.isUnreadable();
    if (!isUnreadable) {
        // The records are moved out of the reader, so one page can fill only one body.
        transactionsList = std::move(page.records());
    }
}

namespace {

// The keys of a transaction the log line's white list shows ("data"'s own list).
std::vector<std::string> loggedTransactionKeys(const fnd::Value& whiteList) {
    std::vector<std::string> keys;
    const fnd::Value* data = nullptr;
    // The white list has to be a dictionary, as the pointer is followed untested;
    // `loggingWhiteList()` builds one.
    for (const auto& entry : *whiteList.dictionary()) {
        if (entry.first == "data") {
            data = &entry.second;
        }
    }
    if (data == nullptr || !data->isArray()) {
        return keys;
    }
    for (const auto& element : *data->array()) {
        // A text is a key itself, and a nested dictionary gives only its own keys, not what lies
        // beneath them. The list below thus yields nine keys: the eight texts from "id" to
        // "made_on", and "extra".
        if (element.isString()) {
            keys.push_back(*element.string());
        } else if (const auto* nested = element.dictionary()) {
            for (const auto& entry : *nested) {
                keys.push_back(entry.first);
            }
        }
    }
    return keys;
}

}  // namespace

fnd::Result<std::shared_ptr<OVJSON>> OVOBAPISaltedgeGetTransactionsResponse::parseJSONData(
    const fnd::Data& body, bool logged) {
    // Cleared before parsing, so that a body that fails to parse leaves no page of an earlier one
    // behind.
    parsedJSON_.reset();
    parsedPage_.reset();
    // Worked out once and shared by later calls, which is possible because the white list does not
    // depend on the reply's state.
    static const std::vector<std::string> kLoggedKeys = loggedTransactionKeys(*loggingWhiteList());
    auto page = std::make_shared<OBSaltedgeTransactionsPageReader>();
    // The reading holds a bare pointer to the page, so the local `page` must stay alive until the
    // parse is over.
    const OVJSONListReading reading{
        {"Response", "data"}, logged ? kLoggedKeys : std::vector<std::string>(), page.get()};
    auto parsed = OVJSON::jsonWithJSONData(body, reading);
    if (parsed.ok()) {
        // Holding the object, not just its address, keeps that address from being used again, so
        // the comparison in `initWithJSON` cannot match a different object by chance.
        parsedJSON_ = *parsed;
        parsedPage_ = std::move(page);
    }
    return parsed;
}

void OVOBAPISaltedgeGetTransactionsResponse::initWithError(const std::optional<fnd::Error>& error) {
    transactionsListProviderResponse_.reset();
    parsedJSON_.reset();
    parsedPage_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPISaltedgeGetTransactionsResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    transactionsListProviderResponse_.reset();
    // Records made by parseJSONData belong to the object it answered, never to another one.
    const auto page = json && json == parsedJSON_ ? std::move(parsedPage_) : nullptr;
    // Dropped whether or not the object matched, so the records cannot be taken by a later call.
    parsedJSON_.reset();
    parsedPage_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || apiError() || !this->json()) {
        return;
    }
    // The object did not come from the last parse here, so the body reads "data" from it.
    if (!page) {
        transactionsListProviderResponse_ =
            saltedge_lists::responseBody<OBSaltedgeTransactionsListResponse>(this->json(),
                                                                            responseJSON());
        return;
    }
    transactionsListProviderResponse_ = saltedge_lists::responseBody<OBSaltedgeTransactionsListResponse>(
        this->json(), responseJSON(),
        [&](OBSaltedgeTransactionsListResponse& body, const OVJSON& response) {
            // Picks the overload that takes over the finished records; the one without a page
            // would look for them in the object, which was left with few or none of each
            // transaction's keys.
            body.initWithJSON(response, *page);
        });
}

// Also feeds `loggedTransactionKeys`: a key added at the first level of "data" is kept in the
// parsed object of a logged body as well.
std::optional<fnd::Value> OVOBAPISaltedgeGetTransactionsResponse::loggingWhiteList() const {
    using fnd::Value;
    return Value::dictionary(
        {{"data", Value::array({"id", "account_id", "created_at", "updated_at", "duplicated", "mode",
                                "status", "made_on",
                                Value::dictionary({{"extra", Value::array({"posting_date",
                                                                           "categorization_confidence",
                                                                           "possible_duplicate",
                                                                           "time"})}})})},
         {"meta", Value::array({"next_id", "next_page"})}});
}

}  // namespace orv
