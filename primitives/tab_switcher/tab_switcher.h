// TabSwitcher: a segmented control over a small value type, a row of equally wide tabs of which one is selected.
// Stateless: the owner keeps the selected value, passes it in every render and stores what `on_change` reports.
#pragma once

#include "ui/div.h"

#include <functional>
#include <string>
#include <vector>

namespace vh::primitives {

using TabStyleFn = std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>;

template<typename T>
struct TabSwitcher {
    ui::StyleRefinement style;
    std::vector<std::pair<std::string, T>> items;
    T selected {};
    std::function<void(const T&, ui::Window&, ui::App&)> on_change;
    TabStyleFn tab_style;
    TabStyleFn selected_tab_style;
    TabStyleFn unselected_tab_style;

    ui::AnyElement render(ui::Window&, ui::App& app) &&
    {
        auto resolve = [&](const TabStyleFn& fn) { return fn ? fn(ui::StyleRefinement {}, app) : ui::StyleRefinement {}; };
        ui::StyleRefinement tab = resolve(tab_style);
        ui::StyleRefinement on = resolve(selected_tab_style);
        ui::StyleRefinement off = resolve(unselected_tab_style);

        std::vector<ui::AnyElement> tabs;
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& [label, value] = items[i];
            bool is_selected = value == selected;
            // The selected tab takes no click.
            ui::Div t = ui::div()
                            .id(ui::ElementId("tab-switcher-" + std::to_string(i)))
                            .flex_1()
                            .child(ui::AnyElement(label))
                            .when(!is_selected && bool(on_change), [&](ui::Div&& d) -> ui::Div&& {
                                return std::move(d).on_click([cb = on_change, v = value](const ui::ClickEvent&,
                                                                                         ui::Window& w, ui::App& a) {
                                    cb(v, w, a);
                                });
                            });
            t.style().refine(tab);
            t.style().refine(is_selected ? on : off);
            tabs.push_back(std::move(t));
        }
        ui::Div row = ui::div().children(std::move(tabs));
        row.style().refine(style);
        row.style().display = ui::Display::Flex;
        row.style().flex_direction = ui::FlexDirection::Row;
        return row;
    }
};

} // namespace vh::primitives
