#pragma once

namespace orv {

// Registers the store's record classes with the class registry (idempotent; the store does it
// when it opens, the program at start-up).
void registerCloudStoreClasses();

}  // namespace orv
