/*
 * Runs the windows of an app: their creation and removal, their frames, and the state elements use
 * while a frame is built. draw() renders the root view into an element tree, lays it out,
 * prepaints it and then the deferred draws, and has the platform window present the result;
 * paint_frame() does the painting. Each frame fills its own collections in WindowState, which
 * replace the `_prev` ones at the end, so code running between frames sees the last complete
 * frame. Closing a window only marks it, and the window system destroys it after the effect cycle.
 */
#include "ui/window.h"

#include "ui/private/window_state.h"

#include "base/log.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vh::ui {

// ---- ids -------------------------------------------------------------------------------------------------------

ElementId ElementId::from_location(std::source_location loc)
{
    // The column keeps two calls on one line apart, as in "a.cpp:12:5" and "a.cpp:12:30". One call
    // site run in a loop yields the same id each time.
    return ElementId(std::string(loc.file_name()) + ":" + std::to_string(loc.line()) + ":"
                     + std::to_string(loc.column()));
}

ElementId ElementId::focus_handle(uint64_t focus_id) { return ElementId("focus-handle", int64_t(focus_id)); }

// Folds the parent into the name, so the result is a single path component: parent "list#3" and
// name "row" give "list#3/row".
ElementId ElementId::child(const ElementId& parent, std::string_view name)
{
    return ElementId(parent.to_string() + "/" + std::string(name));
}

// "row" with index 3 gives "row#3", an empty name gives "3", and no index gives the bare name.
std::string ElementId::to_string() const
{
    if (!index)
        return name;
    if (name.empty())
        return std::to_string(*index);
    return name + "#" + std::to_string(*index);
}

// Joins the path from the outermost id inwards, such as "list.row#3". record_element_bounds() uses
// this text as a key.
std::string GlobalElementId::to_string() const
{
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i)
            out += '.';
        out += path[i].to_string();
    }
    return out;
}

// ---- AnyElement ------------------------------------------------------------------------------------------------

namespace {
// Puts an element's own id back on the window's stack for one pass. Only the last component is
// pushed, since the enclosing elements have already pushed theirs; the destructor pops it on any
// way out of the scope.
struct IdScope {
    Window& window;
    bool pushed;
    IdScope(Window& w, const std::optional<GlobalElementId>& gid) : window(w), pushed(gid.has_value())
    {
        if (pushed)
            window.push_element_id(gid->path.back());
    }
    ~IdScope()
    {
        if (pushed)
            window.pop_element_id();
    }
};
} // namespace

// Leaves `other` without an element, so its destructor frees nothing. The arena block travels with
// the element because it decides how the element is destroyed.
AnyElement::AnyElement(AnyElement&& other) noexcept
    : m_element(std::exchange(other.m_element, nullptr)), m_block(std::move(other.m_block)),
      m_arena_size(std::exchange(other.m_arena_size, 0)), m_layout(other.m_layout), m_bounds(other.m_bounds),
      m_global_id(std::move(other.m_global_id))
{
}

AnyElement& AnyElement::operator=(AnyElement&& other) noexcept
{
    if (this != &other) {
        // Taken out first: `other` may live inside the element it replaces, which goes when `taken` does.
        AnyElement taken(std::move(other));
        // After the swaps `taken` holds the old element with its own block and size, and destroys
        // it at the end of this scope, when this object is already complete.
        std::swap(m_element, taken.m_element);
        std::swap(m_block, taken.m_block);
        std::swap(m_arena_size, taken.m_arena_size);
        m_layout = taken.m_layout;
        m_bounds = taken.m_bounds;
        m_global_id = std::move(taken.m_global_id);
    }
    return *this;
}

AnyElement::~AnyElement() { destroy_element(); }

// Handles both kinds of storage: without a block the element came from the heap and is deleted,
// otherwise only its destructor runs and the block reference is dropped.
void AnyElement::destroy_element()
{
    // Cleared first, so that a nested call during the destructor finds nothing left to destroy.
    Element* e = std::exchange(m_element, nullptr);
    if (!e)
        return;
    if (!m_block) {
        delete e;
        return;
    }
    // In a frame arena: destroyed in place; the block is rewound once all of its elements are gone.
    void* storage = dynamic_cast<void*>(e);
    e->~Element();
    // The storage is still held by `m_block` here, so poisoning must come before the reset. The
    // address was taken before the destructor ran, as dynamic_cast needs a live object.
    detail::poison_storage(storage, m_arena_size);
    m_block.reset();
    m_arena_size = 0;
}

// First of the three passes. It remembers the layout id for prepaint() and, for an element with an
// id, the full id path that the later passes push again. An empty AnyElement still gets a
// default-styled box, so that callers have a valid layout id.
LayoutId AnyElement::request_layout(Window& window, App& app)
{
    if (!m_element)
        return m_layout = window.request_layout(Style {}, {});
    if (auto id = m_element->id()) {
        window.push_element_id(*id);
        m_global_id = window.current_global_id();
        m_layout = m_element->request_layout(window, app);
        window.pop_element_id();
    } else {
        m_layout = m_element->request_layout(window, app);
    }
    return m_layout;
}

