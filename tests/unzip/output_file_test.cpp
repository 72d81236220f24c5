// The output file as the native build makes it: a name already taken by a longer file or by a
// FIFO, and the time stamped on it, which is the member's local date and time in the zone of
// the machine, the days the clocks change included (checked, under a zone with summer time,
// against what the C library's mktime makes of the same fields).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "UnzipEngine.h"
#include "testkit.h"

namespace {

using namespace UnzipTestKit;

struct TLocalTime {
  int Year, Month, Day, Hour, Minute, Second;
};

uint32_t DosDateTime(const TLocalTime& t) {
  return uint32_t((t.Year - 1980) << 9 | t.Month << 5 | t.Day) << 16 |
         uint32_t(t.Hour << 11 | t.Minute << 5 | t.Second / 2);
}

#ifndef _WIN32

TEST(OutputFile, ReplacesALongerFileOfTheSameName) {
  TTempFolder folder;
  const TBytes content = TextBytes(1000, 4);
  WriteFile(folder / "a.zip", BuildZip({MakeMember("m", content)}));
  std::string output = folder / "m";
  WriteFile(output, RandomBytes(5000, 5));
  ASSERT_EQ(UnzipMember((folder / "a.zip").c_str(), output.c_str(), 0, 0), UZ_OK);
  EXPECT_EQ(ReadFile(output), content);
}

// A FIFO nobody reads from cannot be opened for writing without blocking: the member fails at
// once (a hang here is the fault), and the FIFO is left as it was.
TEST(OutputFile, AFifoOfTheSameNameFailsTheMember) {
  TTempFolder folder;
  WriteFile(folder / "a.zip", BuildZip({MakeMember("m", TextBytes(1000, 6))}));
  std::string output = folder / "m";
  ASSERT_EQ(mkfifo(output.c_str(), 0644), 0);
  EXPECT_EQ(UnzipMember((folder / "a.zip").c_str(), output.c_str(), 0, 0), UZ_WRITE_ERROR);
  struct stat info {};
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Central European time, by its rule rather than a zone file: summer time from the last Sunday
// of March (01:00 UTC) to the last Sunday of October.
class ZoneWithSummerTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    if (zone) Saved = zone;
    HadZone = zone != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (HadZone)
      setenv("TZ", Saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string Saved;
  bool HadZone = false;
};

TEST_F(ZoneWithSummerTime, StampIsTheLocalTimeAsMktimeReadsIt) {
  const TLocalTime cases[] = {
      {2026, 1, 15, 10, 30, 0},    // winter, UTC+1
      {2026, 7, 15, 23, 59, 58},   // summer, UTC+2, the day before in UTC
      {2026, 3, 29, 1, 30, 0},     // the change to summer time: before it, where a first guess lands after it
      {2026, 3, 29, 3, 30, 0},     // just after it
      {2026, 10, 25, 4, 0, 0},     // the morning the clocks go back
      {1980, 1, 1, 0, 0, 0},       // the earliest a header holds
      {2107, 12, 31, 23, 59, 58},  // the latest
  };
  TTempFolder folder;
  for (const TLocalTime& when : cases) {
    TZipMember member = MakeMember("m", TextBytes(100, 3));
    member.DosDateTime = DosDateTime(when);
    WriteFile(folder / "a.zip", BuildZip({member}));
    std::string output = folder / "m";
    ASSERT_EQ(UnzipMember((folder / "a.zip").c_str(), output.c_str(), 0, 0), UZ_OK);
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    std::tm fields{};
    fields.tm_year = when.Year - 1900;
    fields.tm_mon = when.Month - 1;
    fields.tm_mday = when.Day;
    fields.tm_hour = when.Hour;
    fields.tm_min = when.Minute;
    fields.tm_sec = when.Second;
    fields.tm_isdst = -1;
    EXPECT_EQ(info.st_mtime, std::mktime(&fields))
        << when.Year << "-" << when.Month << "-" << when.Day << " " << when.Hour << ":" << when.Minute;
  }
}

#endif

}  // namespace
