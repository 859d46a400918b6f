#include "console/terminal/terminal_session.hpp"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "base/quoting.hpp"
#include "base/signals.hpp"

namespace varnok::terminal {

namespace {

// Saved for the crash handler, which may use only async-signal-safe calls.
termios savedModes;
bool haveSavedModes = false;
char restoreBytes[256];
std::size_t restoreLength = 0;

int terminalFd = STDOUT_FILENO;
std::FILE* terminalOutput = stdout;

int putToTerminal(int byte) {
  return std::fputc(byte, terminalOutput);
}

void restoreAfterCrash(int signalNumber) {
  if (restoreLength > 0) {
    ssize_t ignored = ::write(terminalFd, restoreBytes, restoreLength);
    (void)ignored;
  }
  if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void appendCapability(const char* name) {
  const char* value = terminfoString(name);
  if (value == nullptr) return;
  const std::size_t length = std::strlen(value);
  if (restoreLength + length >= sizeof restoreBytes) return;
  std::memcpy(restoreBytes + restoreLength, value, length);
  restoreLength += length;
}

bool isXterm() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

bool characterSetIsUtf8() {
  return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

// The locale the character type is asked of, as setlocale looks for it: the
// first of these that is set and not empty.
std::string characterTypeLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether a locale's name gives UTF-8 as its character set
// ("language_TERRITORY.codeset@modifier"), in any of the spellings the C
// library takes: "UTF-8", "utf8" and so on.
bool namesUtf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  std::string letters;
  for (const char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      letters += static_cast<char>(c - 'A' + 'a');
    } else if (c != '-' && c != '_') {
      letters += c;
    }
  }
  return letters == "utf8";
}

// Debian's xterm sends Alt+letter as an 8-bit character unless told to send
// Esc and the letter.
constexpr char kMetaSendsEscapeOn[] = "\033[?1036h";
constexpr char kMetaSendsEscapeOff[] = "\033[?1036l";

}  // namespace

void sendToTerminal(const char* sequence) {
  ::tputs(sequence, 1, putToTerminal);
  std::fflush(terminalOutput);
}

const char* terminfoString(const char* name) {
  const char* value = ::tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

std::string TerminalSession::start(std::FILE* output) {
  // The terminal must be known and able to place the cursor; otherwise the
  // screen would run together or stay blank, in a terminal left raw.
  const char* term = std::getenv("TERM");
  const std::string advice = "; set TERM to your terminal's type, for example TERM=xterm-256color";
  if (term == nullptr || *term == '\0') return "TERM is not set" + advice;
  ::use_extended_names(TRUE);  // for the cursor shape (Ss, Se)
  // The size is the terminal's own, never LINES and COLUMNS from the
  // environment: a shell may have exported them for another size, and a
  // picture drawn for a size the terminal does not have is mangled. They are
  // taken out of the environment (the program starts no other) rather than
  // set aside with use_env(FALSE) and use_tioctl(TRUE): ncurses 6.4 keeps
  // use_tioctl for the start only, and a resize then gets the terminfo
  // entry's size (80 x 24 for most) in place of the terminal's.
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  int found = 0;
  if (::setupterm(term, ::fileno(output), &found) != OK) {
    return "the terminal type " + quotedWord(term) + " is not known here" + advice;
  }
  const bool addressable = terminfoString("cup") != nullptr;
  ::del_curterm(cur_term);
  if (!addressable) {
    return "the terminal type " + quotedWord(term) + " cannot place the cursor" + advice;
  }

  takeCharacterType();

  haveSavedModes = ::tcgetattr(STDIN_FILENO, &savedModes) == 0;
  // Before newterm, which would otherwise put its own SIGTSTP handler in:
  // that one restores the terminal from inside the handler, wherever the
  // drawing stands.
  const bool jobControl = catchStopAndContinue();
  suspendByte_ = -1;
  if (jobControl && haveSavedModes && savedModes.c_cc[VSUSP] != _POSIX_VDISABLE) {
    suspendByte_ = savedModes.c_cc[VSUSP];
  }
  SCREEN* screen = ::newterm(nullptr, output, stdin);
  if (screen == nullptr) {
    releaseStopAndContinue();
    return "the terminal " + quotedWord(term) + " cannot be started";
  }
  screen_ = screen;
  output_ = output;
  terminalFd = ::fileno(output);
  terminalOutput = output;
  ::set_term(screen);
  running_ = true;
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, TRUE);
  ::set_escdelay(kEscapeDelayMilliseconds);
  ::curs_set(0);
  colours_ = ::has_colors();
  if (colours_) {
    ::start_color();
    manyColours_ = COLORS >= 16;
  }
  appendCapability("rmkx");
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("Se");
  appendCapability("rmcup");
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction action {};
    action.sa_handler = restoreAfterCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(signalNumber, &action, nullptr);
  }
  if (isXterm()) sendToTerminal(kMetaSendsEscapeOn);
  return "";
}

// Only the character type comes from the user's locale: it says what the
// terminal shows, the glyphs going out as UTF-8 only where its character set
// is UTF-8, as plain ASCII otherwise. The rest of the locale is left alone:
// how numbers are read and written is the program's own.
void TerminalSession::takeCharacterType() {
  closingNote_.clear();
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8_ = characterSetIsUtf8();
    return;
  }
  // A locale that is not installed still tells the terminal's character set:
  // a UTF-8 one is served by C.UTF-8, which has every glyph.
  const std::string wanted = characterTypeLocaleName();
  utf8_ =
      namesUtf8(wanted) && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && characterSetIsUtf8();
  closingNote_ = "the locale " + quotedWord(wanted) + " is not installed; " +
                 (utf8_ ? "using C.UTF-8" : "glyphs outside ASCII show as '?'");
}

void TerminalSession::leave() {
  if (isXterm()) sendToTerminal(kMetaSendsEscapeOff);
  ::curs_set(1);
  if (const char* resetShape = terminfoString("Se")) sendToTerminal(resetShape);
  ::endwin();
  std::fflush(output_);
  if (haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

bool TerminalSession::hasAlternateScreen() const {
  const char* enter = terminfoString("smcup");
  return enter != nullptr && *enter != '\0';
}

void TerminalSession::stop(int cursorRow) {
  if (!running_) return;
  running_ = false;
  leave();
  // endwin leaves the cursor at the foot of the screen.
  const char* place = terminfoString("cup");
  if (cursorRow >= 0 && place != nullptr) sendToTerminal(::tiparm(place, cursorRow, 0));
  releaseStopAndContinue();
  ::delscreen(static_cast<SCREEN*>(screen_));
  screen_ = nullptr;
}

void TerminalSession::suspend() {
  if (running_) leave();
}

void TerminalSession::resume() {
  if (!running_) return;
  if (isXterm()) sendToTerminal(kMetaSendsEscapeOn);
  // ncurses sets the program's modes again (raw, keypad, the alternate
  // screen) at the first refresh after endwin.
  ::clearok(curscr, TRUE);
}

}  // namespace varnok::terminal
