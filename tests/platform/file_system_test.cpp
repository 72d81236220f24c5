// Files and folders on real disks: listings that fail, trees removed without following links,
// and scratch folders that a killed scan leaves behind only until the next clean-up.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "File.h"
#include "FileSystem.h"
#include "FolderListing.h"
#include "TempFolder.h"
#include "testkit.h"

namespace {

using namespace QrxPlatform;
using UnzipTestKit::PathExists;
using UnzipTestKit::TTempFolder;
namespace fs = std::filesystem;

// Plant writes a three-byte file. Only its existence as a file matters to the tests, not its
// content.
bool Plant(const std::string& path) { return UnzipTestKit::WriteFile(path, {'q', 'r', 'x'}); }

// Writes the file, then clears every write permission bit, so removal code meets a file it may not
// write. The result is false if either step fails, and callers wrap it in ASSERT_TRUE.
bool PlantReadOnly(const std::string& path) {
  if (!Plant(path)) return false;
  std::error_code error;
  // The error_code overload keeps a failure from throwing; the failure shows up as the false
  // result instead.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, error);
  return !error;
}

// A link to a folder; false where the system makes none (Wine makes no symbolic links).
bool MakeFolderLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
  ::CreateSymbolicLinkA(link.c_str(), target.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // The result of the creation call is not used. Success is judged by whether the link path now
  // exists as a reparse point, so a system that makes no link answers false.
  const DWORD attributes = ::GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  // symlink returns zero only when it made the link.
  return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

// Calls Next until it answers false. A failed listing therefore gives an empty vector, and only
// Failed() tells it apart from a folder that lists nothing.
std::vector<TFolderEntry> ListAll(TFolderListing& listing) {
  std::vector<TFolderEntry> entries;
  TFolderEntry entry;
  while (listing.Next(entry)) entries.push_back(entry);
  return entries;
}

// A missing name adds a non-fatal failure and answers Other, so the test runs on and its kind
// comparison fails as well.
TEntryKind KindIn(const std::vector<TFolderEntry>& entries, const std::string& name) {
  const auto found =
      std::find_if(entries.begin(), entries.end(), [&](const TFolderEntry& e) { return e.Name == name; });
  EXPECT_NE(found, entries.end()) << name << " is not listed";
  return found == entries.end() ? TEntryKind::Other : found->Kind;
}

// The marker file inside a folder is what tells this program's scratch folders apart from other
// folders.
std::string Marker(const std::string& folder) { return folder + kSeparator + kScratchMarkerName; }

// ---- Listings ----

// A read at an offset takes its bytes from there, whatever the file's position, and comes short
// where the file ends.
TEST(FileTest, ReadAtReadsFromItsOffsetAndStopsAtTheEnd) {
  TTempFolder temp;
  const std::string path = temp / "data.bin";
  const UnzipTestKit::TBytes bytes = UnzipTestKit::RandomBytes(10000, 7);
  UnzipTestKit::WriteFile(path, bytes);
  TFile file;
  ASSERT_TRUE(file.OpenRead(path));
  // Each row gives an offset, the bytes asked and the bytes expected. At 9990 only the 10 bytes
  // before the end come back; at or past 10000 the answer is 0; a negative offset answers -1.
  struct TRow {
    int64_t Offset;
    size_t Count;
    int64_t Got;
  } rows[] = {{5000, 100, 100}, {0, 10000, 10000}, {9990, 100, 10}, {10000, 5, 0}, {20000, 5, 0}, {-1, 5, -1}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Offset);
    // Seeking to 3 before each read means a ReadAt that used the file position would return the
    // wrong bytes and fail the comparison.
    ASSERT_TRUE(file.Seek(3));  // the position does not count
    UnzipTestKit::TBytes read(row.Count);
    ASSERT_EQ(file.ReadAt(row.Offset, read.data(), read.size()), row.Got);
    // Only the bytes actually returned are compared. Rows answering 0 or -1 have nothing to
    // compare, and -1 would index before the buffer.
    if (row.Got > 0) {
      EXPECT_TRUE(std::equal(read.begin(), read.begin() + row.Got, bytes.begin() + row.Offset));
    }
  }
}

TEST(FolderListingTest, FailsWhereThereIsNoFolderToList) {
  TTempFolder temp;
  ASSERT_TRUE(MakeFolder(temp / "empty"));
  ASSERT_TRUE(Plant(temp / "file.txt"));
  // An empty folder must list. A missing folder, a file, a path under a missing folder and an
  // over-long name must all fail.
  const struct {
    std::string Folder;
    bool Failed;
  } cases[] = {
      {temp / "empty", false},
      {temp / "missing", true},
      {temp / "file.txt", true},
      {temp / "missing" + kSeparator + "deeper", true},
      {temp / std::string(300, 'x'), true},  // a name longer than the system allows
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Folder);
    // The listing is given the folder with a trailing separator.
    TFolderListing listing(test.Folder + kSeparator);
    const std::vector<TFolderEntry> entries = ListAll(listing);
    EXPECT_EQ(listing.Failed(), test.Failed);
    // An empty folder still lists "." and "..".
    EXPECT_EQ(entries.size(), test.Failed ? 0u : 2u);
  }
}

