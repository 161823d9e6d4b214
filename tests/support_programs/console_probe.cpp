// A small program on the platform layer for the terminal tests: it takes the
// console, shows "READY", and then does what CONSOLE_PROBE_MODE names.
//   key        read one key, show "KEY <code>", end normally
//   exit       read one key, then exit(3)
//   wait       wait until a signal ends it
//   line       read a line, show "LINE[<text>]" and "AFTER", read a key
//   keys       show every key code as "K<code> " until 'q' is read
//   typeahead  poll until a key is waiting, then read a key and a line
//   alloc      ask for four blocks of 100 bytes, show "ALLOC <1/0 each>"
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace {

void Show(const std::string& text) { platform::Console() << text << std::flush; }

}  // namespace

int main() {
    const char* modeText = std::getenv("CONSOLE_PROBE_MODE");
    const std::string mode = modeText != nullptr ? modeText : "key";
    if (mode == "alloc") {
        std::string got = "ALLOC ";
        void* blocks[4];
        for (void*& block : blocks) {
            block = platform::AllocZero(100);
            got += block != nullptr ? '1' : '0';
        }
        for (void* block : blocks) platform::Free(block);
        Show(got + "\n");
        return 0;
    }

    platform::StartConsole();
    Show("READY\n");
    if (mode == "key") {
        Show("KEY " + std::to_string(platform::ReadKey()) + "\n");
    } else if (mode == "exit") {
        platform::ReadKey();
        std::exit(3);
    } else if (mode == "wait") {
        for (;;) pause();
    } else if (mode == "line") {
        char line[81];
        platform::ReadLine(line, 80);
        Show(std::string("LINE[") + line + "]\nAFTER\n");
        Show("KEY " + std::to_string(platform::ReadKey()) + "\n");
    } else if (mode == "keys") {
        for (;;) {
            const int key = platform::ReadKey();
            Show("K" + std::to_string(key) + " ");
            if (key == 'q') break;
        }
        Show("\n");
    } else if (mode == "typeahead") {
        while (!platform::KeyWaiting()) {
        }
        Show("WAITING\n");
        const int key = platform::ReadKey();
        char line[81];
        platform::ReadLine(line, 80);
        Show("KEY " + std::to_string(key) + " LINE[" + line + "]\n");
    }
    return 0;
}
