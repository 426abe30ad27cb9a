#include "par2/par2_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "support/file_error.h"
#include "support/path_parts.h"

namespace partiva {
namespace {

constexpr int64_t kScanBlock = 1 << 20;

// The offset of the next magic at or after from, or size when there is none.
int64_t NextMagic(Par2Bytes& bytes, int64_t from, std::vector<uint8_t>& buffer) {
  const int64_t size = bytes.Size();
  const auto magic_length = static_cast<int64_t>(kPar2Magic.size());
  while (from + magic_length <= size) {
    const int64_t count = std::min<int64_t>(kScanBlock, size - from);
    buffer.resize(static_cast<size_t>(count));
    bytes.ReadAt(buffer.data(), count, from);
    auto found = std::search(buffer.begin(), buffer.end(), kPar2Magic.begin(), kPar2Magic.end());
    if (found != buffer.end()) return from + (found - buffer.begin());
    if (count < kScanBlock) break;
    from += count - magic_length + 1;  // a magic may straddle two blocks
  }
  return size;
}

// The packet at offset, when its length fits the file and its MD5 matches.
std::optional<Par2PacketPlace> PacketAt(Par2Bytes& bytes, int64_t offset, std::vector<uint8_t>& buffer) {
  const int64_t size = bytes.Size();
  if (size - offset < kPar2HeaderLength) return std::nullopt;
  uint8_t header[kPar2HeaderLength];
  bytes.ReadAt(header, kPar2HeaderLength, offset);
  const uint64_t length = ReadLittleEndian(header + 8, 8);
  if (length < static_cast<uint64_t>(kPar2HeaderLength) || length % 4 != 0 ||
      length > static_cast<uint64_t>(size - offset)) {
    return std::nullopt;
  }
  Par2PacketPlace place;
  place.offset = offset;
  place.length = static_cast<int64_t>(length);
  std::memcpy(place.md5.data(), header + 16, 16);
  std::memcpy(place.set_id.data(), header + 32, 16);
  std::memcpy(place.type.data(), header + 48, 16);
  Md5 hash;
  hash.Update(header + 32, 32);
  for (int64_t done = kPar2HeaderLength; done < place.length;) {
    const int64_t count = std::min<int64_t>(kScanBlock, place.length - done);
    buffer.resize(static_cast<size_t>(count));
    bytes.ReadAt(buffer.data(), count, offset + done);
    hash.Update(buffer.data(), static_cast<size_t>(count));
    done += count;
  }
  if (hash.Finish() != place.md5) return std::nullopt;
  return place;
}

std::vector<uint8_t> BodyOf(Par2Bytes& bytes, const Par2PacketPlace& place) {
  std::vector<uint8_t> body(static_cast<size_t>(place.length - kPar2HeaderLength));
  // A packet may have no body (an empty creator's text): then there is no
  // buffer to read into, and nothing to read.
  if (!body.empty()) bytes.ReadAt(body.data(), static_cast<int64_t>(body.size()), place.offset + kPar2HeaderLength);
  return body;
}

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

// The packets of every source that decide the set, read and checked field by field.
class SetAssembly {
 public:
  explicit SetAssembly(const std::vector<Par2Bytes*>& sources) : sources_(sources) {}
  Par2Reading Assemble();

 private:
  void ScanAll();
  void ChooseSet();
  void ReadMain(size_t source, const Par2PacketPlace& place);
  void ReadFileDescription(size_t source, const Par2PacketPlace& place);
  void ReadSliceChecksums(size_t source, const Par2PacketPlace& place);
  void ReadRecoverySlice(size_t source, const Par2PacketPlace& place);
  void ReadCreator(size_t source, const Par2PacketPlace& place);
  void Refuse(size_t source, const std::string& why) { refusals_[{source, why}]++; }
  void CompleteSet();