TEST(FolderListingTest, TellsFilesFromFolders) {
  TTempFolder temp;
  ASSERT_TRUE(Plant(temp / "file.txt"));
  ASSERT_TRUE(MakeFolder(temp / "folder"));
  TFolderListing listing(temp.Path() + kSeparator);
  const std::vector<TFolderEntry> entries = ListAll(listing);
  EXPECT_FALSE(listing.Failed());
  EXPECT_EQ(KindIn(entries, "file.txt"), TEntryKind::File);
  EXPECT_EQ(KindIn(entries, "folder"), TEntryKind::Folder);
}

TEST(FolderListingTest, TakesALinkToAFolderForALink) {
  TTempFolder temp;
  ASSERT_TRUE(MakeFolder(temp / "target"));
  // Where no folder link can be made, the test skips rather than fails.
  if (!MakeFolderLink(temp / "link", temp / "target")) GTEST_SKIP() << "no links to folders here";
  TFolderListing listing(temp.Path() + kSeparator);
  // The link must be listed as FolderLink, not Folder, so that callers can tell it apart from a
  // real subfolder.
  EXPECT_EQ(KindIn(ListAll(listing), "link"), TEntryKind::FolderLink);
}

// ---- Removing trees ----

TEST(RemoveTreeTest, RemovesEverythingReadOnlyFilesIncluded) {
  TTempFolder temp;
  const std::string tree = temp / "tree";
  const std::string sub = tree + kSeparator + "sub";
  ASSERT_TRUE(MakeFolder(tree));
  ASSERT_TRUE(MakeFolder(sub));
  ASSERT_TRUE(MakeFolder(tree + kSeparator + "empty"));
  ASSERT_TRUE(Plant(tree + kSeparator + "a.txt"));
  // Read-only files sit both at the top and in a subfolder, so removal must cope with them at
  // every level.
  ASSERT_TRUE(PlantReadOnly(tree + kSeparator + "read-only.txt"));
  ASSERT_TRUE(PlantReadOnly(sub + kSeparator + "read-only.txt"));
  ASSERT_TRUE(Plant(temp / "tree.txt"));  // beside the tree, and named like it

  EXPECT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(PathExists(tree));
  // The file beside the tree survives, so removal does not take paths that merely begin with the
  // tree's name.
  EXPECT_TRUE(PathExists(temp / "tree.txt"));
}

TEST(RemoveTreeTest, CopesWithADeepTree) {
  constexpr int kDepth = 60;  // as deep as a Windows path of single-byte names allows
  TTempFolder temp;
  const std::string tree = temp / "tree";
  std::string folder = tree;
  ASSERT_TRUE(MakeFolder(folder));
  for (int level = 0; level < kDepth; ++level) {
    // Each level adds a separator and one letter, so 60 levels add 120 characters to the temporary
    // folder's path.
    folder += std::string(1, kSeparator) + "d";
    ASSERT_TRUE(MakeFolder(folder)) << level;
  }
  // The file at the bottom keeps the deepest folder from being empty.
  ASSERT_TRUE(Plant(folder + kSeparator + "bottom.txt"));

  EXPECT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(PathExists(tree));
}

TEST(RemoveTreeTest, RemovesLinksWithoutFollowingThem) {
  TTempFolder temp;
  const std::string outside = temp / "outside";
  const std::string tree = temp / "tree";
  ASSERT_TRUE(MakeFolder(outside));
  ASSERT_TRUE(Plant(outside + kSeparator + "keep.txt"));
  ASSERT_TRUE(MakeFolder(tree));
  ASSERT_TRUE(MakeFolder(tree + kSeparator + "sub"));
  // The first link tests whether links can be made at all. The later ones are asserted, since a
  // system that made one makes more.
  if (!MakeFolderLink(tree + kSeparator + "link", outside)) GTEST_SKIP() << "no links to folders here";
  ASSERT_TRUE(MakeFolderLink(tree + kSeparator + "sub" + kSeparator + "link", outside));
  // This link is not inside the tree; it is handed to RemoveTree on its own below.
  ASSERT_TRUE(MakeFolderLink(temp / "top-link", outside));

  EXPECT_TRUE(RemoveTree(tree));
  EXPECT_FALSE(PathExists(tree));
  // Given a link itself, RemoveTree removes only the link.
  EXPECT_TRUE(RemoveTree(temp / "top-link"));
  EXPECT_FALSE(PathExists(temp / "top-link"));
  // keep.txt survives both removals, which shows that no link was followed.
  EXPECT_TRUE(PathExists(outside + kSeparator + "keep.txt"));
}

