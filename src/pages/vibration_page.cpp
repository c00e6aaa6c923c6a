/*
 * Sets up a dialog page without setting a design size itself.
 */
#include "pages/vibration_page.h"

CDlg5::CDlg5(QWidget* parent) : ClxDialog(parent) {}

void CDlg5::EnterPage() {}

void CDlg5::LeavePage() {}
