#pragma once

#include "app/core/foundation/files/FaultPoints.h"

namespace orv {

// The backups' write and restore paths reach their points through the one set of fault points.
using BackupFaultPoints = FaultPoints;

}  // namespace orv
