#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/Region.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URLSession.h"

namespace aws {

class CredentialsProvider;

// Where the cloud services are and which authority vouches for them: "CLOUD_SERVICES_URL" and
// "CLOUD_SERVICES_CA_FILE", read from the app-wide settings first, then from the information
// list. The platform cannot read the application's settings itself: the application hands it a
// lookup at start (setSettingsLookup). Empty by default, and every call then fails at once.
class CloudServices {
public:
    static constexpr const char* kURLKey = "CLOUD_SERVICES_URL";
    static constexpr const char* kCAFileKey = "CLOUD_SERVICES_CA_FILE";

    // Answers a setting's text, "" when it is not set.
    using SettingsLookup = std::function<std::string(const std::string& key)>;
    static void setSettingsLookup(SettingsLookup lookup);

    // The setting `key`: the app-wide settings' value when not empty, else the information
    // list's string, else "".
    static std::string value(const std::string& key);
};

// An endpoint of the services: the base URL requests go under and the authority file trusted
// for it ("" for the system's).
struct ServiceEndpoint {
    std::string url;
    std::string trustedCertificatesFile;

    // The configured cloud services (CloudServices), "" when none.
    static ServiceEndpoint cloudServices();
    bool isConfigured() const { return !url.empty(); }
    // A session that trusts this endpoint's authority.
    std::shared_ptr<fnd::URLSession> makeSession() const;
};

// The error every call of an unconfigured client answers at once.
fnd::Error notConfiguredError(const std::string& domain, int64_t code);

// Changes a request before it is signed (extra header fields, for one).
using RequestInterceptor = std::function<void(fnd::URLRequest& request)>;

// What a service client needs: its region, endpoint, credentials and interceptors.
class ServiceConfiguration {
public:
    ServiceConfiguration(RegionType region, ServiceEndpoint endpoint,
                         std::shared_ptr<CredentialsProvider> credentialsProvider);

    RegionType regionType() const { return region_; }
    const ServiceEndpoint& endpoint() const { return endpoint_; }
    const std::shared_ptr<CredentialsProvider>& credentialsProvider() const { return provider_; }
    const std::vector<RequestInterceptor>& requestInterceptors() const { return interceptors_; }
    void addRequestInterceptor(RequestInterceptor interceptor);

private:
    RegionType region_;
    ServiceEndpoint endpoint_;
    std::shared_ptr<CredentialsProvider> provider_;
    std::vector<RequestInterceptor> interceptors_;
};

}  // namespace aws
