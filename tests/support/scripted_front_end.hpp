// A front end for tests: keys come from a script, the bell is counted, and the
// end of the script ends key input as a closed standard input does.
#pragma once

#include <deque>
#include <string_view>

#include "base/failure.hpp"
#include "console/front_end.hpp"
#include "console/screen.hpp"

namespace varnok::testing {

class ScriptedFrontEnd : public FrontEnd {
 public:
  explicit ScriptedFrontEnd(bool monochrome = false) : monochrome_(monochrome) {}

  void type(std::string_view bytes) {
    for (const char c : bytes) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
  }
  void press(Key key) { keys_.push_back(key); }

  bool monochrome() const override { return monochrome_; }
  Key waitForKey(const Screen& screen) override {
    ++waits;
    cursorShownAtWait = screen.cursorShown();
    insertShapeAtWait = screen.insertShape();
    if (keys_.empty()) throw Interruption{Interruption::Cause::inputEnded};
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void poll(const Screen&) override {
    if (++polls == breakAtPoll) throw Interruption{Interruption::Cause::breakKey};
  }
  void discardTypedAhead() override {}
  void bell() override { ++bells; }
  void pauseBriefly() override {}
  bool isConsole() const override { return false; }
  int finish(const Screen&) override { return 0; }

  int bells = 0;
  int waits = 0;
  int polls = 0;
  int breakAtPoll = 0;  // a Ctrl+C typed ahead, noticed at this poll
  bool cursorShownAtWait = false;
  bool insertShapeAtWait = false;

 private:
  bool monochrome_;
  std::deque<Key> keys_;
};

}  // namespace varnok::testing
