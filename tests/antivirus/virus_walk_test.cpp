// The antivirus walk over real folders and real archives, with the real extractor and the
// real engine primed with an EICAR signature.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FileSystem.h"
#include "FolderListing.h"
#include "matcher.h"
#include "qrx_virus_walk.h"
#include "virus_testkit.h"

namespace {

using namespace VirusTestKit;
using QrxPlatform::kSeparator;
using UnzipTestKit::TTempFolder;
namespace fs = std::filesystem;

// The prefix the walk puts before every file it reports through ShowStatus; expected statuses are
// built from it plus a folder, a separator and a name, and archive members add " : " and the
// member's name.
const std::string kScanning = "Analyse du fichier ";

// Each test gets a fresh Root to plant files in, a Temp folder handed to the walk as its scratch
// space, an engine holding one EICAR signature, and recorders for the statuses, scanned paths and
// finds the hooks deliver.
class VirusWalkTest : public testing::Test {
 protected:
  VirusWalkTest() {
    const std::vector<TSignatureEntry> table = EicarSignatureTable();
    // The table holds a single entry, so the count passed is 1; Engine owns the matcher for the
    // fixture's whole life.
    Engine = QrxEngine::TMatcher::FromTable(table.data(), 1);
    // Only a default: tests that want the system's temporary folder or a missing folder overwrite
    // it before calling Walk.
    Options.TempFolder = Temp.Path();
  }

  // Joins the path under Root and turns each '/' into the platform separator, so tests can write
  // "sub/deeper/eicar.com" on every platform and get Root, sub, deeper and eicar.com joined by
  // kSeparator.
  std::string Path(const std::string& relative) const {
    std::string path = Root / relative;
    for (char& c : path) {
      if (c == '/') c = kSeparator;
    }
    return path;
  }
  // Through the platform layer, so that folders named in any script and of any depth are made.
  void Plant(const std::string& relative, const TBytes& bytes) {
    const std::string path = Path(relative);
    // The search starts just past Root and its separator, so each later separator ends one folder
    // to make; for "sub/deeper/x" it makes Root/sub, then Root/sub/deeper, parents first, and the
    // last component is left for the file.
    for (std::size_t at = Root.Path().size() + 1; (at = path.find(kSeparator, at)) != std::string::npos; ++at)
      QrxPlatform::MakeFolder(path.substr(0, at));
    // An ASSERT in a void helper returns only from Plant, not from the test, but the failure is
    // still recorded.
    ASSERT_TRUE(UnzipTestKit::WriteFile(path, bytes));
  }

  // Every hook captures this, so the fixture must outlive the walk; Walk creates and destroys the
  // walk within one call.
  TVirusScanHooks Hooks() {
    TVirusScanHooks hooks;
    // Read at each check, so a test can set Stop from OnStatus and end the walk part way.
    hooks.StopRequested = [this] { return Stop; };
    hooks.ShowStatus = [this](const std::string& text) {
      Statuses.push_back(text);
      // The text is recorded before the test's callback runs, so OnStatus already sees it counted
      // in Statuses; StopEndsTheWalkAtTheNextEntry relies on that count.
      if (OnStatus) OnStatus(text);
    };
    // Every path handed to the engine lands in Scanned, whether or not its scan succeeds.
    hooks.ScanFile = [this](const std::string& path, TVirusInfo& info) {
      Scanned.push_back(path);
      const QrxEngine::TScanResult result = Engine->ScanFile(path.c_str());
      // Any status other than Clean or Infected is returned to the walk as a failed scan, with
      // info left untouched.
      if (result.Status != QrxEngine::TScanStatus::Clean && result.Status != QrxEngine::TScanStatus::Infected)
        return false;
      info.Infected = result.Status == QrxEngine::TScanStatus::Infected;
      // The name is looked up from the engine's slot only for infected results; clean results
      // carry an empty name.
      info.VirusName = info.Infected ? std::string(Engine->Name(result.Slot)) : std::string();
      return true;
    };
    hooks.ReportInfection = [this](const TVirusFind& find) { Finds.push_back(find); };
    return hooks;
  }

  // Runs a fresh walk over Root with the current Options, keeps its count of objects not fully
  // scanned, and returns how many threats it found.
  int Walk() {
    TVirusWalk walk(Hooks(), Options);
    walk.WalkFolder(Root.Path());
    NotFullyScanned = walk.NotFullyScanned();
    return walk.ThreatsFound();
  }

