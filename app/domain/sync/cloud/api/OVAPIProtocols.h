#pragma once

// The shapes every call of the maker's interface takes: a request (method, path, parameters,
// reply class), the client that sends it, the client's delegate and the reply.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVAPIError;
class OVAPIRequestProtocol;
class OVAPIResponse;
class OVJSON;

// Makes a new, not yet initialised reply object. A factory whose object is not an
// OVAPIResponse is not a reply class: the client answers with a plain OVAPIResponse instead.
using OVAPIResponseClass = std::function<fnd::ObjectPtr()>;

// The reply class of `T`.
template <typename T>
OVAPIResponseClass responseClassOf() {
    return [] { return std::make_shared<T>(); };
}

class OVAPIRequestProtocol : public fnd::Object {
public:
    // "GET", "POST" or "DELETE".
    virtual std::string method() const = 0;
    // Starts with "/", relative to the interface's endpoint.
    virtual std::string resourcePath() const = 0;
    // JSON values: the query of GET and DELETE, the JSON body of POST.
    virtual fnd::Value::Dictionary parameters() const = 0;
    virtual OVAPIResponseClass responseClass() const = 0;
};

// Who answers whether a user is signed in (the client).
class OVAPIAuthorizationProviderProtocol {
public:
    virtual ~OVAPIAuthorizationProviderProtocol() = default;
    virtual bool isAuthorized() const = 0;
};

// A request whose path depends on the signed-in state. Adopted beside OVAPIRequestProtocol:
// the client gives itself as provider before reading anything of the request.
class OVAPIAuthorizableRequestProtocol {
public:
    virtual ~OVAPIAuthorizableRequestProtocol() = default;
    virtual std::shared_ptr<OVAPIAuthorizationProviderProtocol> authorizationProvider() const = 0;
    virtual void setAuthorizationProvider(
        std::shared_ptr<OVAPIAuthorizationProviderProtocol> provider) = 0;
};

class OVAPIClientProtocol;

// Told of what happens to calls; every operation is optional (the defaults do nothing).
class OVAPIClientDelegate {
public:
    virtual ~OVAPIClientDelegate() = default;
    // False stops the call; `error` says why. Runs on the calling thread.
    virtual bool apiClientShouldSendRequest(OVAPIClientProtocol& /*client*/,
                                            const OVAPIRequestProtocol& /*request*/,
                                            std::optional<fnd::Error>& /*error*/) {
        return true;
    }
    // A call failed before any HTTP reply was read; the error as the gateway client gave it.
    virtual void apiClientDidFailSendRequestWithError(OVAPIClientProtocol& /*client*/,
                                                      const fnd::Error& /*error*/) {}
    // A reply carried status 1.
    virtual void apiClientDidReceiveAPIError(OVAPIClientProtocol& /*client*/,
                                             const std::shared_ptr<OVAPIError>& /*error*/) {}
};

using OVAPICompletion = std::function<void(const std::shared_ptr<OVAPIResponse>& response)>;

class OVAPIClientProtocol {
public:
    virtual ~OVAPIClientProtocol() = default;
    // Sends the call and runs `completion` exactly once with a reply of the request's reply
    // class (never null).
    virtual void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                             OVAPICompletion completion) = 0;
    virtual std::shared_ptr<OVAPIClientDelegate> delegate() const = 0;
    // Kept weakly: whoever installs the delegate keeps it alive.
    virtual void setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) = 0;
};

class OVAPIResponseProtocol {
public:
    virtual ~OVAPIResponseProtocol() = default;
    virtual std::optional<fnd::Value> loggingWhiteList() const = 0;
    virtual bool isFailed() const = 0;
    virtual const std::optional<fnd::Error>& error() const = 0;
    virtual int64_t status() const = 0;
    virtual const std::shared_ptr<OVAPIError>& apiError() const = 0;
    virtual const std::shared_ptr<OVJSON>& responseJSON() const = 0;
    virtual bool isLoggingAllowed() const = 0;
    virtual bool isLoggingByWhiteList() const = 0;
};

}  // namespace orv
