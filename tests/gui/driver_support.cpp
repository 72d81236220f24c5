/*
 * Helpers that let a test driver run a GUI program as a separate process and work its windows from
 * outside: checks that print one line each, polling waits stretched by the host's timeout factor,
 * finding descendant and top-level windows by text, class or place, and input sent either as
 * posted messages or as real X events through xdotool run under Wine. Reading the results grid
 * sends a registered message whose answer comes back as WM_COPYDATA to a message-only window
 * created on first use; the answer is kept in one file-level string, then split into records and
 * fields. Other helpers build stored ZIP archives in memory, save a window to a BMP file, find
 * scratch folders left behind by probing their marker files, and own a started process through
 * TProgram.
 */
#include "driver_support.h"

#include <shellapi.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "../timeout_scale.h"
#include "GridProtocol.h"
#include "WideText.h"

void TChecks::Expect(bool passed, const std::string& what) {
  // Each check is flushed at once, so the lines printed so far are on stdout even if the driver is
  // then killed.
  std::printf("%s - %s\n", passed ? "ok" : "not ok", what.c_str());
  std::fflush(stdout);
  // The conditional is an lvalue, so the increment lands on whichever counter matches the result.
  ++(passed ? Passed_ : Failed_);
}

int TChecks::Finish() {
  std::printf("%d passed, %d failed\n", Passed_, Failed_);
  // Exit code 0 only when no check failed; a run with no checks at all also gives 0.
  return Failed_ == 0 ? 0 : 1;
}

std::vector<std::string> DriverArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // When CommandLineToArgvW fails it returns nullptr and the loop adds nothing, so the result is
  // then empty.
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(QrxPlatform::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

// The scaled value is narrowed back to DWORD for the Win32 waits and sleeps below.
DWORD Scaled(DWORD ms) { return static_cast<DWORD>(ScaledMs(ms)); }

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  // The unsigned difference GetTickCount() - start stays right across the tick counter's
  // wraparound.
  const DWORD start = GetTickCount(), bound = Scaled(timeoutMs);
  // The condition is tried before any time check, so even a zero timeout sees a condition that
  // already holds; otherwise it is polled every 20 ms.
  while (!condition()) {
    if (GetTickCount() - start > bound) return false;
    Sleep(20);
  }
  return true;
}

void Pause(DWORD ms) { Sleep(Scaled(ms)); }

std::string TextOf(HWND window) {
  // At most 511 characters come back; a hung window or a timeout leaves the buffer empty, so ""
  // also means no answer.
  wchar_t text[512] = L"";
  // WM_GETTEXT reaches the other process's window; GetWindowText would not for controls.
  SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      Scaled(2000), nullptr);
  return QrxPlatform::Utf8(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, std::size(name));
  return QrxPlatform::Utf8(name);
}

namespace {
BOOL CALLBACK Collect(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}
}  // namespace

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  // EnumChildWindows visits nested children too, so grandchildren are included; the vector travels
  // to Collect through the LPARAM.
  EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<HWND> ByText(HWND parent, const std::string& text) {
  std::vector<HWND> found;
  // Each child costs one cross-process WM_GETTEXT, up to the scaled 2 s when its thread is hung.
  for (HWND child : Descendants(parent))
    if (TextOf(child) == text) found.push_back(child);
  return found;
}

HWND Find(HWND parent, const std::string& text) {
  std::vector<HWND> found = ByText(parent, text);
  return found.empty() ? nullptr : found.front();
}

HWND WaitForChild(HWND parent, const std::string& text, DWORD timeoutMs) {
  HWND found = nullptr;
  // The lambda stores each Find's result, so the handle seen by the last poll is returned, nullptr
  // when the wait ran out.
  WaitFor([&] { return (found = Find(parent, text)) != nullptr; }, timeoutMs);
  return found;
}

HWND ChildAt(HWND main, int left, int top, int width, int height) {
  for (HWND child : Descendants(main)) {
    RECT box;
    GetWindowRect(child, &box);
    // GetWindowRect gives screen coordinates; mapping both corners into the parent's client area
    // lets callers use layout numbers: VirusStatusLine's 48, 53, 540, 14 matches a box with left
    // 48, top 53, right 588, bottom 67.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    if (box.left == left && box.top == top && box.right - box.left == width && box.bottom - box.top == height)
      return child;
  }
  return nullptr;
}

