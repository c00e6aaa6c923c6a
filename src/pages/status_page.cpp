/*
 * Sets up a dialog page whose design size is 424 by 292.
 */
#include "pages/status_page.h"

CDlg1::CDlg1(QWidget* parent) : ClxDialog(parent) {
    SetDesignSize(424, 292);
}

void CDlg1::EnterPage() {}

void CDlg1::LeavePage() {}
