/*
 * Decides whether a member's stored name is selected and turns it into a relative output path.
 * Selection is a case-insensitive wildcard walk over the whole name. The path is built by
 * splitting on either slash and dropping a leading drive component. Each remaining component is
 * cleaned by SafeComponent, and the non-empty ones are rejoined with "\".
 */
#include "MemberNames.h"

#include <cstring>
#include <vector>

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whole-name match; a "*" that fails is retried one character further on. Keeping only
// the last "*" to retry bounds the work by the product of the two lengths.
bool WildcardMatch(const char* pattern, const char* name) {
  // The last "*" seen and the name position it currently absorbs up to; on a mismatch the pattern
  // restarts after the star with one more name character absorbed. For "*b" against "ab", 'a'
  // fails against 'b', the star takes 'a', then 'b' matches 'b'.
  const char* star = nullptr;
  const char* retryFrom = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      retryFrom = name;
    } else if (*pattern && (*pattern == '?' || UpperAscii(*pattern) == UpperAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++retryFrom;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool IsForbiddenInName(unsigned char c) { return c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr; }

bool IsDeviceName(const std::string& component) {
  // The stem ends at the first dot, so "con.txt" and "CON.tar.gz" both compare as "CON" once
  // uppercased and stripped of trailing spaces.
  std::string stem = component.substr(0, component.find('.'));
  for (char& c : stem) c = UpperAscii(c);
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (stem == device) return true;
  // COM and LPT followed by any one digit, 0 included.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// One component made harmless; empty when nothing of it may stay.
std::string SafeComponent(std::string component) {
  // Windows drops trailing dots and spaces, so ". ." or "..." would act as "." or "..".
  while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.pop_back();
  for (char& c : component)
    if (IsForbiddenInName(static_cast<unsigned char>(c))) c = '_';
  if (!component.empty() && IsDeviceName(component)) component = std::string(1, '_') + component;
  return component;
}

std::vector<std::string> SplitComponents(const char* name) {
  // Starts with one empty part, so a leading or doubled separator gives empty parts, which are
  // dropped when the path is joined.
  std::vector<std::string> parts(1);
  for (const char* c = name; *c; ++c) {
    if (*c == '\\' || *c == '/')
      parts.emplace_back();
    else
      parts.back() += *c;
  }
  return parts;
}

bool IsDrivePrefix(const std::string& component) {
  return component.size() == 2 && component[1] == ':' && UpperAscii(component[0]) >= 'A' &&
         UpperAscii(component[0]) <= 'Z';
}

}  // namespace

bool MatchesSelection(const char* pattern, const char* storedName) {
  // Without this, "*.*" would require a dot and reject "README".
  if (*pattern == '\0' || std::strcmp(pattern, "*.*") == 0) return true;
  return WildcardMatch(pattern, storedName);
}

std::string SafeMemberPath(const char* storedName, bool flat) {
  size_t length = std::strlen(storedName);
  // Taken from the full name before flat cuts it, so flat "a/b/" leaves nothing and returns ""
  // rather than "_".
  bool isFolder = length > 0 && (storedName[length - 1] == '\\' || storedName[length - 1] == '/');
  if (flat) {
    const char* last = storedName;
    for (const char* c = storedName; *c; ++c)
      if (*c == '/' || *c == ':' || *c == '\\') last = c + 1;
    storedName = last;
  }
  std::vector<std::string> parts = SplitComponents(storedName);
  // Only the first component is taken as a drive; a later "C:" becomes "C_" through the
  // forbidden-character rule.
  if (!parts.empty() && IsDrivePrefix(parts.front())) parts.erase(parts.begin());
  std::string path;
  for (const std::string& part : parts) {
    std::string safe = SafeComponent(part);
    // "." and ".." lose their trailing dots in SafeComponent and come back empty, so they vanish
    // here.
    if (safe.empty()) continue;
    if (!path.empty()) path += '\\';
    path += safe;
  }
  if (isFolder) return path.empty() ? path : path + '\\';
  return path.empty() ? "_" : path;
}
