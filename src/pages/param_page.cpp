/*
 * Sets up a dialog page with a 424 by 292 design size.
 */
#include "pages/param_page.h"

CDlg2::CDlg2(QWidget* parent) : ClxDialog(parent) {
    SetDesignSize(424, 292);
}

void CDlg2::EnterPage() {}

void CDlg2::LeavePage() {}
