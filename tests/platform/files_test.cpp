#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "temp_dir.h"

namespace orvane {
namespace {

using testing::fileMode;
using testing::readTestFile;
using testing::TempDir;
using testing::writeTestFile;

TEST(Files, ExistenceTestsFollowLinks) {
  TempDir tmp;
  writeTestFile(tmp / "plain", "x", 0600);  // no execute bit: still a file
  ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink((tmp / "plain").c_str(), (tmp / "link").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "gone").c_str(), (tmp / "broken").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "dir").c_str(), (tmp / "dirlink").c_str()), 0);

  EXPECT_TRUE(fileExists(tmp / "plain"));
  EXPECT_TRUE(fileExists(tmp / "link"));
  EXPECT_FALSE(fileExists(tmp / "broken"));
  EXPECT_FALSE(fileExists(tmp / "dir"));
  EXPECT_FALSE(fileExists(tmp / "missing"));
  EXPECT_FALSE(fileExists(tmp / "plain/below"));
  EXPECT_FALSE(fileExists(""));
  EXPECT_TRUE(dirExists(tmp / "dir"));
  EXPECT_TRUE(dirExists(tmp / "dirlink"));
  EXPECT_FALSE(dirExists(tmp / "plain"));
  EXPECT_FALSE(dirExists(tmp / "broken"));
}

TEST(Files, PathsAreJoinedAndCleaned) {
  static const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "."},       {"/", "/"},       {"a//b/", "a/b"}, {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"}, {"../a", "../a"}, {"a/..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
  EXPECT_EQ(joinPath({"/home/u/", "", ".orvane", "config.yaml"}), "/home/u/.orvane/config.yaml");
  EXPECT_EQ(joinPath({"", ".orvane"}), ".orvane");
  EXPECT_EQ(parentPath("/a/b/c"), "/a/b");
  EXPECT_EQ(parentPath("c"), ".");
}

TEST(Files, MakeDirsCreatesParentsAndNamesTheFailingPath) {
  TempDir tmp;
  ASSERT_TRUE(makeDirs(tmp / "a/b/c", 0755).ok());
  EXPECT_TRUE(dirExists(tmp / "a/b/c"));
  EXPECT_EQ(fileMode(tmp / "a/b"), 0755);
  EXPECT_TRUE(makeDirs(tmp / "a/b/c", 0755).ok());

  writeTestFile(tmp / "file", "x");
  Status s = makeDirs(tmp / "file/sub", 0755);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "mkdir " + tmp / "file" + ": 路径中有一项不是文件夹（Not a directory）");
}

TEST(Files, WriteFileTruncatesInPlaceAndKeepsTheMode) {
  TempDir tmp;
  const std::string p = tmp / "f";
  ASSERT_TRUE(writeFile(p, "long content", 0600).ok());
  EXPECT_EQ(fileMode(p), 0600);
  chmod(p.c_str(), 0640);
  ASSERT_TRUE(writeFile(p, "short", 0600).ok());
  EXPECT_EQ(readTestFile(p), "short");
  EXPECT_EQ(fileMode(p), 0640);
  EXPECT_FALSE(writeFile(tmp / "missing/f", "x", 0644).ok());
}

TEST(Files, ReplaceFileSwapsInAWholeFileWithExactlyTheMode) {
  TempDir tmp;
  const std::string p = tmp / "config.yaml";
  writeTestFile(p, "old secret", 0644);
  struct stat before {};
  stat(p.c_str(), &before);
  ASSERT_TRUE(replaceFile(p, "new", 0600).ok());
  EXPECT_EQ(readTestFile(p), "new");
  EXPECT_EQ(fileMode(p), 0600);
  struct stat after {};
  stat(p.c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino);

  // A directory that cannot be written leaves the old file alone and no
  // temporary file behind.
  if (geteuid() != 0) {
    chmod(tmp.path().c_str(), 0555);
    EXPECT_FALSE(replaceFile(p, "newer", 0600).ok());
    chmod(tmp.path().c_str(), 0755);
    EXPECT_EQ(readTestFile(p), "new");
  }
  Status s = replaceFile(tmp / "missing/x", "x", 0644);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("missing/x"), std::string::npos);
}

