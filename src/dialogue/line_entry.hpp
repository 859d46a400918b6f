// The one way a typed line is read: a prompt at the cursor, one line of up to
// 255 bytes edited on the screen, and its conversion. A line that does not
// convert brings "Redo from start" and the prompt again, so callers only ever
// receive a converted value.
//
// Ctrl+C abandons the entry: "*Break*" is written after the typed text and an
// Interruption (breakKey) is raised for run control to end the program. The end
// of key input does the same with its own cause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/text_console.hpp"

namespace varnok {

inline constexpr std::size_t kMaxEntryLength = 255;

std::string promptText(TextConsole& console, std::string_view prompt, bool withQuestionMark);
std::int16_t promptInteger(TextConsole& console, std::string_view prompt, bool withQuestionMark);

// Edits one line from the cursor until Enter; leaves the cursor at column 1 of
// the row below the editing position.
std::string editLine(TextConsole& console);

}  // namespace varnok
