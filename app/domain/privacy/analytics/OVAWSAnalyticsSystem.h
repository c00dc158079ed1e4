#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/domain/privacy/analytics/AnalyticSystemProtocol.h"
#include "platform/aws/Pinpoint.h"
#include "platform/aws/Region.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

class AnalyticsAccountSession;

// Where the Pinpoint client is built from: the cloud service's Pinpoint application id,
// region, identity-pool credentials and the analytics endpoint ("CLOUD_SERVICES_URL" +
// "/pinpoint"). Empty folders: the data folder's.
struct OVAWSAnalyticsSystemConfiguration {
    std::string pinpointAppId;
    aws::RegionType region = aws::RegionType::Local1;
    std::shared_ptr<aws::CredentialsProvider> credentialsProvider;
    aws::ServiceEndpoint endpoint;
    std::filesystem::path eventStoreFolder;
    std::filesystem::path profileFolder;
};

// The analytic system of type 0, over the Pinpoint client: the device endpoint (its user the
// signed-in user's Cognito id, its custom attributes the data sources' keys), the e-mail
// endpoint written through UpdateEndpoint (only while the service has it, or when created at
// sign-up), the fixed events recorded, and the data sources' events recorded and submitted at
// once. Uploads and service calls run one at a time on "OVAWSAnalyticsSystemQueue", each
// waiting for its call. Nothing happens before `configure`.
class OVAWSAnalyticsSystem : public AnalyticSystemProtocol,
                             public std::enable_shared_from_this<OVAWSAnalyticsSystem> {
public:
    static constexpr const char* kQueueName = "OVAWSAnalyticsSystemQueue";
    // How long a queued operation waits for one call of the service.
    static constexpr double kCallSeconds = 60;

    using ConfigurationSource = std::function<OVAWSAnalyticsSystemConfiguration()>;

    explicit OVAWSAnalyticsSystem(ConfigurationSource configuration);
    ~OVAWSAnalyticsSystem() override;

    void setOvcAuth(std::shared_ptr<AnalyticsAccountSession> auth);
    std::shared_ptr<AnalyticsAccountSession> ovcAuth() const;

    int64_t type() const override { return 0; }
    void configure() override;
    void startSession() override;
    void stopSession() override;
    void submitEvents() override;
    void signUp() override;
    void amplifyUsed() override;
    void signIn() override;
    void signInFail() override;
    void openReport(const std::optional<std::string>& reportName,
                    const std::string& source) override;
    void confirmEmail() override;
    void signUpEmail() override;
    void maillistSettingsChanged() override;
    bool implementsLastSendDate() const override { return true; }
    std::optional<fnd::Date> lastSendDate() const override;
    bool implementsSendData() const override { return true; }
    void sendData(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                  const std::vector<std::string>& keys) override;
    bool implementsSendEvent() const override { return true; }
    void sendEvent(const std::string& event,
                   const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                   const std::vector<std::string>& keys) override;

    // The e-mail endpoint's request (none without a profile or a signed-in user; with
    // `creating` false, none unless GetEndpoint finds the endpoint).
    std::optional<aws::PinpointEndpointRequest> createEmailEndpointRequest(bool creating);
    void updateEndpointProfileInOperation();
    void updateEndpointPrifile();
    void updateEndpointProfileEmail(bool creating);
    void sendConfirmEmailEvent(bool creating);
    void sendDataOnOperation(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                             const std::vector<std::string>& keys);
    void sendEventOnOperation(const std::string& event,
                              const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                              const std::vector<std::string>& keys);
    static void saveLastSendDate(const std::optional<fnd::Date>& date);

    // Waits until every operation queued so far has run (tests, the bench).
    void waitUntilQueueIsIdle();
    // The client built by configure (null before).
    std::shared_ptr<aws::Pinpoint> awsPinpoint() const;

    // "Etc/GMT-3" for UTC+3, "Etc/GMT+0" for UTC, "Etc/GMT+5" for UTC-5, "Etc/GMT-5" for
    // UTC+5:30: whole hours, truncated, the sign reversed.
    static std::string emailTimeZoneName(const fnd::TimeZone& zone, fnd::Date date);
    // Whole seconds as ISO 8601 in UTC ("2024-05-01T22:00:00Z").
    static std::string isoSeconds(int64_t seconds);
    // The event type followed by ", " and each attribute name (never values).
    static std::string descriptionForLogs(const aws::PinpointEvent& event);

private:
    void queue(std::function<void(OVAWSAnalyticsSystem&)> operation);
    void record(const std::string& eventType,
                const std::vector<std::pair<std::string, std::string>>& attributes = {});

    ConfigurationSource configurationSource_;
    std::shared_ptr<fnd::DispatchQueue> operationQueue_;
    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsAccountSession> ovcAuth_;
    std::shared_ptr<aws::Pinpoint> awsPinpoint_;
    std::optional<fnd::NotificationObserverToken> authObserver_;
};

}  // namespace orv
