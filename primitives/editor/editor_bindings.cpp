/*
 * Builds the code editor's key table and installs it in an app. Each row pairs a keystroke with an
 * action type and a context predicate over the words of the editor's key context, so turning on
 * read-only or single-line mode changes which rows match without rebinding anything. Motions,
 * selections, Copy and Select All use the shared editor_binding helper; rows that need a writable
 * editor name their predicate through in.
 */
#include "primitives/editor/editor_bindings.h"

#include "primitives/actions/editor_actions.h"
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/register_actions.h"
#include "ui/app.h"

#include <memory>
#include <string_view>

namespace vh::primitives {

namespace {

constexpr std::string_view writable = "Editor && !ReadOnly";
constexpr std::string_view writable_multi_line = "Editor && !SingleLine && !ReadOnly";
// Excludes writable_multi_line through SingleLine, so the two Enter rows can never match the same
// editor: it runs either Newline or Submit. Tab and Shift+Tab have no single-line row and so are
// not taken by this table there.
constexpr std::string_view writable_single_line = "Editor && SingleLine && !ReadOnly";

template<typename A>
ui::KeyBinding in(std::string_view keystroke, std::string_view context)
{
    return checked_binding(keystroke, std::make_unique<A>(), context);
}

// Moves the bindings into the vector one by one, in argument order. A braced initializer list
// would not do, since its elements can only be copied out.
template<typename... B>
std::vector<ui::KeyBinding> table(B&&... bindings)
{
    std::vector<ui::KeyBinding> out;
    out.reserve(sizeof...(B));
    (out.push_back(std::move(bindings)), ...);
    return out;
}

} // namespace

// Several keys may lead to one action, as Home and secondary-left do. Save also needs a writable
// editor, so a read-only one leaves secondary-s unbound here.
std::vector<ui::KeyBinding> editor_key_bindings()
{
    using namespace editor;
    return table(
        editor_binding<MoveLeft>("left"),
        editor_binding<MoveRight>("right"),
        editor_binding<MoveUp>("up"),
        editor_binding<MoveDown>("down"),
        editor_binding<MoveLineStart>("home"),
        editor_binding<MoveLineEnd>("end"),
        editor_binding<PageUp>("pageup"),
        editor_binding<PageDown>("pagedown"),
        editor_binding<MoveLineStart>("secondary-left"),
        editor_binding<MoveLineEnd>("secondary-right"),
        editor_binding<MoveDocStart>("secondary-up"),
        editor_binding<MoveDocEnd>("secondary-down"),
        editor_binding<MoveDocStart>("secondary-home"),
        editor_binding<MoveDocEnd>("secondary-end"),
        editor_binding<MoveWordLeft>("alt-left"),
        editor_binding<MoveWordRight>("alt-right"),
        editor_binding<SelectLeft>("shift-left"),
        editor_binding<SelectRight>("shift-right"),
        editor_binding<SelectUp>("shift-up"),
        editor_binding<SelectDown>("shift-down"),
        editor_binding<SelectLineStart>("shift-home"),
        editor_binding<SelectLineEnd>("shift-end"),
        editor_binding<SelectLineStart>("secondary-shift-left"),
        editor_binding<SelectLineEnd>("secondary-shift-right"),
        editor_binding<SelectDocStart>("secondary-shift-up"),
        editor_binding<SelectDocEnd>("secondary-shift-down"),
        editor_binding<SelectDocStart>("secondary-shift-home"),
        editor_binding<SelectDocEnd>("secondary-shift-end"),
        editor_binding<SelectWordLeft>("alt-shift-left"),
        editor_binding<SelectWordRight>("alt-shift-right"),
        in<DeleteLeft>("backspace", writable),
        in<DeleteRight>("delete", writable),
        in<DeleteToLineStart>("secondary-backspace", writable),
        in<DeleteToLineEnd>("secondary-delete", writable),
        in<DeleteWordLeft>("alt-backspace", writable),
        in<DeleteWordRight>("alt-delete", writable),
        in<Newline>("enter", writable_multi_line),
        in<Submit>("enter", writable_single_line),
        in<Indent>("tab", writable_multi_line),
        in<Outdent>("shift-tab", writable_multi_line),
        in<Undo>("secondary-z", writable),
        in<Redo>("secondary-shift-z", writable),
        in<Cut>("secondary-x", writable),
        editor_binding<Copy>("secondary-c"),
        in<Paste>("secondary-v", writable),
        editor_binding<SelectAll>("secondary-a"),
        in<Save>("secondary-s", writable));
}

void editor_bindings(ui::App& app)
{
    // The actions are registered before the table that refers to them is built and bound.
    register_widget_actions();
    app.bind_keys(editor_key_bindings());
}

} // namespace vh::primitives
