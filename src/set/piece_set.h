// The set a join takes and a verify checks: the pieces named "<stem>.<number>"
// in one folder, and, when the folder holds the set's manifest ("<stem>.info")
// or SFV ("<stem>.sfv"), exactly what those list. The order is always that of
// the pieces' numbers, whatever order a list gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "set/manifest_reader.h"
#include "set/piece_runs.h"

namespace partiva {

// The stem of the set that a piece's file name belongs to: the name up to
// its last dot, when the text after that dot passes the number test.
std::optional<std::string> PieceSetStem(std::string_view piece_name);

// Whether name is stem, a dot and a number: "a.bak.0001" is no piece of "a".
bool IsPieceOf(std::string_view name, std::string_view stem);

// The entries of folder ("" is the current folder) that are pieces of stem,
// ordered by the value of their numbers, equal values by their bytes.
// Folders count, as a directory search sees them.
std::vector<std::string> FindSetMembers(const std::string& folder, const std::string& stem);

// UnequalSize: without a list, a piece before the last whose size is not
// that of the pieces before it. Every splitter makes equal pieces but the
// last, so such a set mixes pieces of different splits.
enum class PieceFault { Missing, Short, Long, Extra, Gap, SameNumber, NotAFile, UnequalSize };

// One thing wrong with a set, and its log text ("doc.0003: missing").
struct PieceFinding {
  PieceFault fault;
  std::string name;  // the piece it concerns; empty for a gap
  std::string text;
};

struct SetPiece {
  std::string name;
  bool found = false;
  int64_t size = 0;                    // as found (0 for a missing piece)
  std::optional<int64_t> listed_size;  // from the manifest
  std::optional<uint32_t> listed_crc;  // from the SFV
  bool regular = true;                 // found as a regular file, not a folder, pipe or device
};

struct PieceSet {
  std::string folder;  // ends in a separator unless empty
  std::string stem;
  std::string manifest_path;  // the manifest read, if any
  std::string sfv_path;       // the SFV read, if any
  // Where neither a manifest nor an SFV lists the set: the PAR2 index whose
  // file descriptions do (ListDescribedPieces).
  std::string par2_path;
  std::optional<Manifest> manifest;
  // A manifest or SFV that is there but unusable; the set is then the
  // pieces found, and nothing may be joined.
  std::string listing_error;
  // The set in join order, the order of the pieces' numbers: every listed
  // piece (found or not) when a list was read, otherwise the pieces found.
  std::vector<SetPiece> pieces;
  std::vector<PieceFinding> findings;
  // The names beside the set that look like its recovery pieces
  // ("<stem>.rec01"), in number order; their headers are not read here.
  std::vector<std::string> recovery_names;
  // With both lists read: whether the SFV's CRCs, combined over the sizes
  // the manifest gives the pieces, make the manifest's Source CRC32. When
  // they do not, one list is wrong, and only the pieces' own CRCs can tell
  // which (DiagnoseSetCrcs). Unset with one list or none.
  std::optional<bool> lists_agree;

  bool Listed() const { return !manifest_path.empty() || !sfv_path.empty() || !par2_path.empty(); }
  // Whether a manifest or SFV lists the set: those decide over PAR2 files.
  bool ListedByCrcs() const { return !manifest_path.empty() || !sfv_path.empty(); }
  // How many pieces must be found for the set to be joined: one when a
  // usable list names exactly one piece (a file no larger than the piece
  // size splits into one piece and its list), otherwise two, since a single
  // numbered file that nothing lists is no split.
  size_t FewestPiecesToJoin() const { return Listed() && listing_error.empty() && pieces.size() == 1 ? 1 : 2; }
  bool HasSfv() const { return !sfv_path.empty(); }
  // The file names of the lists read, for the log: "a.info", "a.sfv",
  // "a.info and a.sfv" or "a.par2".
  std::string ListNames() const;
  // The file name of the list that decides which pieces are the set's.
  std::string DecidingListName() const;
  // The pieces found, as paths in join order: what a join copies.
  std::vector<std::string> Paths() const;
  // The CRC-32 that piece's bytes must have, as far as the lists vouch for
  // it: the SFV's, unless the manifest disagrees with the SFV.
  std::optional<uint32_t> TrustedCrc(const SetPiece& piece) const;
  // Why a join must not start (an unusable list, a listed piece missing or
  // of the wrong size, a gap, a number used twice, or without a list pieces
  // of unequal sizes), or nothing. Pieces found but not listed do not stop
  // a join.
  std::optional<std::string> JoinProblem() const;
  // The listed pieces that are not there, in runs ("a.0001 to a.9999"); a
  // set without a list has its gaps as findings instead.
  std::vector<PieceRun> MissingRuns() const;
  // "a.0002: missing", "a.0001 to a.9999 missing", or "" when none is.
  std::string MissingText() const;
};

// The set of stem in folder, with its findings: from names, sizes and the
// lists alone, cheap enough for every keystroke. Recovery headers are read
// and weighed against the lists by OpenSet (recovery/set_opening.h).
PieceSet ResolvePieceSet(const std::string& folder, const std::string& stem);

// A piece as a list of a later layer gives it: a PAR2 file description.
struct DescribedPiece {
  std::string name;
  int64_t size = 0;
};

// Where no manifest or SFV lists set (nor a broken one), the pieces that
// the list at list_path describes become the set, with the findings a
// manifest of those names and sizes would give; every name must be a piece
// of set.stem. A name given twice makes the list unusable.
void ListDescribedPieces(PieceSet& set, const std::string& list_path, const std::vector<DescribedPiece>& described);

// The set the chosen piece belongs to; an empty set when its name is no piece.
PieceSet ResolveChosenPiece(const std::string& chosen_path);

}  // namespace partiva
