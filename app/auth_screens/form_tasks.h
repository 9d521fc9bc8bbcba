// Shared steps of the forms' submit tasks: ending a submit on a form that may be gone.
#pragma once

#include "app/auth_screens/auth_forms.h"

#include <optional>

namespace vh::app::form_tasks {

template<typename F>
void finish(ui::AsyncApp& cx, const ui::WeakEntity<FormOf<F>>& form, std::optional<Error> error)
{
    (void)cx.update([&](ui::App& app) {
        (void)form.update(app, [&](FormOf<F>& f, ui::Context<FormOf<F>>& fcx) { f.finish_submit(error, fcx); });
    });
}

template<typename F>
void finish_with_field_error(ui::AsyncApp& cx, const ui::WeakEntity<FormOf<F>>& form, F field, std::string message)
{
    (void)cx.update([&](ui::App& app) {
        (void)form.update(app, [&](FormOf<F>& f, ui::Context<FormOf<F>>& fcx) {
            (void)f.finish_submit_with_field_error(field, message, fcx);
        });
    });
}

// Creates the form entity: the controller with the listener, then `declare` adds the fields, then the inputs are
// bound.
template<typename F>
FormEntity<F> make_form(ui::App& app, typename FormOf<F>::SubmitHandler listener,
                        std::function<void(FormOf<F>&)> declare)
{
    return app.new_entity<FormOf<F>>([&](ui::Context<FormOf<F>>& cx) {
        FormOf<F> form(typename FormDecl<F>::Values {}, [](F f) { return std::string(field_name(f)); });
        (void)std::move(form).on_submit(std::move(listener));
        declare(form);
        return std::move(form).bind_inputs(cx);
    });
}

} // namespace vh::app::form_tasks
