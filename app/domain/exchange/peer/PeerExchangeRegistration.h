#pragma once

namespace orv {

// Declares the device-to-device message class and makes every journal logic made from then on
// make its transfer-file logic (BluetoothSyncLogic); the program's start-up calls it with the
// other model declarations.
void registerPeerExchange();

}  // namespace orv
