// Binds a select to a form field: the field keeps the chosen value as its text form, the select shows the first
// choosable option whose value has that text, and a choice (or a clearing choice) reaches the form as an edit.
#pragma once

#include "base/check.h"
#include "primitives/form/form_controller.h"
#include "primitives/select/select_state.h"

#include <functional>
#include <memory>
#include <string>

namespace vh::primitives {

template<typename T>
using TextOf = std::function<std::string(const T&)>;

// The value of the first choosable option whose value reads as `text`; nothing for the empty text.
template<typename T>
std::optional<T> select_value_for_text(const SelectState<T>& state, const std::string& text, const TextOf<T>& text_of)
{
    if (text.empty())
        return std::nullopt;
    for (const SelectEntry<T>& e : state.entries)
        if (const auto* o = std::get_if<SelectOption<T>>(&e); o && o->value && text_of(*o->value) == text)
            return *o->value;
    return std::nullopt;
}

template<typename T>
class SelectBinding final : public BoundControl {
public:
    using Render = std::function<ui::AnyElement(ui::Entity<SelectState<T>>, ui::App&)>;
    SelectBinding(ui::Entity<SelectState<T>> state, std::shared_ptr<Render> render, TextOf<T> text_of)
        : m_state(std::move(state)), m_render(std::move(render)), m_text_of(std::move(text_of))
    {
    }
    // Writes the selection without calling the select's callbacks.
    void set_text(const std::string& text, ui::App& app) override
    {
        m_state.update(app, [&](SelectState<T>& s, ui::Context<SelectState<T>>& cx) {
            s.selected = select_value_for_text(s, text, m_text_of);
            cx.notify();
        });
    }
    ui::AnyEntity entity() const override { return m_state; }
    ui::AnyElement into_element(ui::App& app) override { return (*m_render)(m_state, app); }

private:
    ui::Entity<SelectState<T>> m_state;
    std::shared_ptr<Render> m_render;
    TextOf<T> m_text_of;
};

template<typename F, typename V, typename T>
void bind_select(FormController<F, V>& form, F field, ui::Entity<SelectState<T>> state,
                 typename SelectBinding<T>::Render render, TextOf<T> text_of, ui::Context<FormController<F, V>>& cx)
{
    auto index = form.index_of(field);
    if (!index)
        vh::fatal("failed to bind form select " + form.name_of(field) + ": unknown form field: " + form.name_of(field));
    auto weak = cx.weak_entity();
    std::string text = form.fields[*index].spec.getter(form.values);
    state.update(cx.app(), [&](SelectState<T>& s, ui::Context<SelectState<T>>& scx) {
        s.selected = select_value_for_text(s, text, text_of);
        scx.notify();
        s.on_change = [weak, field, text_of](const T& value, ui::Window&, ui::App& app) {
            std::string chosen = text_of(value);
            (void)weak.update(app, [&](FormController<F, V>& f, ui::Context<FormController<F, V>>& fcx) {
                f.handle_field_change(field, chosen, fcx);
            });
        };
        s.on_clear = [weak, field](ui::Window&, ui::App& app) {
            (void)weak.update(app, [&](FormController<F, V>& f, ui::Context<FormController<F, V>>& fcx) {
                f.handle_field_change(field, std::string(), fcx);
            });
        };
    });
    auto binding = std::make_unique<SelectBinding<T>>(std::move(state), std::make_shared<typename SelectBinding<T>::Render>(std::move(render)),
                                                      std::move(text_of));
    form.fields[*index].bound = std::move(binding);
    cx.notify();
}

} // namespace vh::primitives
