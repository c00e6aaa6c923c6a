#pragma once
// CDlg7: the spectrum and notch filter page.

#include "widgets/lx_dialog.h"

class CDlg7 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg7(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
