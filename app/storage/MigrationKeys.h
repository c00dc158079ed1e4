#pragma once

// The keys the profile-database migration steps give the rows they add. By default each is a new
// random UUID text; a test installs its own maker (for example keys made of the step and a
// counter), so that two runs over the same rows write the same keys.

#include <functional>
#include <string>

namespace orv::migration {

// Makes the key of a new row added by step `step`.
using KeyMaker = std::function<std::string(int step)>;

// A new key for a row added by step `step`, from the installed maker.
std::string newPrimaryKey(int step);
// Installs `maker` for every later key; an empty function brings back the random UUIDs.
void setKeyMaker(KeyMaker maker);

}  // namespace orv::migration
