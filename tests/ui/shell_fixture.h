#pragma once
// A fresh application state for main-window tests: a temporary executable
// folder (with or without the shipped Define.cfg), a recording prompter,
// and the window built on top.

#include <gtest/gtest.h>
#include <chrono>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <memory>

#include "drive/app/kelvara_app.h"
#include "link/modbus_link.h"
#include "link/port_names.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"
#include "ui/app/main_window.h"
#include "ui/widgets/recording_prompter.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ResetApp(); }

    void TearDown() override {
        window.reset();
        ResetApp();
        ResetPortDevices();
    }

    static void ResetApp() {
        CKelvaraApp& a = theApp();
        // The link's thread may still run a job of the window just gone (a
        // connect, a poll), which writes the fields below: it is stopped, the
        // port closed with it, before they are reset. The next test's first
        // job starts it again.
        if (!a.StopLink(std::chrono::seconds(10))) {
            ADD_FAILURE() << "the link's thread did not end";
        }
        a.connected = 0;
        a.commError = 0;
        a.portIndex = a.baudIndex = a.stationIndex = 0;
        a.comPort = a.baudRate = a.station = 0;
        a.cfg = CReadCfgFile{};
        a.paramCount = {};
        a.exeDir.clear();
    }

    static std::filesystem::path ShippedConfig() {
        return SourceDir() / "data" / "Language" / "Define.cfg";
    }

    // Starts the application in the temporary folder, as the program does.
    void StartApp(bool withConfig) {
        if (withConfig && std::filesystem::exists(ShippedConfig())) {
            std::filesystem::create_directories(temp.path() / "Language");
            std::filesystem::copy_file(ShippedConfig(), temp.path() / "Language" / "Define.cfg");
        }
        theApp().exeDir = temp.path();
        theApp().StartUp();
    }

    MainWindow& OpenWindow() {
        window = std::make_unique<MainWindow>();
        window->show();
        return *window;
    }

    template <class T>
    T* Find(const char* id) const {
        return window->findChild<T*>(QString::fromLatin1(id));
    }
    QComboBox* List(const char* id) const { return Find<QComboBox>(id); }
    QPushButton* ConnectButton() const { return Find<QPushButton>("1107"); }
    bool Checked(int command) const { return window->Action(command)->isChecked(); }

    static QString ScreenText(int n) {
        return QString::fromStdU16String(theApp().cfg.GetShowScreenText(n));
    }

    TempDir temp;
    RecordingPrompter prompts;
    std::unique_ptr<MainWindow> window;
};
