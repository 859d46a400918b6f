// The front end for scripts: standard input or output is not a terminal. Every
// byte of standard input is one key; nothing is drawn while the program runs;
// the final screen goes to standard output as 25 lines. Tone and beep are silent.
#pragma once

#include <cstddef>

#include "console/front_end.hpp"

namespace varnok {

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd(int keyFd, int screenFd, bool console = false)
      : keyFd_(keyFd), screenFd_(screenFd), console_(console) {}

  std::uint8_t equipmentByte() const override { return 0x20; }
  Key waitForKey(const Screen& screen) override;
  void poll(const Screen& screen) override;
  void discardTypedAhead() override {}
  void bell() override {}
  void pauseBriefly() override {}
  bool isConsole() const override { return console_; }
  int finish(const Screen& screen) override;

 private:
  std::uint8_t nextByte();

  int keyFd_;
  int screenFd_;
  bool console_;
  unsigned char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool afterCarriageReturn_ = false;  // the key before was a 13
};

}  // namespace varnok
