#include "par2/par2_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "par2/par2_packet_proofs.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

// Ids and MD5s come from the files read, so whoever wrote them chooses
// them: the hash is keyed by a seed of this process, which no file can know,
// lest many ids of one hash make each lookup a walk through all of them.
struct DigestHash {
  static uint64_t Mix(uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  }
  size_t operator()(const Md5Digest& digest) const {
    static const uint64_t seed = std::random_device{}() * 0x9E3779B97F4A7C15ull | 1;
    uint64_t low, high;
    std::memcpy(&low, digest.data(), 8);
    std::memcpy(&high, digest.data() + 8, 8);
    return static_cast<size_t>(Mix(Mix(low ^ seed) ^ high ^ (seed << 1)));
  }
};

Md5Digest DigestAt(const uint8_t* bytes) {
  Md5Digest digest;
  std::memcpy(digest.data(), bytes, digest.size());
  return digest;
}

// Text of a field padded with up to three zero bytes; nothing when a zero
// byte stands inside it or the padding is longer.
std::optional<std::string> PaddedText(const uint8_t* bytes, size_t length) {
  size_t end = length;
  while (end > 0 && bytes[end - 1] == 0 && length - end < 3) --end;
  if (end > 0 && bytes[end - 1] == 0) return std::nullopt;
  if (std::find(bytes, bytes + end, uint8_t{0}) != bytes + end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), end);
}

// A name a verify may look for beside the set: one plain file name.
bool SafeFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// The longest name of a file description this reader takes: more than any
// file system gives a file name, far less than a packet may hold.
constexpr int64_t kPar2MaxName = 4096;
// The least a file of the set takes in PAR2 files: a description with a
// name and the checksums of one slice, when it has any.
constexpr int64_t kPar2LeastPerFile = (kPar2HeaderLength + 56 + 4) + (kPar2HeaderLength + 16);
constexpr int64_t kPar2MaxSlices = 32768;

// The packets of every source that decide the set, read and checked field by field.
class SetAssembly {
 public:
  SetAssembly(const std::vector<Par2Bytes*>& sources, const std::function<bool()>& cancelled)
      : sources_(sources), cancelled_(cancelled) {}
  Par2Reading Assemble();

