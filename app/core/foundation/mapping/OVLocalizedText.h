#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

// Texts shown to the user: the "Localizable" table of the chosen interface
// language. The settings layer registers its language bundle's lookup at
// start-up; until then the main bundle's development language serves.
// A provider sets `found` to false when its table has no text for the key.
using OVLocalizedTextProvider = std::function<std::string(const std::string& key, bool& found)>;

void setLocalizedTextProvider(OVLocalizedTextProvider provider);

// The localised text of `key`, or the empty text when the table has none.
std::string localizedText(const std::string& key);

// Fills a localised format with arguments, in order: "%@", "%ld", "%d",
// "%lu" and "%i" each take the next argument as text, "%%" is a percent sign.
// The arguments are never read as formats themselves.
std::string formatLocalized(const std::string& format, const std::vector<std::string>& arguments);

}  // namespace orv
