// The editor's render: the root element with its key context, focus and one listener per action. Each listener holds
// the editor weakly and does nothing once it is gone; a handled action goes no further.
#include "primitives/actions/editor_actions.h"
#include "primitives/context_menu/context_menu.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_element.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace vh::primitives {

struct EditorContextMenu {
    ContextMenuHandle handle;
};

std::optional<ui::AnyElement> EditorExtension::render_overlay(Editor&, ui::Window&, ui::App&) { return std::nullopt; }

namespace {

// The menu's panel in the editor's own colours.
ContextMenuStyles editor_menu_styles(const EditorStyle& look)
{
    ContextMenuStyles s;
    s.panel_style = std::make_shared<StyleHook>([look](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(look.gutter_background);
        r.border_top = r.border_right = r.border_bottom = r.border_left = 1;
        r.border_color = look.line_number.opacity(0.5f);
        r.text.color = look.text;
        return r;
    });
    s.highlighted_style = std::make_shared<StyleHook>([look](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(look.selection);
        return r;
    });
    s.item_hover_style = std::make_shared<StyleHook>([look](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(look.current_line_background);
        return r;
    });
    s.separator_style = std::make_shared<StyleHook>([look](ui::StyleRefinement r, ui::App&) {
        r.background = ui::solid(look.line_number.opacity(0.5f));
        return r;
    });
    return s;
}

// The builder methods work on the element in place.
template<typename A, typename F>
void listen(ui::Div& root, const ui::WeakEntity<Editor>& weak, F body)
{
    (void)std::move(root).on_action<A>([weak, body](const A&, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Editor& e, ui::Context<Editor>& cx) { body(e, window, cx); });
    });
}

template<typename A>
void motion(ui::Div& root, const ui::WeakEntity<Editor>& weak, EditorMotion m, bool select)
{
    listen<A>(root, weak, [m, select](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.move(m, select, cx); });
}

template<typename A>
void command(ui::Div& root, const ui::WeakEntity<Editor>& weak, EditorCommand c)
{
    listen<A>(root, weak, [c](Editor& e, ui::Window& w, ui::Context<Editor>& cx) { e.run(c, w, cx); });
}

} // namespace

std::string Editor::key_context()
{
    std::string context = "Editor";
    if (m_single_line)
        context += " SingleLine";
    if (m_read_only)
        context += " ReadOnly";
    std::optional<std::string> suffix;
    m_extension.with([&](EditorExtension& ext) { suffix = ext.key_context_suffix(*this); });
    if (suffix && !suffix->empty())
        context += " " + *suffix;
    return context;
}

