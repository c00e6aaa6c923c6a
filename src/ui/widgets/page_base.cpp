/*
 * Places controls from a table of design rectangles and blocks input while a command runs. A table
 * entry finds its control only through the id kept as objectName. Relayout() runs on a resize, a
 * new table and the first show, so an entry added later by AddLayout() waits for the next of
 * these. Busy state and pending field work are kept apart but share one wait cursor.
 */
#include "ui/widgets/page_base.h"

#include <QResizeEvent>
#include <QShowEvent>

PageBase::PageBase(QWidget* parent) : QWidget(parent) {}

void PageBase::SetDesignSize(int width, int height) {
    designWidth_ = width;
    designHeight_ = height;
}

void PageBase::SetLayoutTable(std::vector<layout::LayoutEntry> table) {
    table_ = std::move(table);
    Relayout();
}

void PageBase::AddLayout(int id, int x, int y, int width, int height, int mode, int percent) {
    table_.push_back({id, x, y, width, height, mode, percent});
}

void PageBase::AddControl(QWidget* control, int id, int x, int y, int width, int height) {
    control->setObjectName(QString::number(id));
    AddLayout(id, x, y, width, height);
}

QWidget* PageBase::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void PageBase::Relayout() {
    const QRect client = ClientArea();
    if (layoutEnabled_) {
        // Growth against the design size, negative when smaller: a 424 x 292 design in an 848 x
        // 584 client gives dx 424 and dy 292.
        const int dx = client.width() - designWidth_;
        const int dy = client.height() - designHeight_;
        for (const auto& e : table_) {
            const auto r = layout::Place(e, dx, dy, designWidth_, designHeight_);
            QWidget* w = r ? Control(e.id) : nullptr;
            if (w == nullptr) {
                continue;
            }
            w->setGeometry(client.x() + r->x, client.y() + r->y, r->width, r->height);
            w->update();
        }
    }
    clientSize_ = client.size();
}

void PageBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void PageBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // The full-screen flag is on by default, so isWindow() is what keeps embedded pages out of
        // it.
        if (fullScreenStart_ && isWindow()) {
            setWindowState(windowState() | Qt::WindowFullScreen);
        }
        Relayout();
    }
}

bool PageBase::StaysEnabledWhenBusy(const QWidget*) const {
    return false;
}

void PageBase::SetBusy(bool busy) {
    // Busy does not nest: one SetBusy(false) ends it however many times true was set.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        // A control the page had disabled on purpose stays so afterwards.
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isEnabled() && !w->isWindow() && !StaysEnabledWhenBusy(w)) {
                w->setEnabled(false);
                disabledByBusy_.emplace_back(w);
            }
        }
        ShowWaitCursor();
        return;
    }
    for (const QPointer<QWidget>& w : disabledByBusy_) {
        // Null when the control was deleted while the page was busy.
        if (w != nullptr) {
            w->setEnabled(true);
        }
    }
    disabledByBusy_.clear();
    ShowWaitCursor();
}

void PageBase::AddFieldWork(int delta) {
    // Each queued field adds 1 and takes it off when answered or dropped; with two pending, the
    // first answer leaves 1 and the cursor stays.
    fieldWork_ += delta;
    ShowWaitCursor();
}

void PageBase::ShowWaitCursor() {
    if (busy_ || fieldWork_ > 0) {
        setCursor(Qt::WaitCursor);
    } else {
        unsetCursor();
    }
}
