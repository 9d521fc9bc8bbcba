// The object Qt's input method talks to for one window (the window's focus object): it answers the input method's
// queries and takes its events for the window's focused input handler. It has a meta-object because Qt asks the
// queries that carry an argument (which text index lies under a point) only through an invokable method.
#pragma once

#include <QObject>
#include <QVariant>

namespace vh::ui::detail {

class QtInputAdapter;

class ImeProxy final : public QObject {
    Q_OBJECT
public:
    explicit ImeProxy(QtInputAdapter& adapter) : m_adapter(adapter) {}
    bool event(QEvent* e) override;
    // Qt's form of a query with an argument (QInputMethod::queryFocusObject); a query without one is answered as
    // the query event is.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

private:
    QtInputAdapter& m_adapter;
};

} // namespace vh::ui::detail
