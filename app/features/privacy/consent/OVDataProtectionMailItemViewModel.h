#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"

namespace orv {

// The purposes whose rights are asked of the maker's support by e-mail (app analytics and
// online banking): a copy (action 6), a restriction (7) and an objection to the processing
// (8, the removal) each hand the delegate a copy-request mail whose data names the action,
// today's date, the purpose, its version, the application and the device. No consent-log record
// is sent for them.
class OVDataProtectionMailItemViewModel : public OVDataProtectionBaseItemViewModel {
public:
    // The device's identity, written in plain into the request.
    explicit OVDataProtectionMailItemViewModel(std::function<std::string()> deviceId)
        : deviceId_(std::move(deviceId)) {}

    void getCopy() override;
    void restrictProcessing() override;
    void deleteData() override;
    void accept() override { acceptConsentWithType(consentType()); }

    // The request's plain-text lines for an action.
    std::string requestDataForActionType(int64_t action) const;

protected:
    // "app_analytic" or "online_banking".
    virtual std::string typeWord() const = 0;
    // Whether the device line ends with a line break.
    virtual bool endsWithLineBreak() const = 0;

private:
    void requestByMail(int64_t action);

    std::function<std::string()> deviceId_;
};

class OVDataProtectionAppAnaliticsViewModel : public OVDataProtectionMailItemViewModel {
public:
    using OVDataProtectionMailItemViewModel::OVDataProtectionMailItemViewModel;
    int64_t consentType() const override { return 0; }
    std::string navigationBarTitle() const override;
    std::string infoText() const override;
    std::string smallInfoText() const override;
    std::string htmlText() const override;
    std::vector<std::string> supportedURLs() const override { return privacyPages(); }

protected:
    std::string typeWord() const override { return "app_analytic"; }
    bool endsWithLineBreak() const override { return false; }
};

class OVDataProtectionOnlineBankingViewModel : public OVDataProtectionMailItemViewModel {
public:
    static constexpr const char* kProviderPageKey = "BankingProviderPageURL";

    using OVDataProtectionMailItemViewModel::OVDataProtectionMailItemViewModel;
    int64_t consentType() const override { return 2; }
    std::string navigationBarTitle() const override;
    std::string infoText() const override;
    std::string smallInfoText() const override;
    std::string htmlText() const override;
    // The privacy pages and the bank provider's site ("BankingProviderPageURL").
    std::vector<std::string> supportedURLs() const override;

protected:
    std::string typeWord() const override { return "online_banking"; }
    bool endsWithLineBreak() const override { return true; }
};

}  // namespace orv
