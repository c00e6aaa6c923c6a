/*
 * Sets up a dialog page with a 420 by 273 design size.
 */
#include "pages/cam_page.h"

CDlg4::CDlg4(QWidget* parent) : ClxDialog(parent) {
    SetDesignSize(420, 273);
}

void CDlg4::EnterPage() {}

void CDlg4::LeavePage() {}
