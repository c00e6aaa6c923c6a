#pragma once
// CAboutDlg: the about box (program name and version, and the configuration's
// text 15 in a read-only area).

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
