// The full-screen front end: draws the 80x25 model at the top-left of the
// terminal through ncursesw and turns what the keyboard sends into Keys. No
// curses name leaves this file.
//
// The picture is refreshed before every key wait, at the end, and otherwise at
// most about 30 times a second. The terminal is restored on every way out; a
// crash signal gets a prebuilt restore string and the saved terminal modes.
#include "console/terminal/curses_front_end.hpp"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>

#include "base/control_bytes.hpp"
#include "base/failure.hpp"
#include "base/signals.hpp"
#include "console/glyphs.hpp"
#include "console/screen.hpp"

namespace varnok {

namespace {

// Saved for the crash handler, which may use only async-signal-safe calls.
termios savedModes;
bool haveSavedModes = false;
char restoreBytes[256];
std::size_t restoreLength = 0;

void restoreAfterCrash(int signalNumber) {
  if (restoreLength > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void appendCapability(const char* name) {
  const char* value = ::tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (restoreLength + length >= sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, value, length);
  restoreLength += length;
}

bool isXterm() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

constexpr char kMetaSendsEscapeOn[] = "\033[?1036h";
constexpr char kMetaSendsEscapeOff[] = "\033[?1036l";

// PC colours 0-7 as curses colours.
constexpr std::array<short, 8> kCursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kFrameMillis = 33;

class CursesFrontEnd final : public FrontEnd {
 public:
  bool start();
  ~CursesFrontEnd() override { stop(); }

  std::uint8_t equipmentByte() const override { return colours_ ? 0x20 : 0x30; }
  Key waitForKey(const Screen& screen) override;
  void poll(const Screen& screen) override;
  void discardTypedAhead() override;
  void bell() override { ::beep(); }
  void pauseBriefly() override { ::napms(250); }
  bool isConsole() const override { return true; }
  void finish(const Screen& screen) override;

 private:
  void stop();
  void buildKeyTable();
  void mapKey(const char* capability, const char* xtermSequence, Key key);
  void present(const Screen& screen, bool forWait);
  void drawAll(const Screen& screen);
  attr_t attributesFor(Colours colours, short& pair);
  // Reads what the terminal has sent; false when nothing came before the wait ended.
  bool readInput(bool block);

  SCREEN* screen_ = nullptr;
  bool running_ = false;
  bool colours_ = false;
  bool manyColours_ = false;
  bool utf8_ = false;
  bool tooSmall_ = false;
  bool needFullDraw_ = true;
  std::map<std::pair<short, short>, short> pairs_;
  short nextPair_ = 1;
  std::array<Cell, kRows * kColumns> shown_{};
  std::unordered_map<int, Key> keyTable_;
  int nextOwnCode_ = 4096;
  std::deque<Key> typedAhead_;
  std::chrono::steady_clock::time_point lastFrame_{};
};

bool CursesFrontEnd::start() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  utf8_ = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;

  haveSavedModes = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
  screen_ = ::newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return false;
  ::set_term(screen_);
  running_ = true;
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, TRUE);
  ::set_escdelay(25);
  ::curs_set(0);
  colours_ = ::has_colors();
  if (colours_) {
    ::start_color();
    manyColours_ = COLORS >= 16;
  }
  appendCapability("rmkx");
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmcup");
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = restoreAfterCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signalNumber, &action, nullptr);
  }
  if (isXterm()) ::putp(kMetaSendsEscapeOn);
  buildKeyTable();
  return true;
}

void CursesFrontEnd::stop() {
  if (!running_) return;
  running_ = false;
  if (isXterm()) ::putp(kMetaSendsEscapeOff);
  ::curs_set(1);
  ::endwin();
  if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  ::delscreen(screen_);
  screen_ = nullptr;
}

void CursesFrontEnd::mapKey(const char* capability, const char* xtermSequence, Key key) {
  const char* sequence = nullptr;
  if (capability != nullptr) {
    const char* value = ::tigetstr(const_cast<char*>(capability));
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) sequence = value;
  }
  for (const char* candidate : {sequence, xtermSequence}) {
    if (candidate == nullptr) continue;
    int code = ::key_defined(candidate);
    if (code <= 0) {
      code = nextOwnCode_++;
      ::define_key(candidate, code);
    }
    keyTable_.emplace(code, key);
  }
}