#ifdef _WIN32
TEST(RemoveTreeTest, AnswersFalseWhenAFileStaysAndRemovesTheRest) {
  TTempFolder temp;
  const std::string tree = temp / "tree";
  ASSERT_TRUE(MakeFolder(tree));
  ASSERT_TRUE(Plant(tree + kSeparator + "a.txt"));
  ASSERT_TRUE(Plant(tree + kSeparator + "z.txt"));
  const std::string held = tree + kSeparator + "held.txt";
  // Share mode 0 opens held.txt exclusively, so it cannot be deleted while this handle stays open.
  HANDLE file = ::CreateFileA(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);

  // The answer is false because held.txt, and so the tree, remain. Yet neither a.txt nor z.txt is
  // left, whatever order the listing gives, so removal goes on past the entry it cannot delete.
  EXPECT_FALSE(RemoveTree(tree));
  EXPECT_TRUE(PathExists(held));
  EXPECT_FALSE(PathExists(tree + kSeparator + "a.txt"));
  EXPECT_FALSE(PathExists(tree + kSeparator + "z.txt"));
  ::CloseHandle(file);
}
#endif

// ---- Scratch folders ----

TEST(ScratchFolderNameTest, IsTnAndADecimalNumberBelow65000) {
  // A scratch name is "TN" and decimal digits with no leading zero, though "TN0" alone is allowed.
  // The value must be below 65000, "TN" must be upper case, and nothing may come before it or
  // after the digits.
  const struct {
    const char* Name;
    bool Scratch;
  } cases[] = {
      {"TN0", true},      {"TN7", true},      {"TN123", true},     {"TN64999", true},  {"TN65000", false},
      {"TN70000", false}, {"TN99999", false}, {"TN100000", false}, {"TN00012", false}, {"TN012", false},
      {"TN00", false},    {"TN", false},      {"TNX", false},      {"TN12a", false},   {"TN-1", false},
      {"TN 1", false},    {"tn12", false},    {"XTN12", false},    {"", false},
  };
  for (const auto& test : cases) EXPECT_EQ(IsScratchFolderName(test.Name), test.Scratch) << test.Name;
}

TEST(ScratchFolderTest, MakesItsFolderWithAMarkerAndRemovesItWithAllItHolds) {
  TTempFolder temp;
  const std::string path = temp / "TN1";
  {
    // The inner scope ends the scratch folder's lifetime at the closing brace.
    TScratchFolder scratch;
    ASSERT_TRUE(scratch.Create(path));
    EXPECT_EQ(scratch.Path(), path);
    EXPECT_TRUE(PathExists(Marker(path)));
    ASSERT_TRUE(MakeFolder(path + kSeparator + "sub"));
    // A read-only file in a subfolder makes the removal on destruction clear read-only state deep
    // in the tree.
    ASSERT_TRUE(PlantReadOnly(path + kSeparator + "sub" + kSeparator + "member.txt"));
  }
  // Destruction removed the folder together with everything put into it after Create.
  EXPECT_FALSE(PathExists(path));
}

TEST(ScratchFolderTest, LeavesATakenNameAlone) {
  TTempFolder temp;
  TScratchFolder live;
  ASSERT_TRUE(live.Create(temp / "TN1"));
  ASSERT_TRUE(MakeFolder(temp / "TN2"));
  const struct {
    std::string Folder;
    bool Marked;
  } taken[] = {
      {temp / "TN1", true},   // a live scan's
      {temp / "TN2", false},  // another program's
  };
  for (const auto& test : taken) {
    SCOPED_TRACE(test.Folder);
    const std::string content = test.Folder + kSeparator + "content.txt";
    ASSERT_TRUE(Plant(content));
    {
      TScratchFolder second;
      // Create fails on an existing folder, whether a live scan holds it or another program made
      // it.
      EXPECT_FALSE(second.Create(test.Folder));
    }
    // Neither the failed Create nor the second object's destruction touches the folder's contents.
    EXPECT_TRUE(PathExists(content));
    // TN1 keeps its marker and TN2 does not gain one.
    EXPECT_EQ(PathExists(Marker(test.Folder)), test.Marked);
  }
}

