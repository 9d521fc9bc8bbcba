// The state of one form: the values record it edits, one entry per field (validators, error, bound widget,
// touched and dirty), a form-level error and the submission bookkeeping. `F` names the fields (a small enum),
// `V` is the application's values record. The controller lives as an entity; the widgets it binds hold only a
// weak handle of it.
#pragma once

#include "base/check.h"
#include "base/error.h"
#include "base/result.h"
#include "primitives/form/validators.h"
#include "primitives/text/single_line_input.h"
#include "primitives/text/text_area.h"
#include "primitives/theme/widget_theme.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/task.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

template<typename V>
using Validator = std::function<std::optional<std::string>(const std::string& text, const V& values)>;

// The widget bound to a field, as the form reaches it.
class BoundControl {
public:
    virtual ~BoundControl() = default;
    // Writes into the widget without reporting the change back.
    virtual void set_text(const std::string& text, ui::App& app) = 0;
    virtual ui::AnyEntity entity() const = 0;
    virtual ui::AnyElement into_element(ui::App& app) = 0;
    // Draws the widget as refused while its field has an error; widgets without such a look ignore it.
    virtual void show_invalid(bool, ui::App&) {}
    ui::AnyElement element_for(bool invalid, ui::App& app)
    {
        show_invalid(invalid, app);
        return into_element(app);
    }
};

template<typename W>
class TextControl final : public BoundControl {
public:
    explicit TextControl(ui::Entity<W> widget) : m_widget(std::move(widget)) {}
    void set_text(const std::string& text, ui::App& app) override
    {
        m_widget.update(app, [&](W& w, ui::Context<W>& cx) { w.set_text(text, cx); });
    }
    ui::AnyEntity entity() const override { return m_widget; }
    ui::AnyElement into_element(ui::App&) override { return ui::view_element(ui::AnyView(m_widget)); }
    void show_invalid(bool invalid, ui::App& app) override
    {
        if constexpr (requires(W& w) { w.invalid = true; }) {
            if (m_widget.read(app).invalid != invalid)
                m_widget.update(app, [&](W& w, ui::Context<W>& cx) {
                    w.invalid = invalid;
                    cx.notify();
                });
        }
    }

private:
    ui::Entity<W> m_widget;
};

// The description of one field, filled by the form's builder and consumed by `add_field`.
template<typename V>
struct FormFieldSpec {
    using Getter = std::function<std::string(const V&)>;
    using Setter = std::function<void(V&, std::string)>;
    using ChangeCallback = std::function<void(const std::string& text, const V& values, ui::App& app)>;

    FormFieldSpec(Getter get, Setter set) : getter(std::move(get)), setter(std::move(set)) {}

    FormFieldSpec&& input(ui::Entity<SingleLineInput> widget) &&
    {
        pending_input = std::move(widget);
        return std::move(*this);
    }
    FormFieldSpec&& text_area(ui::Entity<TextArea> widget) &&
    {
        pending_text_area = std::move(widget);
        return std::move(*this);
    }
    FormFieldSpec&& required(std::string message) &&
    {
        is_required = true;
        validators.push_back([message = std::move(message)](const std::string& text, const V&) {
            return check_required(text, message);
        });
        return std::move(*this);
    }
    FormFieldSpec&& exact_length(size_t count, std::string message) &&
    {
        validators.push_back([count, message = std::move(message)](const std::string& text, const V&) {
            return check_exact_length(text, count, message);
        });
        return std::move(*this);
    }
    FormFieldSpec&& validate(Validator<V> validator) &&
    {
        validators.push_back(std::move(validator));
        return std::move(*this);
    }
    FormFieldSpec&& on_change(ChangeCallback callback) &&
    {
        change_callback = std::move(callback);
        return std::move(*this);
    }

    std::vector<Validator<V>> validators;
    Getter getter;
    Setter setter;
    std::optional<ui::Entity<SingleLineInput>> pending_input;
    std::optional<ui::Entity<TextArea>> pending_text_area;
    ChangeCallback change_callback;
    bool is_required { false };
};

template<typename F, typename V>
struct FieldEntry {
    FormFieldSpec<V> spec;
    std::optional<std::string> error;
    std::unique_ptr<BoundControl> bound;
    F field;
    bool touched { false };
    bool dirty { false };
};

