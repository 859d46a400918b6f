// A text file read or written record by record, or one of the console
// devices: the name resolved and opened (file_opening), the bytes read from a
// source (byte_sources) and split into records (record_splitter), or gathered
// and written out behind the program (output_buffer). Errors become the
// failure numbers of the file table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "files/console_device.hpp"
#include "files/file_opening.hpp"
#include "files/output_buffer.hpp"
#include "files/own_streams.hpp"
#include "files/record_splitter.hpp"

namespace varnok {

class SequentialFile {
 public:
  SequentialFile();
  ~SequentialFile();
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  // `ends`: how the records read or written end (LF text for the command
  // line's --lf); `rules`: how the name is read (file_names).
  void openForReading(std::string_view name, ConsoleDevice* console,
                      LineEnds ends = LineEnds::crOrCrLf, NameRules rules = NameRules::typed);
  // Creates the file, but only after making sure that it is neither the file
  // `other` has open nor one of the program's streams `own` (55), however it
  // was reached. An existing file keeps what it holds until beginWriting; a
  // file made here is removed again by a close before beginWriting, so that a
  // run that never copied leaves no empty file behind.
  // `end`: what each record written ends with; SCRN: shows each on rows of
  // its own instead.
  void openForWriting(std::string_view name, const SequentialFile& other, const OwnStreams& own,
                      ConsoleDevice* console, RecordEnd end = RecordEnd::crLf,
                      NameRules rules = NameRules::typed);
  // The copy starts: an existing output file is emptied now.
  void beginWriting();
  // Standard input or output (the command line's "-"), through a descriptor
  // of their own; standard output is refused with 55 when it is the file
  // `other` has open.
  // `console`: told between reads, as for a named file (see ConsoleDevice).
  void openStandardInput(LineEnds ends = LineEnds::crOrCrLf, ConsoleDevice* console = nullptr);
  void openStandardOutput(const SequentialFile& other, RecordEnd end = RecordEnd::crLf);
  bool isOpen() const { return mode_ != Mode::closed; }
  // Writes out what is buffered and closes; nothing happens when not open. The
  // descriptor is closed even when writing out fails, or a termination signal
  // gives it up (Interruption is raised then).
  void close(bool syncToDisk = false);

  bool atEnd() {
    if (mode_ != Mode::reading) notOpenFor();
    return splitter_->atEnd();
  }
  std::string_view readRecord() {
    if (mode_ != Mode::reading) notOpenFor();
    return splitter_->readRecord();
  }
  // What ended the record readRecord gave last (RecordSplitter::lastLineEnd).
  LineEndRead lastLineEnd() const {
    return mode_ == Mode::reading ? splitter_->lastLineEnd() : LineEndRead::none;
  }
  // See RecordSplitter::tooLongHeldLineFeed.
  bool tooLongRecordHeldLineFeed() const {
    return mode_ == Mode::reading && splitter_->tooLongHeldLineFeed();
  }
  // The usual records at hand, for a caller that splits them itself; see
  // RecordSplitter::unread.
  std::string_view unreadInput() const {
    return mode_ == Mode::reading ? splitter_->unread() : std::string_view();
  }
  void skipInput(std::size_t count) { splitter_->skip(count); }
  // For a reader's progress: the bytes read so far, and all it is to read
  // when that is known (a regular file, from where the reading starts).
  std::uint64_t bytesRead() const { return mode_ == Mode::reading ? splitter_->bytesTaken() : 0; }
  // See RecordSplitter::endOfDataAt and skipAfterEndOfData.
  std::optional<std::uint64_t> endOfDataAt() const {
    return mode_ == Mode::reading ? splitter_->endOfDataAt() : std::nullopt;
  }
  std::uint64_t skipAfterEndOfData() {
    if (mode_ != Mode::reading) notOpenFor();
    return splitter_->skipAfterEndOfData();
  }
  std::optional<std::uint64_t> sizeToRead() const {
    if (mode_ != Mode::reading || sizeToRead_ < 0) return std::nullopt;
    return static_cast<std::uint64_t>(sizeToRead_);
  }
  // See OutputBuffer::room.
  std::size_t outputRoom() const { return mode_ == Mode::writing ? output_.room() : 0; }
  char* outputSpace() { return output_.space(); }
  void wroteIntoSpace(std::size_t count, std::size_t records) { output_.wrote(count, records); }
  // After a write failed: the records written since the open that the file
  // holds, those before the cut-back to whole records. Nothing while no write
  // failed; still known after the close.
  std::optional<double> recordsKeptAfterFailure() const {
    if (!output_.writeFailed()) return std::nullopt;
    return static_cast<double>(output_.recordsWritten());
  }
  // The bytes of `left` then `right`, then the record's end.
  void writeRecord(std::string_view left, std::string_view right = {}) {
    if (mode_ != Mode::writing) notOpenFor();
    output_.writeRecord(left, right);
  }

 private:
  enum class Mode { closed, reading, writing };
  [[noreturn]] static void notOpenFor();
  // Stops whatever uses the descriptor, then closes it.
  void release();
  int closeDescriptor();

  Mode mode_ = Mode::closed;
  int fd_ = -1;
  int behindFd_ = -1;        // the file of an overlay's layer behind fd_, for its locks
  bool identified_ = false;  // false for the console devices
  FileIdentity identity_;
  bool regular_ = false;
  off_t sizeToRead_ = -1;      // unknown
  bool streamLocked_ = false;  // a lock on a standard stream's file, see closeDescriptor
  OpenedFile toEmpty_;         // the output file as opened, until beginWriting empties it
  CreatedFile created_;        // the output file, where its open made it, until beginWriting
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<RecordSplitter> splitter_;
  OutputBuffer output_;
};

// Closes both; both are closed even when the first fails, and the first failure is raised.
void closeAllFiles(SequentialFile& first, SequentialFile& second, bool syncToDisk = false);

}  // namespace varnok
