// What create tells while it works: what it leaves out (standard error,
// unless quiet), the short names it made and each member as it is packed
// (standard output, when verbose), and progress on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tool/create/inputs.h"
#include "tool/create/stored_names.h"

namespace sfx::tool {

// The lines that tell what the walk left out, each thing once: lists under
// a line that says what they are, and the number of subfolders not walked.
// Empty when nothing was.
std::string leftOutText(const LeftOut& leftOut);

// One line per short name made: "in/long name.txt -> LONGNA~1.TXT".
std::string renamedText(const std::vector<Renamed>& renamed);

// The mapping file of --map: one line per short name made, the stored path
// and the path on disk, separated by a tab.
std::string mapText(const std::vector<Renamed>& renamed);

// The verbose line of one packed member: its stored path and name, its
// method's number and name, its size, its packed size and their ratio.
std::string packedLine(const std::string& stored, std::uint8_t method, std::uint64_t unpacked,
                       std::uint64_t packed);

// The progress line: members and bytes done of the total.
std::string progressLine(std::size_t membersDone, std::size_t members, std::uint64_t bytesDone,
                         std::uint64_t bytes);

class CreateReport {
 public:
  // Progress is shown when `progress` (standard error is a terminal) and not
  // `quiet`. What verbose tells goes to `told`: standard output, or standard
  // error when the file itself goes to standard output.
  CreateReport(bool verbose, bool quiet, bool progress, std::ostream& told);
  ~CreateReport();
  CreateReport(const CreateReport&) = delete;
  CreateReport& operator=(const CreateReport&) = delete;

  // The program image put in front: its size and where it came from
  // ("built in", "from FILE"); `bare` for none.
  void image(bool bare, std::size_t size, const std::string& source) const;
  void leftOut(const LeftOut& leftOut) const;
  void renamed(const std::vector<Renamed>& renamed) const;
  void start(std::size_t members, std::uint64_t bytes);
  // A member has been packed: `stored` its stored path and name (code page
  // 437), `unpacked` and `packed` its sizes.
  void packed(const std::string& stored, std::uint8_t method, std::uint64_t unpacked, std::uint64_t packed);
  // The members being packed have come `bytes` of their way, together: the
  // progress line counts them with the members packed.
  void working(std::uint64_t bytes);
  // Clears the progress line.
  void finish();

 private:
  void clearProgress();
  void drawProgress();

  bool verbose_;
  bool quiet_;
  std::ostream& told_;
  bool progress_;
  bool shown_ = false;  // a progress line is on the terminal
  std::size_t members_ = 0, membersDone_ = 0;
  std::uint64_t bytes_ = 0, bytesDone_ = 0;
  std::uint64_t bytesWorking_ = 0;  // of the members being packed
  std::string drawn_;               // the progress line last drawn
};

}  // namespace sfx::tool
