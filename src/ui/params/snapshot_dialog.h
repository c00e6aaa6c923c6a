#pragma once
// "恢复快照": the saved snapshots, newest first, each with its time and how
// many parameters differ from the drive now; "恢复" asks the page to write
// the chosen one back.

#include <QDialog>
#include <QString>
#include <vector>

class QListWidget;

struct SnapshotRow {
    QString path;
    QString time;
    int differences = -1;  // -1: the file cannot be read for this configuration
};

class SnapshotDialog : public QDialog {
    Q_OBJECT
public:
    explicit SnapshotDialog(QWidget* parent = nullptr);

    void SetSnapshots(const std::vector<SnapshotRow>& rows);
    QListWidget* List() const { return list_; }
    // The chosen snapshot's path, empty when none.
    QString Chosen() const;

signals:
    void restoreRequested(const QString& path);

private:
    QListWidget* list_;
};
