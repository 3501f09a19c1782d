#include "app/run.h"

#include <new>

#include "app/command_line.h"
#include "clipboard/clipboard_transfer.h"
#include "errors/failure.h"
#include "errors/file_errors.h"
#include "script/file_writer.h"
#include "script/script.h"
#include "table/file_reader.h"
#include "table/line_table.h"
#include "text/text_encoding.h"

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

Outcome runSteps(std::string_view argumentText, LineTable& table, Services& services) {
  StepTracker steps(services.interrupts);
  Services s{services.console, services.files, services.clipboard, steps, services.syntaxChoice};
  try {
    s.interrupts.checkpoint(position::parseArguments);
    const CommandLine names = parseCommandLine(argumentText);
    if (names.showUsage) {
      showUsage(s.console);
      s.console.pause(position::usagePause);
      return Outcome::success;
    }
    if (!names.inputName.empty()) {
      readInputFile(table, names.inputName, names.outputName, s.console, s.files, s.interrupts);
    } else {
      readClipboard(table, s.console, s.clipboard, s.interrupts);
    }
    convertLines(table, s.console, s.interrupts);
    if (names.outputName.empty()) {
      // Clipboard text was converted to code page 932 on its way in; only a
      // syntax file's bytes have to be judged.
      if (names.inputName.empty()) {
        writeClipboard(table, TextEncoding::cp932, s.console, s.clipboard, s.interrupts);
      } else {
        writeClipboardFromFile(table, s.syntaxChoice, s.console, s.clipboard, s.interrupts);
      }
    } else {
      writeScriptFile(table, names.outputName, s.console, s.files, s.interrupts);
    }
    // A script made from a file that changed meanwhile may mix both versions.
    if (table.inputFile != nullptr) {
      inFileStep(FileStep::checkInput, position::readLine,
                 [&] { table.inputFile->checkUnchanged(); });
    }
    s.interrupts.checkpoint(position::finish);
    s.console.beep();
    return Outcome::success;
  } catch (const RuntimeError& error) {
    s.console.reportError(error);
    return Outcome::failure;
  } catch (const NoClipboardText&) {
    return Outcome::failure;
  } catch (const Interrupted& stop) {
    s.console.pause(stop.position);
    return Outcome::interrupted;
  } catch (const std::bad_alloc&) {
    s.console.reportError(RuntimeError(steps.current, errnum::outOfMemory, "out of memory"));
    return Outcome::failure;
  }
}

}  // namespace

Outcome run(std::string_view argumentText, Services& services) {
  LineTable table;
  Outcome outcome = Outcome::failure;
  try {
    outcome = runSteps(argumentText, table, services);
  } catch (const Terminated& end) {
    outcome = end.outcome;
  }
  services.files.closeAll();
  return outcome;
}

}  // namespace cmdwrap
