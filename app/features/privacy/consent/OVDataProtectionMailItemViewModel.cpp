/*
 * Writes the plain-text body of a data request and passes it on as a mail, and looks up the texts
 * of the two purposes handled this way. The copy, restriction and objection calls differ in the
 * action number they give to requestByMail, which has the body built, wraps it in a mail model and
 * hands that to the delegate. The subclasses shape the shared body through virtual calls for the
 * type word, the consent type and the closing line break.
 */
#include "app/features/privacy/consent/OVDataProtectionMailItemViewModel.h"

#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

std::string OVDataProtectionMailItemViewModel::requestDataForActionType(int64_t action) const {
    std::string data;
    // An action other than these three adds no line, so the body then starts at Action_date.
    if (action == GDPRManager::kCopyViaEmail) data += "Action: copy\n";
    if (action == GDPRManager::kRestrictionViaEmail) data += "Action: restriction\n";
    if (action == GDPRManager::kObjectionViaEmail) data += "Action: objection\n";
    fnd::DateFormatter formatter;
    formatter.setDateFormat("dd.MM.yyyy");
    // The fixed locale keeps the digits and calendar independent of the user's region, so 5 March
    // 2026 is written as 05.03.2026. The default time zone makes it the user's own day.
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setTimeZone(fnd::TimeZone::defaultTimeZone());
    data += "Action_date: " + formatter.stringFromDate(fnd::Date::now()) + "\n";
    data += "Consent_type: " + typeWord() + "\n";
    data += "Consent_version: " + std::to_string(GDPRManager::purposeVersion(consentType())) + "\n";
    data += "AppName: " + AppInfo::appName() + "\n";
    data += "AppVersion: " + AppInfo::appVersion() + "\n";
    // Calling an empty std::function throws, so a model built without a source writes the label
    // with nothing after it.
    data += "DeviceId: " + (deviceId_ ? deviceId_() : std::string());
    if (endsWithLineBreak()) data += "\n";
    return data;
}

void OVDataProtectionMailItemViewModel::requestByMail(int64_t action) {
    auto mail = GDPRRequestActionMailModel::modelForGetCopyRequestWithData(
        requestDataForActionType(action));
    mail->successCompletionBlock = [] {};
    // With no delegate the mail is dropped and the user sees nothing.
    if (auto owner = delegate()) owner->dataProtectionItemViewModelRequestActionByMail(mail);
}

void OVDataProtectionMailItemViewModel::getCopy() { requestByMail(GDPRManager::kCopyViaEmail); }

void OVDataProtectionMailItemViewModel::restrictProcessing() {
    requestByMail(GDPRManager::kRestrictionViaEmail);
}

void OVDataProtectionMailItemViewModel::deleteData() {
    requestByMail(GDPRManager::kObjectionViaEmail);
}

std::string OVDataProtectionAppAnaliticsViewModel::navigationBarTitle() const {
    return InterfaceLanguage::localizedString("DataProtectionAnalyticsNavBarTitle");
}
std::string OVDataProtectionAppAnaliticsViewModel::infoText() const {
    return InterfaceLanguage::localizedString("DataProtectionAnalyticsDescription");
}
std::string OVDataProtectionAppAnaliticsViewModel::smallInfoText() const {
    return InterfaceLanguage::localizedString("DataProtectionAppAnalitycsCellDetails");
}
std::string OVDataProtectionAppAnaliticsViewModel::htmlText() const {
    return InterfaceLanguage::localizedString("DataProtectionAnalyticsDescriptionHTML");
}

std::string OVDataProtectionOnlineBankingViewModel::navigationBarTitle() const {
    return InterfaceLanguage::localizedString("DataProtectionOnlineBankingNavBarTitle");
}
std::string OVDataProtectionOnlineBankingViewModel::infoText() const {
    return InterfaceLanguage::localizedString("DataProtectionOnlineBankingDescription");
}
std::string OVDataProtectionOnlineBankingViewModel::smallInfoText() const {
    return InterfaceLanguage::localizedString("DataProtectionOnlineBankingCellDetails");
}
std::string OVDataProtectionOnlineBankingViewModel::htmlText() const {
    return InterfaceLanguage::localizedString("DataProtectionOnlineBankingDescriptionHTML");
}
std::vector<std::string> OVDataProtectionOnlineBankingViewModel::supportedURLs() const {
    // The list is a local copy, so adding the provider page last leaves the shared privacy pages
    // as they were.
    auto pages = privacyPages();
    pages.push_back(aws::CloudServices::value(kProviderPageKey));
    return pages;
}

}  // namespace orv
