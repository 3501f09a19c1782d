#include "app/run.h"

#include <new>

#include "app/command_line.h"
#include "clipboard/clipboard_transfer.h"
#include "platform/failure.h"
#include "script/file_writer.h"
#include "script/script.h"
#include "table/file_reader.h"
#include "table/line_table.h"

namespace cmdwrap {
namespace {

// Remembers the step the program is at, for a failure that does not say
// where it happened (running out of memory).
class StepTracker : public Interrupts {
 public:
  explicit StepTracker(Interrupts& inner) : inner_(inner) {}
  void checkpoint(unsigned position) override {
    current = position;
    inner_.checkpoint(position);
  }
  unsigned current = position::parseArguments;

 private:
  Interrupts& inner_;
};

int runSteps(std::string_view argumentText, LineTable& table, Services& services) {
  StepTracker steps(services.interrupts);
  Services s{services.console, services.files, services.clipboard, steps};
  try {
    s.interrupts.checkpoint(position::parseArguments);
    const CommandLine names = parseCommandLine(argumentText);
    if (names.showUsage) {
      showUsage(s.console);
      s.console.pause(position::usagePause);
      return exitStatus::success;
    }
    if (!names.inputName.empty()) {
      readInputFile(table, names.inputName, names.outputName, s.console, s.files, s.interrupts);
    } else {
      readClipboard(table, s.console, s.clipboard, s.interrupts);
    }
    convertLines(table, s.console, s.interrupts);
    if (names.outputName.empty()) {
      writeClipboard(table, s.console, s.clipboard, s.interrupts);
    } else {
      writeScriptFile(table, names.outputName, s.console, s.files, s.interrupts);
    }
    s.interrupts.checkpoint(position::finish);
    s.console.beep();
    return exitStatus::success;
  } catch (const RuntimeError& error) {
    s.console.reportError(error);
    return exitStatus::failure;
  } catch (const NoClipboardText&) {
    return exitStatus::failure;
  } catch (const Interrupted& stop) {
    s.console.pause(stop.position);
    return exitStatus::interrupted;
  } catch (const std::bad_alloc&) {
    s.console.reportError(RuntimeError(steps.current, errnum::outOfMemory, "out of memory"));
    return exitStatus::failure;
  }
}

}  // namespace

int run(std::string_view argumentText, Services& services) {
  LineTable table;
  int status = exitStatus::failure;
  try {
    status = runSteps(argumentText, table, services);
  } catch (const Terminated& end) {
    status = exitStatus::signalBase + end.signal;
  }
  services.files.closeAll();
  return status;
}

}  // namespace cmdwrap
