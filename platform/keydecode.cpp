// Decoding of the escape sequences that terminals send for special keys.
#include "platform.h"
#include "platform_internal.h"

namespace platform::detail {
namespace {

constexpr unsigned char kEsc = 27;

// The longest escape sequence we wait for; anything longer is not a key.
constexpr std::size_t kMaxSequence = 16;

DecodedKey Single(int code, std::size_t consumed) {
    return DecodedKey{{code, 0}, 1, consumed, false};
}

DecodedKey Double(int second, std::size_t consumed) {
    return DecodedKey{{0, second}, 2, consumed, false};
}

DecodedKey NeedMore() { return DecodedKey{{0, 0}, 0, 0, true}; }

// The key named by the final letter of "ESC [ ... letter" or "ESC O letter".
int LetterKey(unsigned char letter) {
    switch (letter) {
        case 'A': return keys::kUp;
        case 'B': return keys::kDown;
        case 'C': return keys::kRight;
        case 'D': return keys::kLeft;
        case 'H': return keys::kHome;
        case 'F': return keys::kEnd;
        case 'P': return keys::kF1;
        case 'Q': return keys::kF1 + 1;
        case 'R': return keys::kF1 + 2;
        case 'S': return keys::kF1 + 3;
        case 'Z': return keys::kShiftTab;
        default: return keys::kOtherKey;
    }
}

// The key named by the number of "ESC [ number ~".
int TildeKey(int number) {
    switch (number) {
        case 1: case 7: return keys::kHome;
        case 2: return keys::kInsert;
        case 3: return keys::kDelete;
        case 4: case 8: return keys::kEnd;
        case 5: return keys::kPageUp;
        case 6: return keys::kPageDown;
        case 11: case 12: case 13: case 14: case 15: return keys::kF1 + (number - 11);
        case 17: case 18: case 19: case 20: case 21: return keys::kF1 + 5 + (number - 17);
        case 23: return keys::kF11;
        case 24: return keys::kF12;
        default: return keys::kOtherKey;
    }
}

// The second code of Alt with a key, as the keyboard the programs were
// written for gives it: the key's scan code for letters, digits, "-" and
// "=", kOtherKey for any other key.
int AltKey(unsigned char key) {
    static constexpr char kRows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (key >= 'A' && key <= 'Z') key = static_cast<unsigned char>(key - 'A' + 'a');
    if (key >= 'a' && key <= 'z') {
        for (int i = 0; i < static_cast<int>(sizeof kRows) - 1; ++i)
            if (kRows[i] == static_cast<char>(key)) return 16 + i;
    }
    if (key >= '1' && key <= '9') return 120 + (key - '1');
    if (key == '0') return 129;
    if (key == '-') return 130;
    if (key == '=') return 131;
    return keys::kOtherKey;
}

}  // namespace

// The sequences understood (xterm and its descendants, the Linux console,
// rxvt, VT220):
//   ESC [ A / B / C / D      Up, Down, Right, Left   (also ESC O A ... D)
//   ESC [ H / F              Home, End               (also ESC O H / F)
//   ESC O P / Q / R / S      F1 ... F4               (also ESC [ P ... S)
//   ESC [ [ A ... E          F1 ... F5 (Linux console)
//   ESC [ n ~                n = 1/7 Home, 2 Insert, 3 Delete, 4/8 End,
//                            5 Page Up, 6 Page Down, 11-15 F1-F5,
//                            17-21 F6-F10, 23 F11, 24 F12
//   ESC [ Z                  Shift-Tab
//   ESC O M                  keypad Enter, read as Return (13)
// Modifier parameters ("ESC [ 1 ; 5 A" for Ctrl-Up, "ESC [ 3 ; 2 ~") are
// ignored, so a modified key reads as the plain one.  Any other complete
// control sequence reads as 0, kOtherKey.  Escape followed by any other
// byte but Escape is Alt with that key (0 and its scan code, AltKey), and so
// are ESC [ and ESC O with nothing after them; ESC ESC is two Escapes, and
// an Escape alone, or one whose sequence breaks off, is a lone Escape (27).  A zero byte (Ctrl-Space) reads as 0, kCtrlSpace,
// so that it cannot be taken for the first of two codes, and the Backspace
// key's DEL (127) reads as 8.
DecodedKey DecodeTerminalKey(const unsigned char* bytes, std::size_t length, bool final) {
    const unsigned char first = bytes[0];
    if (first == 0) return Double(keys::kCtrlSpace, 1);
    if (first == 127) return Single(keys::kBackspace, 1);
    if (first != kEsc) return Single(first, 1);

    const DecodedKey loneEscape = Single(keys::kEscape, 1);
    if (length < 2) return final ? loneEscape : NeedMore();
    const unsigned char introducer = bytes[1];

    if (introducer == 'O') {
        // ESC O [digits] letter: digits are a modifier some terminals insert.
        std::size_t i = 2;
        while (i < length && i < kMaxSequence && bytes[i] >= '0' && bytes[i] <= '9') ++i;
        if (i >= length) {
            if (!final && i < kMaxSequence) return NeedMore();
            return i == 2 ? Double(AltKey('o'), 2) : loneEscape;
        }
        const unsigned char letter = bytes[i];
        if (letter == 'M') return Single(keys::kReturn, i + 1);
        if (letter < 0x40 || letter > 0x7E) return loneEscape;
        return Double(LetterKey(letter), i + 1);
    }

    if (introducer == kEsc) return loneEscape;
    if (introducer != '[') return Double(AltKey(introducer), 2);
    if (length == 2) return final ? Double(AltKey('['), 2) : NeedMore();

    // Linux console function keys: ESC [ [ A ... E.
    if (length >= 3 && bytes[2] == '[') {
        if (length < 4) return final ? loneEscape : NeedMore();
        const unsigned char letter = bytes[3];
        if (letter >= 'A' && letter <= 'E') return Double(keys::kF1 + (letter - 'A'), 4);
        return loneEscape;
    }

    // ESC [ parameters intermediates final, parameters 0x30-0x3F,
    // intermediates 0x20-0x2F, final 0x40-0x7E.
    int firstNumber = 0;
    bool inFirstNumber = true;
    for (std::size_t i = 2; i < length && i < kMaxSequence; ++i) {
        const unsigned char b = bytes[i];
        if (b >= 0x30 && b <= 0x3F) {
            if (inFirstNumber && b >= '0' && b <= '9') {
                if (firstNumber < 1000) firstNumber = firstNumber * 10 + (b - '0');
            } else {
                inFirstNumber = false;
            }
            continue;
        }
        inFirstNumber = false;
        if (b >= 0x20 && b <= 0x2F) continue;
        if (b >= 0x40 && b <= 0x7E) {
            const int key = b == '~' ? TildeKey(firstNumber) : LetterKey(b);
            return Double(key, i + 1);
        }
        return loneEscape;  // a control byte inside: not a sequence
    }
    if (length >= kMaxSequence || final) return loneEscape;
    return NeedMore();
}

}  // namespace platform::detail