// Needs compute_layout() to have run on the tree that holds `m_layout`. The bounds include the
// current element offset and are kept, which lets paint() work without the offset stack.
void AnyElement::prepaint(Window& window, App& app)
{
    if (!m_element)
        return;
    m_bounds = window.layout_bounds(m_layout);
    if (m_global_id)
        window.record_element_bounds(*m_global_id, m_bounds);
    IdScope scope(window, m_global_id);
    m_element->prepaint(m_bounds, window, app);
}

void AnyElement::paint(Window& window, App& app)
{
    if (!m_element)
        return;
    IdScope scope(window, m_global_id);
    m_element->paint(m_bounds, window, app);
}

// Lays the element out as a tree of its own in the window's engine and returns its size, so that a
// caller can choose a place before prepaint_at().
Size AnyElement::layout_as_root(Size available, Window& window, App& app)
{
    LayoutId id = request_layout(window, app);
    window.layout_engine().compute_layout(id, available, window.rem_size());
    return window.layout_engine().layout_bounds(id).size;
}

// Expects layout_as_root() or a computed layout first. It reads the engine's raw bounds, since
// Window::layout_bounds() would already add the offset. With origin (100, 50), base (5, 5) and a
// current offset of (10, 20), it adds (85, 25), which puts the element exactly at the origin.
void AnyElement::prepaint_at(Point origin, Window& window, App& app)
{
    Point base = window.layout_engine().layout_bounds(m_layout).origin;
    window.with_element_offset(origin - base - window.element_offset(), [&] { prepaint(window, app); });
}

// ---- views -----------------------------------------------------------------------------------------------------

AnyElement AnyView::render(Window& window, App& app)
{
    // Recorded on each render so that invalidate_views_of() can tell which windows show this
    // entity.
    window.note_rendered_entity(m_entity.id());
    return m_render(m_entity, window, app);
}

namespace {
// Renders its view during request_layout() and keeps the resulting tree for the other two passes,
// so those must follow it on the same object.
class ViewElement final : public Element {
public:
    explicit ViewElement(AnyView view) : m_view(std::move(view)) {}
    LayoutId request_layout(Window& window, App& app) override
    {
        m_child = m_view.render(window, app);
        return m_child.request_layout(window, app);
    }
    void prepaint(Bounds, Window& window, App& app) override { m_child.prepaint(window, app); }
    void paint(Bounds, Window& window, App& app) override { m_child.paint(window, app); }

private:
    AnyView m_view;
    AnyElement m_child;
};
} // namespace

AnyElement view_element(AnyView view) { return AnyElement(std::make_unique<ViewElement>(std::move(view))); }

// ---- window system ---------------------------------------------------------------------------------------------

namespace detail {

class WindowSystemImpl final : public WindowSystem {
public:
    explicit WindowSystemImpl(App& app) : m_app(app) {}

    // Looks at the set of the last complete frame, which draw() swaps in at its end. A window that
    // did not render the entity is left alone.
    void invalidate_views_of(EntityId id) override
    {
        for (auto& w : windows)
            if (w->state().rendered_entities.count(id))
                w->refresh();
    }
    void invalidate_all() override
    {
        for (auto& w : windows)
            w->refresh();
    }
    void after_flush() override
    {
        // Windows closed during the cycle go now, when nothing is using them.
        if (m_removing)
            return;
        // Destroying a window can run code that starts another effect cycle and comes back here;
        // the flag turns that inner call away while the loop below goes on.
        m_removing = true;
        for (;;) {
            // Searched afresh each round, because destroying a window may close others or change
            // the vector.
            auto it = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w->state().closed; });
            if (it == windows.end())
                break;
            // Off the list before it is destroyed, so that code run by its destructor cannot find
            // it through the app.
            auto doomed = std::move(*it);
            windows.erase(it);
            doomed.reset();
            if (windows.empty())
                m_app.quit();
        }
        m_removing = false;
    }
    void destroy_all() override
    {
        // Emptied before the windows die, so that lookups made during their destruction see no
        // windows.
        auto doomed = std::move(windows);
        windows.clear();
        doomed.clear();
    }

    std::vector<std::unique_ptr<Window>> windows;
    uint64_t next_id { 0 };

private:
    App& m_app;
    bool m_removing { false };
};

// Creates the system on first use. The static_cast relies on this type being the one stored in
// `s.windows`, as App::windows() does too.
WindowSystemImpl& window_system(App& app)
{
    auto& s = app.state();
    if (!s.windows)
        s.windows = std::make_unique<WindowSystemImpl>(app);
    return static_cast<WindowSystemImpl&>(*s.windows);
}

void HeadlessWindow::present(Window& window)
{
    // Rounded up so that a fractional size still covers its last pixel: 801 wide at scale 1.25 is
    // 1001.25, hence 1002 device pixels. The image is kept as long as this size stays the same.
    QSize device(int(std::ceil(m_size.width * m_scale)), int(std::ceil(m_size.height * m_scale)));
    if (image.size() != device)
        image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    repainted = m_painter.paint(window, image, m_scale);
    frame_requested = false;
}

} // namespace detail

