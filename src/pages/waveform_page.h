#pragma once
// CDlg3: the waveform page (recording and JOG).

#include "widgets/lx_dialog.h"

class CDlg3 : public ClxDialog {
    Q_OBJECT
public:
    explicit CDlg3(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
};
