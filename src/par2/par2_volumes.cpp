/*
 * Splits a number of recovery slices into volumes, names them, and recognises such names again.
 * Naming waits until the split is done, because the zero padding of every name depends on the
 * largest volume.
 */
#include "par2/par2_volumes.h"

#include <algorithm>
#include <cctype>

namespace partiva {
namespace {

std::string Padded(int value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string Par2IndexName(const std::string& stem) { return stem + ".par2"; }

std::vector<Par2Volume> Par2Volumes(const std::string& stem, int recovery_slices) {
  std::vector<Par2Volume> volumes;
  int size = 1;
  // Ten slices give counts 1, 2, 4 and 3 from first exponents 0, 1, 3 and 7, so the last volume
  // need not be the largest. Zero or fewer slices give an empty list.
  for (int first = 0; first < recovery_slices; first += volumes.back().count, size *= 2) {
    volumes.push_back({"", first, std::min(size, recovery_slices - first)});
  }
  int largest = 0;
  for (const Par2Volume& volume : volumes) largest = std::max(largest, volume.count);
  const size_t first_width = std::to_string(recovery_slices).size();
  const size_t count_width = std::to_string(largest).size();
  for (Par2Volume& volume : volumes) {
    volume.name =
        stem + ".vol" + Padded(volume.first_exponent, first_width) + "+" + Padded(volume.count, count_width) + ".par2";
  }
  return volumes;
}

bool IsPar2FileOf(const std::string& name, const std::string& stem) {
  if (name == Par2IndexName(stem)) return true;
  const std::string head = stem + ".vol";
  const std::string tail = ".par2";
  if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  // Either sign may separate the numbers. A second sign lands in the later part and fails the
  // digit test there; padding widths are not compared.
  const size_t plus = middle.find_first_of("+-");
  return plus != std::string::npos && AllDigits(middle.substr(0, plus)) && AllDigits(middle.substr(plus + 1));
}

}  // namespace partiva