WindowOptions::WindowOptions() = default;
WindowOptions::WindowOptions(const WindowOptions&) = default;
WindowOptions::WindowOptions(WindowOptions&&) noexcept = default;
WindowOptions& WindowOptions::operator=(const WindowOptions&) = default;
WindowOptions& WindowOptions::operator=(WindowOptions&&) noexcept = default;
WindowOptions::~WindowOptions() = default;

Bounds WindowOptions::centered(Size size)
{
    // Stands in when there is no application, no screen or the offscreen platform; an 800x600
    // window then lands at (560, 240). A real screen gives its available area, whose origin need
    // not be zero.
    QRectF screen(0, 0, 1920, 1080);
    if (QGuiApplication::instance() && QGuiApplication::primaryScreen()
        && QGuiApplication::platformName() != QLatin1String("offscreen"))
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    return { { float(screen.x() + (screen.width() - size.width) / 2), float(screen.y() + (screen.height() - size.height) / 2) },
             size };
}

Window& open_window_erased(App& app, WindowOptions options)
{
    auto& system = detail::window_system(app);
    // Ids start at 1 and only grow, so an id kept in a deferred call cannot come to mean a later
    // window.
    uint64_t id = ++system.next_id;
    auto window = std::make_unique<Window>(app, id, options);
    Window& w = *window;
    // Registered before its platform window is made, so the app can already look it up while that
    // is being built.
    system.windows.push_back(std::move(window));
    if (app.state().headless_windows) {
        Size size = options.bounds ? options.bounds->size : Size { 800, 600 };
        auto headless = std::make_unique<detail::HeadlessWindow>(size, options.scale_factor);
        headless->owner = &w;
        w.set_platform_window(std::move(headless));
    } else {
        w.set_platform_window(detail::make_qt_window(w, options));
    }
    return w;
}

// A snapshot without the closed windows, which may still be in the system's list until
// after_flush(). Lookups by id go through here, so a window cannot be found once remove_window()
// has marked it. The pointers are not owned.
std::vector<Window*> App::windows() const
{
    std::vector<Window*> out;
    if (m_state->windows)
        for (auto& w : static_cast<detail::WindowSystemImpl&>(*m_state->windows).windows)
            if (!w->state().closed)
                out.push_back(w.get());
    return out;
}

Window* App::active_window() const
{
    for (Window* w : windows())
        if (w->is_active())
            return w;
    return nullptr;
}

Window* App::window_by_id(uint64_t id) const
{
    for (Window* w : windows())
        if (w->id() == id)
            return w;
    return nullptr;
}

void App::refresh_windows()
{
    for (Window* w : windows())
        w->refresh();
}

// ---- Window ----------------------------------------------------------------------------------------------------

Window::Window(App& app, uint64_t id, WindowOptions options) : m_state(std::make_unique<detail::WindowState>())
{
    m_state->app = &app;
    m_state->id = id;
    // Copied while `options` is still whole; the next line moves from it.
    m_state->title = options.title;
    m_state->options = std::move(options);
    m_state->active = m_state->options.focus;
    if (app.state().platform)
        m_state->appearance = app.platform().appearance();
}

Window::~Window()
{
    // Element trees and state go before the platform window.
    m_state->root_element = AnyElement();
    m_state->deferred.clear();
    m_state->states_prev.clear();
    m_state->states_next.clear();
}

uint64_t Window::id() const { return m_state->id; }
App& Window::app() { return *m_state->app; }
void Window::set_root(AnyView view) { m_state->root = std::move(view); }
const AnyView& Window::root() const { return m_state->root; }

void Window::set_platform_window(std::unique_ptr<detail::PlatformWindow> platform)
{
    m_state->platform = std::move(platform);
    if (m_state->platform)
        m_state->platform->set_title(m_state->title);
}
detail::PlatformWindow* Window::platform_window() { return m_state->platform.get(); }

// Marks the window dirty in any case, but asks for no frame while drawing: draw() checks the flag
// at its end and asks then.
void Window::refresh()
{
    m_state->dirty = true;
    if (m_state->platform && !m_state->drawing)
        m_state->platform->request_frame();
}

bool Window::is_dirty() const { return m_state->dirty || !m_state->callbacks.next_frame.empty(); }

void Window::request_animation_frame()
{
    m_state->animation_frame_requested = true;
    refresh();
}

uint64_t Window::frame_count() const { return m_state->frames; }

// The callback runs at the start of the next draw(), before the tree is built. Unlike refresh(),
// this asks for a frame even during drawing.
void Window::on_next_frame(UniqueFunction<void(Window&, App&)> fn)
{
    m_state->callbacks.next_frame.push_back(std::move(fn));
    if (m_state->platform)
        m_state->platform->request_frame();
}

void Window::defer(UniqueFunction<void(Window&, App&)> fn)
{
    // Captures the id instead of `this`, because the window may be gone when the call runs. In
    // that case `fn` is dropped without being called.
    uint64_t id = m_state->id;
    app().defer([id, fn = std::move(fn)](App& a) mutable {
        if (Window* w = a.window_by_id(id))
            fn(*w, a);
    });
}

Instant Window::now() { return app().now(); }