HWND FindTopWindow(const char* className, const char* caption) {
  // A null argument becomes a nullptr for FindWindowW, which then matches any class or caption;
  // the wide strings are locals so they outlive the call.
  const std::wstring wideClass = className != nullptr ? QrxPlatform::Wide(className) : L"";
  const std::wstring wideCaption = caption != nullptr ? QrxPlatform::Wide(caption) : L"";
  return FindWindowW(className != nullptr ? wideClass.c_str() : nullptr,
                     caption != nullptr ? wideCaption.c_str() : nullptr);
}

HWND WaitForTopWindow(const char* className, const char* caption, DWORD timeoutMs) {
  HWND window = nullptr;
  // Shown and answering messages: a window just shown may keep its thread busy a while, and
  // its controls' texts would read as empty meanwhile.
  const auto ready = [&] {
    // Short-circuit order: found first, then visible, then a WM_NULL round trip, which
    // SendMessageTimeoutW reports as 0 when the thread is hung or too slow.
    return (window = FindTopWindow(className, caption)) != nullptr && IsWindowVisible(window) &&
           SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, Scaled(2000), nullptr) != 0;
  };
  // `window` may already hold a handle when the wait fails, so the failure is returned explicitly
  // as nullptr.
  return WaitFor(ready, timeoutMs) ? window : nullptr;
}

// Posted, not sent: the driver goes on at once and must wait for the effect itself.
void Press(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
// A click is a press and a release on the control.
void ClickLink(HWND link) {
  // The point (2, 2) lies just inside the control's top-left corner, in its client coordinates.
  PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

std::string MessageBoxText(HWND box) {
  std::string text;
  // Up to 15 s scaled; `text` holds the first Static control found with text, or "" when none had
  // any in time.
  WaitFor(
      [&] {
        for (HWND child : Descendants(box))
          if (ClassOf(child) == "Static" && !(text = TextOf(child)).empty()) return true;
        return false;
      },
      15000);
  return text;
}

bool CloseBox(HWND box) {
  // Two bounded waits, 15 s each: one for the button to appear, one for the box to be destroyed.
  HWND ok = WaitForChild(box, "OK", 15000);
  if (ok == nullptr) return false;
  Press(ok);
  return WaitFor([&] { return !IsWindow(box); }, 15000);
}

namespace {
BOOL CALLBACK DescribeBox(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // The process id arrives through the LPARAM; "#32770" is the system dialog class that message
  // boxes use, and hidden ones are listed too.
  if (owner == static_cast<DWORD>(process) && ClassOf(window) == "#32770")
    std::printf("#   box \"%s\"%s\n", TextOf(window).c_str(), IsWindowVisible(window) ? "" : " (hidden)");
  return TRUE;
}
}  // namespace

void DescribeState(HWND main) {
  if (!IsWindow(main)) {
    std::printf("#   the main window is gone\n");
    return;
  }
  // The WM_NULL round trip tells whether the main window's thread is still handling messages.
  const bool answers = SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, Scaled(2000), nullptr) != 0;
  std::printf("#   the main window %s\n", answers ? "answers" : "does not answer");
  for (HWND child : Descendants(main)) {
    const std::string text = TextOf(child);
    if (text.empty()) continue;
    std::printf("#   %s \"%s\"%s%s\n", ClassOf(child).c_str(), text.c_str(), IsWindowVisible(child) ? "" : " (hidden)",
                IsWindowEnabled(child) ? "" : " (disabled)");
  }
  DWORD process = 0;
  GetWindowThreadProcessId(main, &process);
  EnumWindows(&DescribeBox, static_cast<LPARAM>(process));
  std::fflush(stdout);
}

std::string ToWindowsPath(std::string path) {
  // Only paths starting with '/' change: "/tmp/a b/x.exe" becomes "Z:\tmp\a b\x.exe"; "C:\x" and
  // relative paths come back unchanged.
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path)
    if (c == '/') c = '\\';
  path.insert(0, "Z:");
  return path;
}

bool Capture(HWND window, const std::string& file) {
  // A synchronous repaint of the window, its children and frame, then a pause, so the screen copy
  // shows current contents.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  Pause(300);
  RECT r;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  // A positive height makes a bottom-up DIB, the row order a BMP file stores, so the bits are
  // written out unchanged.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // The copy comes from the screen, so anything lying over the window is captured with it.
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, previous);
  // Rows are padded to 4 bytes: a width of 101 gives 303 bytes, rounded to 304.
  const DWORD rowBytes = (width * 3 + 3) & ~3u, imageBytes = rowBytes * height;
  // Type, total file size, two reserved words, and the pixel data's offset right after both
  // headers.
  BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageBytes),
                          0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  bool written = false;
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    // Any short write makes the result false; the file is closed either way.
    written = std::fwrite(&header, sizeof header, 1, out) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
              std::fwrite(bits, imageBytes, 1, out) == 1;
    std::fclose(out);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

