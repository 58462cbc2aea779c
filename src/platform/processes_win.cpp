#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include "platform/command_line.h"
#include "platform/handle_win.h"
#include "platform/processes.h"
#include "platform/wide_win.h"

namespace tulvo::platform {

namespace {

class SystemProcesses final : public Processes {
 public:
  std::vector<ProcessEntry> snapshot() const override {
    std::vector<ProcessEntry> entries;
    const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
      return entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
      entries.push_back(ProcessEntry{entry.th32ProcessID, text_from_wide(entry.szExeFile)});
    }
    return entries;
  }

  bool terminate(std::uint32_t id) const override {
    const ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process)
      return false;
    const bool terminated = TerminateProcess(process.get(), 1) != 0;
    // Termination is asynchronous: the attempt is over once the process has ended.
    if (terminated)
      WaitForSingleObject(process.get(), INFINITE);
    return terminated;
  }

  OsResult<void> start(const Path& program, const std::vector<std::string>& args) const override {
    auto application = system_path(program);
    if (!application)
      return std::unexpected(application.error());
    for (const std::string& arg : args) {
      // The command line ends at a NUL: such an argument cannot reach the program whole.
      if (arg.find('\0') != std::string::npos) {
        return std::unexpected(OsError::from_code(ERROR_INVALID_PARAMETER));
      }
    }
    // The program's own name is passed apart, so it is never looked up or split at spaces.
    std::wstring command_line = to_wide(windows_command_line(program.native(), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No handle is inherited; the new process gets this process's environment and current
    // folder (null for both), not the program's own folder.
    if (!CreateProcessW(application->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
      return std::unexpected(OsError::last());
    }
    // Nothing of the new process is kept.
    const ScopedHandle thread(info.hThread);
    const ScopedHandle process(info.hProcess);
    return {};
  }
};

}  // namespace

const Processes& system_processes() {
  static const SystemProcesses processes;
  return processes;
}

}  // namespace tulvo::platform