  bool SawStatus(const std::string& text) const {
    return std::find(Statuses.begin(), Statuses.end(), text) != Statuses.end();
  }
  // Full paths of everything left directly under Temp; an empty result after a walk means every
  // scratch folder it made was removed.
  std::vector<std::string> TempLeftOvers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(Temp.Path()))) names.push_back(entry.path().string());
    return names;
  }

  TTempFolder Root;
  TTempFolder Temp;
  std::unique_ptr<QrxEngine::TMatcher> Engine;
  TVirusScanOptions Options;
  bool Stop = false;
  int NotFullyScanned = 0;
  std::function<void(const std::string&)> OnStatus;
  std::vector<std::string> Statuses;
  std::vector<std::string> Scanned;  // what went to the engine
  std::vector<TVirusFind> Finds;
};

// Of the three infected files found, .profile is a dot file in Root and is scanned;
// .cache/eicar.com sits in a dot folder and is skipped; archive.zip.bak is no archive name, so it
// is scanned as a plain file with no member.
TEST_F(VirusWalkTest, FindsInfectedFilesInEveryFolderButDotFolders) {
  Plant("clean.txt", UnzipTestKit::TextBytes(5000, 1));
  Plant("sub/deeper/eicar.com", Eicar());
  Plant(".profile", Eicar());
  Plant(".cache/eicar.com", Eicar());
  Plant("archive.zip.bak", Eicar());

  EXPECT_EQ(3, Walk());
  std::vector<std::string> found;
  for (const TVirusFind& find : Finds) {
    found.push_back(find.ObjectPath);
    EXPECT_EQ(kEicarSignatureName, find.VirusName);
    EXPECT_EQ("", find.MemberName);
    EXPECT_FALSE(find.Removed);
  }
  // Sorted so the check does not depend on the order in which the walk visits entries.
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::string>{Path(".profile"), Path("archive.zip.bak"), Path("sub/deeper/eicar.com")}), found);
  EXPECT_TRUE(SawStatus(kScanning + Root.Path() + kSeparator + "clean.txt"));
  EXPECT_TRUE(SawStatus(kScanning + Path("sub/deeper") + kSeparator + "eicar.com"));
  // Four statuses, one per file scanned; the file under .cache produces none.
  EXPECT_EQ(4u, Statuses.size());
  // Without AutoDelete an infected file stays where it was.
  EXPECT_TRUE(fs::exists(Path("sub/deeper/eicar.com")));
}

TEST_F(VirusWalkTest, AutomaticRemovalDeletesTheFile) {
  Plant("eicar.com", Eicar());
  Options.AutoDelete = true;
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_TRUE(Finds[0].Removed);
  EXPECT_FALSE(fs::exists(Path("eicar.com")));
}

// With AutoDelete on, every row must give a find that names its file or archive, carries the
// expected member name, and is removed from disk.
TEST_F(VirusWalkTest, FindsShowsAndRemovesFilesNamedInAnyScriptAtAnyDepth) {
  std::string deep;
  // Six levels of 48 repeated letters plus "_папка" and a slash, which takes the last row's path
  // past 300 characters, as checked below.
  for (char level = 'a'; level < 'g'; ++level) deep += std::string(48, level) + "_папка/";
  TZipMember utf8Member = DeflatedMember("вирус/病毒😀.com", Eicar());
  utf8Member.Flags = 0x800;                                       // the name is UTF-8
  TZipMember dosMember = DeflatedMember("caf\x82.com", Eicar());  // é in the MS-DOS code pages
  // Member is the name each find should carry: empty for a plain file, and with folders inside an
  // archive shown joined by backslashes.
  const struct {
    const char* Case;
    std::string Relative;
    TBytes Content;
    std::string Member;
  } rows[] = {
      {"cyrillic name", "вирус.com", Eicar(), ""},
      {"cjk name", "病毒.com", Eicar(), ""},
      {"emoji name", "😀 virus.com", Eicar(), ""},
      {"inside a folder so named", "папка 病毒 😀/eicar.com", Eicar(), ""},
      {"archive so named", "архив 病毒.zip", Zip({DeflatedMember("eicar.com", Eicar())}), "eicar.com"},
      {"member so named", "utf8-names.zip", Zip({utf8Member}), "вирус\\病毒😀.com"},
      {"member named in the ms-dos code page", "dos-names.zip", Zip({dosMember}), "café.com"},
      {"past 300 characters", deep + "вирус.com", Eicar(), ""},
  };
  for (const auto& row : rows) Plant(row.Relative, row.Content);
  // rows[7] is the "past 300 characters" row.
  ASSERT_GT(Path(rows[7].Relative).size(), 300u);
  Options.AutoDelete = true;

  // Eight finds, one per row, since each archive holds exactly one infected member.
  EXPECT_EQ(8, Walk());
  EXPECT_EQ(0, NotFullyScanned);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Case);
    const auto find = std::find_if(Finds.begin(), Finds.end(),
                                   [&](const TVirusFind& f) { return f.ObjectPath == Path(row.Relative); });
    ASSERT_NE(find, Finds.end());
    EXPECT_EQ(find->MemberName, row.Member);
    EXPECT_TRUE(find->Removed);
    // For archive rows the whole archive is gone, not just its member.
    EXPECT_FALSE(UnzipTestKit::PathExists(Path(row.Relative)));
    const std::string path = Path(row.Relative);
    // name indexes just past the last separator, splitting the path into its folder and its file
    // name.
    const std::size_t name = path.rfind(kSeparator) + 1;
    // Only plain files are checked for their status; the folder part goes through DisplayFolder,
    // which ends it with a separator and shortens the long folder of the last row.
    if (row.Member.empty()) {
      EXPECT_TRUE(SawStatus(kScanning + TVirusWalk::DisplayFolder(path.substr(0, name)) + path.substr(name)));
    }
  }
}