void CursesFrontEnd::buildKeyTable() {
  const std::pair<int, Key> plain[] = {
      {KEY_LEFT, Key::named(KeyName::left)},
      {KEY_RIGHT, Key::named(KeyName::right)},
      {KEY_UP, Key::named(KeyName::up)},
      {KEY_DOWN, Key::named(KeyName::down)},
      {KEY_HOME, Key::named(KeyName::home)},
      {KEY_END, Key::named(KeyName::end)},
      {KEY_PPAGE, Key::named(KeyName::pageUp)},
      {KEY_NPAGE, Key::named(KeyName::pageDown)},
      {KEY_IC, Key::named(KeyName::insert)},
      {KEY_DC, Key::named(KeyName::del)},
      {KEY_BTAB, Key::named(KeyName::shiftTab)},
      {KEY_BACKSPACE, Key::character(bytes::kBackspace)},
      {KEY_ENTER, Key::character(bytes::kEnter)},
      {KEY_A1, Key::named(KeyName::home)},
      {KEY_C1, Key::named(KeyName::end)},
      {KEY_A3, Key::named(KeyName::pageUp)},
      {KEY_C3, Key::named(KeyName::pageDown)},
      {KEY_B2, Key::named(KeyName::other)},
  };
  for (const auto& [code, key] : plain) keyTable_.emplace(code, key);
  for (int n = 1; n <= 12; ++n) {
    const auto number = static_cast<std::uint8_t>(n);
    keyTable_.emplace(KEY_F(n), Key::named(KeyName::function, number));
    for (int modifier = 1; modifier <= 4; ++modifier) {  // Shift, Ctrl, Ctrl+Shift, Alt
      keyTable_.emplace(KEY_F(n + 12 * modifier), Key::named(KeyName::modifiedFunction, number));
    }
  }
  mapKey("kLFT5", "\033[1;5D", Key::named(KeyName::ctrlLeft));
  mapKey("kRIT5", "\033[1;5C", Key::named(KeyName::ctrlRight));
  mapKey("kUP5", "\033[1;5A", Key::named(KeyName::ctrlUp));
  mapKey("kDN5", "\033[1;5B", Key::named(KeyName::ctrlDown));
  mapKey("kHOM5", "\033[1;5H", Key::named(KeyName::ctrlHome));
  mapKey("kEND5", "\033[1;5F", Key::named(KeyName::ctrlEnd));
  mapKey("kPRV5", "\033[5;5~", Key::named(KeyName::ctrlPageUp));
  mapKey("kNXT5", "\033[6;5~", Key::named(KeyName::ctrlPageDown));
  mapKey(nullptr, "\033\177", Key::named(KeyName::altBackspace));
  mapKey(nullptr, "\033\010", Key::named(KeyName::altBackspace));
  for (char c = 'a'; c <= 'z'; ++c) {
    const char upper = static_cast<char>(c - 'a' + 'A');
    for (char letter : {c, upper}) {
      const char sequence[3] = {'\033', letter, 0};
      mapKey(nullptr, sequence,
             Key::named(KeyName::altCharacter, static_cast<std::uint8_t>(letter)));
    }
  }
  for (char digit = '0'; digit <= '9'; ++digit) {
    const char sequence[3] = {'\033', digit, 0};
    mapKey(nullptr, sequence, Key::named(KeyName::altCharacter, static_cast<std::uint8_t>(digit)));
  }
  // Shift, Alt and other modifiers with the cursor and editing keys: known, and ignored.
  for (const char* base :
       {"kLFT", "kRIT", "kUP", "kDN", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"}) {
    for (int modifier : {2, 3, 4, 6, 7}) {
      const std::string capability = std::string(base) + std::to_string(modifier);
      const char* value = ::tigetstr(const_cast<char*>(capability.c_str()));
      if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
      const int code = ::key_defined(value);
      if (code > 0) keyTable_.emplace(code, Key::named(KeyName::other));
    }
  }
}

bool CursesFrontEnd::readInput(bool block) {
  wtimeout(stdscr, block ? -1 : 0);
  wint_t input = 0;
  const int result = wget_wch(stdscr, &input);
  if (result == ERR) {
    throwIfSignalled();
    return false;
  }
  if (result == KEY_CODE_YES) {
    if (input == KEY_RESIZE) {
      needFullDraw_ = true;
      return false;
    }
    const auto found = keyTable_.find(static_cast<int>(input));
    typedAhead_.push_back(found == keyTable_.end() ? Key::named(KeyName::other) : found->second);
    return true;
  }
  // A character: its bytes, each one key (names are byte strings, typed as UTF-8).
  if (input == bytes::kDelete) {
    typedAhead_.push_back(Key::character(bytes::kBackspace));  // the Backspace key
    return true;
  }
  if (input < 128) {
    typedAhead_.push_back(Key::character(static_cast<std::uint8_t>(input)));
    return true;
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t count = std::wcrtomb(bytes, static_cast<wchar_t>(input), &state);
  if (count == static_cast<std::size_t>(-1)) {
    typedAhead_.push_back(Key::character(static_cast<std::uint8_t>(input & 0xFF)));
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      typedAhead_.push_back(Key::character(static_cast<std::uint8_t>(bytes[i])));
    }
  }
  return true;
}

Key CursesFrontEnd::waitForKey(const Screen& screen) {
  while (typedAhead_.empty()) {
    throwIfSignalled();
    present(screen, true);
    readInput(true);
  }
  throwIfSignalled();
  ::curs_set(0);
  const Key key = typedAhead_.front();
  typedAhead_.pop_front();
  return key;
}

void CursesFrontEnd::poll(const Screen& screen) {
  throwIfSignalled();
  while (readInput(false)) {
  }
  for (const Key& key : typedAhead_) {
    if (key == Key::character(bytes::kBreak)) {
      typedAhead_.clear();
      throw Interruption{Interruption::Cause::breakKey};
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFrame_ >= std::chrono::milliseconds(kFrameMillis) || needFullDraw_) {
    present(screen, false);
  }
}

void CursesFrontEnd::discardTypedAhead() {
  typedAhead_.clear();
  while (readInput(false)) {
  }
  typedAhead_.clear();
}

attr_t CursesFrontEnd::attributesFor(Colours colours, short& pair) {
  const bool bright = colours.foreground >= 8;
  if (!colours_) {
    pair = 0;
    attr_t attributes = A_NORMAL;
    if ((colours.background & 7) != 0) attributes |= A_REVERSE;
    if (colours.foreground == 15) attributes |= A_BOLD;
    return attributes;
  }
  short foreground = kCursesColour[colours.foreground & 7];
  const short background = kCursesColour[colours.background & 7];
  attr_t attributes = A_NORMAL;
  if (bright) {
    if (manyColours_) {
      foreground = static_cast<short>(foreground + 8);
    } else {
      attributes |= A_BOLD;
    }
  }
  const auto key = std::make_pair(foreground, background);
  auto found = pairs_.find(key);
  if (found == pairs_.end()) {
    if (nextPair_ >= COLOR_PAIRS) {
      pair = 0;
      return attributes;
    }
    ::init_pair(nextPair_, foreground, background);
    found = pairs_.emplace(key, nextPair_++).first;
  }
  pair = found->second;
  return attributes;
}

void CursesFrontEnd::drawAll(const Screen& screen) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
      if (!needFullDraw_ && shown == cell) continue;
      shown = cell;
      short pair = 0;
      const attr_t attributes = attributesFor(cell.colours, pair);
      wchar_t glyph[2] = {static_cast<wchar_t>(glyphCodePoint(cell.byte)), 0};
      if (!utf8_ && glyph[0] >= 128) glyph[0] = L'?';
      cchar_t drawn;
      ::setcchar(&drawn, glyph, attributes, pair, nullptr);
      mvwadd_wch(stdscr, row - 1, column - 1, &drawn);  // ERR at the bottom-right cell, but drawn
    }
  }
}

