// canvas(): an element that paints with closures. prepaint(bounds) computes per-frame data, paint(bounds, data)
// draws it. Sized by its style (0×0 and absolute canvases are common for overlays).
#pragma once

#include "ui/element.h"
#include "ui/style.h"
#include "ui/unique_function.h"
#include "ui/window.h"

namespace vh::ui {

template<typename S>
class Canvas final : public Element, public Styled<Canvas<S>> {
public:
    using Prepaint = UniqueFunction<S(Bounds, Window&, App&)>;
    using Paint = UniqueFunction<void(Bounds, S&, Window&, App&)>;
    Canvas(Prepaint prepaint, Paint paint) : m_prepaint(std::move(prepaint)), m_paint(std::move(paint)) {}

    LayoutId request_layout(Window& window, App&) override
    {
        return window.request_layout(this->m_style.resolve(), {});
    }
    void prepaint(Bounds bounds, Window& window, App& app) override { m_state.emplace(m_prepaint(bounds, window, app)); }
    void paint(Bounds bounds, Window& window, App& app) override
    {
        if (m_state)
            m_paint(bounds, *m_state, window, app);
    }

private:
    Prepaint m_prepaint;
    Paint m_paint;
    std::optional<S> m_state;
};

template<typename P, typename F>
auto canvas(P&& prepaint, F&& paint)
{
    using S = std::invoke_result_t<P&, Bounds, Window&, App&>;
    return Canvas<S>(std::forward<P>(prepaint), std::forward<F>(paint));
}

} // namespace vh::ui
