/*
 * Builds the key tables of the two text fields and adds them to an application's keymap. Each
 * table comes from one function that pairs keystrokes with action types and returns a fresh
 * vector, so it can be read without an app. The two functions that take an App register the widget
 * actions first and then hand the matching table to bind_keys. Neither table is derived from the
 * other, so a shortcut meant for both fields needs an entry in each.
 */
#include "primitives/text/text_bindings.h"

#include "primitives/actions/input_actions.h"
#include "primitives/actions/key_bindings.h"
#include "primitives/actions/register_actions.h"
#include "primitives/actions/textarea_actions.h"
#include "ui/app.h"

namespace vh::primitives {

namespace {

// Takes the bindings as a parameter pack so that temporaries can be moved into the vector. A
// braced initializer list would copy them, because its elements are const.
template<typename... B>
std::vector<ui::KeyBinding> table(B&&... bindings)
{
    std::vector<ui::KeyBinding> out;
    // The exact count is reserved, so no push_back below reallocates. The comma fold runs left to
    // right, which keeps the bindings in the order they are listed.
    out.reserve(sizeof...(B));
    (out.push_back(std::forward<B>(bindings)), ...);
    return out;
}

} // namespace

// No keystroke is listed twice, but several share an action: home and cmd-left both run
// SingleLineHome, and the word moves answer to alt as well as ctrl. Shift with backspace or delete
// acts like the key alone, so a shift still held from typing does not block a deletion. When
// changing one of these, look for its twins.
std::vector<ui::KeyBinding> single_line_input_key_bindings()
{
    return table(
        single_line_binding<SingleLineBackspace>("backspace"),
        single_line_binding<SingleLineBackspace>("shift-backspace"),
        single_line_binding<SingleLineBackspaceLineStart>("cmd-backspace"),
        single_line_binding<SingleLineBackspaceWord>("ctrl-backspace"),
        single_line_binding<SingleLineBackspaceWord>("alt-backspace"),
        single_line_binding<SingleLineDelete>("delete"),
        single_line_binding<SingleLineDelete>("shift-delete"),
        single_line_binding<SingleLineDeleteToLineEnd>("cmd-delete"),
        single_line_binding<SingleLineDeleteWord>("ctrl-delete"),
        single_line_binding<SingleLineDeleteWord>("alt-delete"),
        single_line_binding<SingleLineLeft>("left"),
        single_line_binding<SingleLineRight>("right"),
        single_line_binding<SingleLineSelectLeft>("shift-left"),
        single_line_binding<SingleLineSelectRight>("shift-right"),
        single_line_binding<SingleLineHome>("cmd-left"),
        single_line_binding<SingleLineEnd>("cmd-right"),
        single_line_binding<SingleLineSelectLineStart>("cmd-shift-left"),
        single_line_binding<SingleLineSelectLineEnd>("cmd-shift-right"),
        single_line_binding<SingleLineSelectLineStart>("shift-home"),
        single_line_binding<SingleLineSelectLineEnd>("shift-end"),
        single_line_binding<SingleLineWordLeft>("alt-left"),
        single_line_binding<SingleLineWordRight>("alt-right"),
        single_line_binding<SingleLineSelectWordLeft>("alt-shift-left"),
        single_line_binding<SingleLineSelectWordRight>("alt-shift-right"),
        single_line_binding<SingleLineWordLeft>("ctrl-left"),
        single_line_binding<SingleLineWordRight>("ctrl-right"),
        single_line_binding<SingleLineSelectWordLeft>("ctrl-shift-left"),
        single_line_binding<SingleLineSelectWordRight>("ctrl-shift-right"),
        single_line_binding<SingleLineSelectAll>("secondary-a"),
        single_line_binding<SingleLinePaste>("secondary-v"),
        single_line_binding<SingleLineCopy>("secondary-c"),
        single_line_binding<SingleLineCut>("secondary-x"),
        single_line_binding<SingleLineUndo>("secondary-z"),
        single_line_binding<SingleLineRedo>("secondary-shift-z"),
        single_line_binding<SingleLineSubmit>("enter"),
        single_line_binding<SingleLineHome>("home"),
        single_line_binding<SingleLineEnd>("end"),
        single_line_binding<SingleLineShowCharacterPalette>("ctrl-cmd-space")
    );
}

// Has all the keystrokes of the single-line table plus eleven: shift-enter, up, down, pageup,
// pagedown, shift-up, shift-down and the four cmd and cmd-shift vertical jumps. Enter is the
// shared key whose role differs: it runs TextAreaNewline here, and submitting moves to
// shift-enter.
std::vector<ui::KeyBinding> text_area_key_bindings()
{
    return table(
        text_area_binding<TextAreaBackspace>("backspace"),
        text_area_binding<TextAreaBackspace>("shift-backspace"),
        text_area_binding<TextAreaBackspaceLineStart>("cmd-backspace"),
        text_area_binding<TextAreaBackspaceWord>("ctrl-backspace"),
        text_area_binding<TextAreaBackspaceWord>("alt-backspace"),
        text_area_binding<TextAreaDelete>("delete"),
        text_area_binding<TextAreaDelete>("shift-delete"),
        text_area_binding<TextAreaDeleteToLineEnd>("cmd-delete"),
        text_area_binding<TextAreaDeleteWord>("ctrl-delete"),
        text_area_binding<TextAreaDeleteWord>("alt-delete"),
        text_area_binding<TextAreaLeft>("left"),
        text_area_binding<TextAreaRight>("right"),
        text_area_binding<TextAreaSelectLeft>("shift-left"),
        text_area_binding<TextAreaSelectRight>("shift-right"),
        text_area_binding<TextAreaHome>("cmd-left"),
        text_area_binding<TextAreaEnd>("cmd-right"),
        text_area_binding<TextAreaSelectLineStart>("cmd-shift-left"),
        text_area_binding<TextAreaSelectLineEnd>("cmd-shift-right"),
        text_area_binding<TextAreaSelectLineStart>("shift-home"),
        text_area_binding<TextAreaSelectLineEnd>("shift-end"),
        text_area_binding<TextAreaWordLeft>("alt-left"),
        text_area_binding<TextAreaWordRight>("alt-right"),
        text_area_binding<TextAreaSelectWordLeft>("alt-shift-left"),
        text_area_binding<TextAreaSelectWordRight>("alt-shift-right"),
        text_area_binding<TextAreaWordLeft>("ctrl-left"),
        text_area_binding<TextAreaWordRight>("ctrl-right"),
        text_area_binding<TextAreaSelectWordLeft>("ctrl-shift-left"),
        text_area_binding<TextAreaSelectWordRight>("ctrl-shift-right"),
        text_area_binding<TextAreaSelectAll>("secondary-a"),
        text_area_binding<TextAreaPaste>("secondary-v"),
        text_area_binding<TextAreaCopy>("secondary-c"),
        text_area_binding<TextAreaCut>("secondary-x"),
        text_area_binding<TextAreaUndo>("secondary-z"),
        text_area_binding<TextAreaRedo>("secondary-shift-z"),
        text_area_binding<TextAreaNewline>("enter"),
        text_area_binding<TextAreaSubmit>("shift-enter"),
        text_area_binding<TextAreaUp>("up"),
        text_area_binding<TextAreaDown>("down"),
        text_area_binding<TextAreaSelectUp>("shift-up"),
        text_area_binding<TextAreaSelectDown>("shift-down"),
        text_area_binding<TextAreaPageUp>("pageup"),
        text_area_binding<TextAreaPageDown>("pagedown"),
        text_area_binding<TextAreaHome>("home"),
        text_area_binding<TextAreaEnd>("end"),
        text_area_binding<TextAreaDocumentStart>("cmd-up"),
        text_area_binding<TextAreaDocumentEnd>("cmd-down"),
        text_area_binding<TextAreaSelectDocumentStart>("cmd-shift-up"),
        text_area_binding<TextAreaSelectDocumentEnd>("cmd-shift-down"),
        text_area_binding<TextAreaShowCharacterPalette>("ctrl-cmd-space")
    );
}

void single_line_input_bindings(ui::App& app)
{
    // Runs once for each table added and again whenever bindings are reapplied, so
    // register_widget_actions has to accept repeated calls.
    register_widget_actions();
    app.bind_keys(single_line_input_key_bindings());
}

void text_area_bindings(ui::App& app)
{
    // Registers here too, so that an app using just this field does not depend on
    // single_line_input_bindings having run.
    register_widget_actions();
    app.bind_keys(text_area_key_bindings());
}

} // namespace vh::primitives
