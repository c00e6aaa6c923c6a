#pragma once
// A drop-down list that writes to the drive when its selection changes must
// not change with a wheel turn over its closed field: the user only meant to
// scroll past it. With the popup open the wheel scrolls the popup as usual.

class QComboBox;

void IgnoreWheelWhileClosed(QComboBox* list);
