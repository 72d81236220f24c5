// The engine's own cost on a set of files, without the system's: the files are read into
// memory once, then scanned from there turn after turn, and each turn's CPU time of this
// thread is taken. Steadier than a whole run on a shared machine, and what a change to the
// filter is judged by before the end-to-end figures.
//
//   qrx_scan_cpu SIGNATURES.txt TURNS FILE...
//
// Prints each turn's MB per CPU-second, then the median and the spread, and how many files
// were found infected (the same every turn).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "matcher.h"

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<QrxEngine::TMatcher> BuildMatcher(const std::vector<std::string>& lines) {
  QrxEngine::TBuildRoom room;
  for (const std::string& line : lines) {
    const std::size_t tab = line.find('\t');
    room.Add(std::string_view(line).substr(0, tab), std::string_view(line).substr(tab + 1));
  }
  QrxEngine::TMatcherBuilder builder(room);
  for (const std::string& line : lines) {
    const std::size_t tab = line.find('\t');
    builder.Add(std::string_view(line).substr(0, tab), std::string_view(line).substr(tab + 1));
  }
  return builder.Finish();
}

std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: qrx_scan_cpu SIGNATURES.txt TURNS FILE...\n");
    return 2;
  }
  const std::unique_ptr<QrxEngine::TMatcher> matcher = BuildMatcher(ReadLines(argv[1]));
  const int turns = std::max(1, std::atoi(argv[2]));
  std::vector<std::vector<std::uint8_t>> files;
  double bytes = 0;
  for (int i = 3; i < argc; ++i) {
    files.push_back(ReadFile(argv[i]));
    bytes += static_cast<double>(files.back().size());
  }
  std::vector<double> rates;
  std::size_t infected = 0;
  for (int turn = 0; turn < turns; ++turn) {
    infected = 0;
    const double start = ThreadSeconds();
    for (const std::vector<std::uint8_t>& file : files) {
      QrxEngine::TMemorySource source(file.data(), file.size());
      infected += matcher->Scan(source).Status == QrxEngine::TScanStatus::Infected;
    }
    rates.push_back(bytes / (ThreadSeconds() - start) / 1e6);
    std::printf("turn %d: %.0f MB/s\n", turn, rates.back());
  }
  std::sort(rates.begin(), rates.end());
  std::printf("%zu files, %.0f MB, %zu infected: %.0f [%.0f - %.0f] MB per CPU-second\n", files.size(), bytes / 1e6,
              infected, rates[rates.size() / 2], rates.front(), rates.back());
  return 0;
}
