#pragma once
// The command-line component (engine slot 0): the process's arguments, read once.
#include "core/Array.hpp"
#include "core/String.hpp"

namespace tlv {

class ITalvoCommandLine {
public:
  virtual ~ITalvoCommandLine() = default;
  // The arguments in order, the program as it was named first.
  virtual const Array<String>& getArguments() const = 0;
};

class CCommandLine : public ITalvoCommandLine {
public:
  // From the process's arguments (UTF-8).
  CCommandLine();
  explicit CCommandLine(Array<String> arguments) : arguments_(std::move(arguments)) {}

  const Array<String>& getArguments() const override { return arguments_; }

private:
  Array<String> arguments_;
};

} // namespace tlv
