/*
 * Sets up a dialog page, 424 by 292 in design size.
 */
#include "pages/waveform_page.h"

CDlg3::CDlg3(QWidget* parent) : ClxDialog(parent) {
    SetDesignSize(424, 292);
}

void CDlg3::EnterPage() {}

void CDlg3::LeavePage() {}
