/*
 * Builds the JSON replies of the sync routes and turns the refusals they throw into replies. A
 * route runs inside syncGuarded and reads its body through syncObjectBody, so a throw at any depth
 * ends the route and becomes an error envelope or a 400. Exceptions of other types pass through.
 */
#include "server/sync/SyncEnvelope.h"

#include <nlohmann/json.hpp>

#include "server/common/ErrorReplies.h"

namespace orvc {

SyncRefusal::SyncRefusal(std::string type, const std::string& message, std::string fieldsJson)
    : std::runtime_error(message), type_(std::move(type)), fieldsJson_(std::move(fieldsJson)) {}

HttpResponse syncEnvelope(nlohmann::json response) {
    // Taken by value and moved in: a reply of a thousand records is not copied on its way out.
    HttpResponse reply;
    reply.body =
        nlohmann::json{{"Status", 0}, {"Response", std::move(response)}, {"Error", nullptr}}.dump();
    return reply;
}

HttpResponse syncErrorEnvelope(const std::string& type, const std::string& message,
                               const nlohmann::json& fields, std::int64_t status) {
    // Anything but an object, a discarded parse included, counts as no extra fields.
    nlohmann::json error = fields.is_object() ? fields : nlohmann::json::object();
    // The type overwrites an "ErrorType" among the fields, while a "Message" there wins over the
    // argument.
    error["ErrorType"] = type;
    if (!message.empty() && !error.contains("Message")) error["Message"] = message;
    HttpResponse reply;
    reply.body =
        nlohmann::json{{"Status", status}, {"Response", nullptr}, {"Error", error}}.dump();
    return reply;
}

HttpResponse syncBadRequest(const std::string& message) {
    return errorReply(ErrorShape::ApiGateway, 400, "BadRequestException", message);
}

nlohmann::json syncObjectBody(const HttpRequest& request) {
    if (request.body.empty()) return nlohmann::json::object();
    // With exceptions off, broken JSON comes back discarded, so it and valid non-objects such as
    // [1] meet the same refusal.
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw SyncBadRequest("Invalid request body");
    }
    return body;
}

std::string syncTextOf(const nlohmann::json& object, const char* key) {
    // On a non-object, find gives end(), so the result is "".
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

HttpResponse syncGuarded(const std::function<HttpResponse()>& route) {
    try {
        return route();
    } catch (const SyncRefusal& refusal) {
        return syncErrorEnvelope(refusal.type(), refusal.what(),
                                 nlohmann::json::parse(refusal.fieldsJson(), nullptr, false));
    } catch (const SyncBadRequest& bad) {
        return syncBadRequest(bad.what());
    }
}

}  // namespace orvc
