#include "ui/private/qt_input.h"

#include <QEvent>
#include <QWindow>

namespace vh::ui::detail {

bool QtInputAdapter::handle(QEvent*) { return false; }
void QtInputAdapter::input_method_changed() {}

} // namespace vh::ui::detail
