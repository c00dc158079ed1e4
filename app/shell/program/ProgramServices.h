#pragma once

namespace orv {

// The program's own services on the platform, registered at start-up (orvane_startup in this
// folder's CMakeLists.txt).

// The cloud clients read their endpoint from the app-wide settings; the private database, the
// key-value store and the registration for pushes take the device's token from the cloud
// services' push client when those services are configured; the key-value store of an iCloud
// account lives on them.
void registerProgramCloudServices();
// The host's verbs for the key-value store, for tests and the two-instance harness:
// `kvs get KEY` answers the value here, `kvs set KEY VALUE` changes it here only (VALUE read as
// JSON, else taken as text; null removes the key), `kvs sync` synchronizes the store and lets
// the application take in what came.
void registerKeyValueStoreCommands();
// The device's identity towards the cloud service, kept in the keychain: the launch logs it and
// hands it to analytics.
void registerDeviceIdentity();
// The launch sets up the federated sign-in client once, from the cloud account's keys.
void registerFederatedSignIn();

// With cloud services configured, holds the push client's stream open from the start and
// registers the key-value store's token once the push service gave one; nothing without them.
void startProgramPushDelivery();

}  // namespace orv
