// The editor's render: the root element with its key context, focus and one listener per action. Each listener holds
// the editor weakly and does nothing once it is gone; a handled action goes no further.
#include "primitives/actions/editor_actions.h"
#include "primitives/editor/editor.h"
#include "primitives/editor/editor_element.h"
#include "primitives/scroll/vertical_scrollbar.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace vh::primitives {

namespace {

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

ui::AnyElement Editor::render(ui::Window&, ui::Context<Editor>& cx)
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
    // The right-click menu and the extension's overlay are still to come.
    return root;
}

} // namespace vh::primitives