namespace {

bool RunXdotool(const std::string& arguments) {
  // start /wait keeps this process alive until xdotool ends, so waiting on it and reading its exit
  // code cover the tool's run.
  std::wstring command = QrxPlatform::Wide("start.exe /wait /unix /usr/bin/xdotool " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process))
    return false;
  const bool ended = WaitForSingleObject(process.hProcess, Scaled(10000)) == WAIT_OBJECT_0;
  // Starts non-zero, and a still-running process reads as STILL_ACTIVE, so only an xdotool that
  // ended with 0 counts as success.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Let Wine deliver the input to the window before the caller looks at its effect.
  Pause(200);
  return ended && code == 0;
}

// Through a point beside the target first, so that the window under the pointer sees it come in
// even when the pointer already stood on the target.
std::string MoveTo(POINT at) {
  // For (100, 200): to (105, 205), then (100, 200); --sync waits for the pointer to get there, and
  // each move is followed by 0.1 s.
  return "mousemove --sync " + std::to_string(at.x + 5) + " " + std::to_string(at.y + 5) +
         " sleep 0.1 mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " sleep 0.1";
}

}  // namespace

bool RealClick(POINT at) { return RunXdotool(MoveTo(at) + " click 1"); }

bool RealMove(POINT at) { return RunXdotool(MoveTo(at)); }

bool RealDrag(POINT from, POINT to) {
  const auto step = [](POINT at) {
    return " mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " sleep 0.1";
  };
  // The pointer passes through the midpoint by integer division: from (0, 0) to (100, 50) it goes
  // through (50, 25).
  return RunXdotool(MoveTo(from) + " mousedown 1 sleep 0.1" + step({(from.x + to.x) / 2, (from.y + to.y) / 2}) +
                    step(to) + " mouseup 1");
}

bool RealDoubleClick(POINT at, int gapMs) {
  return RunXdotool(MoveTo(at) + " click --repeat 2 --delay " + std::to_string(gapMs) + " 1");
}

bool RealKeys(POINT over, const std::string& keys) { return RunXdotool(MoveTo(over) + " key --delay 150 " + keys); }

POINT CentreOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // The integer midpoint of the window's screen rectangle, frame included.
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND FocusIn(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // nullptr when the thread's info cannot be read or no window in that thread has the focus.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

namespace {

std::uint32_t Crc32(const std::string& data) {
  // The table is built once, on the first call; 0u - (crc & 1u) is all ones when the low bit is
  // set, so the reflected CRC-32 polynomial is applied without a branch.
  static const auto table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t crc = n;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      entries[n] = crc;
    }
    return entries;
  }();
  // All-ones start and final inversion, as CRC-32 defines them: the empty string gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put(std::string& out, std::uint32_t value, int bytes) {
  // Little-endian, bytes above `bytes` dropped: Put(out, 0x0A, 2) appends 0x0A then 0x00.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A local header or a directory entry of a stored member, up to its name.
void PutEntry(std::string& out, std::uint32_t signature, bool central, std::uint32_t crc, std::uint32_t size,
              std::size_t nameSize) {
  Put(out, signature, 4);
  // Only a directory entry has the "made by" field; after it both layouts are identical up to the
  // extra field's length.
  if (central) Put(out, 10, 2);                                     // made by
  // Method 0 stores the content as is, which is why both sizes below are equal; time and date are
  // zero.
  Put(out, 10, 2), Put(out, 0, 2), Put(out, 0, 2), Put(out, 0, 4);  // needed, flags, method, time
  Put(out, crc, 4), Put(out, size, 4), Put(out, size, 4), Put(out, static_cast<std::uint32_t>(nameSize), 2);
  Put(out, 0, 2);  // extra field
}

}  // namespace

