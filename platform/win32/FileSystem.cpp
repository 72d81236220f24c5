/*
 * Answers questions about paths and removes files, folders and trees through the wide-character
 * Windows calls, each path converted by SystemPath first. The existence checks read the attribute
 * word, in which INVALID_FILE_ATTRIBUTES means the query failed. A refused delete is retried once
 * after the item's attributes are set to normal. RemoveTree removes a reparse point as itself; any
 * other folder is emptied depth-first through TFolderListing and then removed. FinalPath and
 * AbsolutePath grow their buffer to the size the first answer asks for.
 */
#include "../FileSystem.h"

#include <windows.h>

#include "../FolderListing.h"
#include "../WideText.h"
#include "DosAttributes.h"

namespace QrxPlatform {
namespace {

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(SystemPath(path).c_str()); }

// Empties a folder, descending into real folders only, then removes it.
bool RemoveFolderWithContent(const std::string& folder) {
  {
    // The block closes the listing before the folder itself is removed at the end.
    TFolderListing listing(folder + kSeparator);
    TFolderEntry entry;
    while (listing.Next(entry)) {
      // These entries name this folder and its parent; descending into them would loop or climb
      // out of the tree.
      if (entry.Name == "." || entry.Name == "..") continue;
      const std::string path = folder + kSeparator + entry.Name;
      if (entry.Kind == TEntryKind::Folder) {
        // Results of nested removals are dropped; a failure inside shows only as the final
        // RemoveFolder failing on a folder that is not empty.
        RemoveFolderWithContent(path);
      } else if (entry.Kind == TEntryKind::FolderLink) {
        // A folder link is removed as the link only, so the folder it points at keeps its content.
        RemoveFolder(path);
      } else {
        RemoveOwnFile(path);
      }
    }
  }
  return RemoveFolder(folder);
}

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::string& path) { return ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0; }

bool RemoveFile(const std::string& path) { return ::DeleteFileW(SystemPath(path).c_str()) != 0; }

bool RemoveOwnFile(const std::string& path) {
  const std::wstring target = SystemPath(path);
  if (::DeleteFileW(target.c_str())) return true;
  // A read-only file refuses deletion; clearing its attributes to normal lets the second try
  // succeed.
  return ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(target.c_str());
}

bool RemoveFolder(const std::string& path) {
  const std::wstring target = SystemPath(path);
  if (::RemoveDirectoryW(target.c_str())) return true;
  return ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL) && ::RemoveDirectoryW(target.c_str());
}

bool RemoveTree(const std::string& path) {
  // A listing through a junction would list its target.
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return RemoveFolder(path);
  return RemoveFolderWithContent(path);
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  return ::SetFileAttributesW(SystemPath(path).c_str(), SystemAttributes(attributes)) != 0;
}

std::string FinalPath(const std::string& path) {
  // Opened for its name only: no right to read or write is asked, so a file in use still
  // answers; a folder needs the backup flag to be opened at all.
  HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  // The call returns the character count without terminator on success, and the size needed with
  // the terminator when the buffer is short, so a length at or above the size means grow and ask
  // again.
  if (length >= final.size()) {
    final.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  ::CloseHandle(handle);
  // Zero is a failure, and a second short answer is treated the same: both give the empty string.
  if (length == 0 || length >= final.size()) return {};
  final.resize(length);
  return Utf8(final);
}

bool LiesInside(const std::string& path, const std::string& folder) {
  std::wstring inner = Wide(path), outer = Wide(folder);
  // The trailing backslash keeps C:\Data from holding C:\DataX; for path C:\Data\x and folder
  // C:\Data the first 8 characters, C:\Data\, are compared without regard to case.
  if (!outer.empty() && outer.back() != L'\\') outer += L'\\';
  // A path no longer than the folder, the folder itself included, is never inside it.
  if (inner.size() <= outer.size()) return false;
  return ::CompareStringOrdinal(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                                static_cast<int>(outer.size()), TRUE) == CSTR_EQUAL;
}

std::string AbsolutePath(const std::string& path) {
  std::wstring full(MAX_PATH, L'\0');
  const std::wstring wide = Wide(path);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    // GetFullPathNameW returns the count without terminator when it fits and the size needed
    // otherwise, so the loop retries with that size.
    if (length < full.size()) return Utf8(std::wstring_view(full.data(), length));
    full.resize(length + 1);
  }
}

}  // namespace QrxPlatform
