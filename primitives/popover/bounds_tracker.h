// BoundsTracker: wraps a popover's trigger and records, every frame, where the trigger was laid out, so the popover
// can be placed against it. It adds no layout node of its own: the trigger lays out exactly as without it.
#pragma once

#include "ui/element.h"

#include <memory>
#include <optional>

namespace vh::primitives {

// Shared by the tracker that writes it in prepaint and the popover that reads it.
using AnchorBoundsCell = std::shared_ptr<std::optional<ui::Bounds>>;

class BoundsTracker final : public ui::Element {
public:
    BoundsTracker(ui::AnyElement child, AnchorBoundsCell cell) : m_child(std::move(child)), m_cell(std::move(cell)) {}

    ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
    void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
    void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

private:
    std::optional<ui::AnyElement> m_child;
    ui::AnyElement m_taken;
    AnchorBoundsCell m_cell;
};

} // namespace vh::primitives