std::string StoredZip(const std::vector<TStoredMember>& members) {
  std::string zip, directory;
  for (const TStoredMember& member : members) {
    // Sizes and offsets are written in 32 bits, with no ZIP64 records.
    const std::uint32_t crc = Crc32(member.Content), size = static_cast<std::uint32_t>(member.Content.size());
    // The local header's offset, which the directory entry must point back to.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    PutEntry(zip, 0x04034B50, false, crc, size, member.Name.size());
    zip += member.Name;
    zip += member.Content;
    PutEntry(directory, 0x02014B50, true, crc, size, member.Name.size());
    Put(directory, 0, 2), Put(directory, 0, 2), Put(directory, 0, 2),
        Put(directory, 0, 4);  // comment, disk, attributes
    Put(directory, offset, 4);
    directory += member.Name;
  }
  // The central directory follows every member's local header and content.
  const auto directoryStart = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  const auto count = static_cast<std::uint32_t>(members.size());
  // End record: signature, both disk numbers 0, the entry count on this disk and in all, then the
  // directory's size and offset and a zero comment length.
  Put(zip, 0x06054B50, 4), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, count, 2), Put(zip, count, 2);
  Put(zip, static_cast<std::uint32_t>(directory.size()), 4), Put(zip, directoryStart, 4), Put(zip, 0, 2);
  return zip;
}

namespace {
std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1];
  // The path GetTempPathW gives ends with a backslash, so names are appended to it directly.
  GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}
}  // namespace

