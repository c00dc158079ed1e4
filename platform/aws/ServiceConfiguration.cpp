/*
 * Resolves where the cloud services live and holds what a client needs to call them. A setting
 * comes from the lookup the application installed, then from the main bundle's information
 * dictionary, then falls to "". ServiceEndpoint::cloudServices() reads both settings through
 * CloudServices::value, so setSettingsLookup has to run before it for the application's values to
 * count. The installed lookup is process-wide and guarded by a mutex.
 */
#include "platform/aws/ServiceConfiguration.h"

#include <mutex>

#include "platform/foundation/Bundle.h"

namespace aws {

namespace service_configuration {

std::mutex& lookupMutex() {
    static std::mutex mutex;
    return mutex;
}

CloudServices::SettingsLookup& lookup() {
    static CloudServices::SettingsLookup installed;
    return installed;
}

}  // namespace service_configuration

void CloudServices::setSettingsLookup(SettingsLookup lookup) {
    std::lock_guard lock(service_configuration::lookupMutex());
    service_configuration::lookup() = std::move(lookup);
}

std::string CloudServices::value(const std::string& key) {
    SettingsLookup settings;
    {
        // The lookup is copied under the lock and called after its release. The mutex is not
        // recursive, so a lookup that itself calls value() would otherwise deadlock.
        std::lock_guard lock(service_configuration::lookupMutex());
        settings = service_configuration::lookup();
    }
    if (settings) {
        if (std::string text = settings(key); !text.empty()) {
            return text;
        }
    }
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr("");
}

ServiceEndpoint ServiceEndpoint::cloudServices() {
    ServiceEndpoint endpoint{CloudServices::value(CloudServices::kURLKey),
                             CloudServices::value(CloudServices::kCAFileKey)};
    while (!endpoint.url.empty() && endpoint.url.back() == '/') {
        endpoint.url.pop_back();
    }
    return endpoint;
}

std::shared_ptr<fnd::URLSession> ServiceEndpoint::makeSession() const {
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = trustedCertificatesFile;
    return fnd::URLSession::sessionWithConfiguration(configuration);
}

fnd::Error notConfiguredError(const std::string& domain, int64_t code) {
    return fnd::Error(domain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value("not configured")}});
}

ServiceConfiguration::ServiceConfiguration(RegionType region, ServiceEndpoint endpoint,
                                           std::shared_ptr<CredentialsProvider> credentialsProvider)
    : region_(region), endpoint_(std::move(endpoint)), provider_(std::move(credentialsProvider)) {}

void ServiceConfiguration::addRequestInterceptor(RequestInterceptor interceptor) {
    interceptors_.push_back(std::move(interceptor));
}

}  // namespace aws
