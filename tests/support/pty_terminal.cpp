/*
 * Runs a program on a pseudo-terminal and keeps libvterm's picture of its screen, so that a test
 * can type keys and read back cells, colours and the cursor. The program's output comes out of
 * master_ in pump, which hands it both to output_ and to the emulator. Keys, and the emulator's
 * own answers, go the other way through writeBack into master_. What the reading methods show is
 * therefore only as new as the last pump, which settle and waitForExit repeat while they wait. The
 * test keeps slave_ open too, to ask the terminal for its modes and its unread keys.
 */
#include "support/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/process_state.hpp"
#include "support/program.hpp"
#include "support/waiting.hpp"

namespace varnok::testing {

namespace {
// The lead byte carries the length and the top bits, each later byte six more bits under 0x80.
// U+20AC takes the third branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
std::string utf8(uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}
}  // namespace

PtyTerminal::PtyTerminal(const std::string& program, const std::string& term,
                         const std::string& directory, int rows, int columns,
                         std::vector<std::string> environment, std::vector<std::string> arguments)
    : rows_(rows), columns_(columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    // Saved first, since building the message may change errno.
    const int error = errno;
    throw std::runtime_error(
        std::string("openpty failed: ") + std::strerror(error) +
        "; the terminal tests need pseudo-terminals: /dev/ptmx and a devpts file system on "
        "/dev/pts (in a container: mount -t devpts devpts /dev/pts)");
  }
  // Taken before the program starts, so that it holds the modes as the program found them.
  modesAtStart_ = modes();
  // A bare name takes the variable away. LC_ALL and LC_CTYPE have to go because either would win
  // over the LANG set here.
  std::vector<std::string> variables = {
      term.empty() ? "TERM" : "TERM=" + term, "TMUX",
      // The emulator takes UTF-8, and says so, as a user's terminal would.
      "LC_ALL", "LC_CTYPE", "LANG=C.UTF-8", "ASAN_OPTIONS=detect_leaks=0"};
  // Changes are applied in order and a later one replaces an earlier one of the same name, so the
  // caller's entries win over those above.
  variables.insert(variables.end(), environment.begin(), environment.end());
  program_ = std::make_unique<Program>(ProgramStart{.binary = program,
                                                    .arguments = std::move(arguments),
                                                    .folder = directory,
                                                    .environment = variables,
                                                    .input = Stream::descriptor(slave_),
                                                    .output = Stream::descriptor(slave_),
                                                    .errors = Stream::descriptor(slave_),
                                                    .controllingTerminal = true});
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Static because libvterm keeps the pointer, not a copy. All terminals can share it, since each
  // passes itself as the user data.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp property, VTermValue* value, void* self) {
    // The value is a union: only the member that belongs to the property may be read. The other
    // properties give 0, which noteProperty ignores.
    const int number = property == VTERM_PROP_CURSORVISIBLE ? value->boolean
                       : property == VTERM_PROP_CURSORSHAPE ? value->number
                                                            : 0;
    static_cast<PtyTerminal*>(self)->noteProperty(property, number);
    return 1;
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_output_set_callback(vterm_, &PtyTerminal::writeBack, this);
}

void PtyTerminal::noteProperty(int property, int value) {
  if (property == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value != 0;
  if (property == VTERM_PROP_CURSORSHAPE) cursorShape_ = value;
}

PtyTerminal::~PtyTerminal() {
  // First, while its terminal is still whole: closing master_ before this would hang up on a
  // running program.
  program_.reset();  // killed, when still running
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtyTerminal::writeBack(const char* bytes, std::size_t length, void* self) {
  auto* terminal = static_cast<PtyTerminal*>(self);
  ssize_t ignored = ::write(terminal->master_, bytes, length);
  (void)ignored;
}

void PtyTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    // The program's input is full: what it writes meanwhile is taken, so
    // that it can go on to read.
    pump();
    // The wait is short so that pump gets its turn again even when no room comes: a program
    // blocked on writing its output reads no keys until that output is taken.
    pollfd room{master_, POLLOUT, 0};
    ::poll(&room, 1, 100);
  }
}

// The emulator chooses the bytes by the modes the program has switched on, as with arrow keys in
// application mode, so output that sets a mode must be pumped before the key is sent.
void PtyTerminal::sendKey(int key, int modifiers) {
  vterm_keyboard_key(vterm_, static_cast<VTermKey>(key), static_cast<VTermModifier>(modifiers));
}

