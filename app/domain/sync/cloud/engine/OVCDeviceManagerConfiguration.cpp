#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
