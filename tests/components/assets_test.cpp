// The three built-in assets: what the program carries is what assets/ holds,
// the tool rebuilds it byte for byte, and each file has the form the
// wizard and macOS expect, read back by readers of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>

#include "components/archives.h"
#include "desktop/app_icon.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace orvane {
namespace {

using testing::readTestFile;
using testing::TempDir;

const std::string kAssets = std::string(ORVANE_SOURCE_DIR) + "/assets";

std::string asString(std::span<const unsigned char> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8;
}
std::uint32_t le32(std::string_view s, std::size_t at) { return le16(s, at) | le16(s, at + 2) << 16; }
std::uint32_t be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// One central-directory record and what its local record says.
struct ZipRecord {
  std::string name;
  int host = -1;
  std::uint32_t externalAttributes = 0;
  std::uint32_t method = 0;
  std::uint32_t flags = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localFlags = 0;
  std::uint32_t localCrc = 0;
  // The signature, CRC and compressed size of a trailing data descriptor.
  std::uint32_t descriptorSignature = 0;
  std::uint32_t descriptorCrc = 0;
  std::uint32_t descriptorCompressedSize = 0;
};

std::vector<ZipRecord> readCentralDirectory(std::string_view zip) {
  std::vector<ZipRecord> records;
  const std::size_t end = zip.size() - 22;
  if (zip.size() < 22 || le32(zip, end) != 0x06054b50) return records;
  const std::uint32_t count = le16(zip, end + 10);
  std::size_t at = le32(zip, end + 16);
  for (std::uint32_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    if (le32(zip, at) != 0x02014b50) break;
    ZipRecord r;
    r.host = static_cast<int>(le16(zip, at + 4) >> 8);
    r.flags = le16(zip, at + 8);
    r.method = le16(zip, at + 10);
    r.crc = le32(zip, at + 16);
    r.compressedSize = le32(zip, at + 20);
    r.size = le32(zip, at + 24);
    const std::uint32_t nameLength = le16(zip, at + 28);
    const std::uint32_t skip = nameLength + le16(zip, at + 30) + le16(zip, at + 32);
    r.externalAttributes = le32(zip, at + 38);
    const std::size_t local = le32(zip, at + 42);
    r.name = std::string(zip.substr(at + 46, nameLength));
    r.localFlags = le16(zip, local + 6);
    r.localCrc = le32(zip, local + 14);
    const std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    if (r.localFlags & 8) {
      const std::size_t descriptor = data + r.compressedSize;
      r.descriptorSignature = le32(zip, descriptor);
      r.descriptorCrc = le32(zip, descriptor + 4);
      r.descriptorCompressedSize = le32(zip, descriptor + 8);
    }
    records.push_back(r);
    at += 46 + skip;
  }
  return records;
}

TEST(AssetsTest, TheProgramCarriesTheCommittedFiles) {
  EXPECT_EQ(asString(assets::iconICNS()), readTestFile(kAssets + "/AppIcon.icns"));
  EXPECT_EQ(asString(assets::dashboardAuthZip()), readTestFile(kAssets + "/dashboard_auth.zip"));
  EXPECT_EQ(asString(assets::uiTuiZip()), readTestFile(kAssets + "/ui-tui.zip"));
}

TEST(AssetsTest, TheToolRebuildsTheSameBytes) {
  TempDir tmp;
  for (const std::string out : {"first", "second"}) {
    auto built =
        runCommand(Command{.program = "/usr/bin/python3",
                           .args = {std::string(ORVANE_SOURCE_DIR) + "/tools/build_assets.py", "--out", tmp / out},
                           .capture = Capture::bothStreams});
    ASSERT_TRUE(built.ok());
    ASSERT_EQ(built->exitStatus, 0) << built->output;
  }
  for (const std::string name : {"AppIcon.icns", "dashboard_auth.zip", "ui-tui.zip"}) {
    SCOPED_TRACE(name);
    const std::string first = readTestFile(tmp / ("first/" + name));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, readTestFile(tmp / ("second/" + name)));
    EXPECT_EQ(first, readTestFile(kAssets + "/" + name)) << "assets/" << name << " is stale";
  }
}

