#pragma once
// CDlg5: the vibration suppression page.

#include "widgets/lx_dialog.h"

class CDlg5 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg5(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