void Window::draw()
{
    auto& s = *m_state;
    // Keeps a draw from starting inside another one of the same window, which would clear the
    // collections being filled.
    if (s.drawing || s.closed)
        return;
    App& a = app();
    // Moved out first, so that a callback which calls on_next_frame() again is queued for the
    // following frame and does not grow the list being walked. They run before `dirty` is cleared,
    // so this frame shows what they change.
    auto callbacks = std::move(s.callbacks.next_frame);
    s.callbacks.next_frame.clear();
    a.update([&](App& app) {
        for (auto& cb : callbacks)
            cb(*this, app);
    });
    s.drawing = true;
    // The previous value is put back after the frame, as another window may be drawing further up
    // the stack.
    Window* drawing_before = std::exchange(a.state().drawing_window, this);
    FrameArenaScope arena_scope(s.arena);
    AnyElement previous_root;
    decltype(s.deferred) previous_deferred;
    a.update([&](App& app) {
        ++s.frames;
        s.dirty = false;
        s.focus_drawn = s.focus;
        s.animation_frame_requested = false;
        s.layout.clear();
        s.states_next.clear();
        s.rendered_entities_next.clear();
        s.hitboxes.clear();
        s.hit_layers.clear();
        s.cursors.clear();
        // Last frame's elements stay alive until this frame's dispatch nodes replace theirs: views ask about focus
        // (through last frame's nodes) while they render.
        previous_root = std::move(s.root_element);
        previous_deferred = std::move(s.deferred);
        s.deferred.clear();
        s.id_stack.clear();
        s.offsets.clear();
        s.offset_sum = {};
        // One default style sits at the bottom for the whole frame; pop_text_style() does not
        // remove it.
        s.text_styles.assign(1, TextStyle {});
        s.rem_overrides.clear();
        s.nodes.clear();
        s.node_stack.clear();
        s.targets.clear();
        s.window_listeners.clear();
        s.focusables.clear();
        s.tab_stops.clear();
        s.inert_depth = 0;
        s.concealed_depth = 0;
        s.inert_focusables.clear();
        s.input.reset();
        s.prepaint_masks.clear();
        s.element_bounds.clear();
        s.groups.clear();
        s.keyed_state_types.clear();

        // Without a root view the tree is an empty AnyElement, which still lays out as a plain
        // box.
        s.root_element = s.root ? view_element(s.root) : AnyElement();
        Size viewport = viewport_size();
        LayoutId root = s.root_element.request_layout(*this, app);
        s.layout.compute_layout(root, viewport, rem_size());
        s.root_element.prepaint(*this, app);
        if (s.active_drag && s.active_drag->preview) {
            // Subtracting the grab offset keeps the grabbed point under the pointer. The preview
            // lets the pointer through, so that hit testing reaches the drop targets beneath it.
            defer_draw(view_element(s.active_drag->preview), s.mouse - s.active_drag->offset, 1000);
            s.deferred.back().passes_pointer = true;
        }
        // Deferred draws (popovers, toasts) lay out on their own and go on top, lowest priority first.
        std::stable_sort(s.deferred.begin(), s.deferred.end(),
                         [](auto& x, auto& y) { return x.priority < y.priority; });
        // The size is read again each turn, so that draws deferred while another one prepaints are
        // handled too. They are appended after the sort and therefore come last, whatever their
        // priority.
        for (size_t i = 0; i < s.deferred.size(); ++i) {
            // Taken out while it prepaints: a deferred element may defer another (a select's list inside a
            // dialog), which grows the vector and would leave a reference into it dangling.
            detail::DeferredDraw d = std::move(s.deferred[i]);
            // Records where the layer's hitboxes begin. With 12 hitboxes inserted so far, this
            // layer starts at index 12 and runs up to the next layer's start.
            s.hit_layers.push_back({ s.hitboxes.size(), d.passes_pointer });
            // Rebuilds the surroundings in which the draw was deferred (id path, text style, rem,
            // inert and concealed state), since the elements that set them up have finished by
            // now. They are undone in reverse below.
            auto saved = s.id_stack;
            s.id_stack = d.id_path;
            std::swap(s.text_styles, d.text_styles);
            if (d.inert)
                ++s.inert_depth;
            if (d.concealed)
                ++s.concealed_depth;
            with_rem_size(d.rem, [&] {
                // From defer_prepaint() the element already has a layout and `origin` is an offset
                // to apply. From defer_draw() it is laid out here against the viewport and
                // `origin` is its position in the window.
                if (d.laid_out) {
                    with_element_offset(d.origin, [&] { d.element.prepaint(*this, app); });
                } else {
                    d.element.layout_as_root(viewport, *this, app);
                    d.element.prepaint_at(d.origin, *this, app);
                }
            });
            if (d.inert)
                --s.inert_depth;
            if (d.concealed)
                --s.concealed_depth;
            std::swap(s.text_styles, d.text_styles);
            s.id_stack = saved;
            // Back in its slot because paint_frame() still has to paint it.
            s.deferred[i] = std::move(d);
        }
        // A focused element drawn this frame has been brought into view; one not drawn yet is when it is.
        if (s.reveal_bounds)
            s.reveal_focus.reset();
        s.reveal_bounds.reset();
        // Must wait until the layers have inserted their hitboxes, and must come before present(),
        // so that is_hovered() answers for this frame during painting.
        s.hovered = detail::hit_test(s.hitboxes, s.hit_layers, s.mouse);
        if (s.platform)
            s.platform->present(*this);
        s.text_cache.finish_frame();
        // State claimed this frame has moved to `states_next`. What is left in `states_prev`
        // belongs to elements that were not drawn, and this assignment destroys it.
        s.states_prev = std::move(s.states_next);
        s.states_next.clear();
        s.rendered_entities = std::move(s.rendered_entities_next);
        s.rendered_entities_next.clear();
        // Copied, not moved: `hitboxes` keeps this frame's entries until the next draw clears
        // them.
        s.hitboxes_prev = s.hitboxes;
        s.hit_layers_prev = s.hit_layers;
        s.nodes_prev = std::move(s.nodes);
        previous_deferred.clear();
        previous_root = AnyElement();
        s.targets_prev = std::move(s.targets);
        s.window_listeners_prev = std::move(s.window_listeners);
        s.focusables_prev = std::move(s.focusables);
        s.tab_stops_prev = std::move(s.tab_stops);
        s.inert_focusables_prev = std::move(s.inert_focusables);
        s.inert_focusables.clear();
        // The focus held inside what became inert goes: keys must not reach what lies under a modal layer. Here,
        // before the calls this frame deferred, so that a field of the layer that takes the focus keeps it.
        if (s.focus && s.inert_focusables_prev.count(*s.focus))
            blur();
        s.input_prev = std::move(s.input);
        s.input.reset();
        if (s.platform)
            s.platform->input_method_changed();
        s.nodes.clear();
        s.targets.clear();
        s.window_listeners.clear();
        s.focusables.clear();
        s.tab_stops.clear();
        // The last request whose hitbox is hovered wins, so a child that sets its cursor after its
        // parent overrides it. Arrow remains when none is hovered.
        Cursor cursor = Cursor::Arrow;
        for (auto& [hitbox, c] : s.cursors)
            if (s.hovered.count(hitbox.value))
                cursor = c;
        s.cursor = cursor;
        if (s.platform)
            s.platform->set_cursor(cursor);
    });
    s.drawing = false;
    a.state().drawing_window = drawing_before;
    sync_tooltips(true);
    // A view notified while this frame was built (a bounds tracker, say) is drawn on the next one.
    if (s.animation_frame_requested || s.dirty || !s.callbacks.next_frame.empty())
        if (s.platform)
            s.platform->request_frame();
}