// Lists through the platform layer, which takes the folder with a trailing separator; only "." and
// ".." entries still count as empty.
bool IsEmptyFolder(const std::string& folder) {
  QrxPlatform::TFolderListing listing(folder + kSeparator);
  QrxPlatform::TFolderEntry entry;
  while (listing.Next(entry))
    if (entry.Name != "." && entry.Name != "..") return false;
  return true;
}

// Points the system's folder for temporary files elsewhere for as long as it lives.
class TTempFolderVariable {
 public:
  // The UTF-8 folder is widened before it is set, so a name in any script reaches the Windows
  // variable; the buffer holds 1024 wide characters.
  explicit TTempFolderVariable(const std::string& folder) {
#ifdef _WIN32
    wchar_t wide[1024];
    ::MultiByteToWideChar(CP_UTF8, 0, folder.c_str(), -1, wide, 1024);
    ::SetEnvironmentVariableW(L"TMP", wide);
#else
    ::setenv("TMPDIR", folder.c_str(), 1);
#endif
  }
  // On Windows this restores the TMP value saved at construction, or removes TMP when that value
  // was empty; elsewhere TMPDIR is simply removed, not restored.
  ~TTempFolderVariable() {
#ifdef _WIN32
    ::SetEnvironmentVariableW(L"TMP", Saved_.empty() ? nullptr : Saved_.c_str());
#else
    ::unsetenv("TMPDIR");
#endif
  }
  // Copying is deleted so that only one object ever puts the variable back.
  TTempFolderVariable(const TTempFolderVariable&) = delete;
  TTempFolderVariable& operator=(const TTempFolderVariable&) = delete;

 private:
#ifdef _WIN32
  // A default member initializer runs before the constructor body, so TMP is saved before it is
  // overwritten.
  std::wstring Saved_ = [] {
    wchar_t saved[1024] = L"";
    ::GetEnvironmentVariableW(L"TMP", saved, 1024);
    return std::wstring(saved);
  }();
#endif
};

// The walk's scratch folder here comes from the system's temporary folder variable, pointed at a
// folder named in several scripts; it must hold something while a member's status is shown and be
// empty after the walk.
TEST_F(VirusWalkTest, UnpacksArchivesUnderATemporaryFolderNamedInAnyScript) {
  const std::string profileTemp = Temp / "Пользователь 病毒 😀";
  ASSERT_TRUE(QrxPlatform::MakeFolder(profileTemp));
  const TTempFolderVariable variable(profileTemp);
  Options.TempFolder.clear();  // the system's, as the program takes it
  Plant("archive.zip", Zip({DeflatedMember("eicar.com", Eicar())}));
  bool unpackedThere = false;  // the member's status comes with its scratch folder made
  // Turns true once any status arrives while profileTemp holds an entry, and stays true after
  // that.
  OnStatus = [&](const std::string&) { unpackedThere = unpackedThere || !IsEmptyFolder(profileTemp); };

  EXPECT_EQ(1, Walk());
  EXPECT_EQ(0, NotFullyScanned);
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ("eicar.com", Finds[0].MemberName);
  EXPECT_TRUE(unpackedThere);
  EXPECT_TRUE(IsEmptyFolder(profileTemp));
}

