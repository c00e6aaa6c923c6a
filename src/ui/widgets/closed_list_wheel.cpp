#include "ui/widgets/closed_list_wheel.h"

#include <QComboBox>
#include <QEvent>

namespace {

class ClosedListWheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            // Left unaccepted, the turn goes on to the page behind the list.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void IgnoreWheelWhileClosed(QComboBox* list) {
    list->installEventFilter(new ClosedListWheelFilter(list));
}
