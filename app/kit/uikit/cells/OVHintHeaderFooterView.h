#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"

namespace orv {

// A section header or footer showing the hint of its model.
class OVHintHeaderFooterView : public ui::HeaderFooterView {
public:
    static constexpr const char* kClassName = "OVHintHeaderFooterView";
    using ui::HeaderFooterView::HeaderFooterView;

    // Registers the layout named after the class, else the class; false when
    // the table refused.
    static bool registerHeaderFooterViewWithTableView(ui::TableView& table,
                                                      const std::string& identifier);

    std::shared_ptr<ui::Label> hintLabel() const { return hintLabel_.lock(); }
    void setHintLabel(const std::shared_ptr<ui::Label>& label) { hintLabel_ = label; }
    const std::shared_ptr<OVHintPresentable>& model() const { return model_; }

    void configureWithModel(std::shared_ptr<OVHintPresentable> model);
    void prepareForReuse() override;

protected:
    // Made from code (tables register the class), the view lays out its own
    // hint label.
    void didInit() override;

private:
    std::weak_ptr<ui::Label> hintLabel_;
    std::shared_ptr<OVHintPresentable> model_;
};

}  // namespace orv