// Paints the main tree first and the deferred draws after it in their sorted order, so that later
// ones cover earlier ones. It uses the bounds stored by prepaint, so it needs a prepainted tree.
// While `s.paint` is set, content_mask() reads the painter's masks.
void Window::paint_frame(detail::PaintContext& cx)
{
    auto& s = *m_state;
    s.paint = &cx;
    s.painting = true;
    if (s.record_texts)
        s.drawn_texts.clear();
    App& a = app();
    s.root_element.paint(*this, a);
    for (auto& d : s.deferred) {
        // Concealed draws were still laid out and prepainted in draw(); only their painting is
        // left out.
        if (d.concealed)
            continue;
        auto saved = s.id_stack;
        s.id_stack = d.id_path;
        std::swap(s.text_styles, d.text_styles);
        with_rem_size(d.rem, [&] { d.element.paint(*this, a); });
        std::swap(s.text_styles, d.text_styles);
        s.id_stack = saved;
    }
    s.painting = false;
    s.paint = nullptr;
}

bool Window::is_painting() const { return m_state->painting; }

Size Window::viewport_size() const
{
    return m_state->platform ? m_state->platform->content_size() : Size { 800, 600 };
}

Bounds Window::bounds() const { return { {}, viewport_size() }; }

float Window::scale_factor() const { return m_state->platform ? m_state->platform->scale_factor() : 1; }

Pixels Window::rem_size() const
{
    return m_state->rem_overrides.empty() ? m_state->rem : m_state->rem_overrides.back();
}
void Window::set_rem_size(Pixels rem) { m_state->rem = rem; }
// push_rem() and pop_rem() must get the same argument: an empty one pushes nothing, so its pop
// must remove nothing either.
void Window::push_rem(std::optional<Pixels> rem)
{
    if (rem)
        m_state->rem_overrides.push_back(*rem);
}
void Window::pop_rem(std::optional<Pixels> rem)
{
    if (rem && !m_state->rem_overrides.empty())
        m_state->rem_overrides.pop_back();
}

