// The operator interrupt and the elapsed-time reports.
//
// Long loops reach MuInterrupt through their stop context (progress.h) at
// their check points; it costs one key test when nothing was typed.  A key
// shows the program's step counters once, and Escape opens a menu to
// continue, abort or ask for a soft abort.
#include <sstream>
#include <string>

#include "multiprec.h"
#include "platform.h"

namespace {

using platform::keys::kEscape;
using platform::keys::kReturn;
using platform::keys::kSpace;

// "T = <Del0>  DT = <Del1> sec." and the message, with the times in the
// default general format (six significant digits) whatever the format state
// of the stream written to.
std::string TimesLine(const char* Mess) {
    std::ostringstream line;
    line << "T = " << Del0 << "  DT = " << Del1 << " sec.";
    if (Mess != nullptr && Mess[0] != '\0') line << "  " << Mess;
    line << '\n';
    return line.str();
}

}  // namespace

namespace {

// The menu opened by Escape: Return continues, Escape aborts, space asks
// for a soft abort; other keys are passed over.  `answer` is a key already
// read for it, or -1.
void Menu(std::ostream& con, int answer) {
    con << "*** INTERRUPT:  To Continue Press RETURN Key;\n"
        << "To Abort Computation Press ESCAPE Key;\n"
        << "To Set SoftAbort Flag Press SPACE Bar.\n\n";
    for (;;) {
        const int key = answer >= 0 ? answer : platform::ReadKey();
        answer = -1;
        if (key == kReturn) {
            con << "Continuing...\n";
            return;
        }
        if (key == kEscape) {
            MuAbort = 1;
            con << "Computation aborted by operator!\n\n";
            return;
        }
        if (key == kSpace) {
            SoftAbort = 1;
            con << "SoftAbort flag set by operator!\n\n";
            return;
        }
    }
}

}  // namespace

void MuInterrupt() {
    if (!platform::KeyWaiting()) return;
    // A stop signal aborts as the menu's Escape does.
    if (platform::TakeStopRequest() != 0) {
        MuAbort = 1;
        return;
    }

    // Only the last of the keys typed ahead counts, but Escape typed twice
    // is the menu and its abort, however long ago the first was typed (both
    // may come while a long stretch of work does not poll).  A stop signal
    // that comes meanwhile reads as Escape, and as Escape again in the menu.
    int ch = -1;
    bool twice = false;
    do {
        const int before = ch;
        ch = platform::ReadKey();
        twice = before == kEscape && ch == kEscape;
    } while (!twice && platform::KeyWaiting() && platform::StopRequested() == 0);
    KeyHit = 1;
    KeyCh = static_cast<char>(ch);
    DosClock();  // keeps the midnight roll-over seen during long runs

    std::ostream& con = platform::Console();
    if (Trace > 0) {
        con << '<' << TracN << ' ' << Trace << ">\n";
        Trace = 0;
    }
    if (ch != kEscape || MuAbort != 0) return;
    Menu(con, twice ? kEscape : -1);
}

void Diag(const char* Mess) {
    if (DiagOn == 0) return;
    TV1 = TV2;
    TV2 = DosClock();
    Del0 = TV2 - TV0;
    Del1 = TV2 - TV1;
    platform::Console() << TimesLine(Mess);
}

void DiagL(std::ostream& LogF, const char* Mess) {
    if (DiagOn == 0) return;
    LogF << TimesLine(Mess);
}

void TimeOut() {
    if (DiagOn == 0) return;
    TV3 = DosClock();
}

void TimeIn() {
    if (DiagOn == 0) return;
    TV2 = TV2 + (DosClock() - TV3);
}
