#pragma once

#include <memory>

namespace orv {

class DatabaseProvider;

// The open profile's database provider, when a profile with a key is open; else null.
std::shared_ptr<DatabaseProvider> watchOpenProfile();

}  // namespace orv
