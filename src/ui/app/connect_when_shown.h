#pragma once
// Connects with the selections once the window runs, as 【通讯连接】's button
// would: the demo starts with its drive connected.

class MainWindow;

void ConnectWhenShown(MainWindow* window);
