#pragma once
// The parameter page's search: a field above the group tabs and, while it
// holds text, one list of the matching rows of all five groups in place of the
// tabs. Enter or a double-click picks a row; clearing the field brings the
// tabs back as they were.

#include <QWidget>

#include "drive/params/param_roles.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

class ParameterSearchBox : public QObject {
    Q_OBJECT
public:
    // Both widgets belong to the page, which places them.
    ParameterSearchBox(QLineEdit* field, QListWidget* results, QObject* parent = nullptr);

    QLineEdit* Field() const { return field_; }
    QListWidget* Results() const { return results_; }
    // The rows listed now, in list order.
    const std::vector<ParameterRef>& Matches() const { return matches_; }

    // Picks the list's current row, or its first when none is current.
    void PickCurrent();

signals:
    // The field went from empty to text (true) or back (false).
    void searchingChanged(bool searching);
    void rowPicked(int group, int row);

private:
    void Update(const QString& text);
    void Pick(QListWidgetItem* item);

    QLineEdit* field_;
    QListWidget* results_;
    std::vector<ParameterRef> matches_;
    bool searching_ = false;
};
