#include "dialogue/line_entry.hpp"

#include "dialogue/conversions.hpp"
#include "dialogue/line_editor.hpp"

namespace varnok {

namespace {

// Writes the prompt and edits until the line converts.
template <typename Convert>
auto prompt(TextConsole& console, std::string_view text, bool withQuestionMark, Convert convert) {
  for (;;) {
    console.writeEntryText(text);
    if (withQuestionMark) console.writeEntryText("? ");
    const std::string line = editLine(console);
    std::string_view message;
    if (auto result = convert(line, message)) return *result;
    console.writeLineEnd();
    if (!message.empty()) console.writeText(message, true);
    console.writeText("Redo from start", true);
  }
}

}  // namespace

std::string editLine(TextConsole& console) {
  return LineEditor(console).edit();
}

std::string promptText(TextConsole& console, std::string_view text, bool withQuestionMark) {
  return prompt(console, text, withQuestionMark,
                [](const std::string& line, std::string_view&) { return convertText(line); });
}

std::int16_t promptInteger(TextConsole& console, std::string_view text, bool withQuestionMark) {
  return prompt(
      console, text, withQuestionMark,
      [](const std::string& line, std::string_view& message) -> std::optional<std::int16_t> {
        const IntegerConversion result = convertInteger(line);
        switch (result.outcome) {
          case IntegerConversion::Outcome::value:
            return result.value;
          case IntegerConversion::Outcome::overflow:
            message = "Overflow";
            break;
          case IntegerConversion::Outcome::typeMismatch:
            message = "Type mismatch";
            break;
          case IntegerConversion::Outcome::rejected:
            break;
        }
        return std::nullopt;
      });
}

}  // namespace varnok
