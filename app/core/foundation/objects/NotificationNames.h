/*
 * Gives notification names a type of their own and lists them as compile-time constants. Poster
 * and observer meet through the text inside a constant, so both sides must use the same one, and a
 * changed text changes the key for all code that uses the constant. The type converts to a C
 * string or a std::string by itself, so a constant can be passed directly where either is
 * expected.
 */
#pragma once

#include <string>

namespace orv {

// The name of a notification the application posts or observes. Every name is one constant of
// orv::notifications, spelt once: a call site names the constant, so that a misspelt name fails
// to compile instead of never being heard. It gives the text the notification centre keys by,
// wherever a text is taken.
class NotificationName {
public:
    // Explicit, so that a bare string literal does not turn into a name unnoticed where a
    // NotificationName is asked for.
    explicit constexpr NotificationName(const char* text) : text_(text) {}
    constexpr const char* c_str() const { return text_; }
    // Comparing two names with == also goes through this conversion and so compares addresses, not
    // characters; convert to std::string to compare the text.
    constexpr operator const char*() const { return text_; }
    // Needed beside the conversion above: C++ applies at most one user-defined conversion
    // implicitly, so a name could not reach a std::string parameter by way of const char*.
    operator std::string() const { return text_; }

private:
    // Not owned. The constants below point at string literals, which live as long as the program;
    // a name made from a temporary string's buffer would dangle.
    const char* text_;
};

namespace notifications {

// Being inline, each constant is one object shared by all sources that include this header; being
// constexpr, it is ready before any dynamic initialisation runs.
inline constexpr NotificationName kAnalyticsSystemChangeStateNotification{
    "AnalyticsSystemChangeStateNotification"};
inline constexpr NotificationName kBackupListChangedNotification{"BackupListChangedNotification"};
inline constexpr NotificationName kBadgeManagerDidChangedNotification{
    "BadgeManagerDidChangedNotification"};
inline constexpr NotificationName kChangeNotificationDaysSettingsNotification{
    "ChangeNotificationDaysSettingsNotification"};
inline constexpr NotificationName kChangeRepeatTransactionCountNotification{
    "ChangeRepeatTransactionCountNotification"};
inline constexpr NotificationName kChangeSplitScreenModeNotification{
    "ChangeSplitScreenModeNotification"};
inline constexpr NotificationName kChangeUseriCloudNotification{"ChangeUseriCloudNotification"};
inline constexpr NotificationName kCheckDateNotification{"CheckDateNotification"};
inline constexpr NotificationName kDidAuthNotification{"DidAuthNotification"};
// UIKit's own notification has a UIApplication prefix in its name, so this text is a different
// key; the same holds for kDidEnterBackgroundNotification below.
inline constexpr NotificationName kDidBecomeActiveNotification{"DidBecomeActiveNotification"};
inline constexpr NotificationName kDidChangeBudgetPeriodNotification{
    "DidChangeBudgetPeriodNotification"};
inline constexpr NotificationName kDidEnterBackgroundNotification{"DidEnterBackgroundNotification"};
inline constexpr NotificationName kDidLoadDataProviderNotification{
    "DidLoadDataProviderNotification"};
inline constexpr NotificationName kFSRefreshCurrentUserNotification{
    "FSRefreshCurrentUserNotification"};
inline constexpr NotificationName kFSUserIdDidChangedNotification{"FSUserIdDidChangedNotification"};
inline constexpr NotificationName kGoalsSectionHintHiddenDidChangeNotification{
    "GoalsSectionHintHiddenDidChangeNotification"};
inline constexpr NotificationName kLastUserAccountLoadedNotification{
    "LastUserAccountLoadedNotification"};
// The unusual capitals are part of the key; correcting them in the text alone would compile and
// yet break any match with the old spelling.
inline constexpr NotificationName kOBREplaceCustomerNotification{"OBREplaceCustomerNotification"};
inline constexpr NotificationName kOVOBLoginsDataDidChangeNotification{
    "OVOBLoginsDataDidChangeNotification"};
// From here to the end the constants are in alphabetical order with case ignored, which is why
// kOVCloudSyncManagerServiceTypeChangedNotification stands between two names beginning with kOVC.
inline constexpr NotificationName kOVCAPIClientDeprecatedApiNotification{
    "OVCAPIClientDeprecatedApiNotification"};
inline constexpr NotificationName kOVCAuthChangedNotification{"OVCAuthChangedNotification"};
inline constexpr NotificationName kOVCAuthNeedsReloginNotification{
    "OVCAuthNeedsReloginNotification"};
inline constexpr NotificationName kOVCloudSyncManagerServiceTypeChangedNotification{
    "OVCloudSyncManagerServiceTypeChangedNotification"};
inline constexpr NotificationName kOVCProfileSharedInfoChangedNotification{
    "OVCProfileSharedInfoChangedNotification"};
inline constexpr NotificationName kOVCSendProfilesFinishedNotification{
    "OVCSendProfilesFinishedNotification"};
inline constexpr NotificationName kOVCurrentLocaleDidChangeNotification{
    "OVCurrentLocaleDidChangeNotification"};
inline constexpr NotificationName kOVCUserChangedNotification{"OVCUserChangedNotification"};
inline constexpr NotificationName kOVDecimalSettingsDidChangedNotification{
    "OVDecimalSettingsDidChangedNotification"};
inline constexpr NotificationName kOVDuplicateTransactionChangedNotification{
    "OVDuplicateTransactionChangedNotification"};
inline constexpr NotificationName kPlaidRedirectURLNotification{"PlaidRedirectURLNotification"};
// The text starts with a small r, unlike the constant's name. The other constants' texts are their
// names without the leading k, so do not derive this one by that pattern.
inline constexpr NotificationName kReportFilterUpdateNotification{"reportFilterUpdateNotification"};
inline constexpr NotificationName kRestoreBackupNotification{"RestoreBackupNotification"};
inline constexpr NotificationName kShowAuthViewNotification{"ShowAuthViewNotification"};
// Adding, deleting and editing have separate keys; an observer interested in all three must
// register for each.
inline constexpr NotificationName kTransactionWasAddedNotification{
    "TransactionWasAddedNotification"};
inline constexpr NotificationName kTransactionWasDeletedNotification{
    "TransactionWasDeletedNotification"};
inline constexpr NotificationName kTransactionWasEditedNotification{
    "TransactionWasEditedNotification"};
// UIKit defines a notification of this same name, posted when the user's preferred content size
// changes.
inline constexpr NotificationName kUIContentSizeCategoryDidChangeNotification{
    "UIContentSizeCategoryDidChangeNotification"};
inline constexpr NotificationName kUnityFrameworkDeactivatedNotification{
    "UnityFrameworkDeactivatedNotification"};
inline constexpr NotificationName kVersionCheckerNotification{"VersionCheckerNotification"};

}  // namespace notifications
}  // namespace orv
