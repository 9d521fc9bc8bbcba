#include "app/vault_lists/dialog_creation.h"

#include "app/components/form_elements.h"

#include <algorithm>
#include <cmath>

namespace vh::app {

primitives::StyleHook panel_width_style(float width_px, primitives::StyleHook previous)
{
    return [width_px, previous = std::move(previous)](ui::StyleRefinement style, ui::App& app) {
        if (previous)
            style = previous(std::move(style), app);
        style.width = ui::px(width_px);
        return style;
    };
}

uint16_t card_grid_columns(float width_px)
{
    float columns = std::floor(std::max(width_px, 0.0f) / 320.0f);
    return static_cast<uint16_t>(std::clamp(columns, 1.0f, 6.0f));
}

float card_grid_card_width(float list_width_px, uint16_t columns)
{
    float count = static_cast<float>(std::max<uint16_t>(columns, 1));
    float gaps = 8.0f * (count - 1);
    return list_width_px > gaps ? (list_width_px - gaps) / count : 320;
}

ui::AnyElement build_list_row(const ListRowContext& context, size_t index, ui::Window& window, ui::App& app)
{
    check(index < context.plan.size(), "a list row index past the row plan");
    const VaultListRow& row = context.plan[index];
    ui::Div wrapper = ui::div().w_full().min_w(ui::px(0));
    if (row.kind == VaultListRow::Kind::Heading)
        return std::move(wrapper).child(
            ui::div().pt(ui::rems(0.5f)).pb(ui::rems(0.5f)).child(form_field_label(std::string(row.heading), false, app)));
    bool first = row.kind == VaultListRow::Kind::FirstSectionCards;
    size_t count = first ? context.first_count : context.second_count;
    check(row.start <= row.end && row.end <= count, "a card range past its collection");
    const CardRenderer& render = first ? context.first_card : context.second_card;
    std::vector<ui::AnyElement> cards;
    cards.reserve(row.end - row.start);
    for (size_t i = row.start; i < row.end; ++i)
        cards.push_back(render(i, window, app));
    ui::Div grid = ui::div().w_full().min_w(ui::px(0)).grid(context.columns).gap(ui::rems(0.5f)).pb(ui::rems(0.5f));
    return std::move(wrapper).child(std::move(grid).children(std::move(cards)));
}

} // namespace vh::app