  const std::vector<Par2Bytes*>& sources_;
  std::vector<Par2PacketScan> scans_;
  std::optional<Md5Digest> set_id_;
  std::optional<Par2Set> main_;
  std::map<Md5Digest, Par2File> descriptions_;
  std::map<Md5Digest, std::vector<Par2SliceChecksum>> checksums_;
  std::map<uint32_t, Par2RecoverySlice> recovery_;
  std::map<std::pair<size_t, std::string>, int> refusals_;
  Par2Reading reading_;
};

Par2Reading SetAssembly::Assemble() {
  ScanAll();
  ChooseSet();
  if (set_id_) {
    for (size_t source = 0; source < sources_.size(); ++source) {
      for (const Par2PacketPlace& place : scans_[source].packets) {
        if (place.set_id != *set_id_) {
          Refuse(source, "packets of another set");
        } else if (place.type == Par2FileDescriptionType()) {
          ReadFileDescription(source, place);
        } else if (place.type == Par2SliceChecksumType()) {
          ReadSliceChecksums(source, place);
        } else if (place.type == Par2RecoverySliceType()) {
          ReadRecoverySlice(source, place);
        } else if (place.type == Par2CreatorType()) {
          ReadCreator(source, place);
        }
      }
    }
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

void SetAssembly::ScanAll() {
  for (size_t source = 0; source < sources_.size(); ++source) {
    scans_.push_back(ScanPar2Packets(*sources_[source]));
    const Par2PacketScan& scan = scans_.back();
    if (scan.bad_packets > 0) refusals_[{source, "damaged packets"}] = static_cast<int>(scan.bad_packets);
    if (scan.packets.empty()) Refuse(source, "files without a good packet");
  }
}

// The set of the first good main packet, the index file's before the volumes'.
void SetAssembly::ChooseSet() {
  for (size_t source = 0; source < sources_.size() && !main_; ++source) {
    for (const Par2PacketPlace& place : scans_[source].packets) {
      if (place.type == Par2MainType()) {
        ReadMain(source, place);
        if (main_) break;
      }
    }
  }
}

void SetAssembly::ReadMain(size_t source, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 12 || body_length > kPar2MaxSmallBody || (body_length - 12) % 16 != 0) {
    return Refuse(source, "main packets of a length out of range");
  }
  const std::vector<uint8_t> body = BodyOf(*sources_[source], place);
  const uint64_t slice_size = ReadLittleEndian(body.data(), 8);
  const uint64_t files = ReadLittleEndian(body.data() + 8, 4);
  const auto listed = static_cast<uint64_t>((body_length - 12) / 16);
  if (slice_size == 0 || slice_size % 4 != 0 || slice_size > static_cast<uint64_t>(kPar2MaxSliceSize)) {
    return Refuse(source, "main packets with a slice size out of range");
  }
  if (files > listed) return Refuse(source, "main packets listing fewer files than they count");
  Par2Set set;
  set.slice_size = static_cast<int64_t>(slice_size);
  set.set_id = place.set_id;
  for (uint64_t i = 0; i < files; ++i) {
    Par2File file;
    file.id = DigestAt(body.data() + 12 + 16 * i);
    set.files.push_back(std::move(file));
  }
  set_id_ = place.set_id;
  main_ = std::move(set);
}

void SetAssembly::ReadFileDescription(size_t source, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 56 + 4 || body_length > kPar2MaxSmallBody) {
    return Refuse(source, "file descriptions of a length out of range");
  }
  const std::vector<uint8_t> body = BodyOf(*sources_[source], place);
  Par2File file;
  file.id = DigestAt(body.data());
  file.md5 = DigestAt(body.data() + 16);
  file.md5_16k = DigestAt(body.data() + 32);
  const uint64_t length = ReadLittleEndian(body.data() + 48, 8);
  std::optional<std::string> name = PaddedText(body.data() + 56, body.size() - 56);
  if (length > static_cast<uint64_t>(INT64_MAX / 2)) return Refuse(source, "file descriptions of a length out of range");
  if (!name || !SafeFileName(*name)) return Refuse(source, "file descriptions with a name that is no plain file name");
  file.length = static_cast<int64_t>(length);
  file.name = std::move(*name);
  descriptions_.emplace(file.id, std::move(file));
}

void SetAssembly::ReadSliceChecksums(size_t source, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (body_length < 16 || body_length > kPar2MaxSmallBody || (body_length - 16) % 20 != 0) {
    return Refuse(source, "slice checksum packets of a length out of range");
  }
  const std::vector<uint8_t> body = BodyOf(*sources_[source], place);
  std::vector<Par2SliceChecksum> slices;
  for (size_t at = 16; at < body.size(); at += 20) {
    slices.push_back({DigestAt(body.data() + at), static_cast<uint32_t>(ReadLittleEndian(body.data() + at + 16, 4))});
  }
  checksums_.emplace(DigestAt(body.data()), std::move(slices));
}

void SetAssembly::ReadRecoverySlice(size_t source, const Par2PacketPlace& place) {
  if (place.length - kPar2HeaderLength != 4 + main_->slice_size) {
    return Refuse(source, "recovery slices of another length than the slice size");
  }
  uint8_t exponent_bytes[4];
  sources_[source]->ReadAt(exponent_bytes, 4, place.offset + kPar2HeaderLength);
  const auto exponent = static_cast<uint32_t>(ReadLittleEndian(exponent_bytes, 4));
  if (exponent >= 65535) return Refuse(source, "recovery slices with an exponent out of range");
  recovery_.emplace(exponent, Par2RecoverySlice{exponent, source, place.offset + kPar2HeaderLength + 4});
}

void SetAssembly::ReadCreator(size_t source, const Par2PacketPlace& place) {
  const int64_t body_length = place.length - kPar2HeaderLength;
  if (!reading_.creator.empty() || body_length > 4096) return;
  const std::vector<uint8_t> body = BodyOf(*sources_[source], place);
  std::string text(body.begin(), body.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  reading_.creator = text;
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
  if (slices > 32768) {
    reading_.problems.push_back("the PAR2 files give the set " + std::to_string(slices) +
                                " slices, more than the 32768 the format allows");
    return;
  }
  for (const auto& [exponent, slice] : recovery_) reading_.recovery.push_back(slice);
  reading_.set = std::move(set);
}

}  // namespace

void Par2MemoryBytes::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) {
  std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(count));
}

