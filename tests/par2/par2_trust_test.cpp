// What the set's lists prove of its pieces, and PAR2 findings weighed
// against it: a finding on a proven piece, or a piece the lists do not
// have, shows PAR2 files of another version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "par2/par2_trust.h"
#include "support/crc_combine.h"

namespace partiva {
namespace {

constexpr uint32_t kCrcA = 0x11111111, kCrcB = 0x22222222;

// Pieces a.1 and a.2 of 10 bytes each, found, with CRCs kCrcA and kCrcB
// in the SFV when sfv, and a manifest when manifest.
PieceSet TwoPieces(bool sfv, bool manifest) {
  PieceSet set;
  set.stem = "a";
  set.pieces = {{"a.1", true, 10, std::nullopt, std::nullopt}, {"a.2", true, 10, std::nullopt, std::nullopt}};
  if (sfv) {
    set.sfv_path = "a.sfv";
    set.pieces[0].listed_crc = kCrcA;
    set.pieces[1].listed_crc = kCrcB;
  }
  if (manifest) {
    set.manifest_path = "a.info";
    set.manifest = Manifest{"a", 20, 10, CombineCrc(kCrcA, kCrcB, 10), 0, {"a.1", "a.2"}};
    for (SetPiece& piece : set.pieces) piece.listed_size = 10;
  }
  return set;
}

TEST(Par2TrustTest, WhatTheListsProve) {
  using Crcs = std::vector<std::optional<uint32_t>>;
  struct Case {
    const char* what;
    bool sfv, manifest;
    Crcs crcs;
    std::vector<bool> proven;
  };
  const Case cases[] = {
      {"the manifest proves the whole set", false, true, {kCrcA, kCrcB}, {true, true}},
      {"a damaged piece proves nothing by the manifest", false, true, {kCrcA, 0}, {false, false}},
      {"an unread piece proves nothing by the manifest", false, true, {kCrcA, std::nullopt}, {false, false}},
      {"the SFV proves each piece that matches its line", true, false, {kCrcA, 0}, {true, false}},
      {"no list proves nothing", false, false, {kCrcA, kCrcB}, {false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PiecesProvenGood(TwoPieces(c.sfv, c.manifest), c.crcs), c.proven) << c.what;
  }
}

TEST(Par2TrustTest, Par2FilesThatContradictTheListsAreSetAside) {
  auto check_of = [](std::vector<std::string> described, std::vector<std::string> bad) {
    Par2SetCheck check;
    check.index_name = "a.par2";
    check.usable = true;
    check.described = std::move(described);
    for (const std::string& name : bad) check.findings.push_back({name, name + ": damaged"});
    check.bad_slices = static_cast<int64_t>(bad.size());
    check.recovery_slices = 5;
    return check;
  };
  const PieceSet sfv_set = TwoPieces(true, false);
  // a.2 is damaged by the SFV: the PAR2 files may say so.
  Par2SetCheck agrees = check_of({"a.1", "a.2"}, {"a.2"});
  EXPECT_FALSE(WeighPar2Check(agrees, sfv_set, {kCrcA, 0}));
  EXPECT_TRUE(agrees.Repairable());
  EXPECT_EQ(agrees.findings.size(), 1u);

  struct Case {
    const char* what;
    Par2SetCheck check;
  };
  Case cases[] = {
      {"a finding on a piece the SFV proves good", check_of({"a.1", "a.2"}, {"a.1", "a.2"})},
      {"a piece the lists do not have", check_of({"a.1", "a.2", "a.3"}, {"a.3"})},
      {"a description of a piece the lists do not have", check_of({"a.1", "a.2", "a.3"}, {"a.2"})},
  };
  for (Case& c : cases) {
    EXPECT_TRUE(WeighPar2Check(c.check, sfv_set, {kCrcA, 0})) << c.what;
    EXPECT_FALSE(c.check.usable) << c.what;
    EXPECT_TRUE(c.check.findings.empty()) << c.what;
    EXPECT_EQ(c.check.problems, std::vector<std::string>{"a.par2: made for another version of this set, not used"});
    EXPECT_FALSE(Par2RepairAdvice(c.check, "", "a.1"));
  }
  // Where only the PAR2 files list the set, they are the list.
  Par2SetCheck alone = check_of({"a.1", "a.2"}, {"a.1"});
  EXPECT_FALSE(WeighPar2Check(alone, TwoPieces(false, false), {}));
  EXPECT_TRUE(alone.usable);
}

}  // namespace
}  // namespace partiva
