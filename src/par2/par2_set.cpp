/*
 * Turns the description of a set of files into PAR2 packet bodies and packets. IdentifyPar2Set has
 * to run first, once slice size, names, lengths and 16 KiB MD5s are final: it fills in the ids,
 * file order and set id that the functions after it only read. Par2CriticalPackets and
 * Par2CreatorPacket then wrap the bodies under that one set id.
 */
#include "par2/par2_set.h"

#include <algorithm>

namespace partiva {
namespace {

// Zero bytes up to the next multiple of 4.
void PadToFour(std::vector<uint8_t>& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

void AppendText(std::vector<uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Ids compare as 16-byte little-endian integers: the last byte weighs most.
bool IdBefore(const Md5Digest& a, const Md5Digest& b) {
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

// The code points of UTF-8 text; nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // A stray continuation byte gives -1; a sequence cut off by the end of the text stops here,
    // before the loop below could read past it.
    if (more < 0 || text.size() - i <= static_cast<size_t>(more)) return std::nullopt;
    char32_t point = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 that two bytes must reach),
    // surrogates, and points too large for a UTF-16 pair.
    if (point < kLeast[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    points.push_back(point);
    i += static_cast<size_t>(more) + 1;
  }
  return points;
}

}  // namespace

int64_t Par2Set::SliceCount() const {
  int64_t count = 0;
  for (const Par2File& file : files) count += SlicesOf(file.length);
  return count;
}

// Follows the current file order, so an index taken before IdentifyPar2Set sorts may be wrong
// after it. With slice size 4 and lengths 10 and 3, file 1 starts at slice 3; an empty file adds
// none.
int64_t Par2Set::FirstSliceOf(size_t file) const {
  int64_t first = 0;
  for (size_t i = 0; i < file; ++i) first += SlicesOf(files[i].length);
  return first;
}

Md5Digest Par2FileId(const Md5Digest& md5_16k, int64_t length, const std::string& name) {
  std::vector<uint8_t> bytes(md5_16k.begin(), md5_16k.end());
  AppendLittleEndian(bytes, static_cast<uint64_t>(length), 8);
  // The name is hashed without the zero padding that the description body gives it.
  AppendText(bytes, name);
  return Md5Of(bytes.data(), bytes.size());
}

void IdentifyPar2Set(Par2Set& set) {
  for (Par2File& file : set.files) file.id = Par2FileId(file.md5_16k, file.length, file.name);
  // The body hashed below lists the ids in this order, so sorting must come after the ids and
  // before the set id.
  std::stable_sort(set.files.begin(), set.files.end(),
                   [](const Par2File& a, const Par2File& b) { return IdBefore(a.id, b.id); });
  const std::vector<uint8_t> body = Par2MainBody(set);
  set.set_id = Md5Of(body.data(), body.size());
}

// Needs no padding: 8 + 4 + 16 bytes per file is a multiple of 4, 44 for two files.
std::vector<uint8_t> Par2MainBody(const Par2Set& set) {
  std::vector<uint8_t> body;
  AppendLittleEndian(body, static_cast<uint64_t>(set.slice_size), 8);
  AppendLittleEndian(body, set.files.size(), 4);
  for (const Par2File& file : set.files) AppendBytes(body, file.id);
  return body;
}

std::vector<uint8_t> Par2FileDescriptionBody(const Par2File& file) {
  std::vector<uint8_t> body;
  AppendBytes(body, file.id);
  AppendBytes(body, file.md5);
  AppendBytes(body, file.md5_16k);
  AppendLittleEndian(body, static_cast<uint64_t>(file.length), 8);
  AppendText(body, file.name);
  PadToFour(body);
  return body;
}

std::vector<uint8_t> Par2SliceChecksumBody(const Par2File& file) {
  std::vector<uint8_t> body;
  AppendBytes(body, file.id);
  for (const Par2SliceChecksum& slice : file.slices) {
    AppendBytes(body, slice.md5);
    AppendLittleEndian(body, slice.crc, 4);
  }
  return body;
}

std::vector<uint8_t> Par2CreatorBody(const std::string& creator) {
  std::vector<uint8_t> body;
  AppendText(body, creator);
  PadToFour(body);
  return body;
}

std::optional<std::vector<uint8_t>> Par2UnicodeNameBody(const Par2File& file) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass for
  // ASCII. An empty name counts as ASCII.
  if (std::all_of(file.name.begin(), file.name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
    return std::nullopt;
  }
  const std::optional<std::vector<char32_t>> points = DecodeUtf8(file.name);
  if (!points) return std::nullopt;
  std::vector<uint8_t> body;
  AppendBytes(body, file.id);
  for (char32_t point : *points) {
    if (point < 0x10000) {
      AppendLittleEndian(body, point, 2);
    } else {
      // Points past 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      AppendLittleEndian(body, 0xD800 + ((point - 0x10000) >> 10), 2);
      AppendLittleEndian(body, 0xDC00 + ((point - 0x10000) & 0x3FF), 2);
    }
  }
  PadToFour(body);
  return body;
}

// Takes set_id and the file ids as they stand and recomputes neither, so a set changed after
// IdentifyPar2Set would yield packets that contradict their ids.
std::vector<std::vector<uint8_t>> Par2CriticalPackets(const Par2Set& set) {
  std::vector<std::vector<uint8_t>> packets = {EncodePar2Packet(set.set_id, Par2MainType(), Par2MainBody(set))};
  for (const Par2File& file : set.files) {
    packets.push_back(EncodePar2Packet(set.set_id, Par2FileDescriptionType(), Par2FileDescriptionBody(file)));
    packets.push_back(EncodePar2Packet(set.set_id, Par2SliceChecksumType(), Par2SliceChecksumBody(file)));
    if (auto unicode = Par2UnicodeNameBody(file)) {
      packets.push_back(EncodePar2Packet(set.set_id, Par2UnicodeNameType(), *unicode));
    }
  }
  return packets;
}

std::vector<uint8_t> Par2CreatorPacket(const Par2Set& set, const std::string& creator) {
  return EncodePar2Packet(set.set_id, Par2CreatorType(), Par2CreatorBody(creator));
}

}  // namespace partiva