namespace {
// What a window observer hears about; part of its subscription key.
enum class WindowChange : uint64_t { Appearance = 0, Activation = 1, Minimized = 2 };

// Packs the change into the two low bits and the window id above them, so window 5 with Activation
// gives 21 plus the top bit. Two bits hold four kinds of change; a fifth would run into the id.
// The top bit keeps these keys apart from plain numbers below 2^63.
uint64_t observer_key(uint64_t window_id, WindowChange change)
{
    return (1ull << 63) | (window_id << 2) | uint64_t(change);
}

Subscription add_window_observer(Window& w, WindowChange change, UniqueFunction<void(Window&, App&)> fn)
{
    App& app = w.app();
    return Subscription(app.link(), app.add_subscription(detail::SubscriptionKind::Observe, observer_key(w.id(), change),
                                                         typeid(Window), 0,
                                                         [fn = std::move(fn)](App& a, void* win) mutable {
                                                             // The cast relies on window_changed() passing the
                                                             // Window itself as the payload.
                                                             fn(*static_cast<Window*>(win), a);
                                                             return true;
                                                         }));
}

// Tells the window's observers of `change`, then redraws it.
void window_changed(Window& w, WindowChange change)
{
    w.app().update([&](App& app) {
        app.deliver(detail::SubscriptionKind::Observe, observer_key(w.id(), change), typeid(Window), &w);
    });
    w.refresh();
}
} // namespace

Appearance Window::appearance() const { return m_state->appearance; }

void Window::set_appearance(Appearance a)
{
    if (m_state->appearance == a)
        return;
    m_state->appearance = a;
    window_changed(*this, WindowChange::Appearance);
}


Subscription Window::observe_appearance(UniqueFunction<void(Window&, App&)> fn)
{
    return add_window_observer(*this, WindowChange::Appearance, std::move(fn));
}

bool Window::is_active() const { return m_state->active && !m_state->closed; }

void Window::set_active(bool active)
{
    if (m_state->active == active)
        return;
    m_state->active = active;
    window_changed(*this, WindowChange::Activation);
}

Subscription Window::observe_activation(UniqueFunction<void(Window&, App&)> fn)
{
    return add_window_observer(*this, WindowChange::Activation, std::move(fn));
}

// Compares with the last state observers were told of, so repeated platform signals without a real
// change notify nobody.
void Window::platform_state_changed()
{
    bool minimized = is_minimized();
    if (m_state->closed || m_state->minimized_notified == minimized)
        return;
    m_state->minimized_notified = minimized;
    window_changed(*this, WindowChange::Minimized);
}

Subscription Window::observe_minimized(UniqueFunction<void(Window&, App&)> fn)
{
    return add_window_observer(*this, WindowChange::Minimized, std::move(fn));
}

std::string Window::title() const { return m_state->title; }
void Window::set_title(std::string title)
{
    m_state->title = std::move(title);
    if (m_state->platform)
        m_state->platform->set_title(m_state->title);
}
void Window::activate()
{
    if (m_state->platform)
        m_state->platform->activate();
    // The others are deactivated first, so that observers of this window's activation do not find
    // a second window active.
    for (Window* w : app().windows())
        if (w != this)
            w->set_active(false);
    set_active(true);
}
void Window::minimize()
{
    if (m_state->platform)
        m_state->platform->minimize();
}
void Window::zoom()
{
    if (m_state->platform)
        m_state->platform->zoom();
}
bool Window::is_maximized() const { return m_state->platform && m_state->platform->is_maximized(); }
bool Window::is_minimized() const { return m_state->platform && m_state->platform->is_minimized(); }

void Window::remove_window()
{
    if (m_state->closed)
        return;
    // Set before the platform window closes, so that a call back into remove_window() from there
    // returns at once and lookups no longer find this window.
    m_state->closed = true;
    m_state->active = false;
    if (m_state->platform)
        m_state->platform->close();
    // The window is destroyed at the end of the effect cycle.
    app().update([](App&) {});
}

void Window::request_close_later()
{
    // The job holds a weak link and the window's id, so nothing happens if the app or the window
    // is gone by the time it runs.
    auto link = app().link();
    uint64_t id = this->id();
    app().post_to_ui([link, id] {
        if (auto l = link.lock(); l && l->app)
            if (Window* w = l->app->window_by_id(id))
                w->request_close();
    });
}

// Returns whether the window was closed. The should_close callback can refuse by returning false;
// without one the window closes at once.
bool Window::request_close()
{
    if (m_state->should_close) {
        bool allow = app().update([&](App& a) { return m_state->should_close(*this, a); });
        if (!allow)
            return false;
    }
    remove_window();
    return true;
}

void Window::on_should_close(UniqueFunction<bool(Window&, App&)> fn) { m_state->should_close = std::move(fn); }

WindowDecorations Window::window_decorations() const
{
    WindowDecorations d;
    d.kind = m_state->options.client_decorations ? WindowDecorations::Kind::Client : WindowDecorations::Kind::Server;
    // A maximized client-decorated window reports all four edges as tiled.
    if (d.kind == WindowDecorations::Kind::Client && is_maximized())
        d.tiling = { true, true, true, true };
    return d;
}

WindowControls Window::window_controls() const
{
    WindowControls c;
    c.minimize = m_state->options.minimizable;
    c.maximize = m_state->options.resizable;
    return c;
}

void Window::set_client_inset(Pixels inset) { m_state->client_inset = inset; }
void Window::start_window_move()
{
    if (m_state->platform && m_state->options.movable)
        m_state->platform->start_move();
}
void Window::start_window_resize(ResizeEdge edge)
{
    if (m_state->platform && m_state->options.resizable)
        m_state->platform->start_resize(edge);
}

