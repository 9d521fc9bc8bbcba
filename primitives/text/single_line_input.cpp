/*
 * Turns key actions, pointer hits and calls from code into edits and caret moves on the inherited
 * core, and builds the root element that listens for them. The listeners hold the field weakly,
 * and edits from actions go through the shared detail helpers, which run on_change and ask for a
 * redraw after a change. Drawing is left to the child element, whose paint stores last_layout and
 * last_bounds on the field; hit testing reads these, so it answers for the last painted frame.
 * Selection and edits stay in real byte offsets, and masking comes in when an offset meets the
 * displayed line.
 */
#include "primitives/text/single_line_input.h"

#include "primitives/actions/input_actions.h"
#include "primitives/text/field_listeners.h"
#include "primitives/text/line_geometry.h"
#include "primitives/text/single_line_input_element.h"
#include "ui/div.h"
#include "ui/platform.h"
#include "ui/unicode.h"
#include "ui/window.h"
#include "base/utf8.h"

#include <algorithm>
#include <limits>

namespace vh::primitives {

namespace {

using Weak = ui::WeakEntity<SingleLineInput>;
using Cx = ui::Context<SingleLineInput>;

// Registers the listener of action A: fn(SingleLineInput&, Window&, Context&) on a live input.
template<typename A, typename F>
void on(ui::Div& root, const Weak& weak, F fn)
{
    detail::on_field_action<A>(root, weak, std::move(fn));
}

void select_and_notify(SingleLineInput& in, size_t p, Cx& cx)
{
    in.select_to(p);
    in.restart_blink();
    cx.notify();
}

void add_action_listeners(ui::Div& root, const Weak& weak)
{
    using W = ui::Window;
    on<SingleLineBackspace>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::delete_grapheme(in, false, w, cx); });
    on<SingleLineBackspaceLineStart>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) {
        // Taken before anything changes, so undo can return to this caret. With a selection the
        // range is left to the core; otherwise the caret ends it: in "hello" with the caret at 3,
        // bytes 0 to 3 go and "lo" stays. At 0 neither branch runs, so on_change stays silent.
        EditSnapshot before = in.snapshot();
        if (!in.selected_range.empty())
            detail::edit_step(in, before, EditKind::Backspace, std::nullopt, "", w, cx);
        else if (in.caret() > 0)
            detail::edit_step(in, before, EditKind::Backspace, ByteRange { 0, in.caret() }, "", w, cx);
    });
    on<SingleLineBackspaceWord>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::delete_word(in, false, w, cx); });
    on<SingleLineDelete>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::delete_grapheme(in, true, w, cx); });
    on<SingleLineDeleteToLineEnd>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) {
        EditSnapshot before = in.snapshot();
        if (!in.selected_range.empty())
            detail::edit_step(in, before, EditKind::Delete, std::nullopt, "", w, cx);
        else if (in.caret() < in.text.size())
            detail::edit_step(in, before, EditKind::Delete, ByteRange { in.caret(), in.text.size() }, "", w, cx);
    });
    on<SingleLineDeleteWord>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::delete_word(in, true, w, cx); });
    on<SingleLineLeft>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.move_left(); cx.notify(); });
    on<SingleLineRight>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.move_right(); cx.notify(); });
    on<SingleLineSelectLeft>(root, weak, [](SingleLineInput& in, W&, Cx& cx) {
        select_and_notify(in, in.previous_grapheme_boundary(in.caret()), cx);
    });
    on<SingleLineSelectRight>(root, weak, [](SingleLineInput& in, W&, Cx& cx) {
        select_and_notify(in, in.next_grapheme_boundary(in.caret()), cx);
    });
    on<SingleLineSelectAll>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.select_all(); cx.notify(); });
    on<SingleLineHome>(root, weak, [](SingleLineInput& in, W&, Cx& cx) {
        in.move_to(0);
        in.restart_blink();
        cx.notify();
    });
    on<SingleLineEnd>(root, weak, [](SingleLineInput& in, W&, Cx& cx) {
        in.move_to(in.text.size());
        in.restart_blink();
        cx.notify();
    });
    on<SingleLineSelectLineStart>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { select_and_notify(in, 0, cx); });
    on<SingleLineSelectLineEnd>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { select_and_notify(in, in.text.size(), cx); });
    on<SingleLineWordLeft>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.move_word_left(); cx.notify(); });
    on<SingleLineWordRight>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.move_word_right(); cx.notify(); });
    on<SingleLineSelectWordLeft>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.select_word_left(); cx.notify(); });
    on<SingleLineSelectWordRight>(root, weak, [](SingleLineInput& in, W&, Cx& cx) { in.select_word_right(); cx.notify(); });
    on<SingleLineShowCharacterPalette>(root, weak, [](SingleLineInput&, W&, Cx& cx) { cx.app().platform().show_character_palette(); });
    on<SingleLinePaste>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) {
        auto clip = cx.app().platform().read_clipboard();
        if (!clip || clip->empty())
            return;
        // The field has one line, so "a\nb" is pasted as "a b". Swapping one ASCII byte for
        // another keeps the length and cannot split a character, as the byte '\n' does not occur
        // inside a multi-byte UTF-8 sequence.
        std::replace(clip->begin(), clip->end(), '\n', ' ');
        detail::edit_step(in, in.snapshot(), EditKind::Paste, std::nullopt, *clip, w, cx);
    });
    on<SingleLineCut>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) {
        // A masked field ignores Cut altogether, deletion included: its real text must not reach
        // the clipboard, and Copy below follows the same rule.
        if (!in.masked)
            detail::cut_selection(in, w, cx);
    });
    on<SingleLineCopy>(root, weak, [](SingleLineInput& in, W&, Cx& cx) {
        if (!in.masked)
            in.copy(cx.app().platform());
    });
    // Undo and redo report through on_change like an edit; when the core has no step to take,
    // neither the callback nor a redraw follows.
    on<SingleLineUndo>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::undo_or_redo(in, false, w, cx); });
    on<SingleLineRedo>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) { detail::undo_or_redo(in, true, w, cx); });
    on<SingleLineSubmit>(root, weak, [](SingleLineInput& in, W& w, Cx& cx) {
        // The callback gets the real text, even from a masked field.
        if (in.on_submit)
            in.on_submit(in.text.str(), w, cx.app());
    });
}

} // namespace

