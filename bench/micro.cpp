// Micro-benchmarks of the per-record pieces, so that a regression shows where.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>
#include <string>

#include "console/headless_front_end.hpp"
#include "console/number_format.hpp"
#include "console/text_console.hpp"
#include "files/record_splitter.hpp"
#include "files/sequential_file.hpp"
#include "processing/cut_check.hpp"
#include "processing/processing.hpp"
#include "processing/record_batch.hpp"

namespace {

// Whole records of x, their lengths spread evenly over shortest to longest, until the text holds
// at least `bytes`; the last record may run past that. The fixed seed gives equal arguments the
// same text from run to run, so that figures can be compared, and no control byte stands inside a
// record.
std::string sampleRecords(int shortest, int longest, std::size_t bytes,
                          const char* lineEnd = "\r\n") {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> length(shortest, longest);
  std::string data;
  while (data.size() < bytes)
    data += std::string(static_cast<std::size_t>(length(random)), 'x') + lineEnd;
  return data;
}

// Gives the whole text as one chunk, then an empty one for the end, so that the time measured is
// the splitter's and not a file's. It can be read through once only.
class MemorySource : public varnok::ByteSource {
 public:
  explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
  std::string_view next() override {
    const std::string_view chunk = done_ ? std::string_view() : std::string_view(bytes_);
    done_ = true;
    return chunk;
  }

