/*
 * Builds the texts that tell what was left out, renamed and packed, and keeps a one-line progress
 * display on standard error. The text functions hold no state; CreateReport adds the verbose and
 * quiet choices and the counts behind the display. start sets the totals, working and packed move
 * the counts on and redraw, and finish or the destructor wipes the line.
 */
#include "tool/create/report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "tool/text/cp437_text.h"
#include "tool/text/method_names.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void appendList(std::string& out, const std::string& head, const std::vector<std::string>& items) {
  if (items.empty()) return;
  out += head + "\n";
  // CreateReport::leftOut tells a listed path from a heading by these two leading blanks, so the
  // two places must change together.
  for (const std::string& item : items) out += "  " + shownName(item) + "\n";
}

// The width is counted in bytes, so columns line up only where each character is one byte; longer
// text is returned uncut.
std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A byte count for people: "812 bytes", "12.3 KiB", "4.1 MiB" (1 KiB is
// 1,024 bytes, 1 MiB 1,048,576).
std::string amount(std::uint64_t bytes) {
  char text[32];
  // Plain bytes go up to 9999; 10000 is the first amount shown in KiB, as "9.8 KiB".
  if (bytes < 10000) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < (1u << 20)) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return text;
}

}  // namespace

std::string leftOutText(const LeftOut& l) {
  std::string out;
  appendList(out, count(l.links.size(), "symbolic link", "symbolic links") + " not packed; use --follow-symlinks:",
             l.links);
  appendList(out, count(l.deadLinks.size(), "symbolic link", "symbolic links") + " to nothing not packed:",
             l.deadLinks);
  appendList(out,
             count(l.loops.size(), "symbolic link", "symbolic links") +
                 " to a folder it lies in not packed (it would never end):",
             l.loops);
  appendList(out, count(l.special.size(), "special file", "special files") + " not packed (not a regular file):",
             l.special);
  appendList(out,
             count(l.emptyFolders.size(), "empty folder", "empty folders") +
                 " not packed (a folder is stored only with the files in it):",
             l.emptyFolders);
  appendList(out, "not packed, as it is the output itself:", l.outputs);
  if (l.subfolders != 0) out += count(l.subfolders, "subfolder", "subfolders") + " not packed; use --paths\n";
  for (const std::string& pattern : l.unusedExcludes) out += "-x " + pattern + " matches nothing\n";
  return out;
}

std::string renamedText(const std::vector<Renamed>& renamed) {
  std::string out;
  for (const Renamed& r : renamed) out += shownName(r.diskPath) + " -> " + utf8FromCp437(r.storedPath) + "\n";
  return out;
}

std::string mapText(const std::vector<Renamed>& renamed) {
  std::string out;
  // Unlike in renamedText, the disk path goes out byte for byte, not through shownName.
  for (const Renamed& r : renamed) out += utf8FromCp437(r.storedPath) + "\t" + r.diskPath + "\n";
  return out;
}

std::string packedLine(const std::string& stored, std::uint8_t method, std::uint64_t unpacked,
                       std::uint64_t packed) {
  std::string ratio = "-";
  // Rounds to the nearest percent in whole numbers: 1 of 3 bytes gives (200 + 3) / 6 = 33, 2 of 3
  // gives (400 + 3) / 6 = 67. An empty member keeps the dash, as there is nothing to divide by.
  if (unpacked != 0) ratio = std::to_string((packed * 200 + unpacked) / (unpacked * 2)) + "%";
  // Padded in code page 437, where every character is one byte.
  return utf8FromCp437(padRight(stored, 12)) + "  " + padRight(methodLabel(method), 8) + "  " +
         padLeft(std::to_string(unpacked), 10) + " -> " + padLeft(std::to_string(packed), 10) + "  " +
         padLeft(ratio, 4) + "\n";
}

std::string progressLine(std::size_t membersDone, std::size_t members, std::uint64_t bytesDone,
                         std::uint64_t bytes) {
  return "packed " + std::to_string(membersDone) + " of " + count(members, "member", "members") + ", " +
         amount(bytesDone) + " of " + amount(bytes);
}

// quiet turns the progress line off whatever progress says, but leaves verbose as it is.
CreateReport::CreateReport(bool verbose, bool quiet, bool progress, std::ostream& told)
    : verbose_(verbose), quiet_(quiet), told_(told), progress_(progress && !quiet) {}

CreateReport::~CreateReport() { clearProgress(); }

void CreateReport::image(bool bare, std::size_t size, const std::string& source) const {
  if (!verbose_) return;
  if (bare) {
    told_ << "image: none (--bare)\n";
  } else {
    told_ << "image: " << size << " bytes, " << shownName(source) << "\n";
  }
}

void CreateReport::leftOut(const LeftOut& leftOut) const {
  if (quiet_) return;
  const std::string text = leftOutText(leftOut);
  std::string::size_type start = 0;
  // Each line that says what is left out carries the program's name, the
  // paths listed under it do not.
  while (start < text.size()) {
    // leftOutText ends its last line with a newline too, so one is found on each pass; otherwise
    // end + 1 would wrap to 0 and the loop would start over.
    const std::string::size_type end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    std::cerr << (line.rfind("  ", 0) == 0 ? "" : "sfxtool: ") << shownName(line) << "\n";
    start = end + 1;
  }
}

void CreateReport::renamed(const std::vector<Renamed>& renamed) const {
  if (verbose_) told_ << renamedText(renamed);
}

// Comes before the first working or packed, since drawProgress caps the bytes shown at the total
// set here.
void CreateReport::start(std::size_t members, std::uint64_t bytes) {
  members_ = members;
  bytes_ = bytes;
  drawProgress();
}

void CreateReport::packed(const std::string& stored, std::uint8_t method, std::uint64_t unpacked,
                          std::uint64_t packed) {
  ++membersDone_;
  // The member's bytes move from the working count to the done count. The subtraction below is
  // capped, so 300 working less 500 unpacked leaves 0 instead of wrapping round.
  bytesDone_ += unpacked;
  // Until the next count, the member no longer being packed is not counted
  // twice.
  bytesWorking_ -= std::min(bytesWorking_, unpacked);
  if (verbose_) {
    clearProgress();
    // Flushed before the progress line is redrawn, so that the two come out in order when both
    // streams reach the same terminal.
    told_ << packedLine(stored, method, unpacked, packed) << std::flush;
  }
  drawProgress();
}

void CreateReport::working(std::uint64_t bytes) {
  // Replaces the last count instead of adding to it: each call gives the whole amount in progress.
  bytesWorking_ = bytes;
  drawProgress();
}

void CreateReport::finish() { clearProgress(); }

void CreateReport::clearProgress() {
  if (!shown_) return;
  std::cerr << "\r\x1B[K" << std::flush;
  // With the line marked as gone, the next drawProgress writes it even if its text has not
  // changed.
  shown_ = false;
  drawn_.clear();
}

void CreateReport::drawProgress() {
  if (!progress_) return;
  // A member's bytes may have been counted before it grew on disk.
  const std::uint64_t done = std::min(bytes_, bytesDone_ + bytesWorking_);
  const std::string line = progressLine(membersDone_, members_, done, bytes_);
  // An unchanged line is not sent again, so frequent calls cost no output.
  if (shown_ && line == drawn_) return;
  // The erase follows the text, so a shorter line overwrites a longer one and then removes its
  // tail, with no blank line in between.
  std::cerr << "\r" << line << "\x1B[K" << std::flush;
  shown_ = true;
  drawn_ = line;
}

}  // namespace sfx::tool