enum class ValidationMode : uint8_t { OnChange, OnBlur, OnSubmit, OnTouched };

template<typename F, typename V>
class FormController {
public:
    using Cx = ui::Context<FormController>;
    // Called on the UI thread after `submit` returned, with a copy of the values; returns the job that the
    // background pool runs (it touches no entity). Its result ends the submission: an error's outermost message
    // becomes the form error.
    using Background = std::function<std::function<vh::Result<void>()>(V values)>;
    // Runs on the UI thread after `submit` returned, with a copy of the values; ends the submission itself through
    // the weak handle (`finish_submit` or `finish_submit_with_field_error`).
    using Foreground = std::function<ui::Task<void>(V values, ui::WeakEntity<FormController> form, ui::AsyncApp cx)>;
    using SubmitHandler = std::variant<Background, Foreground>;
    using NameFn = std::function<std::string(F)>;
    // A check of what the form does not hold (a code editor's text, a state of its dialog), run first by every
    // submit, whoever asks for it; false refuses the submit before anything is counted or validated, and the check
    // keeps its own message (notifying the form, so that its owner draws it).
    using SubmitCheck = std::function<bool(Cx&)>;

    explicit FormController(V initial, NameFn field_name = {})
        : values(initial), initial_values(std::move(initial)), m_field_name(std::move(field_name))
    {
    }

    // --- builder steps --------------------------------------------------------------------------------------
    // Either kind; every form of the program ends its submissions itself (a foreground handler).
    FormController&& on_submit(SubmitHandler handler) &&
    {
        submit_handler = std::make_shared<SubmitHandler>(std::move(handler));
        return std::move(*this);
    }
    FormController&& before_submit(SubmitCheck check) &&
    {
        submit_check = std::move(check);
        return std::move(*this);
    }
    FormController&& add_field(F field, FormFieldSpec<V> spec) &&
    {
        fields.push_back(FieldEntry<F, V> { std::move(spec), std::nullopt, nullptr, field });
        return std::move(*this);
    }
    // Binds every pending text widget, inputs first; run inside the creation of the form entity.
    FormController&& bind_inputs(Cx& cx) &&
    {
        std::vector<std::pair<F, ui::Entity<SingleLineInput>>> inputs;
        std::vector<std::pair<F, ui::Entity<TextArea>>> areas;
        for (auto& e : fields) {
            if (e.spec.pending_input)
                inputs.emplace_back(e.field, *std::exchange(e.spec.pending_input, std::nullopt));
        }
        for (auto& [field, input] : inputs)
            must_bind(field, bind_input(field, input, cx));
        for (auto& e : fields) {
            if (e.spec.pending_text_area)
                areas.emplace_back(e.field, *std::exchange(e.spec.pending_text_area, std::nullopt));
        }
        for (auto& [field, area] : areas)
            must_bind(field, bind_text_area(field, area, cx));
        return std::move(*this);
    }

    vh::Result<void> bind_input(F field, const ui::Entity<SingleLineInput>& input, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return unknown_field(field);
        auto [on_change, on_submit, on_blur] = widget_callbacks(field, cx);
        SingleLineInput::set_text_update(input, fields[*index].spec.getter(values), on_change, on_submit, on_blur, cx.app());
        fields[*index].bound = std::make_unique<TextControl<SingleLineInput>>(input);
        cx.notify();
        return vh::ok();
    }
    vh::Result<void> bind_text_area(F field, const ui::Entity<TextArea>& area, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return unknown_field(field);
        auto [on_change, on_submit, on_blur] = widget_callbacks(field, cx);
        std::string text = fields[*index].spec.getter(values);
        area.update(cx.app(), [&](TextArea& a, ui::Context<TextArea>& acx) {
            a.set_text(text, acx);
            a.on_change = on_change;
            a.on_blur = on_blur;
            a.on_submit = on_submit;
        });
        fields[*index].bound = std::make_unique<TextControl<TextArea>>(area);
        cx.notify();
        return vh::ok();
    }

