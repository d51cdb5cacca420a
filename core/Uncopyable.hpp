#pragma once
// Base class of types that must not be copied.

namespace tlv {

class Uncopyable {
protected:
  Uncopyable() = default;
  ~Uncopyable() = default;

public:
  Uncopyable(const Uncopyable&) = delete;
  Uncopyable& operator=(const Uncopyable&) = delete;
};

} // namespace tlv
