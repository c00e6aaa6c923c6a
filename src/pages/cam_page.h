#pragma once
// CDlg4: the electronic cam page.

#include "widgets/lx_dialog.h"

class CDlg4 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg4(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
