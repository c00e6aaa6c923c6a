#pragma once
// The application state shared by every page: exists once for the run.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "config/read_cfg_file.h"
#include "drive/app/param_image.h"
#include "link/modbus_link.h"

class ChangeJournal;
class LinkOwner;

class CKelvaraApp {
public:
    CKelvaraApp();
    ~CKelvaraApp();
    CKelvaraApp(const CKelvaraApp&) = delete;
    CKelvaraApp& operator=(const CKelvaraApp&) = delete;

    CReadCfgFile cfg;
    // The open line. Only jobs of Link() touch it, on the link's own thread,
    // in the window and on the command line alike.
    LinkPort* modbusCtx = nullptr;
    // Read by the sampling and spectrum workers, hence atomic.
    std::atomic<int> connected{0};
    // Written by the GUI thread and the workers; last writer wins.
    std::atomic<std::uint8_t> commError{0};
    std::array<std::int16_t, 2000> stateImage{};  // registers 1000..2999
    ParamImage paramImage;                        // registers 0..499
    std::array<int, 5> paramCount{};
    // The selections and the link they opened: set by a connect, shown by the
    // window and written into the journal by jobs on the link thread, hence
    // atomic.
    std::atomic<std::int32_t> portIndex{0};
    std::atomic<std::int32_t> baudIndex{0};
    std::atomic<std::int32_t> stationIndex{0};
    std::atomic<int> comPort{0};
    std::atomic<int> baudRate{0};
    std::atomic<int> station{0};
    // Counts the links opened in this run, so a page can tell values read over
    // an earlier link from values of the present one.
    std::atomic<unsigned> linkSerial{0};
    std::filesystem::path exeDir;
    // Where every register write is recorded (not owned; none: not recorded),
    // what caused the writes under way, and the drive's identity once known.
    ChangeJournal* journal = nullptr;
    std::string journalAction;
    // Set when known otherwise; the journal takes it from the identity rows of
    // the parameter image once they were read.
    std::string driveIdentity;
    // Asked before each request of the group and block transfers below (may
    // be empty): false ends the transfer there, that request not sent, as a
    // failure with an empty text. Lets a command stop between requests.
    std::function<bool()> requestGate;

    // Finds exeDir, loads system.ini and Define.cfg, copies the table sizes.
    void StartUp();
    // Closes the link and rewrites system.ini.
    void ShutDown();

    // The one thread that talks on the line, its jobs seeing modbusCtx.
    // Started on first use; started again after StopLink. The object lives
    // as long as the application.
    LinkOwner& Link();
    // Cancels the link's background work, ends its jobs quickly, closes the
    // port and the thread; waits at most `limit`.
    bool StopLink(std::chrono::milliseconds limit);
    // Closes the open line and puts `port` (may be nullptr) in its place, in a
    // job of the link's thread, so no job of a page ever meets a port
    // half-closed. Waits until the link thread is done with it.
    void SwapLink(LinkPort* port);

    // Group transfers between the drive and paramImage (parameter_group.cpp).
    // Both return false at once when no link is open. A read goes in requests
    // of 20 registers and carries on past a failed request; a write goes from
    // the last row to the first and stops at the first register that fails.
    // errorText receives the message of the (last) failed request.
    bool ReadParameterGroup(int group, std::u16string& errorText);
    // Rows listed in `leaveRows` are not sent: the drive keeps what it has.
    bool WriteParameterGroup(int group, std::span<const std::int16_t> values, int readOnlyTable,
                             std::u16string& errorText, std::span<const int> leaveRows = {});

    // Register blocks (register_block.cpp), used for the cam block. Both return
    // false at once, without a message, when no link is open. A write sends one
    // word per request from the first on and stops at the first register that
    // still fails after four attempts; a read goes in requests of 20 (four
    // attempts each) and carries on past a failed one. `message` receives the
    // (last) failure's text.
    bool WriteRegisterBlock(int start, std::span<const std::uint16_t> words,
                            std::u16string& message);
    bool ReadRegisterBlock(std::span<std::uint16_t> words, int start, std::u16string& message);

    std::filesystem::path SettingsPath() const { return exeDir / "system.ini"; }
    std::filesystem::path ConfigPath() const { return exeDir / "Language" / "Define.cfg"; }

private:
    std::mutex linkMutex_;  // workers ask for the link too
    std::unique_ptr<LinkOwner> link_;
};

// The one application object of the run.
CKelvaraApp& theApp();

// Folder of the running executable (its real path, without the file name).
std::filesystem::path ExecutableDir();
