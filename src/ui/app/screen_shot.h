#pragma once
// Helpers for looking at and timing the program from scripts: a picture of
// the main window, and the moment it was first painted.

struct GuiOptions;
class MainWindow;

// After the window has settled (and connected / switched tab as asked),
// saves it as a PNG and ends the program.
void TakeScreenshot(MainWindow* dlg, const GuiOptions& options);
// Prints "shown_ns <CLOCK_REALTIME ns>" at the first paint, then ends the program.
void ReportFirstPaint(MainWindow* dlg);