void Window::resize(Size size)
{
    if (auto* h = dynamic_cast<detail::HeadlessWindow*>(m_state->platform.get()))
        h->set_size(size);
    refresh();
}

// ---- ids and element state -------------------------------------------------------------------------------------

void Window::push_element_id(const ElementId& id) { m_state->id_stack.push_back(id); }
// Each pop must match an earlier push, as popping an empty stack is undefined.
void Window::pop_element_id() { m_state->id_stack.pop_back(); }
GlobalElementId Window::current_global_id() const { return { m_state->id_stack }; }
GlobalElementId Window::child_global_id(const ElementId& id) const
{
    GlobalElementId gid = current_global_id();
    gid.path.push_back(id);
    return gid;
}

// Hands the state of one key and type to the caller, who returns it with put_element_state().
// Until then a slot with a null box in `states_next` marks it as in use. A null result means there
// is no state yet and the caller has to make one.
std::unique_ptr<detail::EntityBox> Window::release_element_state(const std::string& key, std::type_index type)
{
    auto& s = *m_state;
    // Already taken this frame: re-entrant access, or two elements with one id.
    auto check_clash = [&](std::vector<detail::ElementStateSlot>& slots, bool current) -> detail::ElementStateSlot* {
        for (auto& slot : slots)
            if (slot.type == type) {
                // Only a null box in this frame's slots is a clash. One left over from the last
                // frame merely yields null.
                if (current && !slot.box)
                    fatal("element state " + demangle_name(type.name()) + " of " + key + " is already in use");
                return &slot;
            }
        return nullptr;
    };
    // This frame's slots come first, since state that was already taken and put back lives there
    // and no longer in `states_prev`.
    if (auto it = s.states_next.find(key); it != s.states_next.end()) {
        if (auto* slot = check_clash(it->second, true)) {
            auto box = std::move(slot->box);
            return box;
        }
    }
    if (auto it = s.states_prev.find(key); it != s.states_prev.end()) {
        if (auto* slot = check_clash(it->second, false)) {
            auto box = std::move(slot->box);
            it->second.erase(std::find_if(it->second.begin(), it->second.end(),
                                          [&](auto& sl) { return sl.type == type; }));
            // Reserve the slot in this frame so re-entry is caught.
            s.states_next[key].push_back({ type, nullptr });
            return box;
        }
    }
    // Also reserved for state that does not exist yet, so that asking again while the caller is
    // creating it is caught.
    s.states_next[key].push_back({ type, nullptr });
    return nullptr;
}

// Fills the slot release_element_state() reserved, or adds one when there is none.
void Window::put_element_state(const std::string& key, std::type_index type, std::unique_ptr<detail::EntityBox> box)
{
    auto& slots = m_state->states_next[key];
    for (auto& slot : slots)
        if (slot.type == type) {
            slot.box = std::move(box);
            return;
        }
    slots.push_back({ type, std::move(box) });
}

// emplace() keeps the first type seen for the key, and a later use with another type is fatal. The
// record starts afresh each frame, so a key may change its type between frames.
void Window::check_keyed_state_type(const std::string& key, std::type_index type)
{
    auto [it, inserted] = m_state->keyed_state_types.emplace(key, type);
    if (!inserted && it->second != type)
        fatal("keyed state " + key + " is a " + demangle_name(it->second.name()) + ", not a "
              + demangle_name(type.name()));
}

void Window::note_rendered_entity(EntityId id) { m_state->rendered_entities_next.insert(id); }

std::optional<Bounds> Window::bounds_of(const std::string& element_id) const
{
    auto it = m_state->element_bounds.find(element_id);
    if (it == m_state->element_bounds.end())
        return std::nullopt;
    return it->second;
}

// Stored under the full path and under the last id alone, such as "list.row#3" and "row#3". The
// short form is a convenience: where two elements share it, the one recorded later replaces the
// earlier.
void Window::record_element_bounds(const GlobalElementId& id, Bounds bounds)
{
    m_state->element_bounds[id.to_string()] = bounds;
    if (!id.path.empty())
        m_state->element_bounds[id.path.back().to_string()] = bounds;
}

// ---- layout ----------------------------------------------------------------------------------------------------

LayoutEngine& Window::layout_engine() { return m_state->layout; }

