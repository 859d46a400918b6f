// A real terminal for end-to-end tests: the program runs under a pseudo-terminal
// and its output is read by libvterm, so each cell's text and colours can be
// checked as a user would see them. Waiting is by observation, never by time:
// the screen has settled when the program sits in a read of its terminal,
// every key sent has reached it and been taken, and all it wrote is shown.
// The kernel passes bytes between the two sides of a pseudo-terminal a moment
// after they are written; a poll of the program's side and a read of ours
// first wait for what is on its way, so that nothing is missed in transit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/exit.hpp"

struct VTerm;
struct VTermScreen;

namespace varnok::testing {

class Program;

struct TerminalCell {
  std::string text;     // UTF-8; a blank for an empty cell
  int foreground = -1;  // terminal colour index; -1 for the terminal's default
  int background = -1;
  bool bold = false;
  bool reverse = false;
};

class PtyTerminal {
 public:
  // Starts `program` in `directory` with TERM set to `term`, and `arguments`
  // after its name.
  PtyTerminal(const std::string& program, const std::string& term, const std::string& directory,
              int rows = 25, int columns = 80, std::vector<std::string> environment = {},
              std::vector<std::string> arguments = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void send(std::string_view bytes);
  // A key as an xterm-like terminal sends it, in the modes the program has set.
  // `key` is a VTermKey, `modifiers` a VTermModifier mask.
  void sendKey(int key, int modifiers = 0);
  void sendCharacter(std::uint32_t character, int modifiers = 0);
  // Waits until the screen has settled (or the program ended); false when the
  // deadline passed first.
  bool settle(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Settle by watching this process instead (a program started by a shell).
  void watch(pid_t pid) { watched_ = pid; }
  // Waits for the program to end, calling `onOutput` whenever it wrote.
  Exit waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(20),
                   const std::function<void()>& onOutput = {});
  void resize(int rows, int columns);
  void signal(int signalNumber);

  std::string rowText(int row) const;  // 1-based; trailing blanks dropped
  TerminalCell cell(int row, int column) const;
  // Everything the program wrote, raw.
  const std::string& output() const { return output_; }
  // The same with the terminal's CR LF line ends as LF.
  std::string outputLines() const;
  pid_t pid() const;
  // The terminal's modes (as `stty -g` would give them), now and before the
  // program started.
  std::string modes() const;
  const std::string& modesAtStart() const { return modesAtStart_; }
  // The cursor as the terminal shows it: visible, and its shape (1 block,
  // 2 underline, 3 bar), as the program last set them.
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }
  // Called by the emulator when the program sets a terminal property.
  void noteProperty(int property, int value);
  bool exited() const { return exit_.kind != Exit::stillRunning; }

 private:
  bool pump();   // reads what the program wrote; true when something came
  bool quiet();  // one look: the screen has settled
  static void writeBack(const char* bytes, std::size_t length, void* self);

  std::unique_ptr<Program> program_;
  Exit exit_;
  std::string modesAtStart_;
  int master_ = -1;
  int slave_ = -1;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  std::string output_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  pid_t watched_ = -1;
};

}  // namespace varnok::testing
