/*
 * Draws an account's avatar by falling through three looks: a cached picture, a coloured initial,
 * then an empty circle. Rendering picks the profile first, turns its URL into a cache name, and
 * asks the cache for an image source; a failure at either step leads to the initial. The caller's
 * style is refined in after the defaults on each path, so it takes precedence.
 */
#include "app/components/avatar.h"

#include "app/accounts/avatar_cache.h"
#include "app/accounts/session_manager.h"
#include "app/components/theme_access.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/img.h"
#include "ui/text.h"

#include <unicode/ustring.h>

namespace vh::app {

// The result refers into the colours passed in, so it is valid only as long as they are. Names are
// matched by case, so "Red" gives blue.
const Rgba& avatar_circle_colour(std::string_view name, const ThemeColors& c)
{
    if (name == "red")
        return c.red;
    if (name == "green")
        return c.green;
    if (name == "yellow")
        return c.yellow;
    if (name == "cyan")
        return c.cyan;
    if (name == "magenta")
        return c.magenta;
    return c.blue;
}

std::string avatar_initial(std::string_view username)
{
    std::vector<char32_t> chars = term_ui::chars_vec(username);
    // An empty name yields a string of length one holding a zero character, not an empty string.
    if (chars.empty())
        return std::string(1, '\0');
    std::string first = term_ui::to_utf8({ chars.front() });
    UErrorCode status = U_ZERO_ERROR;
    // One code point needs at most two UTF-16 units, so four are enough.
    UChar source[4];
    int32_t source_length = 0;
    u_strFromUTF8(source, 4, &source_length, first.data(), int32_t(first.size()), &status);
    UChar upper[8];
    // The empty locale selects ICU's root rules, so "i" becomes "I" whatever the system language.
    // The result can be longer than the source, hence the larger buffer.
    int32_t upper_length = U_SUCCESS(status) ? u_strToUpper(upper, 8, source, source_length, "", &status) : 0;
    if (U_FAILURE(status))
        return first;
    // Eight UTF-16 units take at most 24 bytes in UTF-8, so 32 hold any result. If a conversion
    // fails, the character is returned in its original case.
    char out[32];
    int32_t out_length = 0;
    u_strToUTF8(out, sizeof out, &out_length, upper, upper_length, &status);
    return U_SUCCESS(status) ? std::string(out, size_t(out_length)) : first;
}

std::optional<std::string> avatar_cache_name(std::string_view url)
{
    if (is_valid_avatar_name(url))
        return std::string(url);
    size_t slash = url.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view last = url.substr(slash + 1);
    // Only the cache's own address of a plain name: any other origin or path would fetch what the server chose.
    if (is_valid_avatar_name(last))
        if (auto own = avatar_download_url(last); own && *own == url)
            return std::string(last);
    return std::nullopt;
}

ui::AnyElement Avatar::render(ui::Window&, ui::App& app) &&
{
    const ThemeColors& c = theme_colors(app);
    AccountsApp* accounts = try_accounts_app(app);
    std::optional<AvatarProfile> shown = profile;
    // An explicit profile wins; the signed-in account is consulted only without one. Both the
    // accounts object and its auth state may be absent, and then the blank circle is drawn.
    if (!shown && accounts && accounts->auth_state)
        shown = AvatarProfile { accounts->auth_state->username, accounts->auth_state->avatar_color,
                                accounts->auth_state->avatar_url };
    auto circle = ui::div().size(ui::rems(1.5f)).flex_shrink_0().rounded_full();
    if (!shown) {
        // The chain's result is discarded and circle is used again below, so this relies on the
        // builders changing the element in place.
        std::move(circle).id("avatar-blank").bg(to_hsla(c.hover_overlay));
        circle.style().refine(style);
        return circle;
    }
    if (shown->avatar_url)
        if (auto name = avatar_cache_name(*shown->avatar_url)) {
            std::string source = avatar_image_source(accounts ? accounts->avatars_dir : std::filesystem::path(), *name);
            // An empty source means there is no picture to show, and control falls through to the
            // initial.
            if (!source.empty()) {
                std::move(circle).id("avatar-cache").overflow_hidden();
                circle.style().refine(style);
                // Read after the caller's style is refined in, so the picture takes the caller's
                // size: with a width of 3 rem and no height given, it is 3 by 1.5 rem.
                ui::Length w = circle.style().width.value_or(ui::rems(1.5f));
                ui::Length h = circle.style().height.value_or(ui::rems(1.5f));
                return std::move(circle).child(ui::Img(ui::ImageSource(std::move(source)))
                                                   .object_fit(ui::ObjectFit::Cover)
                                                   .w(w)
                                                   .h(h)
                                                   .rounded_full());
            }
        }
    std::move(circle)
                 .id("avatar-initial")
                 .font_weight(500)
                 .bg(to_hsla(avatar_circle_colour(shown->avatar_color, c)))
                 .flex()
                 .items_center()
                 .justify_center()
                 .text_size(ui::rems(0.875f))
                 .text_color(to_hsla(c.background))
                 .child(ui::text(avatar_initial(shown->username)));
    // Refining last lets the caller override even the account colour and the text size.
    circle.style().refine(style);
    return circle;
}

} // namespace vh::app
