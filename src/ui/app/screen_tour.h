#pragma once
// A tour of the pages in demo mode for the README's pictures: connects, fills
// each page with what a user would do there (a parameter file loaded, four
// channels recording the move, a cam curve drawn, a notch on a resonance) and
// saves one PNG per page into a folder, then ends the program.

#include <QString>

class MainWindow;
namespace sim {
class SimDrive;
}

void RunScreenTour(MainWindow* window, sim::SimDrive* drive, const QString& dir);
