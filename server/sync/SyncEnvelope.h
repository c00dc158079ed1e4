#pragma once

// The replies of the maker's interface and the refusals its data routes throw from inside a
// transaction (which rolls it back whole).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

// An error of the interface: {"Status": 1, "Error": {"ErrorType", "Message", fields...}}.
class SyncRefusal : public std::runtime_error {
public:
    SyncRefusal(std::string type, const std::string& message, std::string fieldsJson = "{}");
    const std::string& type() const { return type_; }
    const std::string& fieldsJson() const { return fieldsJson_; }

private:
    std::string type_;
    std::string fieldsJson_;
};

// A request the gateway refuses before the interface reads it (400 with its message).
class SyncBadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// {"Status": 0, "Response": response, "Error": null}.
HttpResponse syncEnvelope(nlohmann::json response);
HttpResponse syncErrorEnvelope(const std::string& type, const std::string& message,
                               const nlohmann::json& fields, std::int64_t status = 1);
HttpResponse syncBadRequest(const std::string& message);

// The request's JSON body as an object ({} for none); SyncBadRequest otherwise.
nlohmann::json syncObjectBody(const HttpRequest& request);

// The text under `key` of a JSON object, "" when it is absent or not a text.
std::string syncTextOf(const nlohmann::json& object, const char* key);

// Runs a route, answering its refusals as envelopes and its bad requests as the gateway does.
HttpResponse syncGuarded(const std::function<HttpResponse()>& route);

}  // namespace orvc
