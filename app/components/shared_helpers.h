// Small helpers several screens share: the sign-in router's route, the standard easing curve of animated
// transitions, the progress of a multi-file transfer, the anchor fractions of anchored overlays, rows built for a
// visible range, and the one-line preview of a snippet's text.
#pragma once

#include "base/uuid.h"
#include "ui/element.h"
#include "ui/geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// A route of the authentication screens: 0 sign-in, 1 a second screen without data, 2 unlock (with its account).
struct AuthRoute {
    uint8_t kind { 0 };
    Uuid account_id {};

    static AuthRoute sign_in() { return { 0, {} }; }
    static AuthRoute second() { return { 1, {} }; }
    static AuthRoute unlock(const Uuid& id) { return { 2, id }; }
    // The account id counts only for unlock routes.
    friend bool operator==(const AuthRoute& a, const AuthRoute& b)
    {
        return a.kind == b.kind && (a.kind != 2 || a.account_id == b.account_id);
    }
};

// Quadratic ease-in-out, and the cubic Bézier through (0.4, 0) and (0.2, 1).
float ease_in_out_quad(float t);
float standard_curve(float t);

// Their own namespace: the SFTP browser's transfers have a progress record of the same name and other fields, and
// both are linked into one program.
namespace file_transfers {

struct TransferProgress {
    uint64_t items { 0 };         // a count below 2 counts as 1
    uint64_t items_done { 0 };
    uint64_t bytes_done { 0 };    // of the current item
    uint64_t current_size { 0 };
};
// 1 when every item is done; otherwise (done + fraction of the current item) / items, at most 0.99.
float transfer_progress(const TransferProgress& progress);

} // namespace file_transfers

// White space runs (line breaks too) become one space, ends trimmed; past `limit` bytes the text is cut at the last
// character boundary at or before `limit` and "..." is appended, so the preview stays valid UTF-8.
std::string one_line_preview(std::string_view text, size_t limit = 72);

} // namespace vh::app