TEST(AssetsTest, DashboardAuthZipIsAUnixArchiveWithDataDescriptors) {
  const std::vector<ZipRecord> records = readCentralDirectory(asString(assets::dashboardAuthZip()));
  std::vector<std::string> names;
  for (const ZipRecord& r : records) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "dashboard_auth/", "dashboard_auth/__init__.py", "dashboard_auth/audit.py",
                       "dashboard_auth/base.py", "dashboard_auth/cookies.py", "dashboard_auth/login_page.py",
                       "dashboard_auth/middleware.py", "dashboard_auth/prefix.py", "dashboard_auth/public_paths.py",
                       "dashboard_auth/registry.py", "dashboard_auth/routes.py", "dashboard_auth/ws_tickets.py"}));
  ASSERT_EQ(records.size(), 12u);

  const ZipRecord& dir = records[0];
  EXPECT_EQ(dir.host, 3);
  EXPECT_EQ(dir.externalAttributes >> 16, 040755u);
  EXPECT_EQ(dir.method, 0u);
  EXPECT_EQ(dir.size, 0u);
  EXPECT_EQ(dir.localFlags & 8, 0u);
  for (std::size_t i = 1; i < records.size(); ++i) {
    const ZipRecord& r = records[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.host, 3);
    EXPECT_EQ(r.externalAttributes >> 16, 0100644u);
    EXPECT_EQ(r.method, 8u);
    EXPECT_NE(r.flags & 8, 0u);
    EXPECT_NE(r.localFlags & 8, 0u);
    EXPECT_EQ(r.localCrc, 0u);
    EXPECT_EQ(r.descriptorSignature, 0x08074b50u);
    EXPECT_EQ(r.descriptorCrc, r.crc);
    EXPECT_EQ(r.descriptorCompressedSize, r.compressedSize);
    EXPECT_GT(r.size, 0u);
  }
}

TEST(AssetsTest, UiTuiZipIsAnMsdosArchiveWithBackslashNames) {
  const std::vector<ZipRecord> records = readCentralDirectory(asString(assets::uiTuiZip()));
  ASSERT_GT(records.size(), 10u);
  std::vector<std::string> directories;
  std::map<std::string, int> topLevel;
  for (const ZipRecord& r : records) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.host, 0);
    EXPECT_EQ(r.externalAttributes, 0u);
    EXPECT_TRUE(r.name.starts_with("ui-tui\\"));
    EXPECT_EQ(r.name.find('/'), std::string::npos);
    if (r.name.ends_with('\\')) {
      directories.push_back(r.name);
      EXPECT_EQ(r.method, 0u);
      EXPECT_EQ(r.size, 0u);
      EXPECT_EQ(r.compressedSize, 0u);
    } else {
      EXPECT_EQ(r.method, 8u);
      EXPECT_GT(r.size, 0u);
      const std::string rest = r.name.substr(7);
      topLevel[rest.substr(0, rest.find('\\'))]++;
    }
  }
  EXPECT_EQ(directories, (std::vector<std::string>{"ui-tui\\", "ui-tui\\packages\\"}));
  // A manifest, sources, tests, build scripts and a local sub-package.
  EXPECT_EQ(topLevel["package.json"], 1);
  for (const std::string dir : {"src", "tests", "scripts", "packages"}) EXPECT_GT(topLevel[dir], 0) << dir;
}

// The elements of an ICNS file: type and data.
std::vector<std::pair<std::string, std::string>> readIcns(std::string_view icns) {
  std::vector<std::pair<std::string, std::string>> elements;
  if (icns.size() < 8 || icns.substr(0, 4) != "icns" || be32(icns, 4) != icns.size()) return elements;
  std::size_t at = 8;
  while (at + 8 <= icns.size()) {
    const std::uint32_t length = be32(icns, at + 4);
    if (length < 8 || at + length > icns.size()) return {};
    elements.emplace_back(std::string(icns.substr(at, 4)), std::string(icns.substr(at + 8, length - 8)));
    at += length;
  }
  if (at != icns.size()) return {};
  return elements;
}

TEST(AssetsTest, IconHoldsSevenPngImagesInOrder) {
  const std::string icns = asString(assets::iconICNS());
  const auto elements = readIcns(icns);
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"ic14", 512}, {"ic09", 512}, {"ic13", 256}, {"ic08", 256}, {"ic07", 128}, {"ic12", 64}, {"ic11", 32}};
  ASSERT_EQ(elements.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [type, png] = elements[i];
    SCOPED_TRACE(type);
    EXPECT_EQ(type, expected[i].first);
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), expected[i].second);  // width
    EXPECT_EQ(be32(png, 20), expected[i].second);  // height
    EXPECT_EQ(png[24], 8);                         // bits per channel
    EXPECT_EQ(png[25], 6);                         // RGBA
    EXPECT_TRUE(png.ends_with(std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)));
  }

  // libicns, an independent reader, finds the same seven elements.
  auto listed = runCommand(
      Command{.program = "icns2png", .args = {"-l", kAssets + "/AppIcon.icns"}, .capture = Capture::bothStreams});
  if (!listed.ok()) GTEST_SKIP() << "icns2png (icnsutils) is not installed";
  EXPECT_EQ(listed->exitStatus, 0) << listed->output;
  EXPECT_NE(listed->output.find("7 elements total"), std::string::npos) << listed->output;
  for (const auto& [type, size] : expected) {
    EXPECT_NE(listed->output.find("'" + type + "'"), std::string::npos) << type;
  }
}

}  // namespace
}  // namespace orvane