namespace {
// rem lengths resolve against the window's rem at the time of the request (the override stack applies).
Length resolve_rem(Length l, Pixels rem)
{
    // At a rem of 16, a length of 1.5 rem becomes 24 px.
    return l.kind == Length::Kind::Rem ? px(l.value * rem) : l;
}
LayoutStyle layout_style(const Style& style, Pixels rem)
{
    LayoutStyle l = LayoutStyle::from(style);
    // Lists the lengths by hand. One that is not listed would reach the layout engine still in
    // rem.
    for (Length* len : { &l.inset.top, &l.inset.right, &l.inset.bottom, &l.inset.left, &l.width, &l.height,
                         &l.min_width, &l.min_height, &l.max_width, &l.max_height, &l.margin.top, &l.margin.right,
                         &l.margin.bottom, &l.margin.left, &l.padding.top, &l.padding.right, &l.padding.bottom,
                         &l.padding.left, &l.gap_x, &l.gap_y, &l.flex_basis })
        *len = resolve_rem(*len, rem);
    return l;
}
} // namespace

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children)
{
    return m_state->layout.request_layout(layout_style(style, rem_size()), children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure)
{
    return m_state->layout.request_measured_layout(layout_style(style, rem_size()), std::move(measure));
}

Bounds Window::layout_bounds(LayoutId id) const
{
    return m_state->layout.layout_bounds(id).offset(m_state->offset_sum);
}

Point Window::element_offset() const { return m_state->offset_sum; }

// `offset_sum` is kept equal to the total of `offsets`, so layout_bounds() need not add up the
// stack. Change both together.
void Window::push_offset(Point p)
{
    m_state->offsets.push_back(p);
    m_state->offset_sum = m_state->offset_sum + p;
}

void Window::pop_offset()
{
    m_state->offset_sum = m_state->offset_sum - m_state->offsets.back();
    m_state->offsets.pop_back();
}

// ---- text style ------------------------------------------------------------------------------------------------

LineLayoutCache& Window::text_layout_cache() { return m_state->text_cache; }

// The reference points into the style stack, so a later push or pop can invalidate it.
const TextStyle& Window::text_style() const
{
    static const TextStyle fallback {};
    return m_state->text_styles.empty() ? fallback : m_state->text_styles.back();
}

void Window::push_text_style(const TextStyleRefinement& refinement)
{
    // Copies the current style so that the refinement inherits what it does not set, and so that
    // push_back() does not read from storage it may be moving.
    TextStyle next = text_style();
    refinement.apply_to(next);
    m_state->text_styles.push_back(std::move(next));
}

void Window::pop_text_style()
{
    if (m_state->text_styles.size() > 1)
        m_state->text_styles.pop_back();
}

// ---- hitboxes --------------------------------------------------------------------------------------------------

Hitbox Window::insert_hitbox(Bounds bounds, bool occlude)
{
    // Ids are the index plus one and restart with each frame, so they must not be kept across
    // frames. The bounds are clipped to the content mask, which keeps scrolled-out parts from
    // catching the pointer.
    Hitbox h { HitboxId { uint32_t(m_state->hitboxes.size() + 1) }, bounds.intersect(content_mask()), occlude,
               m_state->inert_depth > 0 };
    m_state->hitboxes.push_back(h);
    return h;
}

bool Window::is_hovered(HitboxId id) const { return m_state->hovered.count(id.value) > 0; }

void Window::set_cursor_style(Cursor cursor, HitboxId hitbox) { m_state->cursors.push_back({ hitbox, cursor }); }
// Each name has its own stack, so that a group nested in another of the same name hides the outer
// one until it is popped.
void Window::push_group(const std::string& name, HitboxId hitbox) { m_state->groups[name].push_back(hitbox); }
void Window::pop_group(const std::string& name) { m_state->groups[name].pop_back(); }
std::optional<HitboxId> Window::group_hitbox(const std::string& name) const
{
    auto it = m_state->groups.find(name);
    if (it == m_state->groups.end() || it->second.empty())
        return std::nullopt;
    return it->second.back();
}

Cursor Window::current_cursor() const { return m_state->cursor; }
Point Window::mouse_position() const { return m_state->mouse; }
void Window::set_mouse_position(Point p) { m_state->mouse = p; }

namespace {
std::optional<Pixels> pushed_rem(const std::vector<Pixels>& overrides)
{
    return overrides.empty() ? std::nullopt : std::optional<Pixels>(overrides.back());
}
} // namespace

// Saves the surroundings along with the element, because draw() handles it after the stacks have
// been unwound. `origin` is in window coordinates.
void Window::defer_draw(AnyElement element, Point origin, int priority)
{
    m_state->deferred.push_back({ std::move(element), origin, priority, m_state->deferred.size(), m_state->id_stack,
                                  false, m_state->text_styles, pushed_rem(m_state->rem_overrides),
                                  m_state->inert_depth > 0, m_state->concealed_depth > 0 });
}

// For an element that took part in the normal layout and only has to prepaint later;
// `element_offset` is added to its laid-out position.
void Window::defer_prepaint(AnyElement element, Point element_offset, int priority)
{
    m_state->deferred.push_back({ std::move(element), element_offset, priority, m_state->deferred.size(),
                                  m_state->id_stack, true, m_state->text_styles, pushed_rem(m_state->rem_overrides),
                                  m_state->inert_depth > 0, m_state->concealed_depth > 0 });
}

// The innermost clip of the current pass: the painter's while painting, otherwise the one from
// prepaint. Without a mask it returns a square from -1e6 to 1e6, large enough for ordinary bounds
// to pass through unchanged.
Bounds Window::content_mask() const
{
    if (m_state->paint && !m_state->paint->masks.empty())
        return m_state->paint->masks.back().bounds;
    if (!m_state->prepaint_masks.empty())
        return m_state->prepaint_masks.back();
    return { { -1e6f, -1e6f }, { 2e6f, 2e6f } };
}

} // namespace vh::ui
