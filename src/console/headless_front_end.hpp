// The front end for scripts: standard input or output is not a terminal. Every
// byte of standard input is one key; nothing is drawn while the program runs;
// the final screen goes to standard output as 25 lines. Tone and beep are silent.
#pragma once

#include <cstddef>

#include "console/front_end.hpp"

namespace varnok {

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd(int keyFd, int screenFd) : keyFd_(keyFd), screenFd_(screenFd) {}

  bool monochrome() const override { return false; }
  Key waitForKey(const Screen& screen) override;
  void poll(const Screen& screen) override;
  void discardTypedAhead() override {}
  void bell() override {}
  void pauseBriefly() override {}
  // Keys from a script: nobody to hit a key before the program ends.
  bool isConsole() const override { return false; }
  int finish(const Screen& screen) override;

 private:
  std::uint8_t nextByte();

  int keyFd_;
  int screenFd_;
  unsigned char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool afterCarriageReturn_ = false;  // the key before was a 13
};

}  // namespace varnok
