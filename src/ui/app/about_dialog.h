#pragma once
// AboutDialog: the about box (program name and version, and the configuration's
// text 15 in a read-only area).

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
