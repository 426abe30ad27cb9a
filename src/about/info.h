// TEPInfoExe reads the version strings of an executable: the string block
// named by LangId and the code page "04E4" in the version information that
// the build embeds in the ELF file (section ".partiva.version").
#pragma once

#include <string>

class TEPInfoExe {
 public:
  TEPInfoExe() = default;

  const std::string& LangId() const { return LangId_; }
  void SetLangId(const std::string& lang_id) { LangId_ = lang_id; }
  const std::string& ExeName() const { return ExeName_; }
  void SetExeName(const std::string& exe_name) { ExeName_ = exe_name; }

  const std::string& CompanyName() const { return CompanyName_; }
  const std::string& FileDescription() const { return FileDescription_; }
  const std::string& FileVersion() const { return FileVersion_; }
  const std::string& InternalName() const { return InternalName_; }
  const std::string& LegalCopyright() const { return LegalCopyright_; }
  const std::string& LegalTradeMarks() const { return LegalTradeMarks_; }
  const std::string& OriginalFilename() const { return OriginalFilename_; }
  const std::string& ProductName() const { return ProductName_; }
  const std::string& ProductVersion() const { return ProductVersion_; }
  const std::string& Comments() const { return Comments_; }

  // Fills the ten properties above from the block of ExeName, a key the block
  // lacks giving an empty property. When the file holds no readable version
  // information, or no block for LangId, every property keeps its value.
  void ReadInfo();

 private:
  std::string LangId_ = "040C";
  std::string ExeName_;
  std::string CompanyName_;
  std::string FileDescription_;
  std::string FileVersion_;
  std::string InternalName_;
  std::string LegalCopyright_;
  std::string LegalTradeMarks_;
  std::string OriginalFilename_;
  std::string ProductName_;
  std::string ProductVersion_;
  std::string Comments_;
};
