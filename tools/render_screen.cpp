// Draws the screen of a real run as an SVG picture: the program runs in a
// pseudo-terminal read by libvterm, answers are typed at its prompts, and the
// settled screen is written cell by cell with its colours.
//   render_screen PROGRAM DIRECTORY ANSWERS OUTPUT.svg
#include <cstdio>
#include <fstream>
#include <string>

#include "support/answers.hpp"
#include "support/pty_terminal.hpp"

namespace {

// Terminal colour indices as the PC text screen shows them.
const char* kPalette[16] = {"#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa",
                            "#00aaaa", "#aaaaaa", "#555555", "#ff5555", "#55ff55", "#ffff55",
                            "#5555ff", "#ff55ff", "#55ffff", "#ffffff"};

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s PROGRAM DIRECTORY ANSWERS OUTPUT.svg\n", argv[0]);
    return 2;
  }
  const std::string answers = varnok::testing::answersFromArgument(argv[3]);
  varnok::testing::PtyTerminal terminal(argv[1], "xterm-256color", argv[2]);
  if (!terminal.settle()) return 3;
  terminal.send(answers);
  if (!terminal.settle()) return 3;

  constexpr int kWidth = 10, kHeight = 20;
  std::ofstream svg(argv[4]);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 80 * kWidth << "\" height=\""
      << 25 * kHeight << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"16\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto cell = terminal.cell(row, column);
      int foreground = cell.foreground < 0 ? 7 : cell.foreground % 16;
      int background = cell.background < 0 ? 0 : cell.background % 16;
      if (cell.bold && foreground < 8) foreground += 8;
      if (cell.reverse) std::swap(foreground, background);
      const int x = (column - 1) * kWidth;
      const int y = (row - 1) * kHeight;
      if (background != 0) {
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kWidth << "\" height=\""
            << kHeight << "\" fill=\"" << kPalette[background] << "\"/>\n";
      }
      if (cell.text != " ") {
        svg << "<text x=\"" << x << "\" y=\"" << y + 15 << "\" fill=\"" << kPalette[foreground]
            << "\">" << escaped(cell.text) << "</text>\n";
      }
    }
  }
  svg << "</svg>\n";
  return svg ? 0 : 1;
}
