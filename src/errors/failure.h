// How a failure travels through cmdwrap: one exception for a run-time error,
// carrying the step's position number, the error number and the system's
// reason; two more for the ways a user or the system stops the program early;
// and the exception the file services throw, with its cause in the program's
// terms. The position and error numbers of every step live here, in one
// table; file_errors.h turns a file failure's cause into the error number of
// the step that failed.
#pragma once

#include <stdexcept>
#include <string>

namespace cmdwrap {

// Position numbers of the program's steps, shown in the run-time error report
// and in the notice of a Ctrl+C stop.
namespace position {
constexpr unsigned parseArguments = 110;
constexpr unsigned usagePause = 125;
constexpr unsigned readInput = 90;     // opening the input file
constexpr unsigned inputAtEnd = 92;    // the end-of-file test before each line
constexpr unsigned readLine = 94;      // reading one input line
constexpr unsigned convert = 40;       // converting the lines
constexpr unsigned writeOutput = 19;   // looking the output name up
constexpr unsigned deleteOutput = 21;  // deleting the old output file
constexpr unsigned createOutput = 24;
constexpr unsigned writeHead1 = 25;
constexpr unsigned writeHead2 = 26;
constexpr unsigned writeCommand = 28;
constexpr unsigned writeTail1 = 30;
constexpr unsigned writeTail2 = 31;
constexpr unsigned writeClosingByte = 32;  // the closing Ctrl-Z after the last line
constexpr unsigned readClipboard = 150;
constexpr unsigned clipboardLine = 167;  // taking one line of clipboard text
constexpr unsigned writeClipboard = 170;
constexpr unsigned finish = 180;  // the beep and the end
}  // namespace position

// Error numbers of the run-time error report.
namespace errnum {
constexpr int nameTooLong = 5;
constexpr int outOfMemory = 7;
constexpr int tableFull = 9;
constexpr int lineTooLong = 15;
constexpr int fileAlreadyOpen = 52;
constexpr int noTemporaryName = 56;  // no temporary file can be made in the output's folder
constexpr int fileNotFound = 53;
constexpr int badFileName = 55;
constexpr int ioError = 57;
constexpr int fileExists = 58;
constexpr int inputPastEnd = 62;  // the input changed, or ended early, while it was read
constexpr int pathNotFound = 63;
constexpr int diskFull = 67;
constexpr int accessDenied = 75;
constexpr int clipboardFormat = 460;       // text the code page cannot hold
constexpr int clipboardUndecided = 461;    // a syntax file that reads as UTF-8 and cp932 alike
constexpr int clipboardUnavailable = 521;  // no clipboard can be reached or written
}  // namespace errnum

// A run-time error: ends the program through the error report. `reason` is a
// code-page-932 line naming the cause and the file.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(unsigned position, int number, std::string reason)
      : std::runtime_error("run-time error"),
        position_(position),
        number_(number),
        reason_(std::move(reason)) {}
  unsigned position() const { return position_; }
  int number() const { return number_; }
  const std::string& reason() const { return reason_; }

 private:
  unsigned position_;
  int number_;
  std::string reason_;
};

// Ctrl+C: the program stops before the step `position` with the pause notice.
struct Interrupted {
  unsigned position;
};

// How a run ended, in the program's terms; each platform maps it to its exit
// status.
enum class Outcome {
  success,       // the script was written, or the usage text shown
  failure,       // a run-time error report, or no text to convert
  interrupted,   // stopped with Ctrl+C
  hangup,        // the terminal went away
  terminate,     // the system asked the program to end
  windowClosed,  // the window was closed, or the session ends
};

// The program ends at once, without a message: `outcome` is hangup,
// terminate or windowClosed.
struct Terminated {
  Outcome outcome;
};

// Why a file (or clipboard) operation of the platform failed, in the
// program's terms.
enum class FileCause {
  notFound,         // the file or a folder on its path does not exist
  noAccess,         // permission denied
  inUse,            // held or locked by another program
  badName,          // the name cannot be used as a file name
  isFolder,         // a folder (or anything but a file) where a file was needed
  openHere,         // the file is open in this program
  readOnly,         // the file may not be written or deleted
  noSpace,          // the disk or the file size limit is full
  exists,           // the name of a new file is taken
  noTemporaryName,  // every temporary name tried in the output's folder was taken
  ambiguous,        // several entries match the name apart from case
  changed,          // the input changed, or became shorter, while it was read
  unsupported,      // the file system cannot do this at all
  unreachable,      // no clipboard can be reached or written
  unconvertible,    // clipboard text the code page cannot hold
  io,               // any other system failure
};

// Thrown by the file services; the logic turns it into a RuntimeError with
// its own position number and the error number its step gives the cause
// (file_errors.h). `reason` names the file and the system's own reason.
class FileFailure : public std::runtime_error {
 public:
  FileFailure(FileCause cause, std::string reason)
      : std::runtime_error("file failure"), cause_(cause), reason_(std::move(reason)) {}
  FileCause cause() const { return cause_; }
  const std::string& reason() const { return reason_; }

 private:
  FileCause cause_;
  std::string reason_;
};

}  // namespace cmdwrap