    // --- edits and validation ---------------------------------------------------------------------------------
    void handle_field_change(F field, const std::string& text, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return;
        auto& entry = fields[*index];
        if (entry.spec.getter(values) == text)
            return;
        set_field_value(*index, text, cx);
        if (validates_on_change(entry))
            validate_field(*index, cx);
        else
            cx.notify();
        if (entry.spec.change_callback)
            entry.spec.change_callback(text, values, cx.app());
    }
    void set_field_value(size_t index, std::string text, Cx& cx)
    {
        auto& entry = fields.at(index);
        entry.dirty = entry.spec.getter(initial_values) != text;
        entry.spec.setter(values, std::move(text));
        form_error.reset();
        cx.notify();
    }
    bool validate_field(size_t index, Cx& cx)
    {
        auto& entry = fields.at(index);
        std::string text = entry.spec.getter(values);
        entry.error.reset();
        for (const auto& v : entry.spec.validators) {
            if (auto message = v(text, values)) {
                entry.error = std::move(message);
                break;
            }
        }
        cx.notify();
        return !entry.error;
    }
    void handle_field_blur(F field, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return;
        fields[*index].touched = true;
        if (validation_mode == ValidationMode::OnBlur || validation_mode == ValidationMode::OnTouched)
            validate_field(*index, cx);
        else
            cx.notify();
    }

    // --- submission -----------------------------------------------------------------------------------------
    // True when the form was valid and its handler started (or it has none); false while a submission runs, when
    // the submit check refuses, or when a field is invalid (every field then shows its error).
    bool submit(Cx& cx)
    {
        if (submitting)
            return false;
        if (submit_check && !submit_check(cx))
            return false;
        ++submit_count;
        form_error.reset();
        bool valid = true;
        for (size_t i = 0; i < fields.size(); ++i) {
            fields[i].touched = true;
            valid = validate_field(i, cx) && valid;
        }
        cx.notify();
        if (!valid)
            return false;
        if (!submit_handler)
            return true;
        submitting = true;
        cx.notify();
        // A copy of the values and only a weak handle: a released form drops the result, edits made meanwhile
        // do not reach the handler.
        cx.app()
            .spawn([handler = submit_handler, copy = values, weak = cx.weak_entity()](ui::AsyncApp async) mutable {
                return run_submission(std::move(handler), std::move(copy), std::move(weak), std::move(async));
            })
            .detach();
        return true;
    }
    void reset(Cx& cx)
    {
        values = initial_values;
        form_error.reset();
        submitting = false;
        for (auto& e : fields) {
            e.touched = false;
            e.dirty = false;
            e.error.reset();
            if (e.bound)
                e.bound->set_text(e.spec.getter(values), cx.app());
        }
        cx.notify();
    }
    // Ends a submission; a failure shows its outermost message as the form error.
    void finish_submit(std::optional<vh::Error> error, Cx& cx)
    {
        submitting = false;
        if (error)
            form_error = error->context().empty() ? error->message() : error->context().back();
        else
            form_error.reset();
        cx.notify();
    }

    // --- from code ----------------------------------------------------------------------------------------------
    vh::Result<void> set_value(F field, const std::string& text, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return unknown_field(field);
        set_field_value(*index, text, cx);
        if (fields[*index].bound)
            fields[*index].bound->set_text(text, cx.app());
        return vh::ok();
    }
    vh::Result<void> set_field_error(F field, std::string message, Cx& cx)
    {
        auto index = index_of(field);
        if (!index)
            return unknown_field(field);
        fields[*index].error = std::move(message);
        cx.notify();
        return vh::ok();
    }
    vh::Result<void> finish_submit_with_field_error(F field, std::string message, Cx& cx)
    {
        submitting = false;
        form_error.reset();
        auto index = index_of(field);
        if (!index)
            return unknown_field(field);
        fields[*index].error = std::move(message);
        cx.notify();
        return vh::ok();
    }

