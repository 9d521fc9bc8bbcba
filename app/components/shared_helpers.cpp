/*
 * Computes animation curves, the overall fraction of a multi-item transfer, and a one-line preview
 * cut to a byte limit. The functions work on their arguments alone; the one lasting state is the
 * curve object that standard_curve builds on its first call.
 */
#include "app/components/shared_helpers.h"

#include "terminal_ui/text/text_utils.h"
#include "ui/animation.h"

#include <algorithm>

namespace vh::app {

float ease_in_out_quad(float t) { return ui::easing::ease_in_out(t); }

float standard_curve(float t)
{
    static const ui::Easing curve = ui::easing::cubic_bezier(0.4f, 0.0f, 0.2f, 1.0f);
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return curve(t);
}

float file_transfers::transfer_progress(const TransferProgress& p)
{
    uint64_t n = std::max<uint64_t>(p.items, 1);
    if (p.items_done >= n)
        return 1;
    double f = p.current_size == 0 ? 0.0 : std::min(double(p.bytes_done) / double(p.current_size), 1.0);
    // With 4 items, 1 done and 50 of 100 bytes of the next, this is (1 + 0.5) / 4 = 0.375. The
    // 0.99 cap leaves 1 to the branch above.
    return float(std::clamp((double(p.items_done) + f) / double(n), 0.0, 0.99));
}

std::string one_line_preview(std::string_view text, size_t limit)
{
    std::string out;
    std::vector<char32_t> chars = term_ui::chars_vec(text);
    std::vector<char32_t> word;
    auto flush = [&] {
        if (word.empty())
            return;
        if (!out.empty())
            out += ' ';
        out += term_ui::to_utf8(word);
        word.clear();
    };
    for (char32_t c : chars) {
        if (term_ui::is_white_space(c))
            flush();
        else
            word.push_back(c);
    }
    // The last word may have no white space after it to flush it.
    flush();
    if (out.size() <= limit)
        return out;
    size_t cut = limit;
    // Back off continuation bytes (10xxxxxx) to the start of the character the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    out.resize(cut);
    out += "...";
    return out;
}

} // namespace vh::app
