// Fitting a pane's breadcrumbs into its width: which crumbs hide behind the overflow item ("…"). Widths are in
// pixels, measured by the view; this is the arithmetic alone.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vh::app {

struct CrumbMetrics {
    float separator = 0; // the chevron between crumbs
    float overflow = 0;  // the overflow item
    float last_cap = 0;  // the last crumb is costed at no more than this; wider, it shrinks on screen
};

struct CrumbFit {
    bool all = true;         // every crumb, no overflow item
    bool keep_first = false; // crumb 0 stays before the overflow item
    size_t first_after = 0;  // the first crumb shown after the overflow item
};

// `available` is the pane's width less what the buttons reserve; none before the pane was first measured.
CrumbFit fit_crumbs(const std::vector<float>& widths, const CrumbMetrics& metrics, std::optional<float> available);

} // namespace vh::app
