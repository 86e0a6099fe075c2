// extractZipBytes against archives crafted record by record.
#include "components/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"
#include "zip_maker.h"

namespace orvane {
namespace {

using testing::fileMode;
using testing::kHostMsdos;
using testing::kHostUnix;
using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;
using testing::ZipEntrySpec;
using testing::ZipMaker;

constexpr std::uint32_t kUnixDir = 040755u << 16;

Status extract(const std::string& archive, const std::string& dest) {
  return extractZipBytes({reinterpret_cast<const unsigned char*>(archive.data()), archive.size()}, dest);
}

bool isDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

class ZipExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { oldUmask_ = umask(022); }
  void TearDown() override { umask(oldUmask_); }

  TempDir tmp_;
  std::string dest_ = tmp_ / "dest";

 private:
  mode_t oldUmask_ = 0;
};

TEST_F(ZipExtractTest, WritesEntriesWithFixedModesUnderTheUmask) {
  // The archive's own modes (0700, 0600, 0755) are never applied.
  const std::string archive =
      ZipMaker()
          .add({.name = "pkg/", .data = "", .externalAttributes = 040700u << 16})
          .add({.name = "pkg/stored.txt", .data = "stored\n", .externalAttributes = 0100600u << 16})
          .add({.name = "pkg/sub/deflated.txt",
                .data = std::string(5000, 'z') + "end",
                .deflate = true,
                .externalAttributes = 0100755u << 16})
          .bytes();
  for (mode_t mask : {022, 077}) {
    SCOPED_TRACE(mask);
    TempDir tmp;
    umask(mask);
    ASSERT_TRUE(extract(archive, tmp / "dest").ok());
    EXPECT_EQ(readTestFile(tmp / "dest/pkg/stored.txt"), "stored\n");
    EXPECT_EQ(readTestFile(tmp / "dest/pkg/sub/deflated.txt"), std::string(5000, 'z') + "end");
    const int dirMode = static_cast<int>(0755 & ~mask);
    const int fileModeWanted = static_cast<int>(0644 & ~mask);
    EXPECT_EQ(fileMode(tmp / "dest"), dirMode);
    EXPECT_EQ(fileMode(tmp / "dest/pkg"), dirMode);
    EXPECT_EQ(fileMode(tmp / "dest/pkg/sub"), dirMode);
    EXPECT_EQ(fileMode(tmp / "dest/pkg/stored.txt"), fileModeWanted);
    EXPECT_EQ(fileMode(tmp / "dest/pkg/sub/deflated.txt"), fileModeWanted);
  }
}

TEST_F(ZipExtractTest, BackslashesAreSeparatorsAndMissingParentsAreMade) {
  const std::string archive =
      ZipMaker()
          .add({.name = "top\\", .data = "", .host = kHostMsdos, .externalAttributes = 0})
          .add({.name = "top\\a\\b\\file.ts",
                .data = "export {};\n",
                .deflate = true,
                .host = kHostMsdos,
                .externalAttributes = 0})
          .add({.name = "top\\empty\\", .data = "", .host = kHostMsdos, .externalAttributes = 0})
          .bytes();
  ASSERT_TRUE(extract(archive, dest_).ok());
  EXPECT_EQ(readTestFile(dest_ + "/top/a/b/file.ts"), "export {};\n");
  EXPECT_TRUE(isDir(dest_ + "/top/empty"));
  EXPECT_EQ(fileMode(dest_ + "/top/a"), 0755);
  EXPECT_EQ(fileMode(dest_ + "/top/a/b"), 0755);
  EXPECT_FALSE(exists(dest_ + "/top\\a\\b\\file.ts"));
}

TEST_F(ZipExtractTest, DirectoriesTellByRecordedTypeAndEverythingElseIsAFile) {
  const std::string archive =
      ZipMaker()
          .add({.name = "unix-dir", .data = "", .host = kHostUnix, .externalAttributes = kUnixDir})
          .add({.name = "dos-dir", .data = "", .host = kHostMsdos, .externalAttributes = 0x10})
          .add({.name = "dos-file", .data = "x", .host = kHostMsdos, .externalAttributes = 0})
          // A symbolic link is written as a file holding the link's target.
          .add({.name = "link", .data = "/etc/passwd", .host = kHostUnix, .externalAttributes = 0120777u << 16})
          .bytes();
  ASSERT_TRUE(extract(archive, dest_).ok());
  EXPECT_TRUE(isDir(dest_ + "/unix-dir"));
  EXPECT_TRUE(isDir(dest_ + "/dos-dir"));
  EXPECT_EQ(readTestFile(dest_ + "/dos-file"), "x");
  struct stat st {};
  ASSERT_EQ(lstat((dest_ + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readTestFile(dest_ + "/link"), "/etc/passwd");
}

TEST_F(ZipExtractTest, ExistingFilesAreRewrittenInPlaceAndOthersLeftAlone) {
  writeTestFile(dest_ + "/keep/config.py", "a much longer old content that must not survive\n", 0600);
  writeTestFile(dest_ + "/keep/mine.txt", "not in the archive\n", 0640);
  chmod((dest_ + "/keep").c_str(), 0700);
  const std::string archive = ZipMaker()
                                  .add({.name = "keep/", .data = "", .externalAttributes = kUnixDir})
                                  .add({.name = "keep/config.py", .data = "new\n", .deflate = true})
                                  .bytes();
  ASSERT_TRUE(extract(archive, dest_).ok());
  EXPECT_EQ(readTestFile(dest_ + "/keep/config.py"), "new\n");
  EXPECT_EQ(fileMode(dest_ + "/keep/config.py"), 0600);
  EXPECT_EQ(fileMode(dest_ + "/keep"), 0700);
  EXPECT_EQ(readTestFile(dest_ + "/keep/mine.txt"), "not in the archive\n");
}

TEST_F(ZipExtractTest, EntriesFollowTheCentralDirectoryOrder) {
  // Two entries of one name: the later one in the central directory wins,
  // though its local record comes first in the file.
  const std::string archive = ZipMaker()
                                  .add({.name = "same.txt", .data = "first\n"})
                                  .add({.name = "same.txt", .data = "second\n", .deflate = true})
                                  .bytes({1, 0});
  ASSERT_TRUE(extract(archive, dest_).ok());
  EXPECT_EQ(readTestFile(dest_ + "/same.txt"), "second\n");
}

TEST_F(ZipExtractTest, ChecksumFailureStopsAndKeepsWhatWasWritten) {
  const std::string big(300 * 1024, 'q');
  for (bool deflated : {true, false}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    TempDir tmp;
    const std::string archive = ZipMaker()
                                    .add({.name = "a.txt", .data = "fine\n", .deflate = true})
                                    .add({.name = "b.txt", .data = big, .deflate = deflated, .wrongCrc = true})
                                    .add({.name = "c.txt", .data = "never\n"})
                                    .bytes();
    Status s = extract(archive, tmp / "dest");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "read b.txt: CRC error");
    EXPECT_EQ(readTestFile(tmp / "dest/a.txt"), "fine\n");
    EXPECT_TRUE(exists(tmp / "dest/b.txt"));
    EXPECT_FALSE(exists(tmp / "dest/c.txt"));
  }
}

TEST_F(ZipExtractTest, NamesLeavingTheDestinationAreRefusedBeforeWriting) {
  const std::string outside = tmp_ / "evil";
  const struct {
    std::string name;
    std::uint8_t host;
    std::string shown;  // the name as the message quotes it
  } cases[] = {
      {"../evil", kHostUnix, R"("../evil")"},    {"a/../../evil", kHostUnix, R"("a/../../evil")"},
      {"..\\evil", kHostMsdos, R"("..\\evil")"}, {"a\\..\\..\\evil", kHostMsdos, R"("a\\..\\..\\evil")"},
      {"../evil/", kHostUnix, R"("../evil/")"},  {outside, kHostUnix, "\"" + outside + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dest = tmp_ / ("dest" + std::to_string(&c - cases));
    const std::string archive = ZipMaker()
                                    .add({.name = "first.txt", .data = "1"})
                                    .add({.name = c.name, .data = c.name.ends_with('/') ? "" : "pwned", .host = c.host})
                                    .bytes();
    Status s = extract(archive, dest);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "zip 条目 " + c.shown + " 的路径指向目标目录之外，已拒绝解压");
    EXPECT_EQ(readTestFile(dest + "/first.txt"), "1");
    EXPECT_FALSE(exists(outside));
  }

  // ".." that stays inside the destination is fine.
  ASSERT_TRUE(extract(ZipMaker().add({.name = "a/../inside.txt", .data = "ok"}).bytes(), dest_).ok());
  EXPECT_EQ(readTestFile(dest_ + "/inside.txt"), "ok");
}

TEST_F(ZipExtractTest, NamesThatResolveToTheDestinationItself) {
  // As a file such an entry would take the destination's place: refused.
  const struct {
    std::string name;
    std::uint8_t host;
    std::string shown;
  } files[] = {
      {"", kHostUnix, R"("")"},
      {".", kHostUnix, R"(".")"},
      {"a/..", kHostUnix, R"("a/..")"},
      {"a\\..", kHostMsdos, R"("a\\..")"},
      {"./a/../.", kHostUnix, R"("./a/../.")"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // Alone in the archive, before the destination exists.
    Status s = extract(ZipMaker().add({.name = c.name, .data = "pwned", .host = c.host}).bytes(), tmp / "dest");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "zip 条目 " + c.shown + " 没有文件名，指向目标目录本身，已拒绝解压");
    EXPECT_FALSE(exists(tmp / "dest"));
    // After other entries, which stay.
    s = extract(
        ZipMaker().add({.name = "first.txt", .data = "1"}).add({.name = c.name, .data = "x", .host = c.host}).bytes(),
        tmp / "dest");
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(isDir(tmp / "dest"));
    EXPECT_EQ(readTestFile(tmp / "dest/first.txt"), "1");
  }

  // As a directory it does nothing, and the entries after it are extracted.
  const std::string archive = ZipMaker()
                                  .add({.name = "./", .data = ""})
                                  .add({.name = "a/../", .data = ""})
                                  .add({.name = ".", .data = "", .externalAttributes = kUnixDir})
                                  .add({.name = "a\\..\\", .data = "", .host = kHostMsdos, .externalAttributes = 0})
                                  .add({.name = "after.txt", .data = "2"})
                                  .bytes();
  ASSERT_TRUE(extract(archive, dest_).ok());
  EXPECT_EQ(readTestFile(dest_ + "/after.txt"), "2");
  EXPECT_FALSE(exists(dest_ + "/a"));
}

TEST_F(ZipExtractTest, AFileInADirectorysPlaceFailsWithTheFileSystemsMessage) {
  writeTestFile(dest_ + "/x", "a plain file\n");
  for (const std::string name : {"x/", "x/y.txt"}) {
    SCOPED_TRACE(name);
    Status s = extract(ZipMaker().add({.name = name, .data = name.ends_with('/') ? "" : "y"}).bytes(), dest_);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "mkdir " + dest_ + "/x: 路径中有一项不是文件夹（Not a directory）");
  }
  EXPECT_EQ(readTestFile(dest_ + "/x"), "a plain file\n");
}

TEST_F(ZipExtractTest, UnreadableArchivesAndEntries) {
  for (const std::string& junk : {std::string(), std::string("PK\3\4 not really a zip archive")}) {
    Status s = extract(junk, dest_);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().starts_with("读取 zip 失败: ")) << s.message();
    EXPECT_GT(s.message().size(), std::string("读取 zip 失败: ").size());
  }
  EXPECT_FALSE(exists(dest_));

  Status s = extract(ZipMaker().add({.name = "odd.bin", .data = "xyz", .method = 6}).bytes(), dest_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "open odd.bin: Compression method not supported");
  EXPECT_FALSE(exists(dest_ + "/odd.bin"));
}

}  // namespace
}  // namespace orvane
