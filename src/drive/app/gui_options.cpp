/*
 * Turns the GUI's command line into a GuiOptions and picks the demo's starting baud rate.
 * ParseGuiOptions goes through the arguments once, with ParsePort and ParseInt checking the
 * values, and gives up at the first bad one with a message in `error`. ChooseDemoSelections is
 * separate: it works on the application state and looks at the settings file on disk.
 */
#include "drive/app/gui_options.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "drive/app/kelvara_app.h"

// The ranges stated here (COM1 to COM10, tabs 0 to 6) are repeated as checks in ParsePort and
// ParseGuiOptions; change them together.
const char* const kGuiUsage =
    "usage: kelvara [--demo] [--port-map COMn=DEVICE]... [--exe-dir DIR]\n"
    "               [--screenshot FILE [--tab N] [--connect]] [--demo --tour DIR]\n"
    "               [--exit-when-shown]\n"
    "  --demo             start a simulated drive and map COM1 to it\n"
    "  --port-map COMn=DEV  use serial device DEV for port COMn (n = 1..10), as in\n"
    "                     kelvaractl; --port COMn=DEV is the same\n"
    "  --exe-dir DIR      look for Language/Define.cfg and system.ini in DIR\n"
    "  --screenshot FILE  save a picture of the main window (PNG) and exit\n"
    "  --tab N            with --screenshot: show tab N (0..6) first\n"
    "  --connect          with --screenshot: connect with the selections first\n"
    "  --tour DIR         with --demo: save a picture of every page into DIR, then exit\n"
    "  --exit-when-shown  print the time the window was first shown, then exit\n"
    "  --version          print the version and exit\n";

namespace {

bool ParseInt(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, out);
    // The end check refuses trailing text: "3x" parses as 3 but stops before the x. Empty text
    // fails through r.ec.
    return r.ec == std::errc() && r.ptr == end;
}

bool ParsePort(const std::string& value, std::pair<int, std::string>& out) {
    const auto eq = value.find('=');
    // Once the text is known to start with "COM", the '=' stands at 3 or later, so eq - 3 below
    // cannot wrap. "COM3=/dev/ttyUSB0" has it at 4, giving the number "3"; "COM=x" gives an empty
    // number, which ParseInt refuses.
    if (eq == std::string::npos || value.compare(0, 3, "COM") != 0) {
        return false;
    }
    int n = 0;
    if (!ParseInt(value.substr(3, eq - 3), n) || n < 1 || n > 10) {
        return false;
    }
    std::string device = value.substr(eq + 1);
    if (device.empty()) {
        return false;
    }
    out = {n, std::move(device)};
    return true;
}

}  // namespace

std::optional<GuiOptions> ParseGuiOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    GuiOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // Moving `i` on keeps the loop from reading the value as an option. `a` still refers
            // to the option itself, so later messages name it. The next argument is taken as it
            // stands, even when it begins with "--".
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--demo") {
            o.demo = true;
        } else if (a == "--connect") {
            o.connect = true;
        } else if (a == "--exit-when-shown") {
            o.exitWhenShown = true;
        } else if (a == "--help" || a == "-h") {
            // Only noted: parsing goes on, so an unknown option after --help is still an error.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--port-map" || a == "--port") {
            std::pair<int, std::string> p;
            if (!value(v)) {
                return std::nullopt;
            }
            if (!ParsePort(v, p)) {
                error = a + " wants COMn=DEVICE with n from 1 to 10, not '" + v + "'";
                return std::nullopt;
            }
            o.ports.push_back(std::move(p));
        } else if (a == "--exe-dir") {
            if (!value(o.exeDir)) {
                return std::nullopt;
            }
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) {
                return std::nullopt;
            }
        } else if (a == "--tour") {
            if (!value(o.tourDir)) {
                return std::nullopt;
            }
        } else if (a == "--tab") {
            if (!value(v)) {
                return std::nullopt;
            }
            if (!ParseInt(v, o.screenshotTab) || o.screenshotTab < 0 || o.screenshotTab > 6) {
                error = "--tab wants a number from 0 to 6, not '" + v + "'";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        }
    }
    // Checked after the loop so that --tour may come before --demo.
    if (!o.tourDir.empty() && !o.demo) {
        error = "--tour needs --demo";
        return std::nullopt;
    }
    return o;
}

void ChooseDemoSelections(CKelvaraApp& app) {
    constexpr int kBaud115200 = 5;  // index in the baud-rate list
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, which would pass for a long file; hence
    // `ec` is tested too.
    const auto size = std::filesystem::file_size(app.SettingsPath(), ec);
    // A file too short to hold the selections counts as none, as when loading.
    if (ec || size < 12) {
        // Only the list index changes; commpage::Connect sets baudRate from the index it is given.
        app.baudIndex = kBaud115200;
    }
}
