#pragma once
// The simulated drive's end of a serial line: the master side of a
// pseudo-terminal. The slave side is what the program opens as its port.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Open(std::string* error);
    void Close();  // the adapter is unplugged: the slave side stops working
    bool IsOpen() const { return master_ >= 0; }
    int fd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // The baud rate the program set on its side (0 when unknown).
    int Baud() const;

    // Reads what is there without blocking. Returns false when the line failed.
    bool ReadAvailable(std::vector<std::uint8_t>& out);
    // True when bytes have arrived that nobody has read yet.
    bool InputPending() const;

    // Writes bytes; with wireBaud > 0 no byte is complete before the line could
    // have carried it (10 bits per byte) counting from `start`. Gives up when the
    // program does not read for a second or `stopFd` becomes readable.
    bool Write(const std::vector<std::uint8_t>& bytes, int wireBaud,
               std::chrono::steady_clock::time_point start, int stopFd);

    // A symbolic link to the slave side at `path`, replacing an older link there
    // but never another kind of file.
    bool PlaceLink(const std::filesystem::path& path, std::string* error);
    void RemoveLink();

private:
    int master_ = -1;
    int slaveHold_ = -1;  // keeps the slave side alive between two users
    std::string slavePath_;
    std::filesystem::path link_;
};

}  // namespace sim
