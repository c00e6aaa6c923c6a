/*
 * Lists snapshots and hands the path of the chosen one to whoever listens to restoreRequested; the
 * dialog itself restores nothing and stays open afterwards. SetSnapshots fills the rows, keeping
 * each path inside its list item, and the restore button reads it back through Chosen.
 */
#include "ui/params/snapshot_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SnapshotDialog::SnapshotDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("恢复快照"));
    setObjectName(QStringLiteral("snapshotList"));
    list_ = new QListWidget(this);
    auto* restore = new QPushButton(QStringLiteral("恢复"), this);
    restore->setObjectName(QStringLiteral("restoreSnapshot"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    // An empty path means no usable row, so the click is ignored.
    connect(restore, &QPushButton::clicked, this, [this] {
        if (!Chosen().isEmpty()) {
            emit restoreRequested(Chosen());
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(420, 360);
}

void SnapshotDialog::SetSnapshots(const std::vector<SnapshotRow>& rows) {
    list_->clear();
    for (const SnapshotRow& r : rows) {
        const QString count = r.differences < 0
                                  ? QStringLiteral("无法读取")
                                  : QStringLiteral("与驱动器不同: %1 个参数").arg(r.differences);
        // Passing list_ appends the item and gives the list ownership. A difference count of 0 is
        // still a restorable row; only a negative one is shown as unreadable.
        auto* item = new QListWidgetItem(r.time + QStringLiteral("    ") + count, list_);
        item->setData(Qt::UserRole, r.path);
        if (r.differences < 0) {
            item->setFlags(Qt::NoItemFlags);
        }
    }
}

QString SnapshotDialog::Chosen() const {
    const QListWidgetItem* item = list_->currentItem();
    // The current row may be disabled, so its flags are tested too.
    return item != nullptr && (item->flags() & Qt::ItemIsEnabled)
               ? item->data(Qt::UserRole).toString()
               : QString();
}
