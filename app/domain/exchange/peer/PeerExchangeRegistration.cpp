/*
 * Joins the device-to-device exchange to the model classes and the journal logic in one start-up
 * call.
 */
#include "app/domain/exchange/peer/PeerExchangeRegistration.h"

#include "app/core/model/ModelClassDeclaration.h"
#include "app/domain/exchange/peer/BluetoothSyncLogic.h"
#include "app/domain/exchange/peer/MessageSync.h"

namespace orv {

void registerPeerExchange() {
    declareModelClass<MessageSync>();
    BluetoothSyncLogic::install();
}

}  // namespace orv
