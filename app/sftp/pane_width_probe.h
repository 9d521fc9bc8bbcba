// PaneWidthProbe: an invisible, zero-high element as wide as its parent that records the width it was laid out at,
// so what fits the pane (crumbs, columns) can follow its width on the next frame.
#pragma once

#include "ui/element.h"
#include "ui/entity.h"

#include <memory>
#include <optional>

namespace vh::app {

class PaneWidthProbe final : public ui::Element {
public:
    // A new positive width goes into `cell` and `view` is drawn again; a width of zero leaves the cell alone.
    PaneWidthProbe(std::shared_ptr<std::optional<float>> cell, ui::EntityId view);

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    ui::AnyElement m_probe;
    std::shared_ptr<std::optional<float>> m_cell;
    ui::EntityId m_view;
};

} // namespace vh::app