ui::AnyElement Editor::render(ui::Window& window, ui::Context<Editor>& cx)
{
    using namespace editor;
    const ui::WeakEntity<Editor>& w = cx.weak_entity();
    ui::Div root = ui::div()
                       .id("editor")
                       .relative()
                       .size_full()
                       .min_h(ui::px(0))
                       .flex_1()
                       .overflow_hidden()
                       .track_focus(focus_handle)
                       .key_context(key_context());
    motion<MoveLeft>(root, w, EditorMotion::Left, false);
    motion<MoveRight>(root, w, EditorMotion::Right, false);
    motion<MoveUp>(root, w, EditorMotion::Up, false);
    motion<MoveDown>(root, w, EditorMotion::Down, false);
    motion<MoveWordLeft>(root, w, EditorMotion::WordLeft, false);
    motion<MoveWordRight>(root, w, EditorMotion::WordRight, false);
    motion<MoveLineStart>(root, w, EditorMotion::LineStart, false);
    motion<MoveLineEnd>(root, w, EditorMotion::LineEnd, false);
    motion<MoveDocStart>(root, w, EditorMotion::DocStart, false);
    motion<MoveDocEnd>(root, w, EditorMotion::DocEnd, false);
    motion<SelectLeft>(root, w, EditorMotion::Left, true);
    motion<SelectRight>(root, w, EditorMotion::Right, true);
    motion<SelectUp>(root, w, EditorMotion::Up, true);
    motion<SelectDown>(root, w, EditorMotion::Down, true);
    motion<SelectWordLeft>(root, w, EditorMotion::WordLeft, true);
    motion<SelectWordRight>(root, w, EditorMotion::WordRight, true);
    motion<SelectLineStart>(root, w, EditorMotion::LineStart, true);
    motion<SelectLineEnd>(root, w, EditorMotion::LineEnd, true);
    motion<SelectDocStart>(root, w, EditorMotion::DocStart, true);
    motion<SelectDocEnd>(root, w, EditorMotion::DocEnd, true);
    listen<PageUp>(root, w, [](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.page(false, cx); });
    listen<PageDown>(root, w, [](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.page(true, cx); });
    listen<SelectAll>(root, w, [](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.select_all(cx); });
    command<DeleteLeft>(root, w, EditorCommand::DeleteLeft);
    command<DeleteRight>(root, w, EditorCommand::DeleteRight);
    command<DeleteWordLeft>(root, w, EditorCommand::DeleteWordLeft);
    command<DeleteWordRight>(root, w, EditorCommand::DeleteWordRight);
    command<DeleteToLineStart>(root, w, EditorCommand::DeleteToLineStart);
    command<DeleteToLineEnd>(root, w, EditorCommand::DeleteToLineEnd);
    command<Newline>(root, w, EditorCommand::Newline);
    command<Indent>(root, w, EditorCommand::Indent);
    command<Outdent>(root, w, EditorCommand::Outdent);
    command<Cut>(root, w, EditorCommand::Cut);
    command<Copy>(root, w, EditorCommand::Copy);
    command<Paste>(root, w, EditorCommand::Paste);
    command<Undo>(root, w, EditorCommand::Undo);
    command<Redo>(root, w, EditorCommand::Redo);
    command<Save>(root, w, EditorCommand::Save);
    command<Submit>(root, w, EditorCommand::Submit);
    (void)std::move(root).child(EditorElement(cx.entity()));
    if (!m_single_line) {
        VerticalScrollbarStyle style = scrollbar_style_provider();
        ScrollbarCallback on_scroll = [w](float offset, ui::Window&, ui::App& app) {
            (void)w.update(app, [&](Editor& e, ui::Context<Editor>& cx) { e.on_scrollbar_drag(offset, cx); });
        };
        (void)std::move(root).child(ui::div()
                                        .absolute()
                                        .top(ui::px(0))
                                        .right(ui::px(0))
                                        .bottom(ui::px(0))
                                        .w(ui::px(style.gutter_width()))
                                        .child(VerticalScrollbar("editor-scrollbar", scroll_metrics, std::move(on_scroll))
                                                   .style(style)));
    }
    if (m_extension.has_extension())
        m_extension.with([&](EditorExtension& ext) { ext.decorate_root(root); });
    if (!m_context_menu)
        m_context_menu = std::make_shared<EditorContextMenu>();
    auto item = [&](const char* label, std::function<void(Editor&, ui::Window&, ui::Context<Editor>&)> body) {
        MenuItem entry = menu_item_new();
        entry.label = label;
        entry.on_click = [w, body = std::move(body)](ui::Window& window, ui::App& app) {
            (void)w.update(app, [&](Editor& e, ui::Context<Editor>& cx) { body(e, window, cx); });
        };
        return entry;
    };
    auto command_item = [&](const char* label, EditorCommand c) {
        return item(label, [c](Editor& e, ui::Window& window, ui::Context<Editor>& cx) { e.run(c, window, cx); });
    };
    std::vector<ContextMenuEntry> entries;
    if (!m_read_only)
        entries.emplace_back(command_item("Cut", EditorCommand::Cut));
    entries.emplace_back(command_item("Copy", EditorCommand::Copy));
    if (!m_read_only)
        entries.emplace_back(command_item("Paste", EditorCommand::Paste));
    entries.emplace_back(MenuSeparator {});
    entries.emplace_back(item("Select All", [](Editor& e, ui::Window&, ui::Context<Editor>& cx) { e.select_all(cx); }));
    std::vector<EditorMenuItem> extra;
    m_extension.with([&](EditorExtension& ext) { extra = ext.context_menu_items(*this); });
    if (!extra.empty()) {
        entries.emplace_back(MenuSeparator {});
        for (auto& x : extra) {
            MenuItem entry = menu_item_new();
            entry.label = x.label;
            entry.on_click = x.handler;
            entries.emplace_back(std::move(entry));
        }
    }
    (void)std::move(root).child(ContextMenu("editor-context-menu")
                                    .handle(m_context_menu->handle)
                                    .styles(editor_menu_styles(style_provider()))
                                    .entries(std::move(entries))
                                    .into_element());
    std::optional<ui::AnyElement> overlay;
    m_extension.with([&](EditorExtension& ext) { overlay = ext.render_overlay(*this, window, cx.app()); });
    if (overlay)
        (void)std::move(root).child(std::move(*overlay));
    return root;
}

void Editor::open_context_menu(ui::Point position, ui::Window& window, ui::App& app)
{
    if (!m_context_menu)
        m_context_menu = std::make_shared<EditorContextMenu>();
    m_context_menu->handle.open_at(position, window, app);
}

bool Editor::context_menu_open() const { return m_context_menu && m_context_menu->handle.is_open(); }

std::vector<std::string> Editor::context_menu_labels() const
{
    std::vector<std::string> out;
    if (!m_read_only)
        out.push_back("Cut");
    out.push_back("Copy");
    if (!m_read_only)
        out.push_back("Paste");
    out.push_back("");
    out.push_back("Select All");
    if (EditorExtension* ext = m_extension.get()) {
        std::vector<EditorMenuItem> extra = ext->context_menu_items(*this);
        if (!extra.empty())
            out.push_back("");
        for (const auto& x : extra)
            out.push_back(x.label);
    }
    return out;
}

} // namespace vh::primitives
