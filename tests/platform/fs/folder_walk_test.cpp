/*
 * Records the order in which a folder walk calls its visitor and compares it with a full expected
 * list. One test walks a real tree with links, a link loop and an unreadable folder. The other
 * swaps in an in-memory source, which makes it possible to give folders different device numbers
 * without mounting anything. Stopping from inside a callback and refusing a sub-folder are checked
 * too.
 */
#include "platform/fs/folder_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

// What a walk saw: "folder" for a folder listed, "folder|name" for a file.
std::vector<std::string> Walk(const std::string& root, const FolderVisitor& extra = {}) {
  std::vector<std::string> seen;
  std::atomic<bool> stop{false};
  FolderVisitor visitor;
  visitor.on_folder = [&](const std::string& folder) { seen.push_back(folder); };
  visitor.on_file = [&](const std::string& folder, std::string_view name) {
    seen.push_back(folder + "|" + std::string(name));
  };
  // Only the enter filter is taken from the caller, because the other two callbacks do the
  // recording. Left empty, it refuses nothing.
  visitor.enter = extra.enter;
  WalkFolders(root, stop, visitor);
  return seen;
}

// Creates missing parent folders as well, so a single call can build a whole branch.
void Place(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(FolderWalkTest, DepthFirstInListingOrderWithoutFollowingLinks) {
  rlx_test::ScopedTempPrefix prefix;
  rlx_test::ScopedTempDir outside;
  const std::filesystem::path c = prefix.drive_c() / "Tree";
  Place(c / "a/b/deep.exe");
  Place(c / "a/one.exe");
  Place(c / "z.exe");
  Place(outside.path() / "far/away.exe");
  std::filesystem::create_directory_symlink(c / "a", c / "a/b/loop");  // a link loop
  std::filesystem::create_directory_symlink(outside.path() / "far", c / "a/far");
  std::filesystem::create_symlink(outside.path() / "far/away.exe", c / "a/away.exe");
  std::filesystem::create_directories(c / "locked");
  Place(c / "locked/hidden.exe");
  // With no permissions the folder can still be named by its parent but not listed, unless the
  // test runs as root.
  std::filesystem::permissions(c / "locked", std::filesystem::perms::none);

  // A folder is recorded before its contents, and its entries follow in name order, with a
  // sub-folder walked fully before the next entry. That puts "a" and "locked" ahead of "z.exe".
  // The three links appear nowhere, and the unreadable folder is reported without ending the walk.
  std::vector<std::string> expected = {"C:\\Tree\\",
                                       "C:\\Tree\\a\\",
                                       "C:\\Tree\\a\\b\\",
                                       "C:\\Tree\\a\\b\\|deep.exe",
                                       "C:\\Tree\\a\\|one.exe",
                                       "C:\\Tree\\locked\\",
                                       "C:\\Tree\\|z.exe"};
  // Root may read any folder: then the locked one is listed too.
  if (geteuid() == 0) expected.insert(expected.begin() + 6, "C:\\Tree\\locked\\|hidden.exe");
  EXPECT_EQ(expected, Walk("C:\\Tree\\"));

  // The caller may refuse a sub-folder; a root that is a link is not walked.
  FolderVisitor refuse;
  refuse.enter = [](const std::string& folder) { return folder != "C:\\Tree\\a\\"; };
  // Drops entries 1 to 4, which are folder "a" and everything below it: a refused folder is not
  // reported either.
  expected.erase(expected.begin() + 1, expected.begin() + 5);
  EXPECT_EQ(expected, Walk("C:\\Tree\\", refuse));
  EXPECT_TRUE(Walk("C:\\Tree\\a\\far\\").empty());
  // Without this, removing the temporary tree could fail on the unreadable folder.
  std::filesystem::permissions(c / "locked", std::filesystem::perms::owner_all);
}

// A tree held in memory, with a device number per folder.
struct FakeTree {
  // The list callback keeps a pointer to this object, so the tree must outlive the source made
  // from it.
  FolderSource Source() {
    FolderSource source;
    source.list = [this](std::string_view path, std::vector<DirEntry>* entries) {
      // Paths are matched exactly, including the trailing slash, so the keys must be spelled as
      // the walk passes them.
      auto it = folders.find(std::string(path));
      if (it == folders.end()) return kErrorPathNotFound;
      *entries = it->second;
      return kSuccess;
    };
    // The device call answers 1 for any path, so the root is on device 1. Sub-folders carry their
    // own number in their DirEntry.
    source.device = [](std::string_view, std::uint64_t* device) {
      *device = 1;
      return kSuccess;
    };
    return source;
  }
  std::map<std::string, std::vector<DirEntry>> folders;
};

// The last field is the device number, which is what the walk compares to spot a mounted folder.
DirEntry Folder(const char* name, std::uint64_t device) { return {name, EntryKind::kDirectory, 0, 0, device}; }
DirEntry File(const char* name) { return {name, EntryKind::kFile, 1, 0, 1}; }

TEST(FolderWalkTest, AMountedFolderIsNotEnteredAndStopEndsTheWalkAtTheNextEntry) {
  FakeTree tree;
  tree.folders["/r/"] = {Folder("mnt", 2), Folder("own", 1), File("last.exe")};
  tree.folders["/r/mnt/"] = {File("mounted.exe")};
  tree.folders["/r/own/"] = {File("a.exe"), File("b.exe"), File("c.exe")};
  // Both walks below read the in-memory tree through this object. It is declared after the tree
  // and so is destroyed first.
  ScopedFolderSource scoped(tree.Source());
  // "mnt" is on device 2 and the root on device 1, so it is neither reported nor listed, although
  // the tree has contents for it.
  EXPECT_EQ((std::vector<std::string>{"/r/", "/r/own/", "/r/own/|a.exe", "/r/own/|b.exe", "/r/own/|c.exe",
                                      "/r/|last.exe"}),
            Walk("/r/"));

  std::atomic<bool> stop{false};
  std::vector<std::string> files;
  // on_folder and enter stay unset here, so the walk must accept a visitor with missing callbacks.
  FolderVisitor visitor;
  visitor.on_file = [&](const std::string&, std::string_view name) {
    files.emplace_back(name);
    // The flag is raised in the middle of a folder. b.exe and c.exe beside it and last.exe in the
    // parent must all be left out, so the flag has to be checked for each entry, not just once per
    // folder.
    if (name == "a.exe") stop = true;
  };
  WalkFolders("/r/", stop, visitor);
  EXPECT_EQ(std::vector<std::string>{"a.exe"}, files);
}

}  // namespace
}  // namespace platform
