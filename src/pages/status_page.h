#pragma once
// CDlg1: the status monitor page (state values, alarm, digital IO).

#include "widgets/lx_dialog.h"

class CDlg1 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg1(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