std::set<std::string> ScratchFolders() {
  std::set<std::string> names;
  WIN32_FIND_DATAW found;
  // Every entry whose name begins with "TN" is listed, folder or not.
  HANDLE search = FindFirstFileW((TempFolder() + L"TN*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // do-while, since FindFirstFileW already filled in the first entry.
  do names.insert(QrxPlatform::Utf8(found.cFileName));
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::set<std::string> AbandonedScratchFolders(const std::set<std::string>& earlier) {
  std::set<std::string> abandoned;
  for (const std::string& name : ScratchFolders()) {
    if (earlier.count(name)) continue;
    // A running scan holds its marker open for writing, sharing it for reading only.
    const std::wstring marker = TempFolder() + QrxPlatform::Wide(name) + L"\\QRXSCAN.LCK";
    // A holder that shares the marker for reading only makes this write open fail, and so does a
    // missing marker; both skip the folder. Success means no one holds it, and the probe is closed
    // at once.
    HANDLE probe = CreateFileW(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) continue;
    CloseHandle(probe);
    abandoned.insert(name);
  }
  return abandoned;
}

bool RealWheel(POINT at, int notches) {
  // The sign picks the button and the magnitude the count: -3 gives three clicks of button 4.
  const int button = notches > 0 ? 5 : 4;  // X's wheel buttons: 4 up, 5 down
  return RunXdotool(MoveTo(at) + " click --repeat " + std::to_string(notches > 0 ? notches : -notches) + " " +
                    std::to_string(button));
}

HWND FindGrid(HWND main) {
  for (HWND child : Descendants(main))
    if (ClassOf(child) == kGridClassName) return child;
  return nullptr;
}

bool TGridRow::LooksRemoved() const {
  // Only cells 1 and 3 are looked at; Style must equal kFontStrikeOut exactly, so strike-out
  // combined with another bit fails.
  return Check == TGridCheck::None && Cells[1].Style == kFontStrikeOut && Cells[3].Text == "SUPPRIME" &&
         Cells[3].FontName == "Arial" && Cells[3].Colour == RGB(255, 0, 0);
}

namespace {

// The grid's answer arrives at a message-only window of ours while the read message is sent:
// its UTF-8 bytes as they came.
std::string GridAnswer;

LRESULT CALLBACK ReceiveGridAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The bytes are copied while the message is handled; other WM_COPYDATA messages are still
    // answered TRUE and ignored.
    if (data->dwData == kGridReadTag) GridAnswer.assign(static_cast<const char*>(data->lpData), data->cbData);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND GridReceiver() {
  // Created once, on the thread that first calls it; that thread waits inside SendMessageTimeoutW,
  // during which messages sent to it, such as the grid's WM_COPYDATA, are dispatched.
  static HWND receiver = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ReceiveGridAnswer;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QrxGridReader";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  return receiver;
}

std::vector<std::string> Split(const std::string& text, char end) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Only pieces ended by `end` are kept: "a|b|" gives "a" and "b", "a|b" gives "a" alone, and ""
  // gives none.
  for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  return parts;
}

TGridRow ParseGridRow(HWND grid, const std::vector<std::string>& fields) {
  TGridRow row;
  // "2" is ticked, "1" unticked, anything else no checkbox.
  row.Check = fields[0] == "2" ? TGridCheck::Ticked : fields[0] == "1" ? TGridCheck::Unticked : TGridCheck::None;
  // The second field is "x,y" in grid client coordinates; without a comma the row is out of view
  // and the optional stays empty.
  if (const size_t comma = fields[1].find(','); comma != std::string::npos) {
    POINT centre{std::atoi(fields[1].c_str()), std::atoi(fields[1].c_str() + comma + 1)};
    ClientToScreen(grid, &centre);
    row.CheckBoxOnScreen = centre;
  }
  for (size_t col = 0; col < row.Cells.size(); ++col) {
    // Cell `col` starts at field 2 + col * kGridCellFields; its first five fields are text, font,
    // colour, style and alignment, with 'L' for an empty alignment.
    const std::string* cell = &fields[2 + col * kGridCellFields];
    row.Cells[col] = {cell[0], cell[1], static_cast<COLORREF>(std::strtoul(cell[2].c_str(), nullptr, 10)),
                      static_cast<unsigned>(std::strtoul(cell[3].c_str(), nullptr, 10)),
                      cell[4].empty() ? 'L' : cell[4][0]};
  }
  return row;
}

// Sends the grid the read message with `request` as lParam; false when it did not answer.
bool AskGrid(HWND grid, LPARAM request) {
  static const UINT readMessage = RegisterWindowMessageW(kGridReadMessage);
  GridAnswer.clear();
  DWORD_PTR answered = 0;
  // The receiver's handle goes as wParam, telling the grid where to send the answer; a timeout and
  // a zero reply both count as no answer.
  return SendMessageTimeoutW(grid, readMessage, reinterpret_cast<WPARAM>(GridReceiver()), request, SMTO_ABORTIFHUNG,
                             10000, &answered) &&
         answered != 0;
}

}  // namespace

std::vector<TGridColumn> ReadGridColumns(HWND grid) {
  if (!AskGrid(grid, kGridReadColumns)) return {};
  const std::vector<std::string> records = Split(GridAnswer, kGridRecordEnd);
  // The column answer must be exactly one record, its fields each "left,right".
  if (records.size() != 1) return {};
  std::vector<TGridColumn> columns;
  for (const std::string& field : Split(records[0], kGridFieldEnd)) {
    const size_t comma = field.find(',');
    if (comma == std::string::npos) return {};
    // Client x coordinates mapped to the screen; y is a placeholder that the result drops.
    POINT left{std::atoi(field.c_str()), 0}, right{std::atoi(field.c_str() + comma + 1), 0};
    ClientToScreen(grid, &left);
    ClientToScreen(grid, &right);
    columns.push_back({left.x, right.x});
  }
  return columns;
}

std::vector<TGridRow> ReadGrid(HWND grid) {
  if (!AskGrid(grid, 0)) return {};
  std::vector<TGridRow> rows;
  // Two leading fields, the check state and the checkbox centre, then four cells.
  const size_t fieldsPerRow = 2 + 4 * kGridCellFields;
  for (const std::string& record : Split(GridAnswer, kGridRecordEnd)) {
    const std::vector<std::string> fields = Split(record, kGridFieldEnd);
    // One record of the wrong size discards every row.
    if (fields.size() != fieldsPerRow) return {};
    rows.push_back(ParseGridRow(grid, fields));
  }
  return rows;
}

TProgram::TProgram(const std::string& exe, const std::string& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The path is quoted so spaces in it stay one argument: "/opt/q/a.exe" with "/scan" gives
  // "\"Z:\opt\q\a.exe\" /scan".
  std::string command = "\"";
  command += ToWindowsPath(exe);
  command += '"';
  if (!arguments.empty()) command += " " + arguments;
  // CreateProcessW may write into its command line, so a writable buffer is passed through data().
  std::wstring wideCommand = QrxPlatform::Wide(command);
  Started_ =
      CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &Process_);
}

TProgram::~TProgram() {
  if (!Started_) return;
  // A zero wait only checks; a program still running is ended with exit code 1 so it does not
  // outlive the driver.
  if (!WaitForExit(0)) TerminateProcess(Process_.hProcess, 1);
  CloseHandle(Process_.hThread);
  CloseHandle(Process_.hProcess);
}

bool TProgram::WaitForExit(DWORD timeoutMs) {
  // False at once for a program that never started.
  return Started_ && WaitForSingleObject(Process_.hProcess, Scaled(timeoutMs)) == WAIT_OBJECT_0;
}

DWORD TProgram::ExitCode() const {
  // STILL_ACTIVE comes back while the program runs, or when the code cannot be read.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(Process_.hProcess, &code);
  return code;
}
