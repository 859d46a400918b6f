#include "processing/profile_report.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace varnok {

namespace {

// The map's columns on one band of rows, so that a terminal of 80 columns
// shows each row whole.
constexpr std::size_t kBand = 80;

// The width of a label, from which the values start.
constexpr std::string_view kIndent = "             ";

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string labelled(std::string_view label, const std::string& value) {
  std::string line(label);
  line.resize(kIndent.size(), ' ');
  return line + value + "\n";
}

// A share of the records in tenths of a percent, rounded down: 100.0% only
// for all of them, and "<0.1%" for a share too small to show.
std::string share(std::uint64_t part, std::uint64_t whole) {
  const std::uint64_t tenths = part * 1000 / whole;
  if (tenths == 0) return "<0.1%";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string lineEndLines(const ProfilePicture& picture) {
  const LineEndsMet& met = picture.lineEnds;
  if (picture.rules.framing.recordLength != 0) {
    return labelled("line ends", "none: records of " +
                                     std::to_string(picture.rules.framing.recordLength) + " bytes");
  }
  std::string lines;
  std::string_view label = "line ends";
  const auto add = [&](std::string_view name, std::uint64_t count) {
    if (count == 0) return;
    lines += labelled(label, std::string(name) + ": " + counted(count, "record", "records"));
    label = {};
  };
  if (picture.rules.framing.lineEnds == LineEnds::lf) {
    add("LF", met.lineFeed);
    add("CR LF", met.carriageReturnLineFeed);
  } else {
    add("CR LF", met.carriageReturnLineFeed);
    add("CR alone", met.carriageReturn);
  }
  if (met.none != 0) lines += labelled(label, "none: the last record");
  if (met.lineFeedsInData != 0) {
    lines += labelled("LF as data", std::to_string(met.lineFeedsInData) +
                                        " (lines that end with LF alone are one record; try --lf)");
  }
  return lines;
}

// The ruler and the marks, a band at a time: the tens of a column that is a
// multiple of ten end at it, its units stand under it.
std::string mapLines(const std::string& marks) {
  std::string lines = "9 digits  A letters  X both  (blank) blanks  = one other byte  . mixed\n";
  for (std::size_t from = 0; from < marks.size(); from += kBand) {
    const std::size_t to = std::min(marks.size(), from + kBand);
    std::string tens(to - from, ' ');
    std::string units;
    for (std::size_t column = from + 1; column <= to; ++column) {
      units += static_cast<char>('0' + column % 10);
      if (column % 10 != 0) continue;
      const std::string number = std::to_string(column / 10);
      const std::size_t at = column - from - 1;
      const std::size_t room = std::min(number.size(), at + 1);
      tens.replace(at + 1 - room, room, number.substr(number.size() - room));
    }
    tens.erase(tens.find_last_not_of(' ') + 1);
    if (from != 0) lines += "\n";
    lines += tens + "\n" + units + "\n" + marks.substr(from, to - from) + "\n";
  }
  return lines;
}

void appendEscaped(std::string& shown, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  shown += "\\x";
  shown += kHex[byte >> 4];
  shown += kHex[byte & 15];
}

// What a constant run holds, in double quotes: printable ASCII as it is (a
// quote and a backslash after a backslash), with --utf8 a printable
// character of more than one byte too, every other byte as \xHH.
std::string quoted(std::string_view bytes, ColumnUnit unit) {
  std::string shown = "\"";
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length =
        unit == ColumnUnit::character ? characterLength(data + at, bytes.size() - at) : 1;
    if (length > 1) {
      // The C1 controls (U+0080 to U+009F) act on some terminals.
      if (codePointOf(data + at, length) >= 0xA0) {
        shown.append(bytes.substr(at, length));
      } else {
        for (std::size_t i = 0; i < length; ++i) appendEscaped(shown, data[at + i]);
      }
    } else if (data[at] == '"' || data[at] == '\\') {
      shown += '\\';
      shown += static_cast<char>(data[at]);
    } else if (data[at] > ' ' && data[at] < 127) {
      shown += static_cast<char>(data[at]);
    } else {
      appendEscaped(shown, data[at]);
    }
    at += length;
  }
  return shown + "\"";
}

std::string constantLines(const ProfilePicture& picture) {
  if (picture.constants.empty()) return "constant columns: none\n";
  std::string lines = "constant columns:\n";
  for (const ProfilePicture::Constant& run : picture.constants) {
    std::string line =
        "  columns " + std::to_string(run.first) + "-" + std::to_string(run.last) + ": ";
    if (run.bytes[0] == ' ') {
      line += run.first == run.last ? "blank" : "blanks";
    } else {
      line += quoted(run.bytes, picture.rules.columnUnit);
    }
    if (run.records != picture.records) {
      line += " (" + std::to_string(run.records) + " of " + std::to_string(picture.records) +
              " records reach column " + std::to_string(run.last) + ")";
    }
    lines += line + "\n";
  }
  return lines;
}

}  // namespace

std::string profileReport(const ProfilePicture& picture) {
  std::string report = labelled("records", std::to_string(picture.records));
  if (picture.records == 0) return report;
  const std::string_view unit =
      picture.rules.columnUnit == ColumnUnit::character ? "characters" : "bytes";
  const std::string_view one =
      picture.rules.columnUnit == ColumnUnit::character ? "character" : "byte";
  const auto length = [&](std::size_t columns) { return counted(columns, one, unit); };
  report += labelled("shortest", length(picture.shortest));
  report += labelled("longest", length(picture.longest));
  std::string_view label = "most common";
  for (const ProfilePicture::Length& common : picture.commonest) {
    report += labelled(label, length(common.columns) + ": " +
                                  counted(common.records, "record", "records") + " (" +
                                  share(common.records, picture.records) + ")");
    label = {};
  }
  report += lineEndLines(picture);
  report += "\n";
  if (picture.marks.empty()) return report + "no columns: every record is empty\n";
  report += mapLines(picture.marks);
  report += "\n";
  return report + constantLines(picture);
}

}  // namespace varnok
