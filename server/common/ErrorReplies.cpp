/*
 * Builds an error reply from a status, a code and a message in the format the given ErrorShape
 * selects. The JSON shapes fill one shared value that is serialised after the switch, while the
 * XML shape writes its text directly. Some shapes repeat the code in a header, and a retry delay
 * becomes a header whatever the shape.
 */
#include "server/common/ErrorReplies.h"

#include <nlohmann/json.hpp>

namespace orvc {

namespace error_replies_detail {

// Works one character at a time on the input, so the ampersand of an entity just written is not
// escaped again.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace error_replies_detail

HttpResponse errorReply(ErrorShape shape, int status, const std::string& code,
                        const std::string& message, std::optional<int> retryAfter) {
    HttpResponse response;
    response.status = status;
    nlohmann::json body;
    switch (shape) {
    case ErrorShape::AwsJson:
        response.contentType = "application/x-amz-json-1.1";
        body = {{"__type", code}, {"message", message}};
        response.headers.emplace("x-amzn-ErrorType", code);
        break;
    case ErrorShape::Gateway:
    case ErrorShape::ApiGateway:
        body = {{"message", message}};
        response.headers.emplace("x-amzn-ErrorType", code);
        break;
    case ErrorShape::S3Xml:
        response.contentType = "application/xml";
        response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" +
                        error_replies_detail::xmlEscape(code) + "</Code><Message>" +
                        error_replies_detail::xmlEscape(message) + "</Message></Error>";
        break;
    case ErrorShape::CloudKit:
        body = {{"serverErrorCode", code}, {"reason", message}};
        // CloudKit carries the delay in the body as well as in the header set below.
        if (retryAfter) body["retryAfter"] = *retryAfter;
        break;
    case ErrorShape::Envelope:
        body = {{"Status", 1},
                {"Response", nullptr},
                {"Error", {{"ErrorType", code}, {"Message", message}}}};
        break;
    }
    // The XML body is already complete here; dumping the unused JSON value over it would replace
    // it with "null".
    if (shape != ErrorShape::S3Xml) {
        response.body = body.dump();
    }
    // Tests presence, not value, so a delay of 0 is still sent as "Retry-After: 0".
    if (retryAfter) {
        response.headers.emplace("Retry-After", std::to_string(*retryAfter));
    }
    return response;
}

}  // namespace orvc
