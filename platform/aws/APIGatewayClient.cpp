/*
 * Sends one HTTP request to a configured endpoint, signed for the "execute-api" service, and sorts
 * the outcome for the caller. invoke builds the URL, headers and body and hands them to
 * sendSignedRequest with the session made in the constructor; the completion then gets an error
 * alone, a response alone, or both.
 */
#include "platform/aws/APIGatewayClient.h"

#include "platform/aws/SigV4Signer.h"
#include "platform/aws/SignedRequest.h"
#include "platform/foundation/DispatchQueue.h"

namespace aws {

APIGatewayClient::APIGatewayClient(std::shared_ptr<ServiceConfiguration> configuration)
    : configuration_(std::move(configuration)) {
    // Without a configured endpoint session_ stays null, and invoke answers with an error instead
    // of sending.
    if (configuration_->endpoint().isConfigured()) {
        session_ = configuration_->endpoint().makeSession();
    }
}

void APIGatewayClient::invoke(const std::string& method, const std::string& path,
                              const Pairs& query, const Pairs& headers, const fnd::Data& body,
                              Completion completion) {
    if (!session_ || !configuration_->credentialsProvider()) {
        // Reported through the queue, so the completion does not run inside the caller's own call.
        fnd::DispatchQueue::global().async([completion = std::move(completion)] {
            completion(std::nullopt, notConfiguredError(kErrorDomain, 0));
        });
        return;
    }
    // The path is appended as given; only query names and values are percent-encoded here. The
    // pairs a=1 and b=2 end the URL with "?a=1&b=2".
    std::string url = configuration_->endpoint().url + path;
    for (size_t i = 0; i < query.size(); ++i) {
        url += (i == 0 ? "?" : "&") + awsPercentEncode(query[i].first) + "=" +
               awsPercentEncode(query[i].second);
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(url, method);
    for (const auto& [field, value] : headers) {
        request.allHTTPHeaderFields.emplace_back(field, value);
    }
    request.httpBody = body;
    sendSignedRequest(
        configuration_, session_, "execute-api", std::move(request), nullptr,
        [completion = std::move(completion)](const std::optional<fnd::Data>& data,
                                             const std::optional<fnd::HTTPURLResponse>& reply,
                                             const std::optional<fnd::Error>& error) {
            // No reply means no status to judge, so the transport's error is passed on as it came.
            if (!reply) {
                completion(std::nullopt, error);
                return;
            }
            APIGatewayResponse response{reply->statusCode, reply->allHeaderFields,
                                        data.value_or(fnd::Data())};
            if (reply->statusCode < 300) {
                completion(response, std::nullopt);
                return;
            }
            fnd::Value::Dictionary fields;
            for (const auto& [field, value] : reply->allHeaderFields) {
                fields.emplace(field, fnd::Value(value));
            }
            fnd::Value::Dictionary info{
                {kHTTPHeaderFieldsKey, fnd::Value(std::move(fields))},
                {kHTTPBodyKey, fnd::Value(response.body)},
                {fnd::kLocalizedDescriptionKey,
                 fnd::Value("the interface answered " + std::to_string(reply->statusCode))}};
            // A status of 300 or more gives both: with 404 the caller gets the full response and
            // an error made with 404, whose info repeats the headers and body.
            completion(response, fnd::Error(kErrorDomain, reply->statusCode, std::move(info)));
        });
}

}  // namespace aws