 private:
  bool FindMain();
  void ReadSetPackets(size_t source);
  std::optional<int64_t> Wanted(size_t source, const Md5Digest& set_id, const Par2PacketType& type,
                                const Md5Digest& packet_md5);
  void Read(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void ReadMain(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void ReadFileDescription(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void ReadSliceChecksums(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void ReadRecoverySlice(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void ReadCreator(Par2PacketScanner& scanner, const Par2PacketPlace& place);
  void Refuse(size_t source, const std::string& why, int64_t count = 1) {
    if (count > 0) refusals_[{source, why}] += count;
  }
  bool Listed(const Md5Digest& file_id) const { return listed_.contains(file_id); }
  void CompleteSet();

  const std::vector<Par2Bytes*>& sources_;
  const std::function<bool()>& cancelled_;
  int64_t total_bytes_ = 0;
  std::optional<Par2Set> main_;
  std::unordered_set<Md5Digest, DigestHash> listed_;  // the file ids of the main packet
  std::unordered_set<Md5Digest, DigestHash> proven_;  // description and checksum packets read, by their MD5
  std::unordered_map<Md5Digest, Par2File, DigestHash> descriptions_;
  std::unordered_map<Md5Digest, std::vector<Par2SliceChecksum>, DigestHash> checksums_;
  int64_t checksums_kept_ = 0;
  std::map<uint32_t, Par2RecoverySlice> recovery_;
  std::vector<Par2PacketProofs> proofs_;  // by source, taken ahead of the scans
  std::map<std::pair<size_t, std::string>, int64_t> refusals_;
  Par2Reading reading_;
};

Par2Reading SetAssembly::Assemble() {
  for (Par2Bytes* source : sources_) total_bytes_ += source->Size();
  if (FindMain()) {
    proofs_ = ProveRecoveryPackets(sources_, main_->set_id, main_->slice_size, cancelled_);
    for (size_t source = 0; source < sources_.size(); ++source) ReadSetPackets(source);
    CompleteSet();
  } else {
    reading_.problems.push_back("no main packet in " + sources_.front()->Name() +
                                (sources_.size() > 1 ? " or its volumes" : ""));
  }
  for (const auto& [key, count] : refusals_) {
    reading_.problems.push_back(sources_[key.first]->Name() + ": " + std::to_string(count) + " " + key.second);
  }
  return std::move(reading_);
}

// The first pass: the set of the first good main packet, the index file's
// before the volumes'. It proves main packets only.
bool SetAssembly::FindMain() {
  // The second pass counts the damaged packets of a file with a main packet.
  std::vector<int64_t> damaged;
  for (size_t source = 0; source < sources_.size(); ++source) {
    auto mains = [](const Md5Digest&, const Par2PacketType& type, const Md5Digest&) -> std::optional<int64_t> {
      if (type != Par2MainType()) return std::nullopt;
      return kPar2HeaderLength + kPar2MaxSmallBody;
    };
    Par2PacketScanner scanner(*sources_[source], mains, cancelled_);
    while (std::optional<Par2PacketPlace> place = scanner.Next()) {
      ReadMain(source, scanner, *place);
      if (main_) return true;
    }
    damaged.push_back(scanner.BadPackets());
  }
  for (size_t source = 0; source < sources_.size(); ++source) Refuse(source, "damaged packets", damaged[source]);
  return false;
}

// The second pass: the packets of the chosen set that its files need.
void SetAssembly::ReadSetPackets(size_t source) {
  int64_t good = 0;
  Par2PacketScanner scanner(
      *sources_[source],
      [&](const Md5Digest& set_id, const Par2PacketType& type, const Md5Digest& packet_md5) {
        return Wanted(source, set_id, type, packet_md5);
      },
      cancelled_);
  scanner.UseProofs(&proofs_[source]);
  while (std::optional<Par2PacketPlace> place = scanner.Next()) {
    ++good;
    Read(source, scanner, *place);
    if (place->type == Par2FileDescriptionType() || place->type == Par2SliceChecksumType()) proven_.insert(place->md5);
  }
  Refuse(source, "damaged packets", scanner.BadPackets());
  if (good == 0) Refuse(source, "files without a good packet");
}

// Another set's packets and the kinds this reader does not use are passed
// over unproven: they cost neither an MD5 nor memory. So are the copies of
// a description or checksum packet already proven (every volume repeats
// them): the same MD5 is the same packet, or a damaged one.
std::optional<int64_t> SetAssembly::Wanted(size_t source, const Md5Digest& set_id, const Par2PacketType& type,
                                           const Md5Digest& packet_md5) {
  if (set_id != main_->set_id) {
    Refuse(source, "packets of another set");
    return std::nullopt;
  }
  if (proven_.contains(packet_md5)) return std::nullopt;
  if (type == Par2RecoverySliceType()) return kPar2HeaderLength + 4 + main_->slice_size;
  if (type == Par2FileDescriptionType()) return kPar2HeaderLength + 56 + kPar2MaxName;
  if (type == Par2SliceChecksumType() || type == Par2CreatorType()) return kPar2HeaderLength + kPar2MaxSmallBody;
  return std::nullopt;
}

void SetAssembly::Read(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  if (place.type == Par2FileDescriptionType()) {
    ReadFileDescription(source, scanner, place);
  } else if (place.type == Par2SliceChecksumType()) {
    ReadSliceChecksums(source, scanner, place);
  } else if (place.type == Par2RecoverySliceType()) {
    ReadRecoverySlice(source, scanner, place);
  } else if (place.type == Par2CreatorType()) {
    ReadCreator(scanner, place);
  }
}

void SetAssembly::ReadMain(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 12 || body_length > kPar2MaxSmallBody || (body_length - 12) % 16 != 0) {
    return Refuse(source, "main packets of a length out of range");
  }
  const std::span<const uint8_t> body = scanner.Body(place, body_length);
  const uint64_t slice_size = ReadLittleEndian(body.data(), 8);
  const uint64_t files = ReadLittleEndian(body.data() + 8, 4);
  const auto listed = static_cast<uint64_t>((body_length - 12) / 16);
  if (slice_size == 0 || slice_size % 4 != 0 || slice_size > static_cast<uint64_t>(kPar2MaxSliceSize)) {
    return Refuse(source, "main packets with a slice size out of range");
  }
  if (files > listed) return Refuse(source, "main packets listing fewer files than they count");
  if (static_cast<int64_t>(files) * kPar2LeastPerFile > total_bytes_) {
    return Refuse(source, "main packets counting more files than the PAR2 files could describe");
  }
  Par2Set set;
  set.slice_size = static_cast<int64_t>(slice_size);
  set.set_id = place.set_id;
  for (uint64_t i = 0; i < files; ++i) {
    Par2File file;
    file.id = DigestAt(body.data() + 12 + 16 * i);
    listed_.insert(file.id);
    set.files.push_back(std::move(file));
  }
  main_ = std::move(set);
}

void SetAssembly::ReadFileDescription(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 56 + 4) return Refuse(source, "file descriptions of a length out of range");
  const std::span<const uint8_t> body = scanner.Body(place, body_length);
  const Md5Digest id = DigestAt(body.data());
  // The description of a file the set does not protect tells nothing of its pieces.
  if (!Listed(id) || descriptions_.contains(id)) return;
  Par2File file;
  file.id = id;
  file.md5 = DigestAt(body.data() + 16);
  file.md5_16k = DigestAt(body.data() + 32);
  const uint64_t length = ReadLittleEndian(body.data() + 48, 8);
  std::optional<std::string> name = PaddedText(body.data() + 56, body.size() - 56);
  if (length > static_cast<uint64_t>(INT64_MAX / 2))
    return Refuse(source, "file descriptions of a length out of range");
  if (!name || !SafeFileName(*name)) return Refuse(source, "file descriptions with a name that is no plain file name");
  file.length = static_cast<int64_t>(length);
  file.name = std::move(*name);
  descriptions_.emplace(file.id, std::move(file));
}

void SetAssembly::ReadSliceChecksums(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 16 || (body_length - 16) % 20 != 0) {
    return Refuse(source, "slice checksum packets of a length out of range");
  }
  const std::span<const uint8_t> body = scanner.Body(place, body_length);
  const Md5Digest id = DigestAt(body.data());
  if (!Listed(id) || checksums_.contains(id)) return;
  const int64_t count = (body_length - 16) / 20;
  if (checksums_kept_ + count > kPar2MaxSlices) {
    return Refuse(source, "slice checksum packets past the 32768 slices the format allows");
  }
  std::vector<Par2SliceChecksum> slices;
  slices.reserve(static_cast<size_t>(count));
  for (size_t at = 16; at < body.size(); at += 20) {
    slices.push_back({DigestAt(body.data() + at), static_cast<uint32_t>(ReadLittleEndian(body.data() + at + 16, 4))});
  }
  checksums_kept_ += count;
  checksums_.emplace(id, std::move(slices));
}

void SetAssembly::ReadRecoverySlice(size_t source, Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  if (place.length - kPar2HeaderLength != 4 + main_->slice_size) {
    return Refuse(source, "recovery slices of another length than the slice size");
  }
  const auto exponent = static_cast<uint32_t>(ReadLittleEndian(scanner.Body(place, 4).data(), 4));
  if (exponent >= 65535) return Refuse(source, "recovery slices with an exponent out of range");
  recovery_.emplace(exponent, Par2RecoverySlice{exponent, source, place.offset + kPar2HeaderLength + 4});
}

void SetAssembly::ReadCreator(Par2PacketScanner& scanner, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (!reading_.creator.empty() || body_length > 4096) return;
  const std::span<const uint8_t> body = scanner.Body(place, body_length);
  std::string text(body.begin(), body.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  reading_.creator = text;
  reading_.creator_set_id = place.set_id;
}

// The set is whole when every file of the main packet has a description
// and checksums that fit it, and the slices number at most 32,768.
void SetAssembly::CompleteSet() {
  Par2Set set = std::move(*main_);
  int64_t slices = 0;
  std::set<std::string> names;
  for (Par2File& file : set.files) {
    auto description = descriptions_.find(file.id);
    auto checksums = checksums_.find(file.id);
    if (description == descriptions_.end() || checksums == checksums_.end()) {
      reading_.problems.push_back("the PAR2 files lack the description or the slice checksums of a file of the set");
      return;
    }
    Par2File whole = description->second;
    whole.slices = checksums->second;
    if (static_cast<int64_t>(whole.slices.size()) != set.SlicesOf(whole.length)) {
      reading_.problems.push_back("the PAR2 files give " + whole.name + " " + std::to_string(whole.slices.size()) +
                                  " slice checksums where its length makes " +
                                  std::to_string(set.SlicesOf(whole.length)));
      return;
    }
    if (!names.insert(whole.name).second) {
      reading_.problems.push_back("the PAR2 files name " + whole.name + " twice");
      return;
    }
    slices += static_cast<int64_t>(whole.slices.size());
    file = std::move(whole);
  }
  if (slices > kPar2MaxSlices) {
    reading_.problems.push_back("the PAR2 files give the set " + std::to_string(slices) +
                                " slices, more than the 32768 the format allows");
    return;
  }
  for (const auto& [exponent, slice] : recovery_) reading_.recovery.push_back(slice);
  reading_.set = std::move(set);
}

}  // namespace

Par2Reading ReadPar2(const std::vector<Par2Bytes*>& sources, const std::function<bool()>& cancelled) {
  if (sources.empty()) return {};
  return SetAssembly(sources, cancelled).Assemble();
}

Par2Reading ReadPar2Files(const std::vector<std::string>& paths, const std::function<bool()>& cancelled) {
  std::vector<std::unique_ptr<Par2FileBytes>> files;
  std::vector<Par2Bytes*> sources;
  for (const std::string& path : paths) {
    files.push_back(std::make_unique<Par2FileBytes>(path, ExtractFileName(path)));
    sources.push_back(files.back().get());
  }
  return ReadPar2(sources, cancelled);
}

std::optional<Par2Origin> ReadPar2Origin(Par2Bytes& bytes) {
  const int64_t start = std::max<int64_t>(0, bytes.Size() - kPar2CreatorTail);
  std::vector<uint8_t> tail(static_cast<size_t>(bytes.Size() - start));
  if (!tail.empty()) bytes.ReadAt(tail.data(), static_cast<int64_t>(tail.size()), start);
  Par2MemoryBytes window(tail, bytes.Name());
  auto creators = [](const Md5Digest&, const Par2PacketType& type, const Md5Digest&) -> std::optional<int64_t> {
    if (type != Par2CreatorType()) return std::nullopt;
    return kPar2HeaderLength + 4096;
  };
  Par2PacketScanner scanner(window, creators);
  const std::optional<Par2PacketPlace> place = scanner.Next();
  if (!place) return std::nullopt;
  const std::span<const uint8_t> body = scanner.Body(*place, place->length - kPar2HeaderLength);
  Par2Origin origin{std::string(body.begin(), body.end()), place->set_id};
  while (!origin.creator.empty() && origin.creator.back() == '\0') origin.creator.pop_back();
  return origin;
}

std::optional<Par2Origin> ReadPar2FileOrigin(const std::string& path) {
  Par2FileBytes bytes(path, ExtractFileName(path));
  return ReadPar2Origin(bytes);
}

}  // namespace partiva
