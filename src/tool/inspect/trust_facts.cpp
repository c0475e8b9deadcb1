/*
 * Gathers what a file says of its signatures and archive digest, then words it for people and for
 * JSON. trustFacts does the reading; the other functions work from the TrustFacts it fills and
 * touch no file, so one reading serves them all. The digest is compared here, while a signature is
 * only reported as present.
 */
#include "tool/inspect/trust_facts.h"

#include "tool/text/shown_text.h"
#include "tool/trust/signed_layout.h"

namespace sfx::tool {

TrustFacts trustFacts(Platform& sys, const std::string& file, const LocatedArchive& where, bool checkSeal) {
  PlatformBytes bytes(sys, file);
  const SignedLayout layout = readSignedLayout(bytes, where.payloadOffset);
  TrustFacts facts;
  // This comes from the program's own headers, so it is set even when the archive could not be
  // walked; the seal and the key ID below need a complete walk.
  facts.authenticode = layout.pe.hasCertificates();
  if (checkSeal) {
    // Set before the search, so that a file without a seal ends as None and Unchecked keeps
    // meaning that nobody asked.
    facts.seal = Seal::None;
    if (layout.walked && layout.seal) {
      facts.seal = sealHolds(bytes, where.payloadOffset, *layout.seal) ? Seal::Intact : Seal::Changed;
    }
  }
  if (layout.walked && layout.signature) {
    facts.signedFile = true;
    facts.keyId = keyIdText(layout.signature->fields.keyId.data());
  }
  return facts;
}

std::string trustLines(const TrustFacts& facts, const std::string& file) {
  std::string lines;
  if (facts.signedFile) {
    lines += shownName(file) + " is signed by key ID " + facts.keyId +
             " (not verified here: sfxtool verify FILE -p KEY checks it)\n";
  }
  if (facts.authenticode) {
    lines += shownName(file) +
             " carries an Authenticode signature (not verified here: osslsigncode verify checks it)\n";
  }
  return lines;
}

std::string trustJson(const TrustFacts& facts) {
  // The key ID counts only with signedFile; without it the value is a bare null, not an empty
  // string.
  return std::string("{\"keyId\": ") + (facts.signedFile ? "\"" + facts.keyId + "\"" : "null") +
         ", \"authenticode\": " + (facts.authenticode ? "true" : "false") + "}";
}

}  // namespace sfx::tool

namespace sfx::tool {

std::string sealLine(const TrustFacts& facts, const std::string& file, bool verbose) {
  switch (facts.seal) {
    case Seal::Intact:
      return shownName(file) + ": archive digest OK: headers, names, data, notes and records as they were made";
    case Seal::Changed:
      return "archive digest mismatch: headers, names, data, notes or records of " + shownName(file) +
             " changed after it was made";
    case Seal::None:
      return verbose ? shownName(file) + " carries no archive digest" : "";
    case Seal::Unchecked:
      break;
  }
  return "";
}

// An unchecked seal gives an empty text, which is no JSON value, so a caller must leave the field
// out then.
std::string sealJson(const TrustFacts& facts) {
  switch (facts.seal) {
    case Seal::Intact:
      return "\"ok\"";
    case Seal::Changed:
      return "\"mismatch\"";
    case Seal::None:
      return "null";
    case Seal::Unchecked:
      break;
  }
  return "";
}

}  // namespace sfx::tool
