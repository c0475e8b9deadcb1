// The whole run in-process with its console on a pseudo-terminal, and with
// so little memory that a note is read in pieces of 1023 bytes: a sequence
// that straddles two pieces is still one sequence, and the note as a whole
// is one piece of text to the terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "unit/in_process_run.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

// The work area, then the least memory that gives an input buffer of 1024
// bytes (memory_setup_test.cpp).
constexpr std::uint32_t kSmallMemory = 2514 + 878;
constexpr std::size_t kPiece = 1023;

std::vector<std::uint8_t> bytesOfText(const std::string& text) { return {text.begin(), text.end()}; }

// What a terminal is shown of a run of the program over the archive file
// at `path` with `arguments`. The output must fit the terminal's buffer:
// nobody reads it until the run has ended.
std::string shownOnTerminal(const std::string& path, const std::vector<std::string>& arguments) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "(no terminal)";
  termios settings{};
  ::tcgetattr(slave, &settings);
  settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
  ::tcsetattr(slave, TCSANOW, &settings);
  PosixPlatformOptions options;
  options.consoleOut = slave;
  options.consoleIn = -1;
  options.ownPath = path.c_str();
  options.freeParagraphs = kSmallMemory;
  {
    PosixPlatform platform(options);
    const std::optional<std::string> tail = commandTailOf(arguments);
    startUp(platform, tail ? tail->c_str() : nullptr, {kImageBytes, "TEST.EXE"});
  }
  ::close(slave);
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  return shown;
}

// `text` and a window title of filler behind it, up to `length` bytes.
std::string paddedWithTitle(const std::string& text, std::size_t length) {
  const std::string open = "\x1b]0;";
  return text + open + std::string(length - text.size() - open.size() - 1, 'x') + "\x07";
}

TEST(TerminalRun, ASequenceAcrossTwoPiecesOfANoteIsOneSequence) {
  // Piece 1 ends in the ESC of a title, piece 2 in the first bytes of a
  // colour; the title's text and the colour's rest begin the next piece.
  std::string note = paddedWithTitle("Start.", kPiece - 1) + "\x1b";
  note += "]0;TITLE\x07";
  note = paddedWithTitle(note + "Mid.", 2 * kPiece - 3) + "\x1b[3";
  note += "1mred\x1b[0mEnd.";
  ASSERT_EQ(note.substr(kPiece - 1, 2), "\x1b]");
  ASSERT_EQ(note.substr(2 * kPiece - 3, 4), "\x1b[31");
  // A second note, of member 0, that is left open: the program's text
  // after it stands.
  const std::string open = "Open.\x1b[1m\x1b]0;fake";
  TempDir dir;
  writeArchiveFile(dir / "a.exe",
                   writeArchive({storedMember("A.TXT", {'a'})},
                                {{kRecordNote, 0, bytesOfText(note)}, {kRecordNote, 0, bytesOfText(open)}}));
  const std::string shown = shownOnTerminal(dir / "a.exe", {"/N", dir / "out"});
  const std::string expected = "Start.Mid.\x1b[31mred\x1b[0mEnd.\r\nOpen.\x1b[1m\x1b[0m\r\nExpanding ";
  EXPECT_EQ(shown.substr(0, expected.size()), expected) << testing::PrintToString(shown);
  EXPECT_NE(shown.find("A.TXT"), std::string::npos) << testing::PrintToString(shown);
  // Not on a terminal, the console is every byte of the notes.
  const InProcessResult piped = runInProcess(dir / "a.exe", {"/N", dir / "out2"});
  EXPECT_EQ(piped.console.substr(0, note.size() + open.size() + 4), note + "\r\n" + open + "\r\n");
}

}  // namespace
}  // namespace sfx::test