// A write interrupted between its temporary file and the rename leaves that
// file (here with an old key in it): the next write of the same file
// replaces it, and removes the numbered ones of earlier versions, so no
// second copy stays. A link at the temporary name is not followed.
TEST(Files, ReplaceFileClearsWhatAnInterruptedWriteLeft) {
  TempDir tmp;
  const std::string p = tmp / "config.yaml";
  EXPECT_EQ(replacementPath(p), tmp / ".config.yaml.new");
  writeTestFile(tmp / ".config.yaml.new", "api_key: old", 0600);
  writeTestFile(tmp / ".config.yaml.tmp2430696746", "api_key: older", 0600);
  // Names that are not a temporary file of this one stay.
  for (const char* other : {".config.yaml.tmp", ".config.yaml.tmp12x", ".other.yaml.tmp5", "config.yaml.tmp7"}) {
    writeTestFile(tmp / other, "x");
  }
  writeTestFile(tmp / "outside", "keep");
  ASSERT_EQ(symlink((tmp / "outside").c_str(), (tmp / ".start.sh.new").c_str()), 0);

  ASSERT_TRUE(replaceFile(p, "api_key: new", 0600).ok());
  ASSERT_TRUE(replaceFile(tmp / "start.sh", "#!/bin/sh\n", 0755).ok());
  EXPECT_EQ(readTestFile(p), "api_key: new");
  EXPECT_EQ(readTestFile(tmp / "outside"), "keep");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".config.yaml.tmp", ".config.yaml.tmp12x", ".other.yaml.tmp5",
                                             "config.yaml", "config.yaml.tmp7", "outside", "start.sh"}));
}

// readFile reads regular files only, and nothing at a path makes either
// function wait: a FIFO, with a writer or without, is opened and left.
TEST(Files, ReadFileReadsRegularFilesWholeAndNeverWaits) {
  TempDir tmp;
  std::string big(200000, 'x');  // more than one read, a NUL inside
  big[70000] = '\0';
  writeTestFile(tmp / "big", big);
  writeTestFile(tmp / "empty", "");
  ASSERT_EQ(symlink((tmp / "big").c_str(), (tmp / "link").c_str()), 0);
  ASSERT_EQ(mkdir((tmp / "dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((tmp / "held").c_str(), 0644), 0);
  const int writer = open((tmp / "held").c_str(), O_RDWR);  // its own reader: it opens at once
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x", 1), 1);

  const struct {
    std::string name;
    // readFile's content, or its error message after the path.
    std::string read;
    std::optional<std::string> regular;
  } cases[] = {
      {"big", big, big},
      {"link", big, big},
      {"empty", "", ""},
      {"missing", "open <>: 文件或文件夹不存在（No such file or directory）", std::nullopt},
      {"dir", "read <>: 此处是一个文件夹（Is a directory）", std::nullopt},
      {"fifo", "read <>: Invalid argument", std::nullopt},
      {"held", "read <>: Invalid argument", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string path = tmp / c.name;
    auto read = readFile(path);
    std::string expected = c.read;
    if (const auto at = expected.find("<>"); at != std::string::npos) expected.replace(at, 2, path);
    EXPECT_EQ(read.ok() ? *read : read.error().message(), expected) << c.name;
    auto regular = readRegularFile(path);
    ASSERT_TRUE(regular.ok()) << c.name << ": " << regular.error().message();
    EXPECT_EQ(*regular, c.regular) << c.name;
  }
  close(writer);

  // Any other failure is an error for both.
  writeTestFile(tmp / "plain", "x");
  const std::string below = tmp / "plain/below";
  const std::string notDir = "open " + below + ": 路径中有一项不是文件夹（Not a directory）";
  EXPECT_EQ(readFile(below).error().message(), notDir);
  EXPECT_EQ(readRegularFile(below).error().message(), notDir);
}

}  // namespace
}  // namespace orvane