// A separator is appended when missing; up to 58 characters with it the folder is kept whole, past
// that it becomes the first 40 characters, a separator, "...", a separator, the last 18 characters
// and a separator.
TEST(DisplayFolderTest, ShortensLongFoldersToTheirHeadAndTail) {
  const std::string s(1, kSeparator);
  EXPECT_EQ("C:" + s + "WINDOWS" + s, TVirusWalk::DisplayFolder("C:" + s + "WINDOWS"));
  EXPECT_EQ("C:" + s + "WINDOWS" + s, TVirusWalk::DisplayFolder("C:" + s + "WINDOWS" + s));
  const std::string f57 = "C:" + s + std::string(52, 'a') + s + "b";  // 58 with the separator added
  EXPECT_EQ(f57 + s, TVirusWalk::DisplayFolder(f57));
  // f58 is 2 + 1 + 52 + 1 + 2 = 58 characters, 59 with the separator, so it is shortened: 40 + 1 +
  // 3 + 1 + 18 + 1 gives 64.
  const std::string f58 = f57 + "c";  // 59 with the separator
  const std::string shown = TVirusWalk::DisplayFolder(f58);
  EXPECT_EQ(64u, shown.size());
  // The tail of 18 is taken from f58 before the separator is added.
  EXPECT_EQ(f58.substr(0, 40) + s + "..." + s + f58.substr(f58.size() - 18) + s, shown);
}

// Lengths count UTF-8 characters: each "ж" is two bytes, the emoji four, and neither is ever cut
// in two.
TEST(DisplayFolderTest, CountsCharactersNotBytes) {
  const std::string s(1, kSeparator);
  const auto repeated = [](const std::string& character, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += character;
    return text;
  };
  // 57 characters, 111 bytes: short enough as it is.
  const std::string f57 = "C:" + s + repeated("ж", 54);
  EXPECT_EQ(f57 + s, TVirusWalk::DisplayFolder(f57));
  // 3 + 55 + 1 = 59 characters, 60 with the separator, so it is shortened: the head of 40 is "C:",
  // a separator and 37 "ж", and the tail of 18 is 17 "ж" plus the whole emoji.
  const std::string f59 = "C:" + s + repeated("ж", 55) + "😀";
  EXPECT_EQ("C:" + s + repeated("ж", 37) + s + "..." + s + repeated("ж", 17) + "😀" + s, TVirusWalk::DisplayFolder(f59));
}

// Only a final ".zip" in any case marks an archive; ".zip" alone qualifies, while "zip" without a
// dot, "a.zipx" and "a.zi" do not.
TEST(ArchiveNameTest, OnlyTheLastExtensionCounts) {
  for (const char* name : {"readme.zip", "DATA.ZIP", "x.Zip", ".zip", "a.b.zip"}) {
    EXPECT_TRUE(TVirusWalk::IsArchiveName(name)) << name;
  }
  for (const char* name : {"archive.zip.bak", "zip", "a.zipx", "azip", "a.zi"}) {
    EXPECT_FALSE(TVirusWalk::IsArchiveName(name)) << name;
  }
}

// One parameter of InfectedArchiveTest: a case name, a builder of the archive's bytes, the
// MemberName the find must carry (folders shown with backslashes), and the expected
// not-fully-scanned count.
struct TArchiveCase {
  const char* Name;
  TBytes (*Archive)();
  const char* Member = "eicar.com";  // the infected member's name as stored, folders included
  int NotFullyScanned = 0;
};
// gtest calls this to show a parameter, so only the case name is printed.
void PrintTo(const TArchiveCase& c, std::ostream* os) { *os << c.Name; }

