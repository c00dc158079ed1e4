#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URLSession.h"

namespace aws {

struct APIGatewayResponse {
    int64_t statusCode = 0;
    fnd::HTTPHeaderFields headers;
    fnd::Data body;
};

// Calls an interface of the services signed for "execute-api". A reply of any status is
// answered as the response; one of status 300 or more comes with an error too, in
// "com.amazonaws.AWSAPIGatewayErrorDomain" with the status as code and the reply's
// "HTTPHeaderFields" and "HTTPBody" in its user info. A transport or credentials failure comes
// alone. Completions run on the client's session queue.
class APIGatewayClient {
public:
    static constexpr const char* kErrorDomain = "com.amazonaws.AWSAPIGatewayErrorDomain";
    static constexpr const char* kHTTPHeaderFieldsKey = "HTTPHeaderFields";
    static constexpr const char* kHTTPBodyKey = "HTTPBody";

    using Completion = std::function<void(const std::optional<APIGatewayResponse>& response,
                                          const std::optional<fnd::Error>& error)>;
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    explicit APIGatewayClient(std::shared_ptr<ServiceConfiguration> configuration);

    // Whether calls can leave: an endpoint and a credentials provider are configured.
    bool isConfigured() const { return session_ != nullptr && configuration_->credentialsProvider(); }
    const std::shared_ptr<ServiceConfiguration>& configuration() const { return configuration_; }

    // METHOD endpoint+path?query; `path` starts with "/" and is sent as given (encode it).
    void invoke(const std::string& method, const std::string& path, const Pairs& query,
                const Pairs& headers, const fnd::Data& body, Completion completion);

private:
    std::shared_ptr<ServiceConfiguration> configuration_;
    std::shared_ptr<fnd::URLSession> session_;
};

}  // namespace aws
