// Where everything stands on the 80x25 screen: every row and column the
// dialogue, the record processing and run control write at, named once.
// Rows and columns count from 1; the screen's own size is kRows and kColumns
// of console/screen.hpp.
#pragma once

namespace varnok::layout {

// The title block.
inline constexpr int kTitleRow = 1;
inline constexpr int kNoticeRow = 2;
inline constexpr int kDescriptionRow = 3;
// Left empty but for a record rule other than the usual one (given on the
// command line).
inline constexpr int kRecordRuleRow = 4;

// The dialogue's questions, each on its own row.
inline constexpr int kInputNameRow = 5;
inline constexpr int kOutputNameRow = 6;
inline constexpr int kBeginColumnRow = 8;
inline constexpr int kEndColumnRow = 9;

// The live counters stand on the rows of the two names, from the column
// where a long name would go on (the counters are drawn over it).
inline constexpr int kRecordsInRow = kInputNameRow;
inline constexpr int kRecordsOutRow = kOutputNameRow;
inline constexpr int kCounterColumn = 48;

// The viewer: the ruler, the record as read and as written, the question.
inline constexpr int kRulerRow = 16;
inline constexpr int kRecordReadRow = 17;
inline constexpr int kRecordWrittenRow = 18;
inline constexpr int kViewQuestionRow = 19;
// The ruler is drawn only when its highlight ends on this column or before it.
inline constexpr int kRulerLastColumn = 79;

// The work area, blanked between records and before the summary.
inline constexpr int kWorkAreaTopRow = 17;
inline constexpr int kWorkAreaBottomRow = 23;

// The summary's three lines, from the row of the record as written; the last
// scrolled row is blanked before them.
inline constexpr int kSummaryRow = kRecordWrittenRow;
inline constexpr int kSummaryRows = 3;
inline constexpr int kLastScrolledRow = 24;
// Below the summary, after a row left empty: what the copy found that the
// user should know, on as many rows as it takes up to the last scrolled one.
inline constexpr int kAfterSummaryRow = kSummaryRow + kSummaryRows + 1;

// The error trap's report.
inline constexpr int kErrorRow = 23;
inline constexpr int kErrorSecondRow = 24;

}  // namespace varnok::layout
