// Test helper: the launcher program started as a process, in a start
// folder of the test's choice, either plainly or under this test program
// as its debugger. Debugged, the launcher's log lines (which go to the
// debugger output until start-up routes the log, and for the whole run
// when a debugger is attached) are collected here, line by line; the
// debug loop runs on a thread of its own (the thread that starts a
// debuggee must be the one that waits for its events), so the test's own
// thread stays free to look at and drive the launcher's windows. Test code
// only.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QarnoTest {

class LauncherProcess {
 public:
  LauncherProcess() = default;
  ~LauncherProcess() {
    mResume = true;
    Kill();
    if (mThread.joinable()) mThread.join();
  }
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  // Debugged runs: the launcher is held (all its threads stopped, its
  // windows as they are on screen) at the first log line that contains
  // `part`, until Resume. Set before Start.
  void PauseAt(const std::string& part) { mPauseAt = part; }
  // Waits until the launcher is held there; false on time-out or its end.
  bool WaitPaused(DWORD milliseconds) {
    return WaitFor([this] { return mPaused.load() || (mProcess != nullptr && ::WaitForSingleObject(mProcess, 0) == WAIT_OBJECT_0); },
                   milliseconds) && mPaused.load();
  }
  void Resume() { mResume = true; }

  // Starts `program` with the arguments in `folder`; false when it could
  // not be started.
  bool Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
             bool debugged) {
    std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (!debugged) {
      STARTUPINFOW si = {};
      si.cb = sizeof(si);
      PROCESS_INFORMATION pi = {};
      std::vector<wchar_t> buffer(line.begin(), line.end());
      buffer.push_back(0);
      if (!::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &si, &pi))
        return false;
      ::CloseHandle(pi.hThread);
      mProcess = pi.hProcess;
      mId = pi.dwProcessId;
      return true;
    }
    std::atomic<int> started(0);
    mThread = std::thread([this, program, line, folder, &started] { DebugLoop(program, line, folder, started); });
    while (started.load() == 0) ::Sleep(5);
    return started.load() == 1;
  }

  // Takes up a launcher that another process started (not debugged: no log
  // lines); false when it cannot be opened.
  bool Attach(DWORD id) {
    mProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
    if (mProcess == nullptr) return false;
    mId = id;
    return true;
  }

  // Waits for the end; false on time-out. The exit code is then ExitCode().
  bool Wait(DWORD milliseconds) {
    if (mProcess == nullptr) return true;
    if (::WaitForSingleObject(mProcess, milliseconds) != WAIT_OBJECT_0) return false;
    if (mThread.joinable()) mThread.join();
    DWORD code = 0;
    if (::GetExitCodeProcess(mProcess, &code)) mExitCode = code;
    return true;
  }
  void Kill() {
    if (mProcess == nullptr) return;
    if (::WaitForSingleObject(mProcess, 0) != WAIT_OBJECT_0) ::TerminateProcess(mProcess, 99);
    ::WaitForSingleObject(mProcess, 5000);
    ::CloseHandle(mProcess);
    mProcess = nullptr;
  }
  DWORD ExitCode() const { return mExitCode; }
  DWORD Id() const { return mId; }

  // The log lines seen so far (time prefix dropped), oldest first.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(mLock);
    return mLines;
  }
  bool HasLine(const std::string& text) {
    for (const std::string& line : Lines())
      if (line == text) return true;
    return false;
  }
  // The first line that contains `part`; empty when none does.
  std::string LineWith(const std::string& part) {
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) return line;
    return std::string();
  }
  // The position of the first line equal to `text` (-1: none).
  int IndexOf(const std::string& text) {
    std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return (int) i;
    return -1;
  }

  // The visible top-level windows of the process with that class.
  std::vector<HWND> Windows(const wchar_t* className) const {
    Search search = {mId, className, {}};
    ::EnumWindows(&Collect, (LPARAM) &search);
    return search.mFound;
  }
  // Closes the launcher as a person does: WM_CLOSE to its main window, and
  // "yes" to the exit question when it comes as a message box. False when
  // it has not ended within the time.
  bool CloseAndConfirm(DWORD milliseconds) {
    std::vector<HWND> main = Windows(L"Qarno Main Window");
    if (!main.empty()) ::PostMessageW(main.front(), WM_CLOSE, 0, 0);
    return WaitFor(
        [this] {
          for (HWND box : Windows(L"#32770")) ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
          return ::WaitForSingleObject(mProcess, 0) == WAIT_OBJECT_0;
        },
        milliseconds) &&
           Wait(1000);
  }

  // Polls (10 ms) until `done` holds or the time is up.
  template <typename F> bool WaitFor(F done, DWORD milliseconds) {
    DWORD start = ::GetTickCount();
    while (!done()) {
      if (::GetTickCount() - start > milliseconds) return false;
      ::Sleep(10);
    }
    return true;
  }

 private:
  struct Search {
    DWORD mId;
    const wchar_t* mClass;
    std::vector<HWND> mFound;
  };
  static BOOL CALLBACK Collect(HWND window, LPARAM data) {
    Search* s = (Search*) data;
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    wchar_t name[128] = {};
    ::GetClassNameW(window, name, 128);
    if (id == s->mId && ::IsWindowVisible(window) && wcscmp(name, s->mClass) == 0) s->mFound.push_back(window);
    return TRUE;
  }

  void DebugLoop(const std::wstring& program, const std::wstring& line, const std::wstring& folder,
                 std::atomic<int>& started) {
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    if (!::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                          folder.c_str(), &si, &pi)) {
      started = 2;
      return;
    }
    ::CloseHandle(pi.hThread);
    ::DuplicateHandle(::GetCurrentProcess(), pi.hProcess, ::GetCurrentProcess(), &mProcess, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    mId = pi.dwProcessId;
    started = 1;
    std::string pending;
    for (;;) {
      DEBUG_EVENT event = {};
      if (!::WaitForDebugEvent(&event, 30000)) {
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        continue;
      }
      DWORD status = DBG_CONTINUE;
      if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
        const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
        std::string text;
        if (info.fUnicode) {
          std::vector<wchar_t> wide(info.nDebugStringLength + 1);
          SIZE_T got = 0;
          ::ReadProcessMemory(pi.hProcess, info.lpDebugStringData, wide.data(), info.nDebugStringLength * 2, &got);
          for (size_t i = 0; i < got / 2 && wide[i]; ++i) text += wide[i] < 128 ? (char) wide[i] : '?';
        } else {
          std::vector<char> bytes(info.nDebugStringLength + 1);
          SIZE_T got = 0;
          ::ReadProcessMemory(pi.hProcess, info.lpDebugStringData, bytes.data(), info.nDebugStringLength, &got);
          text.assign(bytes.data(), strnlen(bytes.data(), got));
        }
        pending += text;
        bool hold = false;
        size_t end;
        while ((end = pending.find("\r\n")) != std::string::npos) {
          std::string one = pending.substr(0, end);
          pending.erase(0, end + 2);
          // "YYYY/MM/DD-hh:mm:ss " comes first.
          if (one.size() >= 20 && one[4] == '/' && one[10] == '-') one.erase(0, 20);
          if (!mPauseAt.empty() && one.find(mPauseAt) != std::string::npos) {
            mPauseAt.clear();
            hold = true;
          }
          std::lock_guard<std::mutex> guard(mLock);
          mLines.push_back(one);
        }
        if (hold) {
          mPaused = true;
          while (!mResume.load()) ::Sleep(5);
          mPaused = false;
        }
      } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
        // The loader's breakpoint is ours to pass; every other exception
        // goes back to the program as if no debugger were there.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
      } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
        if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
      } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
        if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
      }
      bool last = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
      ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
      if (last) break;
    }
    ::CloseHandle(pi.hProcess);
  }

  std::string mPauseAt;
  std::atomic<bool> mPaused{false};
  std::atomic<bool> mResume{false};
  HANDLE mProcess = nullptr;
  DWORD mId = 0;
  DWORD mExitCode = 0xFFFFFFFF;
  std::thread mThread;
  std::mutex mLock;
  std::vector<std::string> mLines;
};

}  // namespace QarnoTest