    // --- rendering ----------------------------------------------------------------------------------------------
    // Label (with the required marker), the bound widget, and the error line when the field has an error. The marker
    // follows the field's required rule unless `required_marker` says otherwise (a field required only in some
    // states of the form checks itself in a validator).
    ui::AnyElement render_field(F field, const std::string& label, ui::App& app,
                                std::optional<bool> required_marker = std::nullopt) const
    {
        auto index = index_of(field);
        if (!index)
            vh::fatal("unknown form field: " + name_of(field));
        const auto& entry = fields[*index];
        if (!entry.bound)
            vh::fatal("missing bound widget for form field: " + name_of(field));
        const WidgetTheme& theme = widget_theme(app);
        auto column = ui::div()
                          .id("form-field-" + name_of(field))
                          .flex()
                          .flex_col()
                          .child(form_label(theme, label, required_marker.value_or(entry.spec.is_required)))
                          .child(entry.bound->element_for(entry.error.has_value(), app));
        if (entry.error)
            return std::move(column).child(ui::div()
                                               .text_size(ui::rems(0.875f))
                                               .text_color(theme.danger)
                                               .child(form_label(theme, *entry.error, false)));
        return column;
    }

    // Whether any field holds something other than its initial value: what closing the form would throw away.
    bool is_dirty() const
    {
        for (const auto& e : fields)
            if (e.dirty)
                return true;
        return false;
    }

    std::optional<size_t> index_of(F field) const
    {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].field == field)
                return i;
        return std::nullopt;
    }
    std::string name_of(F field) const
    {
        return m_field_name ? m_field_name(field) : std::to_string(static_cast<long long>(field));
    }

    std::shared_ptr<SubmitHandler> submit_handler;
    SubmitCheck submit_check;
    V values;
    V initial_values;
    std::vector<FieldEntry<F, V>> fields;
    std::optional<std::string> form_error;
    uint64_t submit_count { 0 };
    bool submitting { false };
    ValidationMode validation_mode { ValidationMode::OnSubmit };

private:
    static ui::Task<void> run_submission(std::shared_ptr<SubmitHandler> handler, V copy,
                                         ui::WeakEntity<FormController> weak, ui::AsyncApp async)
    {
        if (const auto* foreground = std::get_if<Foreground>(handler.get())) {
            ui::Task<void> work = (*foreground)(std::move(copy), std::move(weak), async);
            handler.reset();
            co_await std::move(work);
            co_return;
        }
        std::function<vh::Result<void>()> job = std::get<Background>(*handler)(std::move(copy));
        handler.reset();
        vh::Result<void> result = co_await async.background_spawn(std::move(job));
        std::optional<vh::Error> error;
        if (!result.has_value())
            error = std::move(result).error();
        // A form released meanwhile takes no report: the update fails and the result is dropped.
        (void)async.update([&](ui::App& app) {
            (void)weak.update(app, [&](FormController& form, Cx& cx) { form.finish_submit(std::move(error), cx); });
        });
    }

    static ui::AnyElement form_label(const WidgetTheme& theme, const std::string& text, bool required)
    {
        if (theme.form_label)
            return theme.form_label(text, required);
        return ui::div().child(ui::AnyElement(required ? text + " *" : text));
    }

    bool validates_on_change(const FieldEntry<F, V>& entry) const
    {
        switch (validation_mode) {
        case ValidationMode::OnChange: return true;
        case ValidationMode::OnBlur: return false;
        case ValidationMode::OnSubmit: return submit_count > 0;
        case ValidationMode::OnTouched: return entry.touched;
        }
        return false;
    }

    vh::Result<void> unknown_field(F field) const
    {
        return vh::fail("unknown form field: " + name_of(field), vh::ErrorKind::InvalidInput);
    }
    void must_bind(F field, vh::Result<void> r) const
    {
        if (!r.has_value())
            vh::fatal("failed to register form field " + name_of(field) + ": " + r.error().message());
    }

    struct Callbacks {
        TextCallback on_change, on_submit, on_blur;
    };
    Callbacks widget_callbacks(F field, Cx& cx) const
    {
        auto weak = cx.weak_entity();
        return Callbacks {
            [weak, field](const std::string& text, ui::Window&, ui::App& app) {
                (void)weak.update(app, [&](FormController& f, Cx& fcx) { f.handle_field_change(field, text, fcx); });
            },
            [weak](const std::string&, ui::Window&, ui::App& app) {
                (void)weak.update(app, [&](FormController& f, Cx& fcx) { (void)f.submit(fcx); });
            },
            [weak, field](const std::string&, ui::Window&, ui::App& app) {
                (void)weak.update(app, [&](FormController& f, Cx& fcx) { f.handle_field_blur(field, fcx); });
            },
        };
    }

    NameFn m_field_name;
};

} // namespace vh::primitives
