#pragma once

#include <string>

namespace orv {

// The row of one sync service, as the sync settings describe it: its title
// and whether it is the active service. The sync settings provide the view
// model; the title-text cell shows it.
class OVServiceTypeCellViewModelProtocol {
public:
    virtual ~OVServiceTypeCellViewModelProtocol() = default;
    virtual std::string title() const = 0;
    virtual bool isCurrent() const = 0;
};

}  // namespace orv