std::string mask_text(std::string_view text, char32_t mask_char)
{
    if (text.empty())
        return {};
    std::string mask = utf8_of(mask_char);
    // The boundaries include both ends of the text, so there is one more of them than clusters. An
    // "e" with a combining accent followed by "a" has 2 clusters and gives two bullets, 6 bytes at
    // 3 bytes each.
    size_t clusters = ui::unicode::grapheme_boundaries(text).size() - 1;
    std::string out;
    out.reserve(mask.size() * clusters);
    for (size_t i = 0; i < clusters; ++i)
        out += mask;
    return out;
}

SingleLineInput::SingleLineInput(ui::App& app) : TextInputCore(ui::FocusHandle::create().tab_stop(true), app.dispatcher()) {}
SingleLineInput::SingleLineInput(SingleLineInput&&) = default;
SingleLineInput& SingleLineInput::operator=(SingleLineInput&&) noexcept = default;
SingleLineInput::~SingleLineInput() = default;

size_t SingleLineInput::masked_offset(size_t offset) const
{
    if (!masked)
        return offset;
    auto starts = ui::unicode::grapheme_boundaries(text.view());
    // Counts the cluster starts before the offset; the final boundary is left out of the search
    // because it starts no cluster. With "añb" (ñ as 2 bytes) the starts are 0, 1 and 3: offset 3
    // has two before it and maps to byte 6 of the bullets, and the end, 4, maps to 9. An offset
    // inside a cluster, here 2, counts that cluster as passed and also gives 6.
    size_t before = size_t(std::lower_bound(starts.begin(), starts.end() - 1, offset) - starts.begin());
    return before * utf8_of(mask_char).size();
}

size_t SingleLineInput::unmasked_offset(std::string_view text, char32_t mask_char, size_t displayed)
{
    auto starts = ui::unicode::grapheme_boundaries(text);
    size_t clusters = starts.size() - 1;
    size_t l = utf8_of(mask_char).size();
    size_t half = l / 2;
    // Adding half a mask character before the division rounds to the nearest one: with 3-byte
    // bullets half is 1, so displayed 4 gives 5 / 3 = 1 and displayed 5 gives 6 / 3 = 2. The sum
    // saturates, since a wrapped one would turn a huge offset into one near the start.
    size_t sum = displayed > std::numeric_limits<size_t>::max() - half ? std::numeric_limits<size_t>::max() : displayed + half;
    size_t k = std::min(clusters, sum / l);
    // The cluster count stands for the end of the text, and larger values were clamped to it. For
    // "añb", k = 2 gives starts[2], real byte 3.
    return k == clusters ? text.size() : starts[k];
}

