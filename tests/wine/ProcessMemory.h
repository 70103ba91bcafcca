// Writing into another process's memory, for messages whose parameter
// points at data the receiving window reads in its own address space.
#pragma once

#include <windows.h>

#include <cstddef>

namespace Kestrino {

// A copy of the Bytes bytes at Data in the memory of W's process, where the
// pointer of a message sent to W must point; freed with that process. Null
// when the process cannot be written.
inline void* CopyIntoProcessOf(HWND W, const void* Data, size_t Bytes) {
  DWORD Id = 0;
  GetWindowThreadProcessId(W, &Id);
  const HANDLE Process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, Id);
  if (Process == nullptr) return nullptr;
  void* Address = VirtualAllocEx(Process, nullptr, Bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T Written = 0;
  if (Address != nullptr) WriteProcessMemory(Process, Address, Data, Bytes, &Written);
  CloseHandle(Process);
  return Written == Bytes ? Address : nullptr;
}

}  // namespace Kestrino
