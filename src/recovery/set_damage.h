// What a set with recovery pieces has lost: every stripe of every piece,
// data and recovery, read once and held against the header's CRCs, and
// whether the recovery pieces can give back what is bad. A stripe can be
// rebuilt when no more pieces of its code group are bad in it than the
// group has recovery pieces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recovery/stripe_store.h"
#include "run/run_host.h"
#include "support/raw_file.h"

namespace partiva {

// What reading one piece found.
struct PieceScan {
  bool missing = false;              // no file there, or a recovery piece that was refused
  std::vector<int64_t> bad_stripes;  // 0-based, in order; every stripe of a missing piece
  // The CRC-32 of the piece's bytes, when its file has the length the set
  // gives it and every byte of it was read.
  std::optional<uint32_t> crc;
  std::string read_error;  // why the file could not be opened or read, if so

  bool Bad() const { return missing || !bad_stripes.empty(); }
};

struct SetDamage {
  std::vector<PieceScan> pieces;  // numbered as StripeStore numbers them

  bool Bad(int64_t piece, int64_t stripe) const;
  int64_t BadPieceCount() const;
};

// The calls a long read makes: progress(bytes just read) after each stripe,
// and cancelled() polled after each stripe.
struct ScanHooks {
  std::function<void(int64_t)> progress = [](int64_t) {};
  std::function<bool()> cancelled = [] { return false; };
};

// Whether anything has the name path: a name that cannot be looked at for
// another reason than its absence counts as there.
bool PieceIsThere(const std::string& path);

// Reads the file at path as piece, stripe by stripe, from the device (its
// cached pages are dropped first). A file that cannot be opened is missing
// when there is none, otherwise bad in every stripe. Nothing when cancelled.
// buffer: at least a stripe.
std::optional<PieceScan> ScanPiece(const StripeStore& store, int64_t piece, const std::string& path,
                                   const ScanHooks& hooks, std::vector<uint8_t>& buffer);

// Every piece of the set, each read once; nothing when cancelled.
std::optional<SetDamage> ScanSetDamage(const StripeStore& store, const ScanHooks& hooks);

// The bytes ScanSetDamage reads: those of the pieces that are there.
int64_t BytesToScan(const StripeStore& store);

struct DamageAssessment {
  int64_t bad_pieces = 0;      // pieces with at least one bad stripe
  int64_t missing_pieces = 0;  // of them, those with no file at all
  bool repairable = true;
  // The first stripe with more bad pieces than recovery pieces, when not repairable.
  int64_t group = 0;
  int64_t stripe = 0;
  int64_t bad_in_stripe = 0;
};

// The bad pieces of group in stripe.
int64_t BadPiecesIn(const StripeStore& store, const SetDamage& damage, int64_t group, int64_t stripe);

DamageAssessment AssessDamage(const StripeStore& store, const SetDamage& damage);

// "2 damaged, repairable", "1 damaged, 1 missing, repairable", or "not repairable: stripe 3 has 2 bad pieces, 1
// recovery pieces" (the group named only when the set has more than one).
std::string DamageText(const RecoveryLayout& layout, const DamageAssessment& assessment);
// The part after "not repairable: " for the stripe that cannot be rebuilt.
std::string UnrepairableStripeText(const RecoveryLayout& layout, int64_t group, int64_t stripe, int64_t bad);

// The stretches of the stripes, merged where they touch: "bytes 0 to 1048575
// and 2097152 to 2621439" of piece.
std::string StripeStretchesText(const StripeStore& store, int64_t piece, const std::vector<int64_t>& stripes);

}  // namespace partiva
