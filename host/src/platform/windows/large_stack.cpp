#include "platform/large_stack.hpp"

#include <process.h>
#include <windows.h>

#include "platform/windows/system_error.hpp"

namespace vantor::platform {

Result<> run_with_stack(std::size_t bytes, const std::function<void()>& work) {
  // The size is the stack's reservation; without the flag it would only be what is committed
  // at first, and the reservation would stay the program's default (1 MiB).
  uintptr_t thread = _beginthreadex(
      nullptr, static_cast<unsigned>(bytes),
      [](void* data) -> unsigned {
        (*static_cast<const std::function<void()>*>(data))();
        return 0;
      },
      const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) return Error{"cannot start a thread: " + system_message(GetLastError())};
  HANDLE handle = reinterpret_cast<HANDLE>(thread);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  return {};
}

}  // namespace vantor::platform
