#pragma once

#include <memory>
#include <string>

namespace orv {

class OVCDeviceManager;
class OVCSyncManager;
class AuthCloudSession;
class OVCAuth;

// The cloud service's side of the shell's start-up, made only while the cloud services are
// configured: the process's sync engine (its store ".ovc/syncStore.db" in the documents folder)
// with the maker-side id helper, the sync-service switch, the account session (`OVCAuth`, given
// the same helper and the engine, and registered as the cloud libraries' session), the device
// list on the shared interface
// client, and the device parameters ("PUSH_CERTIFICATE_ID_FOR_SERVER", the locale and the
// language, refreshed on "OVCurrentLocaleDidChangeNotification" and "changeLanguage"; the push
// token once registration gives one). Once: later calls keep what the first made.
void startCloudServiceSync();

// None while the cloud services are not configured (or before the start).
std::shared_ptr<OVCSyncManager> cloudServiceEngine();
std::shared_ptr<OVCAuth> cloudServiceSession();
// The session as the More tab, the badges and the lock screen read it (registered in MoreHooks
// and BadgeHooks at the start).
std::shared_ptr<AuthCloudSession> cloudServiceSessionReadings();
std::shared_ptr<OVCDeviceManager> cloudServiceDevices();

// The device's push token as registration answered it; the engine's parameters take it.
void updateCloudServicePushToken(const std::string& token);
// A push that is not the private database's: the engine is asked to synchronise.
void cloudServiceSetNeedsSynchronize();

}  // namespace orv