TEST(RemoveAbandonedScratchFoldersTest, RemovesOnlyMarkedScratchFoldersThatNoLiveScanHolds) {
  TTempFolder temp;
  const struct {
    const char* Name;
    bool Marked;
    bool Removed;
  } folders[] = {
      {"TN0", true, true},      {"TN1", true, true},      {"TN64999", true, true},
      {"TN123", false, false},  // another program's
      {"TNX", true, false},     {"TN00012", true, false}, {"TN70000", true, false},
      {"TN65000", true, false}, {"XTN5", true, false},
  };
  for (const auto& folder : folders) {
    const std::string path = temp / folder.Name;
    ASSERT_TRUE(MakeFolder(path));
    // Each folder holds a read-only file, so the folders that are removed must be removed with it.
    ASSERT_TRUE(PlantReadOnly(path + kSeparator + "member.txt"));
    if (folder.Marked) {
      ASSERT_TRUE(Plant(Marker(path)));
    }
  }
  TScratchFolder live;
  // TN2 is marked but held by a live scan, so clean-up must leave it.
  ASSERT_TRUE(live.Create(temp / "TN2"));
  ASSERT_TRUE(Plant(temp / "TN3"));  // a file, not a folder
  ASSERT_TRUE(MakeFolder(temp / "TN4"));
  // TN4's marker path is a folder, not a file, so TN4 does not count as marked.
  ASSERT_TRUE(MakeFolder(Marker(temp / "TN4")));  // a folder, not a marker

  // The count is 3: TN0, TN1 and TN64999. The held TN2, the unmarked TN123, the misnamed folders,
  // the file TN3 and TN4 all stay.
  EXPECT_EQ(RemoveAbandonedScratchFolders(temp.Path() + kSeparator), 3);
  for (const auto& folder : folders) EXPECT_NE(PathExists(temp / folder.Name), folder.Removed) << folder.Name;
  EXPECT_TRUE(PathExists(Marker(temp / "TN2")));
  EXPECT_TRUE(PathExists(temp / "TN3"));
  EXPECT_TRUE(PathExists(Marker(temp / "TN4")));
  // A second pass finds nothing, so the count covers only what a pass removed.
  EXPECT_EQ(RemoveAbandonedScratchFolders(temp.Path() + kSeparator), 0);
}

TEST(RemoveAbandonedScratchFoldersTest, PassesOverALinkNamedLikeAScratchFolder) {
  TTempFolder temp;
  const std::string outside = temp / "outside";
  ASSERT_TRUE(MakeFolder(outside));
  // The link's target is marked, so seen through the link, TN1 looks like an abandoned scratch
  // folder.
  ASSERT_TRUE(Plant(Marker(outside)));
  if (!MakeFolderLink(temp / "TN1", outside)) GTEST_SKIP() << "no links to folders here";

  // Nothing is removed and the target's marker is still reachable, so the link is neither followed
  // nor removed.
  EXPECT_EQ(RemoveAbandonedScratchFolders(temp.Path() + kSeparator), 0);
  EXPECT_TRUE(PathExists(Marker(temp / "TN1")));
}

// Another process that makes a scratch folder and holds it until it is killed, as a scan is.
class TScratchHolder {
 public:
  // Blocks until the other process has made the folder or has ended; Holds tells which happened.
  explicit TScratchHolder(const std::string& folder);
  // The destructor kills the process, so a failed assertion does not leave it running.
  ~TScratchHolder() { Kill(); }
  TScratchHolder(const TScratchHolder&) = delete;
  TScratchHolder& operator=(const TScratchHolder&) = delete;
  bool Holds() const { return Holds_; }  // the folder is made and its marker held
  // Ends the process abruptly, so its scratch folder is never destroyed and stays on disk, as
  // after a killed scan. A second call does nothing.
  void Kill();

 private:
  bool Holds_ = false;
#ifdef _WIN32
  PROCESS_INFORMATION Process_{};
#else
  pid_t Child_ = -1;
#endif
};

#ifdef _WIN32
// The holder is this test program again, running only the child's test below.
constexpr char kHeldFolderVariable[] = "QRX_TEST_HELD_SCRATCH_FOLDER";
// The child gets the event handle's value as decimal text and parses it back.
constexpr char kReadyEventVariable[] = "QRX_TEST_SCRATCH_READY_EVENT";