 private:
  // Not a copy: the text must outlive the source, as the chunk handed out points into it.
  const std::string& bytes_;
  bool done_ = false;
};

void splitRecords(benchmark::State& state, varnok::LineEnds ends) {
  const bool lineFeedText = ends == varnok::LineEnds::lf;
  const std::string data =
      sampleRecords(0, static_cast<int>(state.range(0)), 8 << 20, lineFeedText ? "\n" : "\r\n");
  // Summed over all iterations, because kIsRate divides the total by the time of the whole run.
  std::size_t records = 0;
  for (auto _ : state) {
    // Made anew in each iteration, since a source once read stays at its end.
    MemorySource source(data);
    varnok::RecordSplitter splitter(source, ends);
    while (!splitter.atEnd()) {
      benchmark::DoNotOptimize(splitter.readRecord());
      ++records;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
void RecordSplitting(benchmark::State& state) {
  splitRecords(state, varnok::LineEnds::crOrCrLf);
}
BENCHMARK(RecordSplitting)->Arg(12)->Arg(160);

// The same records with LF line ends, split as --lf splits them.
void LineFeedSplitting(benchmark::State& state) {
  splitRecords(state, varnok::LineEnds::lf);
}
BENCHMARK(LineFeedSplitting)->Arg(12)->Arg(160);

// The record loop's batch: the records of `data` straight from the input
// buffer into the output buffer, columns 10 to 20 removed, framed so.
void copyAllInBatches(benchmark::State& state, const std::string& data,
                      varnok::RecordFraming framing) {
  // What no batch takes: a last record without its line end (a 13 that may
  // have its 10 still to come), or less than one fixed-length record.
  const std::size_t untaken = framing.recordLength != 0
                                  ? static_cast<std::size_t>(framing.recordLength) - 1
                              : framing.lineEnds == varnok::LineEnds::lf ? 0
                                                                         : 1;
  std::string output(data.size() + 1, ' ');
  std::size_t records = 0;
  for (auto _ : state) {
    std::string_view input(data);
    while (input.size() > untaken) {
      const varnok::CopiedBatch copied = varnok::copyUsualRecords<varnok::ByteColumns>(
          input, output.data(), 256 * 1024, varnok::ColumnRange{10, 20}, false, framing);
      input.remove_prefix(copied.consumed);
      records += copied.records;
      benchmark::DoNotOptimize(output.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void copyBatches(benchmark::State& state, varnok::LineEnds ends) {
  const std::string data =
      sampleRecords(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 8 << 20,
                    ends == varnok::LineEnds::lf ? "\n" : "\r\n");
  copyAllInBatches(state, data, varnok::RecordFraming{ends});
}
void BatchCopy(benchmark::State& state) {
  copyBatches(state, varnok::LineEnds::crOrCrLf);
}
BENCHMARK(BatchCopy)->Args({0, 20})->Args({0, 160})->Args({200, 2000});

void LineFeedBatchCopy(benchmark::State& state) {
  copyBatches(state, varnok::LineEnds::lf);
}
BENCHMARK(LineFeedBatchCopy)->Args({0, 20})->Args({0, 160})->Args({200, 2000});

// Fixed-length records of the argument's length, every byte data, through the
// same batch.
void FixedLengthBatchCopy(benchmark::State& state) {
  std::string data(8 << 20, ' ');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37);
  copyAllInBatches(state, data,
                   varnok::RecordFraming{varnok::LineEnds::lf, static_cast<int>(state.range(0))});
}
BENCHMARK(FixedLengthBatchCopy)->Arg(20)->Arg(80)->Arg(1100);

// The same, as the record loop meets it: one buffer of 256 KiB, just read and
// so in the cache, copied again and again. Over 8 MiB above, the copy waits
// for memory, which hides what the loop itself costs.
std::string bufferOfRecords(const benchmark::State& state) {
  std::string data =
      sampleRecords(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 256 * 1024);
  // Ends the text after the last CR LF that lies wholly within 256 KiB. The search takes a pair
  // starting at 262142 at the latest, which ends at 262144; a CR at 262143 is passed over for the
  // pair before it.
  data.resize(data.rfind("\r\n", 256 * 1024 - 2) + 2);
  return data;
}

void BatchCopyInCache(benchmark::State& state) {
  const std::string data = bufferOfRecords(state);
  std::string output(data.size(), ' ');
  for (auto _ : state) {
    benchmark::DoNotOptimize(varnok::copyUsualRecords<varnok::ByteColumns>(
        data, output.data(), output.size(), varnok::ColumnRange{10, 20}, false));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BatchCopyInCache)->Args({0, 20})->Args({0, 160})->Args({200, 2000});

// --check's walk beside the copy's: the same buffers, looked at and written
// nowhere, which must cost no more than the copy above.
void BatchCheckInCache(benchmark::State& state) {
  const std::string data = bufferOfRecords(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(varnok::checkUsualRecords<varnok::ByteColumns>(
        data, varnok::ColumnRange{10, 20}, varnok::RecordFraming{}));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BatchCheckInCache)->Args({0, 20})->Args({0, 160})->Args({200, 2000});

// Fixed-length records, copied and checked in stretches of 256 KiB as the
// record loop meets them: the lightest copy there is, no line end to find.
// The bytes are lines of text, as bench/run reads them, so that about one
// cut in seven takes a CR, at random; 8 MiB of them, more than a processor's
// guesses can learn.
template <class Walk>
void walkFixedLength(benchmark::State& state, const Walk& walk) {
  const std::string data = sampleRecords(0, 160, 8 << 20);
  const varnok::RecordFraming framing{varnok::LineEnds::lf, static_cast<int>(state.range(0))};
  for (auto _ : state) {
    for (std::size_t at = 0; at + 256 * 1024 <= data.size(); at += 256 * 1024) {
      walk(std::string_view(data).substr(at, 256 * 1024), framing);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
void FixedLengthStretchCopy(benchmark::State& state) {
  std::string output(256 * 1024, ' ');
  walkFixedLength(state, [&](std::string_view stretch, varnok::RecordFraming framing) {
    benchmark::DoNotOptimize(varnok::copyUsualRecords<varnok::ByteColumns>(
        stretch, output.data(), output.size(), varnok::ColumnRange{10, 20}, false, framing));
    benchmark::ClobberMemory();
  });
}
BENCHMARK(FixedLengthStretchCopy)->Arg(20)->Arg(80)->Arg(1100);
void FixedLengthStretchCheck(benchmark::State& state) {
  walkFixedLength(state, [&](std::string_view stretch, varnok::RecordFraming framing) {
    benchmark::DoNotOptimize(varnok::checkUsualRecords<varnok::ByteColumns>(
        stretch, varnok::ColumnRange{10, 20}, framing));
  });
}
BENCHMARK(FixedLengthStretchCheck)->Arg(20)->Arg(80)->Arg(1100);

void StripColumns(benchmark::State& state) {
  const std::string record(80, 'r');
  for (auto _ : state)
    benchmark::DoNotOptimize(
        varnok::stripColumns<varnok::ByteColumns>(record, varnok::ColumnRange{10, 20}));
}
BENCHMARK(StripColumns);

void GroupedFormat(benchmark::State& state) {
  double value = 0;
  // The value grows by one each time, so no call formats the same number as the call before.
  for (auto _ : state) benchmark::DoNotOptimize(varnok::formatGrouped(value += 1.0));
}
BENCHMARK(GroupedFormat);

void GroupedCountIncrement(benchmark::State& state) {
  varnok::GroupedCount count;
  for (auto _ : state) benchmark::DoNotOptimize(count.increment());
}
BENCHMARK(GroupedCountIncrement);

void CounterOnScreen(benchmark::State& state) {
  varnok::HeadlessFrontEnd frontEnd(-1, -1);
  varnok::TextConsole console(frontEnd);
  varnok::GroupedCount count;
  for (auto _ : state) {
    count.increment();
    // The place where pty_run.cpp looks for the count: row 5, from index 47. Without placing the
    // cursor anew, each text would follow the one before.
    console.placeCursor(5, 48);
    console.writeText(count.text());
  }
}
BENCHMARK(CounterOnScreen);

void WritePath(benchmark::State& state) {
  varnok::SequentialFile none, output;
  output.openForWriting("/dev/null", none, varnok::OwnStreams{}, nullptr);
  const std::string record(80, 'w');
  for (auto _ : state)
    output.writeRecord(std::string_view(record).substr(0, 9), std::string_view(record).substr(20));
  output.close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 71));
}
BENCHMARK(WritePath);

}  // namespace

BENCHMARK_MAIN();
