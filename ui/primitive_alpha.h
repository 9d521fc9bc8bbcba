// A paint scope that multiplies the alpha of every primitive painted inside it, one by one: where two children
// overlap, the lower one shows through. Group opacity (a style's opacity) instead blends the whole subtree once.
#pragma once

#include "ui/element.h"

namespace vh::ui {

// `child`, its quads, text, images and paths each drawn with their alpha times `alpha` (clamped to 0..1).
AnyElement primitive_alpha(float alpha, AnyElement child);

} // namespace vh::ui
