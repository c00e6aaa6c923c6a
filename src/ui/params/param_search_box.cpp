/*
 * Searches the parameter configuration whenever the field's text changes and rebuilds the result
 * list from the matches. Update stores each match's group and row in its list item, and Pick reads
 * them back to report the chosen row. Picking clears the field, which runs Update again and hides
 * the list before rowPicked goes out.
 */
#include "ui/params/param_search_box.h"

#include <QLineEdit>
#include <QListWidget>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_search.h"

ParameterSearchBox::ParameterSearchBox(QLineEdit* field, QListWidget* results, QObject* parent)
    : QObject(parent), field_(field), results_(results) {
    field_->setClearButtonEnabled(true);
    field_->setPlaceholderText(QStringLiteral("查找参数 (编号、名称或说明)"));
    results_->hide();
    connect(field_, &QLineEdit::textChanged, this, &ParameterSearchBox::Update);
    connect(field_, &QLineEdit::returnPressed, this, &ParameterSearchBox::PickCurrent);
    connect(results_, &QListWidget::itemActivated, this, &ParameterSearchBox::Pick);
    connect(results_, &QListWidget::itemDoubleClicked, this, &ParameterSearchBox::Pick);
}

void ParameterSearchBox::Update(const QString& text) {
    const CReadCfgFile& cfg = theApp().cfg;
    matches_ = SearchParameters(cfg, text.toStdU16String());
    results_->clear();
    for (const ParameterRef& m : matches_) {
        // The two-string arg fills %2 and %3 in one pass, so a %3 inside the first text is left
        // alone.
        const QString line =
            QStringLiteral("P%1-XX    %2    %3")
                .arg(m.group)
                .arg(QString::fromStdU16String(cfg.GetParameterField(m.group, m.row, kParamNumber)),
                     QString::fromStdU16String(cfg.GetParameterField(m.group, m.row, kParamName)));
        auto* item = new QListWidgetItem(line, results_);
        item->setData(Qt::UserRole, m.group);
        item->setData(Qt::UserRole + 1, m.row);
    }
    if (results_->count() > 0) {
        results_->setCurrentRow(0);
    }
    // Blanks alone do not count as searching, and listeners hear only of a flip: a second typed
    // letter emits nothing.
    const bool searching = !text.trimmed().isEmpty();
    results_->setVisible(searching);
    if (searching != searching_) {
        searching_ = searching;
        emit searchingChanged(searching);
    }
}

void ParameterSearchBox::PickCurrent() {
    QListWidgetItem* item = results_->currentItem();
    Pick(item != nullptr ? item : results_->item(0));
}

void ParameterSearchBox::Pick(QListWidgetItem* item) {
    // A double-click may raise both connected signals; the first pick hides the list, so the
    // second stops here.
    if (item == nullptr || !results_->isVisible()) {
        return;
    }
    // Read both before the clear, which runs Update at once and deletes this item.
    const int group = item->data(Qt::UserRole).toInt();
    const int row = item->data(Qt::UserRole + 1).toInt();
    // The search is done: the tabs come back, at the picked row.
    field_->clear();
    emit rowPicked(group, row);
}
