#pragma once
// CDlg2: the parameter page (groups P0..P4).

#include "widgets/lx_dialog.h"

class CDlg2 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg2(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