std::string SingleLineInput::display_text() const
{
    // The placeholder is shown as it is, even in a masked field.
    if (text.empty())
        return placeholder;
    return masked ? mask_text(text.view(), mask_char) : text.str();
}

size_t SingleLineInput::index_for_mouse_position(ui::Point p) const
{
    // With empty text the layout holds the placeholder, whose columns are no offsets into the
    // text, so the answer is 0. It is also 0 before the first paint, when there is no geometry to
    // test against.
    if (text.empty() || !last_bounds || !last_layout)
        return 0;
    if (p.y < last_bounds->top())
        return 0;
    if (p.y > last_bounds->bottom())
        return text.size();
    // The line is painted scroll_x to the left of the bounds, so the scroll is added back: with
    // the left edge at 10 and a scroll of 40, a press at x 60 falls at 90 on the line.
    float x = p.x - last_bounds->left() + scroll_x;
    size_t i = nearest_column(*last_layout, x);
    // The layout may come from a longer text than the present one, so the column is capped at the
    // text's end; unmasked_offset has its own cap.
    return masked ? unmasked_offset(text.view(), mask_char, i) : std::min(i, text.size());
}

void SingleLineInput::set_text(std::string t, ui::Context<SingleLineInput>& cx)
{
    // The qualified name is needed because this class's two-argument set_text hides the one in the
    // core.
    TextInputCore::set_text(std::move(t));
    restart_blink();
    cx.notify();
}

void SingleLineInput::set_text_update(const ui::Entity<SingleLineInput>& input, std::string t, TextCallback on_change,
                                      TextCallback on_submit, TextCallback on_blur, ui::App& app)
{
    input.update(app, [&](SingleLineInput& in, ui::Context<SingleLineInput>& cx) {
        // The text goes in first and does not trigger on_change. All three callbacks are then
        // replaced, so an empty one removes what was installed before.
        in.set_text(std::move(t), cx);
        in.on_change = std::move(on_change);
        in.on_submit = std::move(on_submit);
        in.on_blur = std::move(on_blur);
    });
}

ui::AnyElement SingleLineInput::render(ui::Window& window, ui::Context<SingleLineInput>& cx)
{
    // Runs on each render, but its flags and stored subscriptions let autofocus and the focus
    // listeners be set up once; a blink task starts only if the field is focused and has none.
    detail::render_focus_setup(*this, window, cx);
    Weak weak = cx.weak_entity();
    auto root = ui::div()
                    .w_full()
                    .h_full()
                    .min_w(ui::rems(6))
                    .min_h(ui::rems(1))
                    .overflow_hidden()
                    .whitespace_nowrap()
                    .cursor(ui::Cursor::IBeam)
                    .key_context("SingleLineInput")
                    .track_focus(focus_handle);
    if (focus_style_fn)
        root.interactivity().focus_style = focus_style_fn(ui::StyleRefinement {}, cx.app());
    // The invalid look is layered over the focus style, so a focused invalid field shows both. It
    // needs a focus style to refine, hence the last test.
    if (invalid && invalid_style_fn && root.interactivity().focus_style)
        root.interactivity().focus_style->refine(invalid_style_fn(ui::StyleRefinement {}, cx.app()));
    add_action_listeners(root, weak);
    detail::add_pointer_listeners(root, weak);
    root.child_elements().push_back(ui::AnyElement(SingleLineInputElement(cx.entity())));
    // Later refinements win where they set the same property: the defaults above, then the field's
    // style, then style_fn, and the invalid style last so that the others cannot cover it.
    root.style().refine(style);
    if (style_fn)
        root.style().refine(style_fn(ui::StyleRefinement {}, cx.app()));
    if (invalid && invalid_style_fn)
        root.style().refine(invalid_style_fn(ui::StyleRefinement {}, cx.app()));
    return ui::AnyElement(std::move(root));
}

} // namespace vh::primitives