const TArchiveCase kInfectedArchives[] = {
    {"stored",
     [] {
       // A clean stored member comes first, so the walk must go on past it to the infected one.
       return Zip({StoredMember("readme.txt", UnzipTestKit::TextBytes(900, 2)), StoredMember("eicar.com", Eicar())});
     }},
    {"deflated", [] { return Zip({DeflatedMember("eicar.com", Eicar())}); }},
    {"shrunk", [] { return Zip({ShrunkMember("eicar.com", Eicar())}); }},
    {"imploded", [] { return Zip({ImplodedMember("eicar.com", Eicar())}); }},
    {"under a folder", [] { return Zip({DeflatedMember("tools/bin/eicar.com", Eicar())}); }, "tools\\bin\\eicar.com"},
    {"read-only member",
     [] {
       TZipMember member = DeflatedMember("ro/eicar.com", Eicar());
       member.Attributes = 1;
       return Zip({member});
     },
     "ro\\eicar.com"},
    {"zip in a zip",
     [] {
       // The expected member is "eicar.com", the name inside the nested archive, not
       // "inner/inner.zip".
       return Zip({DeflatedMember("notes.txt", UnzipTestKit::TextBytes(700, 3)),
                   DeflatedMember("inner/inner.zip", Zip({DeflatedMember("eicar.com", Eicar())}))});
     }},
    {"behind a self-extractor's stub",
     [] {
       UnzipTestKit::TZipLayout layout;
       // 300000 random bytes precede the archive, so it does not start at the beginning of the
       // file.
       layout.Prefix = UnzipTestKit::RandomBytes(300000, 4);
       return UnzipTestKit::BuildZip(
           {DeflatedMember("eicar.com", Eicar()), StoredMember("bulk.bin", UnzipTestKit::RandomBytes(12000, 5))},
           layout);
     }},
    {"hidden in front of a clean archive",
     [] {
       // The infected archive comes first and a complete clean archive follows it in the same
       // file; the find must still name eicar.com.
       TBytes both = Zip({DeflatedMember("eicar.com", Eicar())});
       const TBytes clean = Zip({DeflatedMember("readme.txt", UnzipTestKit::TextBytes(900, 6))});
       both.insert(both.end(), clean.begin(), clean.end());
       return both;
     }},
    {"after a member with a bad CRC",
     [] {
       // The damaged member makes the archive count once as not fully scanned, while the member
       // after it is still found.
       return Zip({CrcDamagedMember("bad.txt"), DeflatedMember("eicar.com", Eicar())});
     },
     "eicar.com", 1},
};

// Runs the fixture's tests once for each entry of kInfectedArchives.
class InfectedArchiveTest : public VirusWalkTest, public testing::WithParamInterface<TArchiveCase> {};

// The find must name the archive on disk, not a scratch copy, and both the archive's own status
// and its member's status must be shown.
TEST_P(InfectedArchiveTest, IsReportedAgainstTheArchiveOnDisk) {
  Plant("sub/packed.zip", GetParam().Archive());
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ(Path("sub/packed.zip"), Finds[0].ObjectPath);
  EXPECT_EQ(GetParam().Member, Finds[0].MemberName);
  EXPECT_EQ(GetParam().NotFullyScanned, NotFullyScanned);
  EXPECT_EQ(kEicarSignatureName, Finds[0].VirusName);
  EXPECT_TRUE(SawStatus(kScanning + Path("sub") + kSeparator + "packed.zip"));
  // The member's status shows only "eicar.com", even when the member sits under folders.
  EXPECT_TRUE(SawStatus(kScanning + Path("sub/packed.zip") + " : eicar.com"));
  EXPECT_TRUE(TempLeftOvers().empty());
}