void CursesFrontEnd::present(const Screen& screen, bool forWait) {
  lastFrame_ = std::chrono::steady_clock::now();
  const bool small = LINES < kRows || COLS < kColumns;
  if (small) {
    if (!tooSmall_ || needFullDraw_) {
      werase(stdscr);
      mvwaddstr(stdscr, 0, 0, "VARNOK needs a terminal of at least 80 x 25.");
      tooSmall_ = true;
      needFullDraw_ = false;
    }
    ::curs_set(0);
    wrefresh(stdscr);
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    needFullDraw_ = true;
  }
  if (needFullDraw_) werase(stdscr);
  drawAll(screen);
  needFullDraw_ = false;
  if (forWait && screen.cursorShown()) {
    const int column = std::min(screen.cursorColumn(), kColumns);
    wmove(stdscr, screen.cursorRow() - 1, column - 1);
    if (!screen.insertShape() || ::curs_set(2) == ERR) ::curs_set(1);
  } else {
    ::curs_set(0);
  }
  wrefresh(stdscr);
}

void CursesFrontEnd::finish(const Screen& screen) {
  if (running_) {
    needFullDraw_ = true;
    present(screen, false);
  }
  stop();
  const std::string picture = pictureText(screen, lastWrittenRow(screen));
  std::fwrite(picture.data(), 1, picture.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::unique_ptr<FrontEnd> makeCursesFrontEnd() {
  auto frontEnd = std::make_unique<CursesFrontEnd>();
  if (!frontEnd->start()) return nullptr;
  return frontEnd;
}

}  // namespace varnok
