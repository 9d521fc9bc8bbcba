#include "ui/primitive_alpha.h"

#include "ui/private/window_state.h"
#include "ui/window.h"

#include <algorithm>

namespace vh::ui {

namespace {

class PrimitiveAlpha final : public Element {
public:
    PrimitiveAlpha(float alpha, AnyElement child) : m_alpha(std::clamp(alpha, 0.0f, 1.0f)), m_child(std::move(child)) {}

    LayoutId request_layout(Window& window, App& app) override { return m_child.request_layout(window, app); }
    void prepaint(Bounds, Window& window, App& app) override { m_child.prepaint(window, app); }
    void paint(Bounds, Window& window, App& app) override
    {
        detail::PaintContext* cx = window.state().paint;
        if (!cx || m_alpha >= 1) {
            m_child.paint(window, app);
            return;
        }
        // The painter's opacity applies to each drawing call; layers opened inside start their own painter and
        // are blended back through this one, so they get the factor once as a whole.
        detail::push_paint_opacity(*cx, m_alpha);
        m_child.paint(window, app);
        detail::pop_paint_opacity(*cx);
    }

private:
    float m_alpha;
    AnyElement m_child;
};

} // namespace

AnyElement primitive_alpha(float alpha, AnyElement child)
{
    return PrimitiveAlpha(alpha, std::move(child));
}

} // namespace vh::ui