void PtyTerminal::sendCharacter(std::uint32_t character, int modifiers) {
  vterm_keyboard_unichar(vterm_, character, static_cast<VTermModifier>(modifiers));
}

bool PtyTerminal::pump() {
  bool any = false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    // master_ does not block, so this is reached as soon as nothing more is there.
    if (got <= 0) break;
    any = true;
    output_.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(got));
  }
  // Looked for after the reading, so a last piece of output can still arrive in between;
  // waitForExit pumps once more for it.
  if (!exited()) {
    if (const auto ended = program_->ended()) exit_ = *ended;
  }
  return any;
}

bool PtyTerminal::quiet() {
  return sitsWaiting(watched_ > 0 ? watched_ : pid(), true, [this] {
    // A poll of the terminal first hands the program's side whatever is still
    // on its way there (as a read of it does), so no key sent so far is left
    // out; an unread one means the program has work to do.
    pollfd keys{slave_, POLLIN, 0};
    if (::poll(&keys, 1, 0) != 0) return false;
    // Likewise the reading in pump, until nothing more comes, takes in all the
    // program wrote before.
    return !pump();
  });
}

bool PtyTerminal::settle(std::chrono::milliseconds deadline) {
  return waitUntil(
      [this] {
        // Also what notices the end: without it a program that has exited would never be seen as
        // such here.
        pump();
        return exited() || quiet();
      },
      deadline);
}

// Unlike Program::wait, this leaves the program running when the deadline passes. onOutput is
// called after each pump in the loop that took something, but not after the final one.
Exit PtyTerminal::waitForExit(std::chrono::milliseconds deadline,
                              const std::function<void()>& onOutput) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!exited()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched[2] = {{master_, POLLIN, 0}, {program_->endDescriptor(), POLLIN, 0}};
    // Without a descriptor for the end, the end is looked for every 5 ms.
    const bool endSeen = program_->endDescriptor() >= 0;
    ::poll(watched, endSeen ? 2 : 1, static_cast<int>(endSeen ? left.count() : 5));
    if (pump() && onOutput) onOutput();
  }
  pump();
  return exit_;
}

void PtyTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The emulator and the terminal both have the new size before the signal, so that a program that
  // asks for it on SIGWINCH gets the new one. The kernel signals by itself only when the size
  // changes; the explicit signal comes for an equal size too.
  vterm_set_size(vterm_, rows, columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  program_->signal(SIGWINCH);
}

std::string PtyTerminal::outputLines() const {
  std::string lines;
  for (std::size_t i = 0; i < output_.size(); ++i) {
    // Drops only the carriage return right before a newline, which the terminal usually adds on
    // output: "a\r\nb\rc" becomes "a\nb\rc".
    if (output_[i] == '\r' && i + 1 < output_.size() && output_[i + 1] == '\n') continue;
    lines += output_[i];
  }
  return lines;
}

void PtyTerminal::signal(int signalNumber) {
  program_->signal(signalNumber);
}

pid_t PtyTerminal::pid() const {
  return program_->pid();
}

// Flags, control characters and speeds in one string, so that two moments can be compared with ==.
std::string PtyTerminal::modes() const {
  termios now{};
  if (::tcgetattr(slave_, &now) != 0) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", now.c_iflag, now.c_oflag, now.c_cflag,
                now.c_lflag);
  std::string all = text;
  for (const cc_t c : now.c_cc) {
    std::snprintf(text, sizeof text, ":%x", c);
    all += text;
  }
  return all + ":" + std::to_string(::cfgetispeed(&now)) + ":" +
         std::to_string(::cfgetospeed(&now));
}

TerminalCell PtyTerminal::cell(int row, int column) const {
  VTermScreenCell raw{};
  // Rows and columns count from 1 here and from 0 in libvterm: cell(1, 1) is its {0, 0}.
  VTermPos position{row - 1, column - 1};
  vterm_screen_get_cell(screen_, position, &raw);
  TerminalCell cell;
  cell.text = raw.chars[0] == 0 ? " " : utf8(raw.chars[0]);
  // Only a palette colour is taken over; a default or RGB one leaves the field at its initial
  // value.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&raw.fg) && VTERM_COLOR_IS_INDEXED(&raw.fg)) {
    cell.foreground = raw.fg.indexed.idx;
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&raw.bg) && VTERM_COLOR_IS_INDEXED(&raw.bg)) {
    cell.background = raw.bg.indexed.idx;
  }
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string PtyTerminal::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += cell(row, column).text;
  // Blanks at the end are cut whether the program wrote them or not, and a blank row gives "".
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace varnok::testing
