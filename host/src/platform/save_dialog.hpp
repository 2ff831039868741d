#pragma once
// The system's own dialog for choosing where a file is saved, as the portable code sees it. Only
// the operator names the path; the page hands over a suggested file name at most.

#include <functional>
#include <optional>
#include <string>

#include "platform/file_path.hpp"

namespace vantor::platform {

class SaveDialog {
 public:
  // Nothing: the operator cancelled. Set: the path the operator chose (and agreed to replace).
  using Answer = std::function<void(std::optional<FilePath>)>;

  virtual ~SaveDialog() = default;
  // Shows the dialog, offering `suggested_name` in the operator's usual folder. Callable from any
  // thread; `answer` is called once, on the window's thread, when the operator has decided (as
  // cancelled when there is no window). While one dialog is asked for and not yet answered,
  // another is refused: the result is false and `answer` is never called.
  virtual bool ask(std::string suggested_name, Answer answer) = 0;
};

}  // namespace vantor::platform