TScratchHolder::TScratchHolder(const std::string& folder) {
  // The handle is inheritable, and CreateProcessA below passes handles on, so the same value is
  // valid in the child.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE ready = ::CreateEventA(&inherited, TRUE, FALSE, nullptr);
  char program[MAX_PATH];
  ::GetModuleFileNameA(nullptr, program, sizeof program);
  // Runs only the child test. Its DISABLED_ prefix keeps normal runs from picking it up, so the
  // flag to run disabled tests is required.
  std::string command = std::string("\"") + program +
                        "\" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=ScratchHolderChild.*";
  ::SetEnvironmentVariableA(kHeldFolderVariable, folder.c_str());
  ::SetEnvironmentVariableA(kReadyEventVariable, std::to_string(reinterpret_cast<std::uintptr_t>(ready)).c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // A null environment gives the child this process's environment, which includes the two
  // variables. They are cleared right after the start.
  const bool started =
      ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &Process_);
  ::SetEnvironmentVariableA(kHeldFolderVariable, nullptr);
  ::SetEnvironmentVariableA(kReadyEventVariable, nullptr);
  if (started) {
    const HANDLE awaited[] = {ready, Process_.hProcess};
    // Waiting on the process as well keeps a child that fails Create and exits from hanging the
    // test. Holds is true only when the event is signalled first.
    Holds_ = ::WaitForMultipleObjects(2, awaited, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  ::CloseHandle(ready);
}

void TScratchHolder::Kill() {
  // Does nothing if the process never started or was already killed.
  if (!Process_.hProcess) return;
  ::TerminateProcess(Process_.hProcess, 1);
  ::WaitForSingleObject(Process_.hProcess, INFINITE);
  ::CloseHandle(Process_.hThread);
  ::CloseHandle(Process_.hProcess);
  Process_ = {};
}

// Runs only inside a TScratchHolder. It makes the folder, signals the parent and sleeps until it
// is killed.
TEST(ScratchHolderChild, DISABLED_HoldsAScratchFolderUntilKilled) {
  const char* folder = std::getenv(kHeldFolderVariable);
  const char* ready = std::getenv(kReadyEventVariable);
  ASSERT_TRUE(folder && ready) << "runs only as a TScratchHolder";
  TScratchFolder scratch;
  // If Create fails, the child ends without signalling, and the parent sees the process handle
  // signalled instead.
  ASSERT_TRUE(scratch.Create(folder));
  ::SetEvent(reinterpret_cast<HANDLE>(std::strtoull(ready, nullptr, 10)));
  ::Sleep(INFINITE);
}
#else
TScratchHolder::TScratchHolder(const std::string& folder) {
  int channel[2];
  // If the pipe fails, Child_ stays -1 and Holds stays false.
  if (::pipe(channel) != 0) return;
  Child_ = ::fork();
  if (Child_ == 0) {
    TScratchFolder scratch;
    const char made = scratch.Create(folder) ? 1 : 0;
    if (::write(channel[1], &made, 1) != 1) ::_exit(1);
    // The child waits here until SIGKILL, so its scratch folder is never destroyed.
    for (;;) ::pause();
  }
  ::close(channel[1]);
  char made = 0;
  // The short-circuit skips the read when fork failed; a zero byte means Create failed.
  Holds_ = Child_ > 0 && ::read(channel[0], &made, 1) == 1 && made;
  ::close(channel[0]);
}

void TScratchHolder::Kill() {
  if (Child_ <= 0) return;
  ::kill(Child_, SIGKILL);
  ::waitpid(Child_, nullptr, 0);
  // Resetting Child_ makes a second Kill, including the destructor's, do nothing.
  Child_ = -1;
}
#endif

TEST(RemoveAbandonedScratchFoldersTest, TakesTheFolderOfAKilledScanAtTheNextCleanUp) {
  TTempFolder temp;
  const std::string folder = temp / "TN42";
  TScratchHolder holder(folder);
  ASSERT_TRUE(holder.Holds());

  // A live holder in another process keeps its marked TN42 from being removed.
  EXPECT_EQ(RemoveAbandonedScratchFolders(temp.Path() + kSeparator), 0);
  EXPECT_TRUE(PathExists(Marker(folder)));
  holder.Kill();
  // Killing the holder does not remove the marker; only the next clean-up does.
  EXPECT_TRUE(PathExists(Marker(folder)));
  EXPECT_EQ(RemoveAbandonedScratchFolders(temp.Path() + kSeparator), 1);
  EXPECT_FALSE(PathExists(folder));
}

}  // namespace
