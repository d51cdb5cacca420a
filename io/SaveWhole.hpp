#pragma once
// A save of a whole file: what `write` puts into the writer replaces the file at path only when
// `write` succeeds and every byte reached the disk; otherwise the file stays as it was.
#include <functional>

#include "io/FileSystem.hpp"
#include "io/IWriter.hpp"

namespace tlv::detail {

// False, with the file untouched, when the writer cannot be opened (it logs why), when `write`
// returns false or throws (the exception goes on), or when the bytes do not reach the disk.
bool saveWhole(const FilePath& path, const std::function<bool(IWriter&)>& write);

} // namespace tlv::detail
