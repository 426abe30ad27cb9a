// TEPInfoExe against executables made here with objcopy: the version section
// present, absent, for another language, short of a key, and damaged.
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <libelf.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "info.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using Strings = std::vector<std::pair<std::string, std::string>>;

// Adds a version section to copies of a base program, reads them with TEPInfoExe and compares the
// resulting properties as one list. OwnBlock gives the path and value pairs, SectionBytes turns
// them into bytes, Executable wraps those in a file, and Read and Properties bring the values
// back. For some damaged files a good executable is built first, and PatchSectionHeader or
// PatchFile then spoils a field in place. The last test reads the two built programs instead.
const char kSection[] = ".partiva.version";
const char kBase[] = "/bin/true";  // any small ELF executable
const char kObjcopy[] = "/usr/bin/objcopy";

// The default language gives paths such as StringFileInfo\0C0904E4\CompanyName. There is no
// Comments key, which is why the last entry of kOwnValues is empty.
Strings OwnBlock(const std::string& lang = "0C09") {
  const std::string block = "StringFileInfo\\" + lang + "04E4\\";
  return {
      {"FixedFileInfo\\FileVersion", PARTIVA_VERSION},
      {block + "CompanyName", "Maker"},
      {block + "FileDescription", "Partiva"},
      {block + "FileVersion", PARTIVA_VERSION},
      {block + "InternalName", "Partiva"},
      {block + "LegalCopyright", "Copyright (C) Maker"},
      {block + "LegalTrademarks", "TM"},
      {block + "OriginalFilename", "partiva"},
      {block + "ProductName", "Partiva"},
      {block + "ProductVersion", PARTIVA_PRODUCT_VERSION},
  };
}

// Each path and each value ends with a zero byte and one more zero closes the list, so the single
// pair a, b becomes the five bytes a 0 b 0 0.
std::string SectionBytes(const Strings& strings) {
  std::string bytes;
  for (const auto& [path, value] : strings) {
    bytes += path;
    bytes += '\0';
    bytes += value;
    bytes += '\0';
  }
  return bytes + '\0';
}

class InfoTest : public ::testing::Test {
 protected:
  // A copy of the base executable with a version section holding bytes.
  std::string Executable(const std::string& name, const std::string& bytes) {
    std::string blob = dir.File(name + ".section");
    testkit::WriteFile(blob, bytes);
    std::string exe = dir.File(name);
    auto run = testkit::RunProgram(kObjcopy, {"--add-section", std::string(kSection) + "=" + blob, kBase, exe});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return exe;
  }

  // The order is shared with kOwnValues, and the test for a missing key relies on InternalName
  // being at index 3.
  static std::vector<std::string> Properties(const TEPInfoExe& info) {
    return {info.CompanyName(),    info.FileDescription(), info.FileVersion(),      info.InternalName(),
            info.LegalCopyright(), info.LegalTradeMarks(), info.OriginalFilename(), info.ProductName(),
            info.ProductVersion(), info.Comments()};
  }

  static TEPInfoExe Read(const std::string& exe, const std::string& lang_id = "0C09") {
    TEPInfoExe info;
    info.SetExeName(exe);
    info.SetLangId(lang_id);
    info.ReadInfo();
    return info;
  }

  const std::vector<std::string> kAllEmpty = std::vector<std::string>(10);
  const std::vector<std::string> kOwnValues = {
      "Maker",   "Partiva", PARTIVA_VERSION,         "Partiva", "Copyright (C) Maker", "TM",
      "partiva", "Partiva", PARTIVA_PRODUCT_VERSION, ""};
  testkit::TempDir dir;
};

TEST_F(InfoTest, StartsWithLanguage040CAndEverythingElseEmpty) {
  TEPInfoExe info;
  EXPECT_EQ(info.LangId(), "040C");
  EXPECT_EQ(info.ExeName(), "");
  EXPECT_EQ(Properties(info), kAllEmpty);
}

TEST_F(InfoTest, ReadsEveryKeyOfTheChosenBlock) {
  std::string exe = Executable("own", SectionBytes(OwnBlock()));
  EXPECT_EQ(Properties(Read(exe)), kOwnValues);
  // The block name and the keys are found whatever their case.
  EXPECT_EQ(Properties(Read(exe, "0c09")), kOwnValues);
}

TEST_F(InfoTest, AKeyTheBlockLacksGivesAnEmptyPropertyOnly) {
  Strings strings = OwnBlock();
  std::erase_if(strings, [](const auto& entry) { return entry.first.ends_with("\\InternalName"); });
  std::vector<std::string> expected = kOwnValues;
  expected[3] = "";
  EXPECT_EQ(Properties(Read(Executable("no_internal_name", SectionBytes(strings)))), expected);
}

TEST_F(InfoTest, NoSectionOrNoBlockForTheLanguageKeepsWhatWasRead) {
  std::string own = Executable("own", SectionBytes(OwnBlock()));
  Strings english_and_own = OwnBlock("0409");
  for (const auto& entry : OwnBlock("0C09")) english_and_own.push_back(entry);
  std::string other_language = Executable("other_language", SectionBytes(OwnBlock("0409")));

  EXPECT_EQ(Properties(Read(own, "040C")), kAllEmpty);  // the default language finds nothing
  EXPECT_EQ(Properties(Read(other_language)), kAllEmpty);
  EXPECT_EQ(Properties(Read(Executable("both", SectionBytes(english_and_own)))), kOwnValues);

  // Each second file fails in its own way: no version section, no 0C09 block, no file at all. The
  // values read before must survive all three.
  for (const std::string& second : {std::string(kBase), other_language, dir.File("missing")}) {
    TEPInfoExe info = Read(own);
    info.SetExeName(second);
    info.ReadInfo();
    EXPECT_EQ(Properties(info), kOwnValues) << second;
  }
}