// Test names allow only letters, digits and underscores, so every other character of the case name
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(Members, InfectedArchiveTest, testing::ValuesIn(kInfectedArchives), [](const auto& tested) {
  std::string name = tested.param.Name;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// The nested z.zip's member w.bin is shown against b.zip's path, and y.txt is shown without its
// folder x/.
TEST_F(VirusWalkTest, CleanFilesAndArchivesGiveNoFind) {
  Plant("a.txt", UnzipTestKit::TextBytes(4000, 7));
  Plant("b.zip", Zip({DeflatedMember("x/y.txt", UnzipTestKit::TextBytes(9000, 8)),
                      DeflatedMember("z.zip", Zip({StoredMember("w.bin", UnzipTestKit::RandomBytes(500, 9))}))}));
  EXPECT_EQ(0, Walk());
  EXPECT_TRUE(Finds.empty());
  EXPECT_TRUE(SawStatus(kScanning + Path("b.zip") + " : y.txt"));
  EXPECT_TRUE(SawStatus(kScanning + Path("b.zip") + " : w.bin"));
  EXPECT_TRUE(TempLeftOvers().empty());
}

// What cannot be unpacked is scanned as a file: a rename to .zip hides nothing.
TEST_F(VirusWalkTest, AFileThatIsNoArchiveGoesToTheEngine) {
  // EICAR bytes behind an archive name; they are found in the file itself, with no member name.
  Plant("renamed.zip", Eicar());
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ(Path("renamed.zip"), Finds[0].ObjectPath);
  EXPECT_EQ("", Finds[0].MemberName);
  EXPECT_TRUE(TempLeftOvers().empty());
}

TEST_F(VirusWalkTest, AnArchiveWithACorruptMemberIsStillSearched) {
  // broken.bin cannot be inflated and counts once as not fully scanned, yet eicar.com after it is
  // still found.
  Plant("damaged.zip", Zip({CorruptDeflateMember("broken.bin"), StoredMember("eicar.com", Eicar())}));
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ(Path("damaged.zip"), Finds[0].ObjectPath);
  EXPECT_EQ("eicar.com", Finds[0].MemberName);
  EXPECT_EQ(1, NotFullyScanned);
  EXPECT_TRUE(TempLeftOvers().empty());
}

// The scratch folder does not exist, so nothing is unpacked; the archive file goes to the engine
// and matches because its member is stored, and it counts as not fully scanned.
TEST_F(VirusWalkTest, NoTemporaryFolderGoesToTheEngineInstead) {
  Options.TempFolder = Temp / "missing";
  Plant("stored.zip", Zip({StoredMember("eicar.com", Eicar())}));
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ("", Finds[0].MemberName);
  EXPECT_EQ(1, NotFullyScanned);
}

TEST_F(VirusWalkTest, TwoInfectedMembersWithAutomaticRemoval) {
  Options.AutoDelete = true;
  // With AutoDelete the first find deletes the whole archive, which leaves nothing for the second
  // find to remove.
  Plant("two.zip", Zip({DeflatedMember("one.com", Eicar()), DeflatedMember("two.com", Eicar())}));
  EXPECT_EQ(2, Walk());
  ASSERT_EQ(2u, Finds.size());
  EXPECT_EQ(Path("two.zip"), Finds[0].ObjectPath);
  EXPECT_EQ(Path("two.zip"), Finds[1].ObjectPath);
  EXPECT_TRUE(Finds[0].Removed);
  EXPECT_FALSE(Finds[1].Removed);  // already gone
  EXPECT_FALSE(fs::exists(Path("two.zip")));
  EXPECT_TRUE(TempLeftOvers().empty());
}

// Stop is set by the fifth status and checked before the next entry, so exactly five statuses
// appear.
TEST_F(VirusWalkTest, StopEndsTheWalkAtTheNextEntry) {
  for (int i = 0; i < 20; ++i) Plant("f" + std::to_string(i) + ".txt", UnzipTestKit::TextBytes(100, i));
  OnStatus = [this](const std::string&) {
    if (Statuses.size() == 5) Stop = true;
  };
  Walk();
  EXPECT_EQ(5u, Statuses.size());
}

TEST_F(VirusWalkTest, StopInsideAnArchiveLeavesNoTemporaryFolder) {
  std::vector<TZipMember> members;
  for (int i = 0; i < 30; ++i)
    members.push_back(DeflatedMember("d/m" + std::to_string(i), UnzipTestKit::TextBytes(2000, i)));
  Plant("big.zip", Zip(members));
  // Stop is set at the first member status, which contains " : ".
  OnStatus = [this](const std::string& text) {
    if (text.find(" : ") != std::string::npos) Stop = true;
  };
  Walk();
  EXPECT_EQ(2u, Statuses.size());  // the archive, then its first member
  EXPECT_TRUE(TempLeftOvers().empty());
}

// A stop while a member unpacks ends the unpacking there: nothing of it, nor the archive, goes
// to the engine, the stop counts as no failure, and the scratch folder goes.
TEST_F(VirusWalkTest, StopInsideAMemberEndsItsUnpackingAtOnce) {
  // A single member of 64u << 20 = 67108864 zero bytes, with Stop set as soon as its status is
  // shown.
  Plant("big.zip", ZerosBomb("zeros.bin", 64u << 20));
  OnStatus = [this](const std::string& text) {
    if (text.find(" : ") != std::string::npos) Stop = true;
  };
  Walk();
  // Neither the member nor the archive reached the engine.
  EXPECT_TRUE(Scanned.empty());
  EXPECT_EQ(0, NotFullyScanned);
  EXPECT_TRUE(TempLeftOvers().empty());
}

// Nesting deeper than the bound: the innermost archive unpacked goes to the engine as a file, and
// the EICAR file stored in it is still seen through the stored layers, once.
TEST_F(VirusWalkTest, NestingPastTheDepthBoundEndsAndStillFinds) {
  TBytes archive = Zip({StoredMember("eicar.com", Eicar())});
  // 40 stored wrappers, each holding the previous layer as "level.zip", give 41 nested archives
  // with eicar.com in the innermost.
  for (int level = 0; level < 40; ++level) archive = Zip({StoredMember("level.zip", archive)});
  Plant("deep.zip", archive);
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ(Path("deep.zip"), Finds[0].ObjectPath);
  EXPECT_EQ("level.zip", Finds[0].MemberName);
  size_t unpacked = 0;
  for (const std::string& text : Statuses) unpacked += text.find(" : level.zip") != std::string::npos;
  // 16 "level.zip" members are unpacked before the depth bound stops the nesting; the deepest one
  // reached goes to the engine as a file and matches through its stored layers.
  EXPECT_EQ(16u, unpacked);
  EXPECT_EQ(1, NotFullyScanned);
  EXPECT_TRUE(TempLeftOvers().empty());
}

TEST_F(VirusWalkTest, AMemberDeclaringAGigabyteIsNotUnpacked) {
  // The member declares 1ULL << 30 = 1073741824 bytes and is not unpacked; its zeros hold no
  // signature, so nothing is found but the archive counts as not fully scanned.
  Plant("bomb.zip", ZerosBomb("zeros.bin", 1ULL << 30));
  EXPECT_EQ(0, Walk());
  EXPECT_EQ(1, NotFullyScanned);
  EXPECT_TRUE(TempLeftOvers().empty());
}

// The bound holds for all that one archive on disk unpacks, nested archives included.
TEST_F(VirusWalkTest, TheUnpackedBytesBoundCoversNestedArchives) {
  // A bound of 1 << 20 = 1048576 bytes for all that outer.zip unpacks: a.bin and b.bin bring
  // 800000, and c.bin's 400000 more would pass it, so c.zip is shown but the count becomes 1.
  Options.Limits.MaxUnpackedBytes = 1 << 20;
  Plant("outer.zip",
        Zip({StoredMember("a.zip", ZerosBomb("a.bin", 400000)), StoredMember("b.zip", ZerosBomb("b.bin", 400000)),
             StoredMember("c.zip", ZerosBomb("c.bin", 400000))}));
  EXPECT_EQ(0, Walk());
  EXPECT_TRUE(SawStatus(kScanning + Path("outer.zip") + " : a.bin"));
  EXPECT_TRUE(SawStatus(kScanning + Path("outer.zip") + " : b.bin"));
  EXPECT_TRUE(SawStatus(kScanning + Path("outer.zip") + " : c.zip"));
  EXPECT_EQ(1, NotFullyScanned);
  EXPECT_TRUE(TempLeftOvers().empty());
}

TEST_F(VirusWalkTest, AnArchiveWithTooManyMembersGoesToTheEngine) {
  // Six members against a bound of 5: the archive is not unpacked, the engine sees the file, and
  // the stored EICAR member matches there.
  Options.Limits.MaxMembers = 5;
  std::vector<TZipMember> members;
  for (int i = 0; i < 5; ++i) members.push_back(StoredMember("m" + std::to_string(i), UnzipTestKit::TextBytes(50, i)));
  members.push_back(StoredMember("eicar.com", Eicar()));
  Plant("many.zip", Zip(members));
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ("", Finds[0].MemberName);  // found in the archive file itself
  EXPECT_EQ(1, NotFullyScanned);
  EXPECT_FALSE(SawStatus(kScanning + Path("many.zip") + " : eicar.com"));
}

#ifndef _WIN32
TEST_F(VirusWalkTest, LinksToFoldersAreNotFollowed) {
  Plant("real/eicar.com", Eicar());
  // One link points at real and another loops back to Root; the file is found once, under real,
  // and the walk ends.
  fs::create_directory_symlink(Path("real"), Path("link"));
  fs::create_directory_symlink(Root.Path(), Path("real/loop"));
  EXPECT_EQ(1, Walk());
  ASSERT_EQ(1u, Finds.size());
  EXPECT_EQ(Path("real/eicar.com"), Finds[0].ObjectPath);
}
#endif

}  // namespace
