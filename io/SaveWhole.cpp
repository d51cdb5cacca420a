#include "io/SaveWhole.hpp"

#include "io/BinaryWriter.hpp"

namespace tlv::detail {

bool saveWhole(const FilePath& path, const std::function<bool(IWriter&)>& write) {
  BinaryWriter writer(path, OpenMode::Trunc);
  if (!writer.isOpened()) return false;
  // The writer's own end would keep what was written: a failed or thrown write discards it.
  struct Abandon {
    BinaryWriter& writer;
    bool armed = true;
    ~Abandon() {
      if (armed) writer.discard();
    }
  } abandon{writer};
  if (!write(writer)) return false;
  abandon.armed = false;
  return writer.close();
}

} // namespace tlv::detail
