// The card every vault-list row is drawn on: a rounded tile on a faint surface that lights up under the pointer,
// an optional leading element, the row's content (clipped, never widening the list) and hover actions that fade
// in at the right edge. Built per frame by the row and consumed when rendered.
#pragma once

#include "ui/div.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::app {

struct VaultCard {
    std::string id;
    ui::Div base;
    std::optional<ui::AnyElement> leading;
    std::optional<ui::AnyElement> content;
    std::vector<ui::AnyElement> actions;
    bool vertical { false };

    explicit VaultCard(std::string card_id) : id(std::move(card_id)) {}
    VaultCard&& with_leading(ui::AnyElement e) &&
    {
        leading = std::move(e);
        return std::move(*this);
    }
    VaultCard&& with_content(ui::AnyElement e) &&
    {
        content = std::move(e);
        return std::move(*this);
    }
    VaultCard&& action(ui::AnyElement e) &&
    {
        actions.push_back(std::move(e));
        return std::move(*this);
    }
    VaultCard&& stacked(bool on = true) &&
    {
        vertical = on;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
};

// The card a dragged row shows under the pointer: as wide as the row, rounded, on the strong surface with the
// border colour's edge, two soft shadows and the application's font, holding one row: the optional leading element
// and a column of the title over the subtitle.
ui::AnyElement drag_preview_card(float width, std::optional<ui::AnyElement> leading, ui::AnyElement title,
                                 ui::AnyElement subtitle, ui::App& app);

} // namespace vh::app
