// The version resource of PE program files: what a well-formed file gives,
// and that damaged or hostile files give less, never a read outside them.
#include "platform/res/pe_version.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/pe_image.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::res::ProgramVersionInfo;
using platform::res::ReadVersionResource;
using rlx_test::BuildPeImage;
using rlx_test::PeImageLayout;

TEST(PeVersionTest, ReadsFixedVersionAndStringsOfBothFormats) {
  for (bool plus : {false, true}) {
    PeImageLayout layout;
    layout.pe32_plus = plus;
    layout.file_version = {5, 0, 2, 7};
    ProgramVersionInfo info;
    ASSERT_TRUE(ReadVersionResource(BuildPeImage(layout), "040904B0", &info)) << plus;
    ASSERT_TRUE(info.file_version.has_value());
    EXPECT_EQ((std::array<std::uint16_t, 4>{5, 0, 2, 7}), *info.file_version);
    EXPECT_EQ("Tessaro Software", info.company_name.value_or("-"));
    EXPECT_EQ("App updater", info.file_description.value_or("-"));
  }
}

TEST(PeVersionTest, OnlyTheAskedTranslationsStringsAreRead) {
  PeImageLayout layout;
  layout.tables = {{"040704b0", {{"CompanyName", "Andere GmbH"}}},
                 {"040904b0", {{"FileDescription", "Only a description"}}}};
  ProgramVersionInfo info;
  ASSERT_TRUE(ReadVersionResource(BuildPeImage(layout), "040904b0", &info));
  EXPECT_FALSE(info.company_name.has_value());
  EXPECT_EQ("Only a description", info.file_description.value_or("-"));
}

TEST(PeVersionTest, FilesWithoutAVersionResourceGiveNone) {
  PeImageLayout layout;
  layout.with_version = false;
  ProgramVersionInfo info;
  EXPECT_FALSE(ReadVersionResource(BuildPeImage(layout), "040904b0", &info));
  const std::string text = "#!/bin/sh\necho not a program of that kind\n";
  EXPECT_FALSE(ReadVersionResource(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                   "040904b0", &info));
  EXPECT_FALSE(ReadVersionResource({}, "040904b0", &info));
}

// Every cut of a good image, and every byte of its headers and resource
// directory set to 0xFF, must be read within the image (the sanitizers of
// the CI run see any stray read) and never invent the full answer from a
// cut file.
TEST(PeVersionTest, CutAndDamagedImagesStayWithinTheirBytes) {
  const std::vector<std::uint8_t> good = BuildPeImage(PeImageLayout{});
  for (std::size_t length = 0; length < good.size(); ++length) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    ProgramVersionInfo info;
    if (ReadVersionResource(cut, "040904b0", &info)) {
      EXPECT_FALSE(info.company_name && info.file_description && info.file_version) << length;
    }
  }
  for (std::size_t at = 0; at < 0x200 + 88 + 16 && at < good.size(); ++at) {
    std::vector<std::uint8_t> damaged = good;
    damaged[at] = 0xFF;
    ProgramVersionInfo info;
    ReadVersionResource(damaged, "040904b0", &info);
  }
}

TEST(PeVersionTest, ReadsProgramFilesByPath) {
  rlx_test::ScopedTempPrefix prefix;
  const std::vector<std::uint8_t> image = BuildPeImage(PeImageLayout{});
  std::ofstream(prefix.drive_c() / "tool.exe", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ProgramVersionInfo info;
  EXPECT_TRUE(platform::res::ReadProgramVersion("C:\\TOOL.EXE", "040904b0", &info));
  EXPECT_EQ("App updater", info.file_description.value_or("-"));
  EXPECT_FALSE(platform::res::ReadProgramVersion("C:\\missing.exe", "040904b0", &info));
}

}  // namespace
