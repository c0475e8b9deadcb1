#include "tool/inspect/listing.h"

#include <cstdio>

#include "control/expand_member.h"
#include "tool/inspect/text.h"
#include "tool/text/method_names.h"

namespace sfx::tool {

namespace {

struct Totals {
  std::uint64_t packed = 0;
  std::uint64_t unpacked = 0;
};

Totals totalsOf(const Catalog& catalog) {
  Totals t;
  for (const CatalogMember& m : catalog.members) {
    t.packed += m.header.packedSize;
    t.unpacked += m.header.unpackedSize;
  }
  return t;
}

// Padded by the columns the text takes, not its bytes: names and paths are
// UTF-8.
std::string padRight(std::string text, std::size_t width) {
  const std::size_t taken = displayWidth(text);
  if (taken < width) text.append(width - taken, ' ');
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  const std::size_t taken = displayWidth(text);
  return taken < width ? std::string(width - taken, ' ') + text : text;
}

bool pathIsRefused(const std::string& stored) {
  char below[kStoredPathBytes];
  return !relativeStoredPath(stored.c_str(), below);
}

// A note's text, each line behind `indent` after the first.
std::string noteLines(const NoteText& note, const std::string& indent) {
  std::string text = displayText(note.text, true);
  if (note.text.size() < note.length) {
    text += " [... " + std::to_string(note.length - note.text.size()) + " more bytes]";
  }
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out + "\n";
}

std::string row(const std::string& name, const std::string& method, const std::string& packed,
                const std::string& unpacked, const std::string& ratio, const std::string& rest) {
  std::string line = padRight(name, 12) + "  " + padRight(method, 8) + "  " + padLeft(packed, 10) + "  " +
                     padLeft(unpacked, 10) + "  " + padLeft(ratio, 5);
  if (!rest.empty()) line += "  " + rest;
  // Rows without a path end in blanks: trim them.
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string memberRow(const CatalogMember& m) {
  const MemberHeader& h = m.header;
  std::string path;
  if (m.hasPath) {
    path = displayText(m.storedPath);
    if (pathIsRefused(m.storedPath)) path += " (refused)";
  }
  const std::string rest = dosDateText(h.date) + "  " + dosTimeText(h.time) + "  " + crcText(h.crc) + "  " + path;
  return row(displayText(memberName(h)), methodLabel(h.method), std::to_string(h.packedSize),
             std::to_string(h.unpackedSize), ratioText(h.packedSize, h.unpackedSize), rest);
}

std::string jsonNotes(const std::vector<NoteText>& notes) {
  std::string out = "[";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out += ", ";
    out += jsonString(notes[i].text);
  }
  return out + "]";
}

std::string jsonMember(const CatalogMember& m, std::size_t index) {
  const MemberHeader& h = m.header;
  std::string out = "    {\"index\": " + std::to_string(index);
  out += ", \"name\": " + jsonString(memberName(h));
  out += ", \"method\": " + std::to_string(h.method);
  const char* name = methodName(h.method);
  out += ", \"methodName\": " + (name != nullptr ? jsonString(name) : std::string("null"));
  out += ", \"packedSize\": " + std::to_string(h.packedSize);
  out += ", \"unpackedSize\": " + std::to_string(h.unpackedSize);
  out += ", \"date\": " + jsonString(dosDateText(h.date));
  out += ", \"time\": " + jsonString(dosTimeText(h.time));
  out += ", \"crc\": " + jsonString(crcText(h.crc));
  out += ", \"path\": " + (m.hasPath ? jsonString(m.storedPath) : std::string("null"));
  out += ", \"notes\": " + jsonNotes(m.notes);
  out += ", \"headerOffset\": " + std::to_string(m.headerOffset);
  out += ", \"skippedBytes\": " + std::to_string(m.skippedBytes);
  return out + "}";
}

}  // namespace

std::string renderTable(const Catalog& catalog) {
  std::string out;
  for (const NoteText& note : catalog.notes) out += "Archive note: " + noteLines(note, "  ") + "\n";
  out += row("Name", "Method", "Packed", "Unpacked", "Ratio", "Date        Time      CRC   Path");
  const std::string rule = row("------------", "--------", "----------", "----------", "-----",
                               "----------  --------  ----  ----");
  out += rule;
  for (const CatalogMember& m : catalog.members) {
    out += memberRow(m);
    for (const NoteText& note : m.notes) out += "  note: " + noteLines(note, "        ");
  }
  out += rule;
  const Totals t = totalsOf(catalog);
  const std::size_t n = catalog.members.size();
  out += row(std::to_string(n) + (n == 1 ? " member" : " members"), "", std::to_string(t.packed),
             std::to_string(t.unpacked), ratioText(t.packed, t.unpacked), "");
  return out;
}

std::string renderJson(const Catalog& catalog, const LocatedArchive& where, const std::string& file) {
  std::string out = "{\n";
  out += "  \"file\": " + jsonString(file, false) + ",\n";
  out += "  \"kind\": " + jsonString(kindName(where.kind)) + ",\n";
  out += "  \"archiveOffset\": " + std::to_string(where.payloadOffset) + ",\n";
  out += "  \"skippedBeforeArchive\": " + std::to_string(where.skippedBytes) + ",\n";
  if (where.kind == ArchiveKind::SelfExtractor) out += "  \"selfName\": " + jsonString(where.selfName) + ",\n";
  out += "  \"notes\": " + jsonNotes(catalog.notes) + ",\n";
  out += "  \"members\": [";
  for (std::size_t i = 0; i < catalog.members.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += jsonMember(catalog.members[i], i + 1);
  }
  out += catalog.members.empty() ? "],\n" : "\n  ],\n";
  const Totals t = totalsOf(catalog);
  out += "  \"totals\": {\"members\": " + std::to_string(catalog.members.size()) +
         ", \"packedSize\": " + std::to_string(t.packed) + ", \"unpackedSize\": " + std::to_string(t.unpacked) +
         "},\n";
  out += std::string("  \"endMarker\": ") + (catalog.endMarker ? "true" : "false") + ",\n";
  out += "  \"unreachableRecords\": " + std::to_string(catalog.unreachableRecords) + "\n";
  return out + "}\n";
}

std::vector<std::string> catalogWarnings(const Catalog& catalog) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < catalog.members.size(); ++i) {
    const CatalogMember& m = catalog.members[i];
    if (m.skippedBytes == 0) continue;
    lines.push_back("damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before member " +
                    std::to_string(i + 1) + " (" + displayText(memberName(m.header)) + ")");
  }
  if (!catalog.endMarker) {
    lines.push_back("the archive ends without its end marker");
  } else if (catalog.skippedBeforeEnd != 0) {
    lines.push_back("damaged header: " + std::to_string(catalog.skippedBeforeEnd) +
                    " bytes skipped before the end marker");
  }
  for (const TrailerSkip& skip : catalog.trailerSkips) {
    lines.push_back(skip.found ? "damaged trailer record: " + std::to_string(skip.bytes) +
                                     " bytes skipped before the next record"
                               : std::string("damaged trailer record: no record found behind it"));
  }
  if (catalog.unreachableRecords != 0) {
    lines.push_back(std::to_string(catalog.unreachableRecords) +
                    " trailer records out of order or beyond the last member; they are never shown");
  }
  return lines;
}

}  // namespace sfx::tool