// Sets one field of the version section's header in the file itself.
void PatchSectionHeader(const std::string& exe, size_t field_offset, uint64_t value) {
  // libelf needs this call before the others. A failed ASSERT leaves just this helper, and the
  // calling test goes on.
  ASSERT_EQ(elf_version(EV_CURRENT) == EV_NONE, false);
  int fd = open(exe.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  ASSERT_NE(elf, nullptr);
  // Callers pass offsets into Elf64_Shdr and eight bytes are written, which fits sh_offset and
  // sh_size but would overrun a four-byte field.
  ASSERT_EQ(gelf_getclass(elf), ELFCLASS64);
  GElf_Ehdr file_header;
  ASSERT_NE(gelf_getehdr(elf, &file_header), nullptr);
  size_t names = 0;
  ASSERT_EQ(elf_getshdrstrndx(elf, &names), 0);
  off_t header_offset = -1;
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr header;
    gelf_getshdr(scn, &header);
    if (std::string(elf_strptr(elf, names, header.sh_name)) == kSection) {
      // File position of the header: with the table at 1000 and 64 bytes per entry, section 3 has
      // its header at 1000 + 3 * 64 = 1192.
      header_offset = off_t(file_header.e_shoff + elf_ndxscn(scn) * file_header.e_shentsize);
    }
  }
  elf_end(elf);
  ASSERT_GE(header_offset, 0);
  ASSERT_EQ(pwrite(fd, &value, sizeof value, header_offset + off_t(field_offset)), ssize_t(sizeof value));
  close(fd);
}

// Overwrites bytes of the file at offset with those of value.
template <class T>
void PatchFile(const std::string& path, off_t offset, T value) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The type of value sets how many bytes are written, so callers cast to the exact width of the
  // field.
  ASSERT_EQ(pwrite(fd, &value, sizeof value, offset), ssize_t(sizeof value));
  close(fd);
}

TEST_F(InfoTest, DamagedOrForeignFilesGiveNothingAndNeverReadOutside) {
  std::string good = SectionBytes(OwnBlock());

  std::string past_end = Executable("past_end", good);
  // The section now starts 8 bytes before the end of the file but keeps its full size, so it runs
  // past the end.
  PatchSectionHeader(past_end, offsetof(Elf64_Shdr, sh_offset), std::filesystem::file_size(past_end) - 8);
  std::string wrapping = Executable("wrapping", good);
  // The size becomes 2^64 - 5, so adding a section offset of 5 or more wraps round to a small
  // number that would pass a plain offset + size check.
  PatchSectionHeader(wrapping, offsetof(Elf64_Shdr, sh_size), ~uint64_t(0) - 4);

  std::string headers_past_end = Executable("headers_past_end", good);
  PatchFile(headers_past_end, offsetof(Elf64_Ehdr, e_shoff), uint64_t(std::filesystem::file_size(headers_past_end)));
  std::string names_out_of_range = Executable("names_out_of_range", good);
  // 0xfeff is the highest index below ELF's reserved range, so it counts as an ordinary section
  // number, far above those the file has.
  PatchFile(names_out_of_range, offsetof(Elf64_Ehdr, e_shstrndx), uint16_t(0xfeff));

  std::string truncated = dir.File("truncated");
  std::string whole = testkit::ReadFile(Executable("whole", good));
  testkit::WriteFile(truncated, whole.substr(0, whole.size() / 2));

  std::string not_elf = dir.File("not_elf");
  testkit::WriteFile(not_elf, good);

  // Drops the closing zero and the last value's own zero. The nine entries before it are still
  // whole, yet the expected result is empty: one bad entry spoils the section.
  std::string no_zero = good.substr(0, good.size() - 2);  // ends inside a value

  // value_cut_off stops right after the zero that ends the CompanyName path. too_large holds
  // intact entries, so just the 100,000 zeros behind them set it apart from a good file.
  const std::vector<std::string> damaged = {
      past_end,
      wrapping,
      headers_past_end,
      names_out_of_range,
      truncated,
      not_elf,
      Executable("no_terminating_zero", no_zero),
      Executable("value_cut_off", good.substr(0, good.find("Maker"))),
      Executable("too_large", good + std::string(100000, '\0')),
      Executable("empty_section", ""),
      dir.Path(),  // a folder
  };
  for (const std::string& exe : damaged) EXPECT_EQ(Properties(Read(exe)), kAllEmpty) << exe;
}

TEST_F(InfoTest, BothProgramsCarryTheirVersionInformation) {
  for (const auto& [path, name] :
       {std::pair{PARTIVA_GUI_PATH, "partiva"}, std::pair{PARTIVA_CLI_PATH, "partiva-cli"}}) {
    // Read asks for 0C09 by default, so both programs must carry that block. An empty property
    // doesn't tell a missing key from an empty value.
    TEPInfoExe info = Read(path);
    EXPECT_EQ(info.FileVersion(), PARTIVA_VERSION) << path;
    EXPECT_EQ(info.FileDescription(), "Partiva");
    EXPECT_EQ(info.InternalName(), "Partiva");
    EXPECT_EQ(info.ProductName(), "Partiva");
    EXPECT_EQ(info.ProductVersion(), PARTIVA_PRODUCT_VERSION);
    EXPECT_EQ(info.OriginalFilename(), name);
    EXPECT_EQ(info.CompanyName(), PARTIVA_MAKER);
    EXPECT_EQ(info.LegalCopyright(), PARTIVA_COPYRIGHT);
    EXPECT_EQ(info.LegalTradeMarks(), "");
    EXPECT_EQ(info.Comments(), "");
  }
}

}  // namespace
}  // namespace partiva