Par2FileBytes::Par2FileBytes(const std::string& path, std::string name)
    : file_(RawFile::OpenForReading(path)), size_(file_.Length()), name_(std::move(name)) {}

void Par2FileBytes::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) {
  if (file_.ReadAt(buffer, count, offset) != count) ThrowFileError("cannot read", file_.Path(), "the file got shorter");
}

Par2PacketScan ScanPar2Packets(Par2Bytes& bytes) {
  Par2PacketScan scan;
  std::vector<uint8_t> buffer;
  const int64_t size = bytes.Size();
  int64_t offset = 0;
  while (offset < size) {
    const int64_t magic = NextMagic(bytes, offset, buffer);
    scan.stray_bytes += magic - offset;
    if (magic >= size) break;
    if (std::optional<Par2PacketPlace> place = PacketAt(bytes, magic, buffer)) {
      scan.packets.push_back(*place);
      offset = magic + place->length;
    } else {
      ++scan.bad_packets;
      scan.stray_bytes += 1;
      offset = magic + 1;
    }
  }
  return scan;
}

Par2Reading ReadPar2(const std::vector<Par2Bytes*>& sources) {
  if (sources.empty()) return {};
  return SetAssembly(sources).Assemble();
}

Par2Reading ReadPar2Files(const std::vector<std::string>& paths) {
  std::vector<std::unique_ptr<Par2FileBytes>> files;
  std::vector<Par2Bytes*> sources;
  for (const std::string& path : paths) {
    files.push_back(std::make_unique<Par2FileBytes>(path, ExtractFileName(path)));
    sources.push_back(files.back().get());
  }
  return ReadPar2(sources);
}

}  // namespace partiva
