/*
 * Sets up a dialog page with a 438 by 280 design size.
 */
#include "pages/spectrum_page.h"

CDlg7::CDlg7(QWidget* parent) : ClxDialog(parent) {
    SetDesignSize(438, 280);
}

void CDlg7::EnterPage() {}

void CDlg7::LeavePage() {}
